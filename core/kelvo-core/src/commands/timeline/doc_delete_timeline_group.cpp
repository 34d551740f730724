// doc.delete_timeline_group: removes a group and leaves its features where they stand, ungrouped;
// one undo step brings the group and its memberships back.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "timeline_group_arguments.hpp"

namespace kelvo::bus {
namespace doc_delete_timeline_group_detail {

// Used when the argument is missing altogether. An ID that is present but does not resolve gets
// the refusal that resolve() supplies.
constexpr Refusal group_required{
    ErrorCode::invalid_argument, "timeline_group.timelinegroup_required_name_group",
    "`timelineGroup` is required - name the group to delete.",
    "A timeline group is \"tg:<n>\", e.g. \"tg:1\". query.features lists every one this document holds in its groups "
    "array."};

// The member name timeline_group and the wire name "timelineGroup" differ; callers send the
// second, and the refusal above quotes it.
struct DeleteTimelineGroupArguments {
  TimelineGroupField timeline_group{"timelineGroup",
                                    "The group to delete, e.g. \"tg:1\". query.features lists every one this "
                                    "document holds in its groups array. Its features are released rather than "
                                    "deleted."};
  SchemaField group{"group", group_schema()};
};

// Every refusal comes before the deletion, so a refused call leaves the document and its undo
// history as they were.
Outcome delete_timeline_group(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const TimelineGroupField& timeline_group = argument_fields<DeleteTimelineGroupArguments>().timeline_group;
  // Has to be tested before resolve(), so that a missing argument is answered with what to send
  // and not as a bad ID.
  if (!timeline_group.present(context.args)) return Outcome::failure(group_required);
  const Found<doc::TimelineGroup> found = timeline_group.resolve(document, context.args);
  if (found.refusal) return std::move(*found.refusal);
  // The number is copied and the ID built before the deletion, because found.record points at the
  // very group that is about to go. Reading it afterwards would touch a record that no longer
  // exists.
  const std::uint64_t number = found.record->number;
  const json id = timeline_group_id_json(number);
  // The count returned is the number of features released, which the caller gets as "released".
  // The document is the one place that knows it, as the group is gone once this returns.
  const std::uint64_t released = document.delete_timeline_group(number, context.step<doc::StepOptions>());
  // The event carries the ID of the deleted group, so a listener that looks it up must be ready to
  // find nothing.
  return Outcome::success({{"timelineGroup", id}, {"released", released}},
                          {Event{"timeline_group.changed", {{"timelineGroupId", id}}}});
}

}  // namespace doc_delete_timeline_group_detail

// Marked recorded, like doc.create_timeline_group, but without differs_when_replayed: the handler
// has no separate path for a replay.
CommandDef doc_delete_timeline_group() {
  using namespace doc_delete_timeline_group_detail;
  const DeleteTimelineGroupArguments& fields = argument_fields<DeleteTimelineGroupArguments>();
  return {
      .name = "doc.delete_timeline_group",
      .summary =
          "Remove a timeline group. The features that were in it are NOT deleted or moved: they stand exactly where "
          "they are in the timeline, ungrouped. A group is a way of reading the strip, so deleting one must never "
          "change the model - the reply says how many features were released. This is also the way out of a group "
          "that a move cannot empty. Saved with the file, and undoable, which puts the group and every membership "
          "back exactly as they were.",
      .schema = object_schema({fields.timeline_group, fields.group}),
      .handler = delete_timeline_group,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
