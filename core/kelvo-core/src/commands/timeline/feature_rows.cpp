/*
 * Turns timeline features into the JSON rows of a query reply, each with its author and any build
 * refusal. Both entry points share put_author and put_refusal but learn the author differently:
 * feature_row searches the document's undo steps through minting_step, while list_held_features
 * takes author and time from the held entry itself. Held rows are appended to reply["features"],
 * so rows of built features must already be there if the reply is to follow timeline order.
 */
#include "feature_rows.hpp"

#include <algorithm>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "document/naming.hpp"
#include "document/recipe_json.hpp"
#include "document/step_labels.hpp"
#include "modelling/intent_notes.hpp"
#include "replay/replay_failures.hpp"

namespace kelvo::bus {

namespace feature_rows_detail {

// Both strings stay empty when no applied step added the feature. put_author then leaves the
// author null.
struct Authorship {
  std::string client_id;
  std::string at;
};

// The first applied step that added the feature; redoable steps made nothing that exists now.
Authorship minting_step(const doc::Document& document, std::uint64_t feature) {
  const auto& steps = document.undo_steps();
  // Limits the search to steps before the undo position: with 5 steps and position 3, indexes 0 to
  // 2 are searched. The min keeps the loop inside the list.
  const std::size_t applied = std::min<std::size_t>(document.undo_position(), steps.size());
  for (std::size_t i = 0; i < applied; ++i) {
    const doc::UndoStep& step = steps[i];
    const bool added = std::any_of(step.features.begin(), step.features.end(),
                                   [feature](const auto& made) { return made->number == feature; });
    if (added) return {step.client_id, step.at};
  }
  return {};
}

void put_author(json& row, const Context& context, const std::string& client_id) {
  // The emptiness test keeps an unknown author from matching a connection whose own id is empty.
  row["mine"] = !client_id.empty() && client_id == context.connection->client_id();
  // Both keys are written as null first, so they are present even when the author is unknown or
  // has no name.
  row["authorKind"] = nullptr;
  row["authorName"] = nullptr;
  if (client_id.empty()) return;
  if (std::optional<ClientIdentity> identity = lookup_author(*context.session, client_id)) {
    row["authorKind"] = identity->kind;
    if (!identity->name.empty()) row["authorName"] = identity->name;
  }
}

// A feature whose record did not build when the recipe was last built says so, and why.
void put_refusal(json& row, const doc::Feature& feature) {
  if (!feature.refusal) return;
  row["failed"] = true;
  row["refusal"] = step_refusal_json(*feature.refusal);
}

}  // namespace feature_rows_detail

json feature_row(const Context& context, const doc::Feature& feature) {
  using namespace feature_rows_detail;
  json row = {{"featureId", naming::feature_id_of(feature.number)},
              {"command", feature.command},
              {"label", feature.label},
              {"arguments", doc::recorded_json(feature.arguments)},
              {"suppressed", feature.suppressed}};
  const DocumentSlot& slot = context.document_slot();
  const Authorship author = slot.document ? minting_step(*slot.document, feature.number) : Authorship{};
  put_author(row, context, author.client_id);
  row["at"] = author.at;
  doc::add_label_identity(row, feature.label);
  if (feature.group_index != 0) row["group"] = doc::id_text(doc::TimelineGroupNumber{feature.group_index});
  if (feature.intent) row["intent"] = note_to_json(*feature.intent, context);
  put_refusal(row, feature);
  return row;
}

void list_held_features(const Context& context, json& reply) {
  using namespace feature_rows_detail;
  const DocumentSlot& slot = context.document_slot();
  // Features are held only while the slot is rolled back, and the code below reads the document as
  // well, so both must be present.
  if (!slot.rolled_back || !slot.document) return;
  for (const HeldFeature& held : slot.rolled_back->held_features) {
    const doc::Feature& feature = held.feature;
    json row = {{"featureId", naming::feature_id_of(feature.number)},
                {"command", feature.command},
                {"label", feature.label},
                {"arguments", doc::recorded_json(feature.arguments)},
                {"suppressed", feature.suppressed},
                {"at", held.at},
                {"rolledBack", true}};
    put_author(row, context, held.author);
    put_refusal(row, feature);
    reply["features"].push_back(std::move(row));
  }
  const auto& built = slot.document->features();
  // The marker stands behind the last built feature. With nothing built it stands before the first
  // one, reported as null.
  const json after = built.size() == 0 ? json(nullptr) : json(naming::feature_id_of(built[built.size() - 1].number));
  reply["rollback"] = {{"after", after}, {"held", slot.rolled_back->held_features.size()}};
}

}  // namespace kelvo::bus
