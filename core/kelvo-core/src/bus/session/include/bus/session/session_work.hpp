#pragma once
// The session's part that the work beside the command thread touches: the pending work (what
// commands wait on or solve elsewhere), the render providers and the requests routed to them, the
// documents kept still for that work, and beside them the AI pause and who is running what.
//
// Threads: only the holder of the right to run commands touches it (the command thread, or a
// connection's thread it lent that right for one frame: command_thread.hpp), except what
// pending_work.hpp says any thread may call (the wake, the copies' slots). The outside reads are
// added and removed by DocumentHold alone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "bus/session/ai_pause.hpp"
#include "bus/session/outside_read.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/render_router.hpp"

namespace kelvo::bus {

// The states each open document's road keeps ahead of its next edit while the document is idle
// (CommandRunner::keep_states_ahead): the keeping under way of each, which a change of it asks to
// end, and what the last one that went through kept.
struct StatesAhead {
  // A document as it stood: the slot's generation, its document's revision, its recipe's length.
  using Mark = SlotStanding;
  struct Kept {
    Mark mark;
    // The records the next edit's rebuild replays, and of them those whose states stand kept.
    std::size_t records = 0;
    std::size_t kept = 0;
  };
  std::map<std::string, Kept, std::less<>> kept;
  struct UnderWay {
    std::shared_ptr<std::stop_source> stop;
    // Asks the keeping to end and takes the states it kept so far home at once, dropping the record
    // it has in flight; empty once called. The keeping stays under way until its worker is done.
    std::function<void()> give_back;
  };
  std::map<std::string, UnderWay, std::less<>> under_way;
  // Each document as it was first seen standing so, and when: it is idle once it stood so a while.
  struct Seen {
    Mark mark;
    std::chrono::steady_clock::time_point since;
  };
  std::map<std::string, Seen, std::less<>> seen;
  // The open documents and what the maps above and the kept states held when the closed ones were
  // last forgotten, folded into one number: while it stays so, no idle look builds a set of them.
  std::optional<std::uint64_t> forgotten_at;

  bool under_way_for(std::string_view document) const { return under_way.find(document) != under_way.end(); }
};

class SessionWork {
public:
  SessionWork() = default;
  SessionWork(const SessionWork&) = delete;
  SessionWork& operator=(const SessionWork&) = delete;

  RenderRouter render_router;
  // The documents kept still for work beside the command thread, in the order they were taken.
  // Declared before the pending work, whose jobs own the holds: they go first.
  std::vector<OutsideRead> outside_reads;
  const OutsideRead* outside_read_by(std::string_view client_id) const;
  const OutsideRead* outside_read_into(std::string_view document_id) const;
  // What commands wait on or solve beside the command thread, answered when it is done.
  PendingWork pending_work;
  PauseRecord pause;
  Activity activity;
  StatesAhead states_ahead;

private:
  friend class DocumentHold;
  std::uint64_t begin_outside_read(OutsideRead read);
  void end_outside_read(std::uint64_t number);
  std::uint64_t last_outside_read_ = 0;
};

}  // namespace kelvo::bus
