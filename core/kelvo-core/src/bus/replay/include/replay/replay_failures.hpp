#pragma once
// How a reply says what a replay did not build: the arguments and details of the refusals of the
// commands that open, switch to or compare against what a recording builds, and the failed steps a
// document that was built keeps in its timeline.
#include <cstddef>
#include <string>

#include "kelvo/json.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::doc {
class Document;
struct StepRefusal;
}  // namespace kelvo::doc

namespace kelvo::bus {

// {hasFailure, failure} of a "produced nothing" refusal: whether the replay named a failure, and it.
json replay_failure_arguments(const journal::ReplayResult& replay);
// {operations, replayed} of a "produced nothing" refusal, with firstFailure and firstFailureIndex
// (the sequence number of the record that failed first) when the replay named a failure.
json replay_failure_details(std::size_t operations, const journal::ReplayResult& replay);

// {code, message} of a failed step's refusal, with messageId and messageArgs when its sentence is an
// identified one.
json step_refusal_json(const doc::StepRefusal& refusal);
// The document's failed steps in timeline order, each {featureId, command, refusal}.
json failed_steps_json(const doc::Document& document);
// The sentence that tells a reply's reader the document holds failed steps, naming them; empty when
// it holds none.
std::string failed_steps_warning(const doc::Document& document);
// Adds `failedSteps` and `warning` to the result of a command that built the document from a
// recipe, when the document holds failed steps.
void add_failed_steps(json& result, const doc::Document& document);

}  // namespace kelvo::bus
