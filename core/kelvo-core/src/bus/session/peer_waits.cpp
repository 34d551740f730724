/*
 * Runs work to be answered later under one deadline, with an abandon step that stops its bound
 * early.
 */
#include "bus/session/peer_waits.hpp"

#include <memory>

#include "base/wait_bound.hpp"

namespace kelvo::bus {

Outcome answer_after_waits(Context& context, PendingWork::Kind kind, std::chrono::steady_clock::time_point deadline,
                           LaterWork work) {
  // Shared by the work and the abandon step, as both can outlast this call.
  auto bound = std::make_shared<waits::Bound>(deadline);
  return answer_later(
      context, kind,
      [bound, work = std::move(work)]() -> LaterAnswer {
        const waits::Scope scope(bound);
        return work();
      },
      [bound] { bound->stop(); });
}

}  // namespace kelvo::bus
