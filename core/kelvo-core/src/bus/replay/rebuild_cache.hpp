#pragma once
// The states a recipe replay passed through, kept so that the next replay of much the same recipe
// starts from the longest prefix that still holds and runs only the records after it.
//
// A kept state is the slot after one record ran, keyed by everything that record read: the state
// before it (its place in the tree), the record itself, and the values the replay's parameter table
// gave its expressions, or those they got. Documents are copy-on-write and shapes immutable, so a kept state costs
// what its record changed: it is reckoned at a share for itself and its record, and for each body
// whose shape the state before it did not hold, a share per face, edge and vertex. Past
// `max_kept_bytes` the least recently used tip of the tree goes first: a state before others is
// not dropped while they are kept, as a replay reaches them only through it.
//
// Beside them, the whole slot states a document stood in around the steps that rebuilt it (see
// "Worlds" below), which the moves over those steps put back without any replay.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

private:
  struct DocumentWorlds;
  std::uint64_t keep_world(DocumentWorlds& worlds, const SlotState& state);
  // Drops the worlds out of reach of where their documents stand, then the furthest while over
  // the budget.
  void prune_worlds();

  void touch(Place place);
  // Drops the least recently used tip other than `keeping`; false when there is none.
  bool drop_least_recent(Place keeping);

  std::map<std::string, std::unique_ptr<Node>, std::less<>> starts_;
  // The kept states no other kept state follows, by their last use (each use takes a new number).
  std::map<std::uint64_t, Node*> tips_;
  std::size_t capacity_;
  std::size_t kept_ = 0;
  std::size_t kept_bytes_ = 0;
  std::uint64_t clock_ = 0;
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

}  // namespace kelvo::bus
