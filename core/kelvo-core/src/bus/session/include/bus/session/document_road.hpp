#pragma once
// One open document's road: a value made with the document in its slot and retired with it (the
// slot that holds another document, or none, has another road, or none). It is found from the
// document itself (road_of), never from a slot index or from where a client stood, and it holds what
// the document's work shares: its kept rebuild states, its idle work, and who chose to work on it.
// What runs on it, what it holds and how each job ends is this table, the one account of the
// document's own work (pending_work.hpp tells the other ways off the command thread).
//
// A change's live state as its record's kept state (LiveRun, replay/live_states.hpp). A change that
// lands publishes what it built: the state its live run left joins the kept states as the state a
// replay of its record keeps, so that the idle keeping never runs again what it just ran and every
// later rebuild, copy and booklet page takes it. That is sound only where a replay of the record,
// from the state kept of the recipe before it, makes the same state; it is taken only where all of
// this holds, and what cannot be shown is left to the idle keeping, which replays as it always did:
//   - the slot stood as the kept state of its applied recipe as the change began. By induction:
//     from a new document's first record, whose state the command thread replays (a new document
//     builds nothing), from an open whose replay kept the state of every record of its recipe, the
//     last of them the document it opened, or from an earlier change kept so, the slot's standing
//     (generation, revision, records) unchanged since (DocumentRoad::live). Any other change of the
//     document (an undo or a redo, a rebuild, a change run on the command thread or not kept) moves
//     its standing without this mark, which then holds no more until the document is made anew; a
//     copy and a recovery start none. The worker
//     walks the kept states of that recipe as the next edit's rebuild walks them, each kept of a run
//     by whom its record names, and finds the last one's counts (features, bodies, sketches,
//     parameters, steps, the mark of every kind of number) those of the slot's document;
//   - the change appended exactly its own record at the recipe's end, in the same generation, and
//     changed nothing of the slot but its document: not its recipe, view or file, no rollback,
//     branch or redo tail on either side;
//   - its command replays as it runs: a recorded operation of its document's road, declaring
//     nothing it does otherwise live (CommandDef::differs_when_replayed), that reads no file, other
//     recipe or copy of the core and started no replay, answered on its road at once, and recorded
//     nothing in place of its arguments, no replay number and no lines of its own; its record reads
//     no parameter, renames none and links no file (its key would hold what a replay's table gives).
// A replay of such a record runs the same handler on the same document with the same arguments:
// it reserves the numbers the record took, which the live run took from the same counters; its
// element ids re-resolve through their reference keys on the same model; it runs as the client the
// record names, who ran it live, and writes the record's stamp as the live run wrote it. So the
// state is the replay's, as far as handlers make the same state of the same input, which every
// kept state takes for granted. A live run's state carries no geometry digest to compare (a saved
// file's is compared when it is opened): the history test compares every step of the model with a
// fresh replay of its recipe and of its journal, and a rebuild that took the live states with one
// that took none.
//
// a change (Road::document: run_handler_beside, then compute_beside)
//   runs:   the whole handler of every command that reads or changes the document's geometry, on a
//           road worker (an idle one, else a new one: no document's work waits on another's; idle,
//           it stays only while fewer wait than documents are open), over a copy of the caller's
//           slot in a scratch session that shares the settings as they stood; a change reads the
//           document's kept states as they stand (a set of its own forked from them, which shares
//           every state), a read reads none
//   holds:  a change: a DocumentHold its job owns, so others' changes of the document are refused
//           DOCUMENT_BUSY naming it and their reads see it as it stood; a read holds the document
//           for its own connection only, whose later commands wait their turn (Job::in_order). No
//           one's listing, new document, open, recovery, switch or read waits on either, and no job
//           holds the kept states: every other job of the document reads them meanwhile
//   ends:   the rest, on the command thread (or on the worker itself, with the right lent to it,
//           while the command thread waits with nothing queued), puts in what it made and answers
//           as the handler did (recorded and journaled as at once; the journal's form of what it
//           recorded, and a read's whole reply, written on the road); the states it kept join the
//           document's as it lands (published), and once answered, with its record in the recipe,
//           so does the state its live run left where the rule above holds (found on the road,
//           kept and published on the command thread). Where the slot moved meanwhile, or the
//           handler asked for a copy of the core, the command runs again at once there. Refused or
//           thrown, what it kept is dropped with it
//   gone:   stop asked, so its kernel work ends at its next step; the hold let go, the finding and
//           what it kept dropped
//   stop:   answered CANCELLED, stop asked as for a client gone, the worker joined
//
// the idle work (CommandRunner::keep_states_ahead)
//   runs:   nothing for a document that stands as its recipe's kept state (its changes kept so);
//           else, once the document has stood unchanged for a poll, the replay of its recipe into
//           a set forked from its kept states, on a road worker over a copy of its slot, to keep
//           the states its next edit's rebuild starts from; every record, as far as those states
//           may hold; a few documents at once, the others in turn
//   holds:  nothing of the document's: a change of it bound for a road publishes what the keeping
//           kept so far at once, under the set's guard, and runs from it, waiting for no record in
//           flight
//   ends:   at the recipe's end or the states' bound, its states published from the worker; or
//           overtaken by such a change, at its next record or inside one at its kernel work's next
//           step, that record dropped, and the next idle spell goes on from the first record not
//           kept
//   gone:   no client's: it ends as above
//   stop:   asked to end as a change asks, the worker joined
//
// a document being made (CommandDef::builds_document: doc.open and doc.recover on a road of their
// own, Road::own; core.duplicate_document on its original's)
//   runs:   the reading and replay of a file or a recording, or the replay of the original's recipe
//           read back from its file form, in a scratch session; it reads the kept states of an open
//           document of much the same records (one of the same file, the original, one of a file
//           the recording saved) as they stand, so a reopen, a copy and a recovery replay only what
//           those do not hold, and every other job of that document reads them meanwhile
//   holds:  nothing of the caller's document or anyone's: a hold that refuses no one else's change,
//           so its own connection's later commands wait their turn; a copy checks its original
//           again in the rest, and where that changed meanwhile it is made again on a road. The
//           rest puts the document in place of the caller's only where that holds no unsaved work,
//           no other connection chose it and no other connection's work is changing it, else in a
//           tab of its own, moving only the caller
//   ends:   the made document's road is made with its slot in the rest, and starts from the states
//           the work read and kept; a copy's also join its original's. A refusal, or work never put
//           in, drops what it kept: the document it read from keeps all it had
//   gone, stop: as a change
//
// a save (Road::own, doc.save): the file written from the document as it stood, with a DocumentHold
// as a change's; it reads no kept states. Ends, gone, stop: as a change.
//
// Its client leaving and the core's stop end no road: a road ends when its document leaves its slot
// (closed, replaced, the core's end), and the jobs still holding it then publish into nothing.
// Nothing else holds a document's kept states.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "bus/command/document_slot.hpp"

