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
// Each document keeps its own (KeptStates, below): work beside the command thread takes out those
// of the one document it rebuilds, and nothing else of the session's.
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
#include <vector>

#include "base/journal.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/recording.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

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

  struct Node;
  using Place = Node*;
  using TableValue = std::function<std::optional<double>(std::string_view name)>;

  explicit RebuildCache(std::size_t capacity_bytes = max_kept_bytes);
  ~RebuildCache();
  RebuildCache(const RebuildCache&) = delete;
  RebuildCache& operator=(const RebuildCache&) = delete;

  // The empty state replays start from, one per `setting` (what a replayed command reads of the
  // session besides its slot).
  Place start(const std::string& setting);
  // The state `record` left when it ran on the state at `place` and every name it read gives the
  // same value through `value_of`, or gives the value its expression got then; null when none is
  // kept.
  Place find(Place place, const journal::Record& record, const TableValue& value_of);
  // Keeps what `record` left when it ran on the state at `place`; the place of the new state. May
  // drop old states, never those on the road to `place`.
  Place keep(Place place, const journal::Record& record, std::vector<ParameterRead> reads, const SlotState& state,
             KeptRecordResult result);

  static const SlotState& state(Place place);
  static const KeptRecordResult& result(Place place);
  std::size_t kept_states() const { return kept_; }
  std::size_t kept_bytes() const { return kept_bytes_; }
  void clear();

  // Takes in what `other` kept for the same document (its states back from work beside the command
  // thread): a state both kept is kept once, at its later use. Their worlds, and the way back of
  // their last parameter move, only where these hold none of their own: those were noted later.
  void merge(RebuildCache&& other);
  // The kept states as a set of their own (not the worlds, which are where one document stood):
  // a copy of a document starts from its original's states without taking them from it. The
  // documents are copy-on-write and the shapes shared, so a state costs its slot's copy.
  std::unique_ptr<RebuildCache> copy_states() const;
  // When the least recently used state that may go was last used, on a clock every cache shares so
  // that the states of different documents compare; none when no state may go.
  std::optional<std::uint64_t> oldest_use() const;
  // Drops that state; false when there is none.
  bool drop_oldest();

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
  std::size_t kept_world_bytes() const { return world_bytes_; }

  // Off, every replay runs all its records and keeps nothing: for comparing both roads.
  bool enabled = true;

  // States lent to the idle keeping may be taken back by the command thread at any moment, so that
  // a change of the document never waits for the record the keeping has in flight. While the cache
  // has a guard, every use a replay makes of it holds the guard's lock (use()); once taken, the
  // states are no longer the replay's, which keeps nothing more: its road ends.
  struct Guard {
    std::mutex mutex;
    bool taken = false;
  };
  std::shared_ptr<Guard> guard;
  // The lock one use holds: none for a cache without a guard.
  std::unique_lock<std::mutex> use() const {
    return guard ? std::unique_lock<std::mutex>(guard->mutex) : std::unique_lock<std::mutex>();
  }
  // Under use(): the states were taken back.
  bool taken_back() const { return guard && guard->taken; }

  // Drops the worlds out of reach of where their documents stand, then the furthest while over
  // `budget` bytes; the worlds documents stand in stay whatever they weigh.
  void prune_worlds(std::size_t budget = max_world_bytes);

private:
  struct DocumentWorlds;
  std::uint64_t keep_world(DocumentWorlds& worlds, const SlotState& state);
  // Moves `node`, and every state after it, from a cache being merged in under `parent` here.
  void graft(Node* parent, std::unique_ptr<Node> node);
  void merge_after(Node* ours, Node& theirs);

  void touch(Place place);
  // Drops the least recently used tip other than `keeping`; false when there is none.
  bool drop_least_recent(Place keeping);

  std::map<std::string, std::unique_ptr<Node>, std::less<>> starts_;
  // The kept states no other kept state follows, by their last use (each use takes a new number).
  std::map<std::uint64_t, Node*> tips_;
  std::size_t capacity_;
  std::size_t kept_ = 0;
  std::size_t kept_bytes_ = 0;
  std::map<std::string, DocumentWorlds, std::less<>> worlds_;
  struct ParameterMove {
    SlotMark from;  // its timeline left empty
    std::uint64_t step = 0;
    bool undo = false;
    doc::Document document;
  };
  std::map<std::string, ParameterMove, std::less<>> parameter_moves_;
  std::size_t world_bytes_ = 0;
};

