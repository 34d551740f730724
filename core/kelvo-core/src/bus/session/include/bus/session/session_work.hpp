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

// The keepings of documents' states ahead of their next edits under way (CommandRunner::
// keep_states_ahead): each document's own is its road's (DocumentRoad::idle); how many run at once
// is the session's.
struct StatesAhead {
  std::size_t under_way = 0;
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