namespace kelvo::bus {

class LiveRun;
class RebuildCache;
class Session;

// What the roads of one session hold together, and whether they keep states at all (off: every
// replay runs all its records, for comparing both ways). Any thread reads and adds to it.
struct RoadStates {
  std::atomic<bool> enabled{true};
  std::atomic<std::size_t> kept_bytes{0};
  std::atomic<std::size_t> world_bytes{0};
};

class DocumentRoad {
public:
  DocumentRoad(std::string document, std::shared_ptr<RoadStates> together);
  ~DocumentRoad();
  DocumentRoad(const DocumentRoad&) = delete;
  DocumentRoad& operator=(const DocumentRoad&) = delete;

  const std::string& document() const { return document_; }
  bool keeps_states() const { return together_->enabled; }

  // The kept states as they stand, a snapshot no one changes: none until a job publishes some. Any
  // thread.
  std::shared_ptr<const RebuildCache> states() const;
  // The next snapshot, made from the one standing (`next`, called under the road's lock, so that
  // two jobs landing together both count), with what it weighs. Any thread.
  struct Published {
    std::shared_ptr<const RebuildCache> states;
    std::size_t kept_bytes = 0;
    std::size_t world_bytes = 0;
  };
  void publish(const std::function<Published(const std::shared_ptr<const RebuildCache>& now)>& next);

  // ---- The command thread's alone -------------------------------------------------------------
  // The connections that made the document, opened it or moved to it (Session::move_to): one whose
  // slot index still points at its slot is on it. One that only landed there (a newcomer on the
  // first slot, or moved along when its own closed) chose nothing.
  std::set<std::string, std::less<>> chosen_by;

  // The idle work: where the document stood when its states were last kept ahead (all the next
  // edit's records replayed or as many as may be kept), with how many; where it was first seen
  // standing still, and when; and the keeping under way, which a change asks to give what it kept.
  struct Idle {
    std::optional<SlotStanding> kept_at;
    std::size_t records = 0;
    std::size_t kept = 0;
    SlotStanding seen;
    std::chrono::steady_clock::time_point seen_since;
    // How many records its replays ran over the road's life rather than taking a kept state.
    std::size_t ran = 0;
    std::shared_ptr<std::stop_source> under_way;
    // Asks the keeping to end and publishes what it kept so far at once, dropping the record it has
    // in flight; empty once called. The keeping stays under way until its worker is done.
    std::function<void()> give_back;
  };
  Idle idle;

  // The live runs' states (the rule at the head of this file): where the slot stood when its
  // document was last shown to be the kept state of its applied recipe, and the change landing
  // now, whose state is kept once its record is in the recipe (keep_live_state).
  struct Live {
    std::optional<SlotStanding> kept_at;
    std::shared_ptr<LiveRun> landing;
  };
  Live live;

private:
  std::string document_;
  std::shared_ptr<RoadStates> together_;
  mutable std::mutex mutex_;
  std::shared_ptr<const RebuildCache> states_;
  std::size_t kept_bytes_ = 0;
  std::size_t world_bytes_ = 0;
};

// The road of the document `slot` holds: made the first time it is asked for that document, made
// anew once the slot holds another; none for a slot that holds none or is held for a video, or in a
// session no bus runs (which keeps no RoadStates). The command thread's alone.
DocumentRoad* road_of(Session& session, DocumentSlot& slot);
// The road made for the document `slot` holds, if one was: none yet is none chosen, none kept.
const DocumentRoad* road_of(const DocumentSlot& slot);
// Where the slot stands as far as its kept states go: another document, a change, a record more.
SlotStanding standing_of(const DocumentSlot& slot);

}  // namespace kelvo::bus
