/*
 * Recreates an earlier state of a document by cutting its timeline after the step that made a
 * given feature and replaying what remains. Parameters start from the calling document's present
 * values and are carried from one run to the next when a second is needed. The result separates a
 * feature no step made from a replay that was refused.
 */
#include "component_frame/prefix_rebuild.hpp"

#include <algorithm>
#include <memory>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

PrefixRebuild rebuild_through_feature(const Context& context, const Registry& registry, std::uint64_t feature) {
  PrefixRebuild rebuilt;
  const DocumentSlot& slot = context.document_slot();
  std::vector<journal::Record> records = plain_records(slot.timeline);
  const auto placing = std::find_if(records.begin(), records.end(),
                                    [feature](const journal::Record& record) { return record.feature == feature; });
  // Zero is turned away even if a record carries it, so it can't match a step by chance.
  if (feature == 0 || placing == records.end()) {
    rebuilt.record_missing = true;
    return rebuilt;
  }
  // The matching step itself is kept: with features 4, 5 and 6 and a request for 5, the first two
  // records remain.
  records.erase(placing + 1, records.end());
  std::vector<doc::DocumentParameter> parameters;
  if (slot.document) parameters.assign(slot.document->parameters().begin(), slot.document->parameters().end());
  // Steps whose arguments are expressions read parameters that later steps of the prefix may set,
  // so such a prefix runs a second time from the parameters the first run ended with.
  const int runs = timeline_uses_expressions(shared_records(records)) ? 2 : 1;
  for (int run = 0; run < runs; ++run) {
    // Each run gets a new session, so the second starts from an empty document and inherits only
    // the parameters.
    std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
    DocumentSlot& scratch_slot = scratch->documents.front();
    if (slot.document) scratch_slot.document.emplace(slot.document->name(), slot.document->units());
    const journal::ReplayResult replayed = journal::replay(records, registry, *scratch, parameters);
    if (!replayed.firstFailure.empty()) {
      rebuilt.failure = replayed.firstFailure;
      rebuilt.failure_payload = replayed.firstFailurePayload;
      // Drops the document kept by an earlier run, so a refusal in the second run isn't returned
      // alongside a result from the first.
      rebuilt.document.reset();
      return rebuilt;
    }
    if (!scratch_slot.document) return rebuilt;
    // The parameters must be copied before the next line moves the document out of the slot.
    parameters.assign(scratch_slot.document->parameters().begin(), scratch_slot.document->parameters().end());
    rebuilt.document = std::move(scratch_slot.document);
  }
  return rebuilt;
}

}  // namespace kelvo::bus
