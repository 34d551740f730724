#pragma once
// The states a recipe replay passed through, kept so that the next replay of much the same recipe
// starts from the longest prefix that still holds and runs only the records after it.
//
// A kept state is the slot after one record ran, keyed by everything that record read: the state
// before it (its place in the tree), the record itself, and the values the replay's parameter table
// gave its expressions, or those they got. Documents are copy-on-write and shapes immutable, so a kept state costs
// what its record changed: it is reckoned at a share for itself and its record, for each body
// whose shape the state before it did not hold, a share per face, edge and vertex, and for each
// mesh (a body's, or one imported) it does not share with the state before, what its triangles
// hold. Past `max_kept_bytes` the least recently used tip of the tree goes first: a state before
// others is not dropped while they are kept, as a replay reaches them only through it.
//
// Beside them, the whole slot states a document stood in around the steps that rebuilt it (see
// "Worlds" below), which the moves over those steps put back without any replay.
//
// Each document keeps its own, as a snapshot its road holds (DocumentRoad::states): every job reads
// it as it stands, on any thread, and none takes anything from it; what a job keeps is its own until
// it lands, when it joins the snapshot standing then (publish_states).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/recording.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class DocumentRoad;
class Registry;
class Session;

// What the replay learnt of one record that ran: its entries of journal::ReplayResult.
struct KeptRecordResult {
  std::uint64_t feature = 0;
  std::vector<std::uint64_t> created_bodies;
  journal::RefsItem references;
  std::uint64_t undo_step = 0;
  std::uint64_t operation = 0;
  std::optional<json> recorded_args;
  bool unrecorded = false;
  std::optional<json> notice;
};

// What marks a slot as it stood once a command was done with it: a later one that finds the same
// marks finds the same document, since every change raises its revision or replaces it, and the
// same recipe.
struct SlotMark {
  std::uint64_t generation = 0;
  std::uint64_t revision = 0;
  std::uint64_t position = 0;  // of the undo history
  RecordList timeline;

  static SlotMark of(const SlotState& slot);
  bool operator==(const SlotMark&) const = default;
};

// A slot state a move over a step can put back whole: the document with its history as it stood,
// and the recipe that built it.
struct KeptWorld {
  doc::Document document;
  RecordList timeline;
};

// Who a replay runs a record as: the steps it makes are theirs.
std::string replayed_as(const journal::Record& record);

class RebuildCache {
public:
  // Enough for a few hundred variants of a detailed part (a plate of a hundred drilled holes is
  // about half a megabyte), or tens of thousands of states that only changed parameters or the
  // history.
  static constexpr std::size_t max_kept_bytes = std::size_t{256} << 20;
  // What a kept state is reckoned to hold: its slot, record and result, and per element of a
  // shape it made, the shape's share and the body's numbering of it. A shape made by an edit shares
  // its untouched faces with the one before, and a body version the names it did not change: the
  // versions of a plate cut 400 times hold about 110 bytes a face, edge and vertex each, all told.
  static constexpr std::size_t state_bytes = 4096;
  static constexpr std::size_t element_bytes = 128;

  struct Kept;
  struct Node;
  using Place = Node*;
  using TableValue = std::function<std::optional<double>(std::string_view name)>;

  explicit RebuildCache(std::size_t capacity_bytes = max_kept_bytes);
  ~RebuildCache();
  RebuildCache(const RebuildCache&) = delete;
  RebuildCache& operator=(const RebuildCache&) = delete;

  // ---- Snapshots and the work that reads them ------------------------------------------------
  // A document's kept states stand as a snapshot no one changes (DocumentRoad::states): any number
  // of jobs read it at once, on any thread, and none takes anything from it. A job works on a set
  // of its own made from it (fork), which shares every state with it: what the job keeps hangs off
  // the shared ones in nodes of its own, copied on the way there from where replays start, so the
  // snapshot stays as it was. Once the job lands, its set joins the snapshot standing then
  // (joined), which may have moved on meanwhile; a job that does not land drops its set, and with
  // it only what it kept itself.
  static std::shared_ptr<RebuildCache> fork(const std::shared_ptr<const RebuildCache>& snapshot, bool enabled);
  // The snapshot that follows `now` (none: nothing kept yet) once what `work` kept since it was
  // forked or last joined is in it: a state both kept is kept once. The worlds of `document` are
  // `work`'s where it changed them, else `now`'s; no other document's. `work` keeps nothing more
  // of its own in what it shares with the result (the next state it keeps copies its way again).
  static std::shared_ptr<const RebuildCache> joined(const std::shared_ptr<const RebuildCache>& now,
                                                    RebuildCache& work, std::string_view document);
  // Whether the set holds a state or a world it kept itself since it was forked or last joined.
  bool holds_own() const;

