// doc.move_to_timeline_group: files features into a group, or out of every group, as one undo
// step, refusing any move that would break a group's run or leave a group empty.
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
namespace doc_move_to_timeline_group_detail {

// Works out what the timeline would look like after the move and touches the document only if that
// projected layout passes. The handler resolves the features and the destination, projects the
// layout, and tests it first for an emptied group and then for a broken run. The first check that
// fails returns its refusal, so the document's own move runs only on a request that has passed
// them all. A destination of 0 means "no group" from the parsing through to the reply.
constexpr Refusal group_required{
    ErrorCode::invalid_argument, "timeline_group.timelinegroup_required_say_where",
    "`timelineGroup` is required - say where these go.",
    "Name a group (\"tg:1\") to file them there, or send null to take them out of whatever group they are in."};
constexpr Refusal would_leave_empty{
    ErrorCode::invalid_argument, "timeline_group.would_leave_empty", "That would leave {group} ({name}) empty.",
    "An empty group has no place in the timeline, so nothing could ever reach it again. Delete it instead with "
    "doc.delete_timeline_group, which releases its features and deletes nothing else."};
constexpr Refusal would_break_run{
    ErrorCode::invalid_argument, "timeline_group.would_break_run",
    "That would leave {group} ({name}) with {feature} inside its run and not in it.",
    "A timeline group is a run of ADJACENT features. Move features so each group stays one unbroken run - reorder "
    "with feature.reorder first, or move the features at the run's edge. query.features lists the timeline in order."};

struct MoveToTimelineGroupArguments {
  GroupFeaturesField features{"features",
                              "The timeline features to file, e.g. [\"ft:2\", \"ft:3\"], from query.features.",
                              true,
                              {.min_items = 1, .max_items = 10000}};
  // Absent and null are different answers here. The handler refuses an absent field with
  // group_required and reads null as "out of whatever group they are in".
  TimelineGroupField timeline_group{"timelineGroup",
                                    IdSchema{{{"description",
                                               "The group they go into, e.g. \"tg:1\", or null to take them out of "
                                               "whatever group they are in. Required either way - a forgotten field "
                                               "would silently ungroup things, so it has to be said."}}},
                                    true};
  SchemaField group{"group", group_schema()};
};

// Falls back to the id text when no group has that number, so {name} in a refusal is filled either
// way.
std::string group_name(const doc::Document& document, const std::string& id) {
  const doc::TimelineGroup* group = document.find(doc::parse_number<doc::TimelineGroupNumber>(id));
  return group ? group->name : id;
}

Outcome move_to_timeline_group(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // The definition below does not set needs_document, so the handler has to test for a document
  // itself before the dereference that follows.
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  auto read = read_group_features(document, argument_fields<MoveToTimelineGroupArguments>().features, context.args);
  // The result holds either a refusal or the feature numbers. Once the refusal has been returned,
  // the std::get below cannot throw.
  if (Outcome* refusal = std::get_if<Outcome>(&read)) return std::move(*refusal);
  std::vector<std::uint64_t> features = std::move(std::get<std::vector<std::uint64_t>>(read));
  const TimelineGroupField& timeline_group = argument_fields<MoveToTimelineGroupArguments>().timeline_group;
  // A null pointer means the field was not sent, while an explicit null arrives as a pointer to a
  // JSON null. Testing the pointer first keeps a forgotten field from ungrouping anything.
  const json* where = timeline_group.find(context.args);
  if (!where) return Outcome::failure(group_required);
  std::uint64_t destination = 0;
  if (!where->is_null()) {
    const Found<doc::TimelineGroup> resolved = timeline_group.resolve(document, context.args);
    if (resolved.refusal) return std::move(*resolved.refusal);
    destination = resolved.record->number;
  }
  // Only a projection: the features are passed without being moved from, because the real move
  // below still needs them.
  const assembly::TimelineLayout after =
      assembly::with_features_in(assembly::timeline_layout(document), features, destination);
  // Tested before the run check, so a move that would do both is reported as emptying the group.
  // If tg:1 holds only ft:2, sending ft:2 with a null destination stops here and names tg:1.
  if (const std::optional<std::uint64_t> emptied = assembly::emptied_group(document, after, destination)) {
    const std::string id = timeline_group_id_json(*emptied);
    return Outcome::failure(would_leave_empty, {{"group", id}, {"name", group_name(document, id)}}, {id});
  }
  // With ft:1, ft:2 and ft:3 all in tg:1, taking out ft:2 alone would leave it between two members
  // without being one, so the refusal names tg:1 and ft:2. Taking out ft:3 leaves ft:1 and ft:2
  // adjacent and passes.
  if (const std::optional<assembly::RunBreak> broken = assembly::find_broken_run(after)) {
    const std::string id = timeline_group_id_json(broken->group);
    const std::string feature = feature_id_text(broken->feature);
    return Outcome::failure(would_break_run, {{"group", id}, {"name", group_name(document, id)}, {"feature", feature}},
                            {id, feature});
  }
  // The count decides what follows: 0 means the features were already there, so no event is sent
  // and the call is marked unrecorded. The feature list is given away here and must not be read
  // afterwards.
  const std::uint64_t changed =
      document.move_to_timeline_group(std::move(features), destination, context.step<doc::StepOptions>());
  const json target = timeline_group_id_json(destination);
  std::vector<Event> events;
  if (changed > 0) events.push_back(Event{"timeline_group.changed", {{"timelineGroupId", target}}});
  Outcome outcome = Outcome::success({{"timelineGroup", target}, {"changed", changed}}, std::move(events));
  // Nothing moved, so nothing joins the timeline: replayed after the step that made a feature it
  // names was undone and discarded, the record would name a feature no longer there.
  outcome.unrecorded = changed == 0;
  return outcome;
}

}  // namespace doc_move_to_timeline_group_detail

// The command is recorded as a class, and a single call that changes nothing opts out through
// outcome.unrecorded. The schema is built from the same field objects the handler reads, so a
// renamed field changes in both places.
CommandDef doc_move_to_timeline_group() {
  using namespace doc_move_to_timeline_group_detail;
  const MoveToTimelineGroupArguments& fields = argument_fields<MoveToTimelineGroupArguments>();
  return {
      .name = "doc.move_to_timeline_group",
      .summary =
          "File timeline features into a group, or take them out of one. Name the features and the group they go "
          "into, or null to take them out of whatever group they are in. This says where they now are, not how far to "
          "move them, so sending the same call twice files them once and a retry is safe. Every group must stay one "
          "unbroken run of adjacent features - filing something into the middle of another group, or pulling a "
          "feature out of the middle of its own, is refused with the group named. A feature already there is a "
          "success that moves nothing, and a move that would leave a group empty is refused - delete the group "
          "instead, which releases its features. Saved with the file, and undoable in one step.",
      .schema = object_schema({fields.features, fields.timeline_group, fields.group}),
      .handler = move_to_timeline_group,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
