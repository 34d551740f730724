#pragma once
// How a refusal says that a replay produced nothing: the arguments and details of the refusals of
// the commands that open, switch to or compare against what a recording builds.
#include <cstddef>

#include "kelvo/json.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

// {hasFailure, failure} of a "produced nothing" refusal: whether the replay named a failure, and it.
json replay_failure_arguments(const journal::ReplayResult& replay);
// {operations, replayed} of a "produced nothing" refusal, with firstFailure and firstFailureIndex
// (the sequence number of the record that failed first) when the replay named a failure.
json replay_failure_details(std::size_t operations, const journal::ReplayResult& replay);

}  // namespace kelvo::bus
