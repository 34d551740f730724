#pragma once
// The state a change's live run leaves, kept as the state a replay of its record keeps wherever
// the two are shown to be one (the rule, and why it holds, head the table in
// bus/session/document_road.hpp): the idle keeping then never runs again what the change just ran,
// and every later rebuild, copy and booklet page takes it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bus/command/document_slot.hpp"
#include "replay/rebuild_cache.hpp"

namespace kelvo::bus {

struct CommandDef;
struct Outcome;
class Registry;
class Session;

// One change's live run, watched from where it is sent to its document's road to where its record
// is in the recipe.
class LiveRun : public std::enable_shared_from_this<LiveRun> {
public:
  // On the command thread, as the change goes to the road of the document `slot` holds: a watch
  // only where that document stands as the kept state of its recipe (DocumentRoad::live) and the
  // command is one that replays as it runs. Costs a copy of the slot, which shares its document.
  static std::shared_ptr<LiveRun> watch(Session& live, DocumentSlot& slot, const CommandDef& command);

  // On the road's worker, just before the handler runs, and once it answered `outcome` in
  // `scratch`: finds the kept state the slot stood as and readies the one the run left to be kept
  // after it, or says why it may not be.
  void begins();
  void ended(const Session& scratch, const Registry& registry, const Outcome& outcome);
  // In the rest, once what the run made is in the slot: waits on its road for the record.
  void lands(Session& live, DocumentSlot& slot);
  // Once the record is in the recipe: keeps the state and publishes it; what was done, or why not.
  std::string keep(DocumentRoad& road, DocumentSlot& slot, const CommandDef& command);

private:
  // Lets go what it readied, for `why`, which it returns.
  std::string let_go(std::string why);

  std::shared_ptr<const RebuildCache> snapshot_;
  SlotState before_;
  std::uint64_t replays_before_ = 0;
  // Readied by ended(): the set the state is kept in, the place it hangs off, the state itself, how
  // the slot stands once the run is in it (before its record), and the records it then stands for.
  std::shared_ptr<RebuildCache> set_;
  RebuildCache::Place at_ = nullptr;
  SlotState state_;
  std::uint64_t undo_step_ = 0;
  std::optional<json> notice_;
  SlotStanding expect_;
  std::size_t records_ = 0;
  std::string why_not_;
};

// On the command thread once a command ended (`landed` when it answered ok), its record in the
// recipe: the state a watched live run left joins its document's kept states, and so does that of
// a new document's first record, which the command thread replays (it builds nothing); either way
// the document then stands as its recipe's kept state and is kept ahead of its next edit. What was
// done or why not, for the log; empty where nothing was watched.
std::string keep_live_state(Session& live, DocumentSlot& slot, const CommandDef& command, const Registry& registry,
                            bool landed);

}  // namespace kelvo::bus
