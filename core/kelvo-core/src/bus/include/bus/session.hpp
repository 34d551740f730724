#pragma once
// The process-wide session: every open document in its slot, which slot each client works on, and
// the hooks through which commands reach the connected clients.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/build_info.hpp"
#include "base/document_lock.hpp"
#include "base/journal.hpp"
#include "bus/ai_pause.hpp"
#include "bus/outcome.hpp"
#include "bus/render_router.hpp"
#include "bus/session_startup.hpp"
#include "document/document.hpp"
#include "document/shared_list.hpp"
#include "drawing/catalogs.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class RebuildCache;

// Recorded commands as a slot keeps them. Every command copies its caller's slot before the
// handler runs: the copy shares the lists, and only a list that is then changed is copied, its
// records still shared.
using RecordList = doc::SharedList<journal::Record>;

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
};

// One open document as the command layer sees it. Slots move but are never copied: the lock on
// the document's file has one owner.
struct DocumentSlot : SlotState {
  // Destroyed before the state it derives from: a slot that goes away gives up its lock first.
  DocumentLock lock;

  const std::string* document_id() const;
  // Makes `document` the slot's new document: the old one's timeline, rollback state, branches,
  // file, digest report and lock go with it; camera and selection stay. Raises `generation`. The
  // session totals of the old document's mesh cache are the caller's to add.
  void put_document(doc::Document document);
  // Raises the document's feature and body marks over every number a record of this slot made,
  // held and other branches included, so that no number is ever handed out twice.
  void raise_counters_over_branches();
};

// The highest feature number and the highest body number any record of the slot made: the live
// records, the held ones, the open branch's base, every other branch's base and operations.
std::pair<std::uint64_t, std::uint64_t> highest_numbers_over_branches(const SlotState& slot);

class Session {
public:
  Session();

  // Never empty; erasing a slot moves every later one down.
  std::vector<DocumentSlot> documents;
  // Client id ("cl:<n>") to the index of the slot that client works on.
  std::map<std::string, std::uint64_t, std::less<>> slot_index;
  std::uint64_t mesh_cache_hits = 0;
  std::uint64_t mesh_cache_misses = 0;
  // Keeps a document's mesh cache hits and misses in the session totals once it leaves its slot.
  void add_mesh_cache_totals(const doc::Document& leaving);
  RenderRouter render_router;
  PauseRecord pause;
  Activity activity;
  // Who each client said it is; never pruned, so names outlive their connections.
  std::map<std::string, ClientIdentity, std::less<>> identities;
  // Prefix of the operating-system credential names printer access codes are stored under.
  std::string printer_credential_prefix = "Kelvo/printer/";

  // Installed by the bus server while it runs.
  std::function<void(const std::string& client_id, const Event& event)> send_to_client;
  std::function<void(const Event& event)> broadcast;
  std::function<std::optional<std::string>(const std::string& client_id)> client_document;
  std::function<std::vector<std::string>()> connected_clients;

  std::size_t slot_index_for(std::string_view client_id) const;
  DocumentSlot& slot_for(std::string_view client_id);
  // Drops selected ids that no longer name anything (or all, with `clear_all`); true when the
  // selection changed.
  bool prune_selection(std::string_view client_id, bool clear_all);

  std::string add_held_slot(doc::Document document);
  std::optional<std::size_t> find_held_slot(std::string_view document_id) const;
  std::optional<std::string> replace_held_document(std::string_view document_id, doc::Document document);
  void drop_held_slot(std::string_view document_id);
  std::size_t nearest_unheld_slot(std::size_t index) const;
  std::size_t unheld_slot_count() const;

private:
  std::size_t first_unheld_slot() const;

public:
  // ---- Start-up: filled by the core's entry before the bus starts ----
  Preferences preferences;
  std::function<void(const Preferences&)> on_preferences_changed;  // saves them; may be empty
  Shortcuts shortcuts;
  std::function<void(const Shortcuts&)> on_shortcuts_changed;  // saves them; may be empty
  // Places of the settings files; an empty path means the store is absent.
  std::filesystem::path recent_file;
  std::filesystem::path thumbnails_file;
  std::filesystem::path shape_index_file;
  std::filesystem::path fit_calibrations_file;
  std::filesystem::path printers_file;
  std::filesystem::path templates_folder;
  BuildInfo build;  // of the running program; empty where no program stands behind the session
  std::int32_t log_level = 1;      // 0 debug, 1 info, 2 warn, 3 error
  std::filesystem::path log_file;  // empty when no log file is written
  // Empty in safe mode; the file also when no journal is kept.
  std::filesystem::path journal_folder;
  std::filesystem::path journal_file;
  // Starts a headless renderer for a document no window shows; empty until start-up installs it.
  std::function<RenderWorkerStart()> render_worker_start;
  // The shipped rows until start-up lays the user's overlay files over them; read-only afterwards.
  catalog::Catalogs catalogs;
  // The states recipe replays passed through; the scratch sessions of this one share it.
  std::shared_ptr<RebuildCache> rebuild_cache;
};

// Who a client said it is (core.identify), by exact client id; none for a client that never said.
std::optional<ClientIdentity> lookup_author(const Session& session, std::string_view client_id);

// A session to replay into beside the live one: the live preference values and catalogs (what a
// replayed command reads of the session), its rebuild cache, one empty slot, nothing else.
std::unique_ptr<Session> make_scratch_session(const Session& live);

}  // namespace kelvo::bus