  // The empty state replays start from, one per `setting` (what a replayed command reads of the
  // session besides its slot).
  Place start(const std::string& setting);
  // The state `record` left when it ran on the state at `place` and every name it read gives the
  // same value through `value_of`, or gives the value its expression got then; null when none is
  // kept. A record is its key by what it builds, not by when it was recorded, nor by the name its
  // document takes, nor by whom it ran as (replayed_as) unless `by_author` (the command writes its
  // author into the model): a replay that takes the state gives its steps to its own authors.
  Place find(Place place, const journal::Record& record, const TableValue& value_of, bool by_author = false);
  // Keeps what `record` left when it ran on the state at `place`; the place of the new state. May
  // drop old states, never those on the road to `place`. `by_author` as for find.
  Place keep(Place place, const journal::Record& record, std::vector<ParameterRead> reads, const SlotState& state,
             KeptRecordResult result, bool by_author = false);
  // The same with the record as a recipe shares it (a slot's timeline): a replay walking that very
  // record finds the state without comparing what it builds.
  Place keep(Place place, doc::Shared<journal::Record> record, std::vector<ParameterRead> reads,
             const SlotState& state, KeptRecordResult result, bool by_author = false);

  // Makes the way from a start to `place` the set's own, so that keeping a state after it later
  // copies nothing: for work that finds the place beside the command thread and keeps on it.
  void own_way_to(Place place) { writable(place); }

  static const SlotState& state(Place place);
  static const KeptRecordResult& result(Place place);
  // The record whose state is kept at `place`, as the replay that kept it ran it.
  static const journal::Record& record(Place place);
  std::size_t kept_states() const { return kept_; }
  std::size_t kept_bytes() const { return kept_bytes_; }
  void clear();

  // This snapshot with its worlds cut to `budget` bytes (prune_worlds).
  std::shared_ptr<const RebuildCache> with_worlds_within(std::size_t budget) const;
  // Drops the least recently used states of `snapshots` (a state before others only once they are
  // gone) while together they hold more than `budget` bytes; the snapshots that lost any, in the
  // order given, each with what it is now (the others none).
  static std::vector<std::shared_ptr<const RebuildCache>> trimmed(
      const std::vector<std::shared_ptr<const RebuildCache>>& snapshots, std::size_t budget);

  // ---- Worlds ---------------------------------------------------------------------------------
  // A step that rebuilt the document from its recipe (a feature edit, a suppression, a reorder, a
  // plane edit) is undone and redone by rebuilding it again, to reach a state the slot already
  // stood in. The states a document's slot stood in on either side of such a step, and of each
  // undo and redo of it, are kept whole as worlds, with the moves between them: the move back over
  // the step, or the same move again, puts the kept world into the slot in place of the replay.
  // A document keeps the worlds within two moves of the one it stands in, the nearest first while
  // all documents' worlds fit `max_world_bytes`.
  static constexpr std::size_t max_world_bytes = std::size_t{1} << 30;

  // The world the move over `step` (an undo or a redo) reaches from the slot as it stands, and its
  // number; none when the slot stands in no kept world or no such move is kept.
  struct Reached {
    std::uint64_t number = 0;
    const KeptWorld* world = nullptr;
  };
  std::optional<Reached> world_reached(const SlotState& now, std::uint64_t step, bool undo) const;
  // Whether the slot stands in a kept world, as it stood when its document came there.
  bool stands_in(const SlotState& slot) const;
  // That the move over `step` took the slot from `before` to `after`: `after` is the world
  // `reached` when the move put a kept one back, else kept as a new one, and the move back over
  // the step from it returns to `before`'s world (kept as a new one, with `before`'s recipe, when
  // the slot stood in none).
  void note_move(const SlotState& before, std::uint64_t step, bool undo, const SlotState& after,
                 std::optional<std::uint64_t> reached);
  // A move over a change of parameters keeps the recipe it stands on, which the command's own
  // record then joins, so only its document is put back, by the slot's document alone (revision,
  // generation and position; see SlotMark): the document the move over `step` reaches from the slot
  // as it stands, or null. Each document keeps the way back of its last such move only.
  const doc::Document* parameter_document_reached(const SlotState& now, std::uint64_t step, bool undo) const;
  // That the slot, as it stands now, came there by a move over `step` from `back`'s document.
  void note_parameter_move(const doc::Document& back, std::uint64_t step, bool undo, const SlotState& now);
  // Only the documents named keep their worlds.
  void keep_worlds_of(const std::set<std::string, std::less<>>& documents);
  std::size_t kept_worlds() const;
  std::size_t kept_world_bytes() const;

