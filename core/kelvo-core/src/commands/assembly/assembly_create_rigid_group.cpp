// assembly.create_rigid_group: two or more placements welded into one movable unit exactly where
// they stand. Nothing moves; the members' group numbers are written by the document's step alone.
#include <set>

#include "assembly/joint_checks.hpp"
#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_create_rigid_group_detail {

constexpr Refusal occurrences_required{
    ErrorCode::invalid_argument, "assembly_edit.occurrences_required", "occurrences is required.",
    "Name the placements to weld together, e.g. {example}. query.tree lists every placement in the Placements folder."};
constexpr MessageTemplate not_placement_hint{
    "assembly_edit.placement_id.hint_assembly",
    "A rigid group welds placements - \"oc:<n>\", listed one per row in query.tree's Placements folder. A \"bd:\" is "
    "refused because only a placement moves as a unit: componentise the body first with assembly.create_component. A "
    "\"cp:\" is refused because welding is a fact about one placement."};
// {group} is the id of the group the placement is in already, so the caller can look it up or undo
// it without another query.
constexpr Refusal already_grouped{
    ErrorCode::invalid_argument, "assembly_edit.already", "{text} is already in {group}.",
    "A placement is in at most one rigid group. Undo {group} and make one group holding everything you want welded, or "
    "weld a placement that is still loose - query.rigid_groups lists every group and its members."};
// Shared by the refusals for no placement and for a single one, because the advice is the same for
// both.
constexpr MessageTemplate members_hint{
    "assembly_edit.occurrences_empty.hint_2",
    "Name at least two placements. A group fixes its members relative to each other, so one of them has nothing to be "
    "fixed against - to fix a single part in space, use assembly.set_grounded instead."};
constexpr MessageTemplate one_member{"assembly_edit.rigid_group_placement_welds",
                                     "A rigid group of one placement welds nothing."};
// Reports a return of 0 from the document's step, which comes after every check in the handler has
// passed.
constexpr Refusal members_gone{ErrorCode::result_invalid, "assembly_edit.placements_went_away_before",
                               "One of the placements went away before the group was made.",
                               "Re-query the tree (query.tree) and try again."};

constexpr const char* example = "{\"occurrences\": [\"oc:1\", \"oc:2\"]}";

// The refusals used while a member is looked up: wrong adds the rigid group's own hint to a shared
// message, and unknown uses the shared refusal for an id that matches no placement.
struct MemberWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_a_placement_id,
                                                     not_placement_hint, {{"text", text}}, std::move(entities)));
  }
  static Outcome unknown(const std::string& text) { return refuse_unknown_placement(text); }
};
using Member = KindLookup<doc::Occurrence, doc::EntityKind::occurrence, MemberWords>;

struct GroupArguments {
  // No minimum count is declared here, so lists with no entry or one entry are dealt with in the
  // handler, which has a separate message for each.
  TextListField occurrences{"occurrences",
                            "The placements to weld, two or more, each an oc: id, e.g. [\"oc:1\", \"oc:2\"]. Order does "
                            "not matter: a group is a set, and no member is more the parent than any other.",
                            true};
  TextField name{"name", "What to call it in the browser. Left out, it is named Group<n>."};
  TextField group{"group", "Join this to the previous step under one label, so an undo takes them back together."};
};

