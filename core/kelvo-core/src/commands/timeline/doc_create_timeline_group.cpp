// doc.create_timeline_group: a name over a run of adjacent timeline features, so a long timeline
// reads as a few stages. Grouping moves and rebuilds nothing; one undo step.
#include <algorithm>

#include "assembly/organisation_rules.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "timeline_group_arguments.hpp"

namespace kelvo::bus {
namespace doc_create_timeline_group_detail {

// Filled with the feature and its present group; {group} appears in the hint as well, so the
// caller learns what to move out of or delete.
constexpr Refusal already_in_group{
    ErrorCode::invalid_argument, "timeline_group.already_in_group", "{feature} is already in {group}.",
    "A feature is in one group at a time. Move it with doc.move_to_timeline_group, or delete {group} first - deleting "
    "a group releases its features and deletes nothing else."};
constexpr Refusal gap_in_run{
    ErrorCode::invalid_argument, "timeline_group.gap_in_run",
    "{feature} sits between the features named and is not one of them.",
    "A timeline group is a run of ADJACENT features, so the strip can draw it as one chip. Include {feature}, or group "
    "a narrower run. query.features lists the timeline in order."};

struct CreateTimelineGroupArguments {
  TextField name{"name",
                 "What to call the group, e.g. \"Mounting holes\". Left out, it is named Group<n>, and doc.rename can "
                 "change it later."};
  GroupFeaturesField features{
      "features",
      "The timeline features to group, e.g. [\"ft:2\", \"ft:3\"], from query.features. They must be "
      "adjacent in the timeline - a group is a run the strip can draw as one chip - and not already "
      "in another group.",
      true,
      {.min_items = 1, .max_items = 10000}};
  SchemaField group{"group", group_schema()};
};

Outcome create_timeline_group(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  // Gives either a refusal or the feature numbers, so the refusal has to be ruled out before the
  // numbers are taken; std::get would throw on the wrong alternative.
  auto read = read_group_features(document, argument_fields<CreateTimelineGroupArguments>().features, context.args);
  if (Outcome* refusal = std::get_if<Outcome>(&read)) return std::move(*refusal);
  std::vector<std::uint64_t> features = std::move(std::get<std::vector<std::uint64_t>>(read));
  if (context.replaying_recipe()) {
    // A feature inserted at a rollback marker inside the run arrives between the members when the
    // rest of the timeline is rebuilt: it joins the group, so the run stays whole and the rebuild goes on.
    for (std::uint64_t number : assembly::features_spanned(assembly::timeline_layout(document), features)) {
      // Appends what is missing and leaves the named features first. With 2 and 4 named and 3 now
      // standing between them, the list becomes 2, 4, 3.
      if (std::find(features.begin(), features.end(), number) == features.end()) features.push_back(number);
    }
  }
  // Runs after the widening above, so a feature taken in during a replay is checked too. The walk
  // follows the document's features, not the order sent, so the refusal names the first clash in
  // document order.
  for (const doc::Feature& feature : document.features()) {
    // A group_index of 0 means the feature is in no group.
    if (feature.group_index == 0 || std::find(features.begin(), features.end(), feature.number) == features.end()) {
      continue;
    }
    const std::string id = feature_id_text(feature.number);
    const std::string group = timeline_group_id_json(feature.group_index);
    return Outcome::failure(already_in_group, {{"feature", id}, {"group", group}}, {id, group});
  }
  // Tries the grouping on a layout under a placeholder group, leaving the document untouched until
  // the run is known to be whole. Naming 2 and 4 in a timeline of 2, 3, 4 yields a break at
  // feature 3, which the refusal then reports.
  const std::optional<assembly::RunBreak> gap = assembly::find_broken_run(
      assembly::with_features_in(assembly::timeline_layout(document), features, assembly::kProspectiveGroup));
  // A break reported for some other group is not caused by the features named here, so it does not
  // refuse the request.
  if (gap && gap->group == assembly::kProspectiveGroup) {
    const std::string id = feature_id_text(gap->feature);
    return Outcome::failure(gap_in_run, {{"feature", id}}, {id});
  }
  const CreateTimelineGroupArguments& fields = argument_fields<CreateTimelineGroupArguments>();
  // A name left out is passed as an empty string. The answer takes the name from the group made,
  // so the caller sees what it is really called.
  const doc::TimelineGroup& made = document.create_timeline_group(fields.name.find(context.args).value_or(""),
                                                                  features, context.step<doc::StepOptions>());
  json ids = json::array();
  // Lists what the group was made with, in the order of the vector: features that joined during a
  // replay come last, whatever their place in the timeline.
  for (std::uint64_t number : features) ids.push_back(feature_id_text(number));
  return Outcome::success({{"timelineGroup", id_text(made)}, {"name", made.name}, {"features", std::move(ids)}},
                          {Event{"timeline_group.changed", {{"timelineGroupId", id_text(made)}}}});
}

}  // namespace doc_create_timeline_group_detail

// One set of fields serves the schema here and the reads in the handler, so a changed argument
// name takes effect in both.
CommandDef doc_create_timeline_group() {
  using namespace doc_create_timeline_group_detail;
  const CreateTimelineGroupArguments& fields = argument_fields<CreateTimelineGroupArguments>();
  return {
      .name = "doc.create_timeline_group",
      .summary =
          "Group a run of ADJACENT timeline features under one name - base, mounting holes, cosmetics - so a long "
          "timeline reads as a handful of named stages. A group is a way of reading the strip and nothing else: it "
          "changes no geometry, no rebuild order and no suppression, and grouping a feature does not move it. The "
          "features must sit next to each other in the timeline (query.features order) and not already be in a group "
          "- a feature is in one group at a time. Name it now or let it be called Group<n> and rename it later with "
          "doc.rename. Saved with the file, and undoable in one step. Not a timeline feature itself: organising is not "
          "modelling.",
      .schema = object_schema({fields.name, fields.features, fields.group}),
      .handler = create_timeline_group,
      .command_class = CommandClass::recorded,
      // A rebuild takes into the run what came between its members; live, only what is named.
      .differs_when_replayed = true,
  };
}

}  // namespace kelvo::bus