  // Off, every replay runs all its records and keeps nothing: for comparing both roads.
  bool enabled = true;

  // A set a job works on while another thread may join it to the document's snapshot at any moment
  // (the idle keeping's, which a change of the document publishes as far as it went, so that the
  // change never waits for the record the keeping has in flight). While the set has a guard, every
  // use a replay makes of it holds the guard's lock (use()); once given, the set keeps nothing
  // more: its road ends.
  struct Guard {
    std::mutex mutex;
    bool given = false;
  };
  std::shared_ptr<Guard> guard;
  // The lock one use holds: none for a set without a guard.
  std::unique_lock<std::mutex> use() const {
    return guard ? std::unique_lock<std::mutex>(guard->mutex) : std::unique_lock<std::mutex>();
  }
  // Under use(): the set was given to its document's snapshot, and keeps nothing more.
  bool given() const { return guard && guard->given; }

  // Drops the worlds out of reach of where their documents stand, then the furthest while over
  // `budget` bytes; the worlds documents stand in stay whatever they weigh.
  void prune_worlds(std::size_t budget = max_world_bytes);

private:
  struct DocumentWorlds;
  struct Worlds;
  std::uint64_t keep_world(DocumentWorlds& worlds, const SlotState& state);
  // The worlds for this set to change: its own copy, made the first time it changes them.
  Worlds& own_worlds();

  // `place` as this set holds it now (a copy of its own, once one was made).
  Node* current(Place place) const;
  // `place` as a node of this set's own, copied with every node on the way to it from its start
  // unless already so, and every child of the copy known as the copy's.
  Node* writable(Node* place);
  // Drops the least recently used tip other than those on the way to `keeping`; false when there
  // is none.
  bool drop_least_recent(Place keeping);

  std::map<std::string, std::shared_ptr<Node>, std::less<>> starts_;
  // Of the nodes this set reached, the node each hangs off, and the copies it made of shared ones.
  std::unordered_map<const Node*, Node*> parents_;
  std::unordered_map<const Node*, Node*> copies_;
  // The nodes this set made or copied since it was forked or last joined: the only ones it changes
  // in place, shared with no snapshot.
  std::unordered_set<const Node*> own_;
  std::size_t capacity_;
  std::size_t kept_ = 0;
  std::size_t kept_bytes_ = 0;
  std::shared_ptr<const Worlds> worlds_;
  bool worlds_own_ = false;
  bool worlds_changed_ = false;
};

// The kept states a replay of `records` from an empty slot would take one after another from the
// first, as that replay takes them (taking none and keeping none): the place of each, as far as they
// go, each kept of a run by whom its record names where `same_authors`. `session` gives the settings
// the replay would run under, `parameters` its table. Holds the set's guard while it reads.
std::vector<RebuildCache::Place> kept_places_along(RebuildCache& cache, const Session& session,
                                                   const Registry& registry,
                                                   const std::vector<const journal::Record*>& records,
                                                   const std::vector<doc::DocumentParameter>& parameters,
                                                   bool same_authors);

// Joins what `work` kept to the kept states of `road`'s document and publishes them: on any thread,
// while nothing else uses `work` (under its guard, where it has one).
void publish_states(DocumentRoad& road, RebuildCache& work);
// On the command thread, once the documents' roads hold more than their bounds together
// (RebuildCache::max_kept_bytes, max_world_bytes): the least recently used states go first, over
// all documents, then the heaviest document's furthest worlds.
void trim_kept_states(Session& session);

// For the time of a command run at once in the live session: the replays its handler runs read and
// keep a set forked from the kept states of the document it works on (none: an empty set), and
// once the command landed (land) what they kept joins those states. Back as before once it ends.
// Does nothing in a session no bus runs (no RoadStates).
class DocumentStatesScope {
public:
  DocumentStatesScope(Session& session, DocumentSlot& slot);
  ~DocumentStatesScope();
  DocumentStatesScope(const DocumentStatesScope&) = delete;
  DocumentStatesScope& operator=(const DocumentStatesScope&) = delete;

  // The command was answered ok: what its replays kept is its document's.
  void land();

private:
  Session* session_ = nullptr;
  std::shared_ptr<DocumentRoad> road_;
  std::shared_ptr<RebuildCache> before_;
};

}  // namespace kelvo::bus
