#include "component_frame/prefix_rebuild.hpp"

#include <algorithm>
#include <memory>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/session.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

PrefixRebuild rebuild_through_feature(const Context& context, const Registry& registry, std::uint64_t feature) {
  PrefixRebuild rebuilt;
  const DocumentSlot& slot = context.document_slot();
  std::vector<journal::Record> records = plain_records(slot.timeline);
  const auto placing = std::find_if(records.begin(), records.end(),
                                    [feature](const journal::Record& record) { return record.feature == feature; });
  if (feature == 0 || placing == records.end()) {
    rebuilt.record_missing = true;
    return rebuilt;
  }
  records.erase(placing + 1, records.end());
  std::vector<doc::DocumentParameter> parameters;
  if (slot.document) parameters.assign(slot.document->parameters().begin(), slot.document->parameters().end());
  std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
  DocumentSlot& scratch_slot = scratch->documents.front();
  if (slot.document) scratch_slot.document.emplace(slot.document->name(), slot.document->units());
  const journal::ReplayResult replayed = journal::replay(records, registry, *scratch, parameters);
  if (!replayed.firstFailure.empty()) {
    rebuilt.failure = replayed.firstFailure;
    rebuilt.failure_payload = replayed.firstFailurePayload;
    return rebuilt;
  }
  if (scratch_slot.document) rebuilt.document = std::move(scratch_slot.document);
  return rebuilt;
}

}  // namespace kelvo::bus
