#pragma once
#include <chrono>
// One open document as the command layer sees it: the document, the recorded commands that built
// it, its rollback state and branches, its selection, camera and file. A command reaches its slot
// through this header alone, so that what the session holds besides (clients, settings, catalogs)
// recompiles none of the commands that only read or change a document.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/document_lock.hpp"
#include "base/journal.hpp"
#include "document/document.hpp"
#include "document/view_camera.hpp"
#include "document/shared_list.hpp"

namespace kelvo::bus {

class DocumentRoad;

// Recorded commands as a slot keeps them. Every command copies its caller's slot before the
// handler runs: the copy shares the lists, and only a list that is then changed is copied, its
// records still shared.
using RecordList = doc::SharedList<journal::Record>;

// Appends a recorded command to a recipe as the recipe keeps it, numbered after the others: an
// undo straight after the redo of the same step (or a redo after its undo) takes that one away
// instead, and a jump takes the place of the moves through the history straight before it. The live
// road and a recovered journal keep the same recipe so.
void append_record(RecordList& timeline, journal::Record record);

// The records as a plain list of their own, and back: the rebuild edits and replays a recipe
// apart from the slot's.
std::vector<journal::Record> plain_records(const RecordList& records);
RecordList shared_records(std::vector<journal::Record> records);

// A feature after the rollback marker: kept as it was last built, with who recorded it and when.
struct HeldFeature {
  doc::Feature feature;
  std::string author;  // the recording client's id; "file:<id>" for a record read from a file
  std::string at;
};

// What a rolled-back timeline holds back: the records after the marker and what belongs to them.
struct RollbackState {
  RecordList held_records;                      // in recipe order
  doc::SharedList<HeldFeature> held_features;  // one per held record that made a feature
  // The undo steps that belong after the marker, in history order, as the history last held them:
  // the steps of the held records and the timeline edits made after the first of those.
  doc::SharedList<doc::UndoStep> held_steps;
  // The counter of every numbered kind but features and bodies, by id prefix, as the held records
  // leave it once they have run: a record made while they are held takes none of their numbers.
  std::map<std::string, std::uint64_t> kind_counters;
};

// The branch that is open. Its operations are the slot's timeline.
struct CurrentBranch {
  std::string name = "main";
  std::string forkedFrom;             // empty for a line that was never forked
  RecordList base;          // the recipe it was taken from, when it was taken
};

struct Branch {
  std::string name;
  std::string forkedFrom;
  RecordList base;
  RecordList operations;  // its whole recipe, from sequence number 1
};

// The geometry digest an opened file recorded and the one its replay gave; the next save reports it.
struct DigestMismatch {
  std::string saved;
  std::string computed;  // empty when it could not be computed
};

// What a slot holds besides its lock: everything a command may change in it. A command copies it
// before its handler runs, so that a handler that throws leaves the slot as it found it.
struct SlotState {
  std::optional<doc::Document> document;
  // Raised whenever the slot gets another document, so a command can tell it was replaced.
  std::uint64_t generation = 0;
  RecordList timeline;  // the recorded commands that built the document
  std::optional<RollbackState> rolled_back;  // engaged exactly while the timeline is rolled back
  CurrentBranch branch;
  std::vector<Branch> other_branches;
  std::vector<std::string> selection;
  doc::ViewCamera camera{{0.0, 0.0, 0.0}, 250.0, -90.0, 30.0, "perspective"};
  // The file the document was opened from or saved to; relative linked-file paths of the recipe
  // resolve against it. Empty for a document that was never saved.
  std::filesystem::path file_path;
  std::optional<DigestMismatch> digest_mismatch;
  // A model kept only while a video is drawn: read-only for every client.
  bool held = false;
  // The connections whose recorded commands changed the document since it was made, opened or
  // last saved: work no other connection's command discards.
  std::vector<std::string> unsaved_authors;
};

// The slot holds a document with unsaved work some other connection than this one made.
bool holds_unsaved_work_of_others(const SlotState& slot, std::string_view client_id);

// Where a slot's document stands: another document in it, a change of it, or a record more.
struct SlotStanding {
  std::uint64_t generation = 0;
  std::uint64_t revision = 0;
  std::size_t records = 0;
  bool operator==(const SlotStanding&) const = default;
};

// One open document as the command layer sees it. Slots move but are never copied: the lock on
// the document's file has one owner.
struct DocumentSlot : SlotState {
  // Destroyed before the state it derives from: a slot that goes away gives up its lock first.
  DocumentLock lock;
  // The journal lines that named the document `journaled_document` since its last checkpoint, or
  // since it came into the slot: what a recovery replays after rebuilding that checkpoint.
  std::string journaled_document;
  std::uint64_t lines_since_checkpoint = 0;
  // What replaying those lines would cost, as their commands took live, and what writing the last
  // checkpoint of it took: a checkpoint is due once a replay would redo far more than one costs.
  std::chrono::nanoseconds replay_cost_since_checkpoint{0};
  std::chrono::nanoseconds checkpoint_cost{0};
  // Of those lines, the ones whose command rebuilt the whole document: each a replay makes again
  // at about what rebuilding it from a checkpoint costs, however little it took live.
  std::uint64_t rebuilds_since_checkpoint = 0;
  // How many of those lines stood when the journal last refused a checkpoint of it (0: none
  // refused): a quiet core tries again once another is written, not on every idle moment of a full disk.
  std::uint64_t checkpoint_refused_at = 0;
  // The road of the document it holds (road_of, bus/session/document_road.hpp): its kept states,
  // its idle work, who chose it. Goes with the slot, or once the slot holds another document.
  std::shared_ptr<DocumentRoad> road;

  const std::string* document_id() const;
  // Makes `document` the slot's new document: the old one's timeline, rollback state, branches,
  // file, digest report and lock go with it; camera and selection stay. Raises `generation`. The
  // session totals of the old document's mesh cache are the caller's to add.
  void put_document(doc::Document document);
  // Raises the document's feature and body marks over every number a record of this slot made,
  // held and other branches included, and its other counters over the numbers and the steps of the
  // held records, so that no number is ever handed out twice.
  void raise_counters_over_branches();
};

// The highest feature number and the highest body number any record of the slot made: the live
// records, the held ones, the open branch's base, every other branch's base and operations.
std::pair<std::uint64_t, std::uint64_t> highest_numbers_over_branches(const SlotState& slot);

}  // namespace kelvo::bus
