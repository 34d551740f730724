#include "replay/replay_failures.hpp"

namespace kelvo::bus {

json replay_failure_arguments(const journal::ReplayResult& replay) {
  const bool failed = !replay.firstFailure.empty();
  return {{"hasFailure", failed ? "yes" : "no"}, {"failure", failed ? replay.firstFailurePayload : json("")}};
}

json replay_failure_details(std::size_t operations, const journal::ReplayResult& replay) {
  json details = {{"operations", operations}, {"replayed", replay.replayed}};
  if (!replay.firstFailure.empty()) {
    details["firstFailure"] = replay.firstFailure;
    details["firstFailureIndex"] = replay.firstFailureSeq;
  }
  return details;
}

}  // namespace kelvo::bus