// The kept states of every document of the live session, each document's its own. At once on the
// command thread a replay takes and keeps those of the document its command works on, in place.
// Work beside the command thread that rebuilds a document takes that document's out for its time
// (lend) and holds them as a value: however the work ends (answered, refused, thrown, its client
// gone, the core stopping), the last of its holders to let go sends them home, from whatever
// thread that is, and the command thread merges them with whatever that document kept meanwhile
// the next time it reads here. No other document's states leave, so every other document goes on
// taking its own. Past RebuildCache::max_kept_bytes and max_world_bytes over all documents, the
// least recently used states go first, then the furthest worlds. Only the command thread calls
// these.
class KeptStates {
public:
  KeptStates();
  ~KeptStates();
  KeptStates(const KeptStates&) = delete;
  KeptStates& operator=(const KeptStates&) = delete;

  // The states of `document` (empty for a slot holding none) for replays at once on the command
  // thread. While its own are lent, those kept here meanwhile, merged with them when they are back.
  std::shared_ptr<RebuildCache> at(std::string_view document);
  // The states of `document`, out for one piece of work beside the command thread until its last
  // holder lets go. A document whose states are out already lends an empty set: only speed is lost.
  std::shared_ptr<RebuildCache> lend(std::string_view document);
  // States out for work that builds a document of its own (an open, a recovery, a copy): those of
  // `from`, a document built from much the same records (one open from the same file, the
  // original of a copy), or an empty set; they go home as the states of the document the work
  // names once it has made it (home_under), so the next replay of those records and the first
  // change of that document start from them. Unnamed, they go home to `from`, or nowhere.
  std::shared_ptr<RebuildCache> lend_to_new(std::optional<std::string_view> from);
  // On the work's thread, while it holds them: the document states lent by lend_to_new go home to.
  // Does nothing to states lent otherwise.
  static void home_under(const std::shared_ptr<RebuildCache>& lent, std::string_view document);
  // On the work's thread, while it holds them: a copy of the states lent (RebuildCache::copy_states)
  // goes home as `document`'s, and the lent ones home where they go, so that a document made as a
  // copy of another and its original each start from them.
  static void home_copy_under(const std::shared_ptr<RebuildCache>& lent, std::string_view document);
  // At once, states lent by lend() whose holder uses them only under their guard
  // (RebuildCache::guard, locked by the caller): they are home, the lent value left empty and
  // marked taken, and what its holder sends home when it lets go is merged without being counted
  // out again. Does nothing to states lent otherwise, or taken back already.
  void take_back(const std::shared_ptr<RebuildCache>& lent);
  // Only the documents named keep their states; the others' go, those lent out once they are home.
  void keep_only(const std::set<std::string, std::less<>>& documents);
  // Off, every replay runs all its records and keeps nothing: for comparing both roads.
  void set_enabled(bool enabled);
  bool enabled() const { return enabled_; }
  // What the documents keep at home (those lent out are not counted until they are back).
  std::size_t kept_states();
  // The documents whose states are at home (what came home is merged first).
  std::size_t documents();
  // The lent values not yet home, those of no document's among them.
  std::size_t lent_out() const;
  // The states of `document` are out (what came home is merged first).
  bool lent(std::string_view document);

private:
  struct Home;
  struct SendHome;
  // Merges what came home, then trims to the budgets.
  void take_home();
  void trim();
  std::shared_ptr<Home> home_;
  std::map<std::string, std::shared_ptr<RebuildCache>, std::less<>> states_;
  std::map<std::string, std::size_t, std::less<>> out_;  // lent and not yet home, by document
  std::size_t out_of_none_ = 0;                            // lent from no document, not yet home
  bool enabled_ = true;
};

// For the time of a command run at once in the live session (or of a keeping ahead): the replays
// its handler runs take and keep the states of `document`, the one it works on. Back as before once
// it ends. Does nothing in a session that keeps no KeptStates.
class DocumentStatesScope {
public:
  DocumentStatesScope(Session& session, std::string_view document);
  ~DocumentStatesScope();
  DocumentStatesScope(const DocumentStatesScope&) = delete;
  DocumentStatesScope& operator=(const DocumentStatesScope&) = delete;

private:
  Session* session_ = nullptr;
  std::shared_ptr<RebuildCache> before_;
};

}  // namespace kelvo::bus
