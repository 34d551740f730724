// query.features: every timeline feature, oldest first, with who made it and when.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "feature_rows.hpp"
#include "document/organisation_records.hpp"

namespace kelvo::bus {
namespace query_features_detail {

// Answers from the document's records without rebuilding anything. Rows and groups are gathered as
// two separate arrays, joined into one reply, and the reply is then handed on to be completed with
// what a rollback holds back.
Outcome list_features(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  json features = json::array();
  // Rows follow the order of document.features() and none is filtered out, so suppressed features
  // are listed along with active ones.
  for (const doc::Feature& feature : document.features()) features.push_back(feature_row(context, feature));
  // Started as an array so that a document without groups answers with an empty list, not null.
  json groups = json::array();
  for (const doc::TimelineGroup& group : document.timeline_groups()) {
    // A group row has just its id and name. Which features belong to it is told by the feature
    // rows, so a client joins the two by the tg: id.
    groups.push_back({{"groupId", id_text(group)}, {"name", group.name}});
  }
  json reply = {{"features", std::move(features)}, {"groups", std::move(groups)}};
  // Runs last because it edits the reply in place. The two local arrays have been moved from by
  // now, so anything added to them here would not reach the client.
  list_held_features(context, reply);
  return Outcome::success(std::move(reply));
}

}  // namespace query_features_detail

// The command takes no arguments, hence the empty schema, and it is marked read-only: the handler
// holds the slot and the document as const. The reply is not paged, as the summary promises, so
// its size grows with the timeline.
CommandDef query_features() {
  using namespace query_features_detail;
  return {
      .name = "query.features",
      .summary =
          "Every timeline feature of this document, oldest first, with the arguments each command received - what "
          "feature.edit starts from. Primitives (body.box, body.cylinder) and assembly commands are listed too; a "
          "component-making feature owns no body of its own. groups lists each timeline group with its name, and a "
          "grouped row carries group naming its tg: (doc.create_timeline_group makes one). Each row says who made it "
          "- mine, authorKind and authorName, exactly as query.history reports them for the step that minted it - so "
          "a timeline can badge the features an AI made - and when (at; an opened document's steps carry the time it "
          "was opened). A feature with a written reason carries intent: the sentence, who wrote it and when, the ids "
          "it names each with alive, and stale - true when any of them has gone, which is a note that may now "
          "mislead. feature.set_intent writes one. A document rolled back with feature.set_rollback also lists the "
          "features after its marker with rolledBack: true, and says where the marker is in rollback: after (the "
          "last feature built, null for before the first) and held (how many are not built); neither key is there "
          "when nothing is rolled back. A feature whose record did not build when the recipe was last built (a "
          "file from an older build, a file it imports gone) is listed where it stands with failed true and its "
          "refusal (code, message): it builds nothing, and feature.edit, feature.suppress and doc.undo reach it as "
          "any other. Every feature and every group comes in one reply.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_features,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