// Checks the members one at a time, then their number, then how joints connect them, and makes the
// group last. The later checks rely on the earlier ones: the connection check receives at least
// two different placements, none of them in a group.
Outcome create_rigid_group(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const GroupArguments& fields = argument_fields<GroupArguments>();
  const json* listed = fields.occurrences.find(args);
  if (!listed) return Outcome::failure(occurrences_required, {{"example", example}});

  // members and texts are filled together, so the same index means the same placement in both.
  // named exists to spot repeats and is not used for order, because a set would lose the order the
  // caller sent.
  std::vector<std::uint64_t> members;
  std::vector<std::string> texts;
  std::set<std::uint64_t> named;
  for (const std::string& text : entry_texts(listed)) {
    const Found<doc::Occurrence> found = find_record<doc::Occurrence, Member>(document, text);
    if (found.refusal) return std::move(*found.refusal);
    const doc::Occurrence* placement = found.record;
    // insert reports false in second when the number is there already. Repeats are caught by
    // number and before the count is taken, so ["oc:1", "oc:1"] is refused as a repeat and does
    // not pass as two members.
    if (!named.insert(placement->number).second) return Outcome::failure(placement_named_twice, {{"id", text}}, {text});
    // A set group number means the placement is welded already. The check sits in the loop, so the
    // first such placement in the caller's order is the one reported.
    if (placement->rigid_group) {
      const std::string group = entity_text(doc::EntityKind::rigid_group, placement->rigid_group.value);
      return Outcome::failure(already_grouped, {{"text", text}, {"group", group}}, {text, group});
    }
    members.push_back(placement->number);
    texts.push_back(text);
  }
  // Reached when occurrences was sent but gave no entries, as with an empty array: the loop runs
  // zero times. An absent key was answered earlier with occurrences_required.
  if (members.empty()) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, no_placements_named, members_hint,
                                                     json::object(), {}));
  }
  if (members.size() == 1) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, one_member, members_hint,
                                                     json::object(), {texts.front()}));
  }
  // Takes the numbers to follow the joints and the texts to name placements in a refusal, which is
  // why the two lists have to stay in step.
  if (auto refused = assembly::check_group_connections(document, members, texts)) {
    return assembly_refusal(std::move(*refused));
  }

  doc::RigidGroupDraft draft;
  draft.group.name = fields.name.find(args).value_or(std::string());
  // Copied and not moved, because the size of members is still needed for the step's label below.
  draft.occurrences = members;
  // Kept in a variable because the draft is moved away, and the reply still has to give this
  // number as featureId.
  const std::uint64_t feature = document.next_entity_number();
  draft.feature = feature;
  draft.arguments = doc::recorded(args);
  // The label states the count, so three members give "Group 3 placements".
  draft.options = context.step<doc::StepOptions>("Group " + std::to_string(members.size()) + " placements");
  const std::uint64_t number = doc::create_rigid_group(document, std::move(draft));
  // No group was made in this case. All the texts are attached, since the return value does not
  // tell which placement was the cause.
  if (number == 0) return Outcome::failure(members_gone, json::object(), texts);

  const std::string group_id = entity_text(doc::EntityKind::rigid_group, number);
  // Read back from the document because the draft's name may be empty, while the reply should give
  // the name the group has now. A failed lookup gives empty text and no error.
  const doc::RigidGroup* group = document.find(doc::parse_number<doc::RigidGroupNumber>(group_id));
  json result = {{"groupId", group_id},
                 {"name", group ? group->name : std::string()},
                 {"occurrences", texts},
                 {"featureId", entity_text(doc::EntityKind::feature, feature)}};
  // No geometry event is sent, because welding changes how placements belong together and moves no
  // body.
  return Outcome::success(std::move(result), {Event{"component.changed", {{"groupId", group_id}}}});
}

}  // namespace assembly_create_rigid_group_detail

CommandDef assembly_create_rigid_group() {
  using namespace assembly_create_rigid_group_detail;
  // Uses the same GroupArguments fields as the handler, so the published keys match the ones that
  // are read.
  const GroupArguments& fields = argument_fields<GroupArguments>();
  return {
      .name = "assembly.create_rigid_group",
      .summary = "Weld two or more component placements into one movable unit, exactly as they now stand. Move any "
                 "member and every member travels with it; nothing moves when the group is made. A placement is in "
                 "at most one group, and two placements a chain of joints already connects cannot be welded, because "
                 "that would close a loop this build has no solver to satisfy. Grounding any member fixes the whole "
                 "group. Undo it with feature.suppress on the featureId it returns.",
      .schema = object_schema({fields.occurrences, fields.name, fields.group}),
      .handler = create_rigid_group,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
