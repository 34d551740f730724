#pragma once
// A command whose work waits on peers or outside programs (a printer over HTTP, MQTT or FTPS, a
// slicer), answered later: the work stands inside a wait bound (base/wait_bound.hpp), so that no
// wait it makes outlasts the command's own bound, and every one ends at once when the client that
// asked leaves or the core shuts down - its sockets closed, its programs ended, its slot freed.
#include <chrono>

#include "bus/session/pending_work.hpp"

namespace kelvo::bus {

// `deadline`: when the last of the work's waits must have ended (a printer's timeoutSeconds from
// the moment it was asked); the largest time point for work whose waits keep their own bounds.
Outcome answer_after_waits(Context& context, PendingWork::Kind kind, std::chrono::steady_clock::time_point deadline,
                           LaterWork work);

}  // namespace kelvo::bus
