// assembly.create_component: loose bodies and top-level placements of this document become one new
// component with its first placement. Nothing is copied into the document; what is written is the
// component's recipe, the commands that rebuild the same part in a fresh document.
#include <set>

#include "assembly/component_build.hpp"
#include "assembly/component_recipe.hpp"
#include "assembly/recipe.hpp"
#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace assembly_create_component_detail {

// Answers when neither argument was sent at all. A list that was sent but yields no member gets
// both_empty instead.
constexpr Refusal nothing_named{
    ErrorCode::invalid_argument, "assembly_edit.name_bodies_placements_put",
    "Name the bodies or the placements to put in the component.",
    "Send bodies (e.g. [\"bd:1\", \"bd:2\"]), or occurrences (e.g. [\"oc:1\", \"oc:2\"]) to make a sub-assembly out of "
    "parts that are already placed here, or both. Unlike query.copy and export.step, omitting them does not mean every "
    "body: once a body can be inside a component, \"all of them\" has two readings."};
// Message and hint come from the document layer's own templates, so the same sentence keeps one id
// wherever it is answered.
constexpr Refusal body_named_twice =
    Refusal::of(ErrorCode::invalid_argument, doc::bodies_named_twice, doc::bodies_named_twice_hint);
constexpr Refusal body_already_placed{
    ErrorCode::invalid_argument, "assembly_edit.already_component_occurrence",
    "{id} is already in component occurrence {owner}.",
    "Name bodies that are not in a component yet; query.tree shows which ones those are, in the Bodies folder."};
constexpr Refusal no_such_placement{
    ErrorCode::unknown_entity, "assembly_edit.placement_document", "There is no placement {id} in this document.",
    "Name placements (\"oc:1\"), not components: query.tree lists one per row in the Placements folder, each naming "
    "the cp: it is a copy of."};
constexpr Refusal placement_nested{
    ErrorCode::invalid_argument, "assembly_edit.already_inside_placement", "{id} is already inside placement {owner}.",
    "Name placements that are not in a sub-assembly yet; query.tree shows those at the top of the Placements folder."};
constexpr Refusal both_empty{
    ErrorCode::invalid_argument, "assembly_edit.bodies_occurrences_both_empty", "bodies and occurrences are both empty.",
    "Name at least one body or placement - a component with nothing in it is not something this document can hold."};
// Ten times the bodies or placements of a large assembly's biggest component; past it a list is
// refused before anything is looked up.
constexpr std::size_t max_members = 10'000;

// The limit applies to each list separately, so one call can name up to 10,000 bodies and another
// 10,000 placements.
struct CreateComponentArguments {
  TextListField bodies{"bodies",
                       "The bodies to put in the component, e.g. [\"bd:1\", \"bd:2\"]. They keep their ids, faces and "
                       "everything built on them. A body that is already in a component is refused rather than moved.",
                       false, {.min_items = 1, .max_items = max_members}};
  TextListField occurrences{"occurrences",
                            "The placements to put in the component, e.g. [\"oc:1\", \"oc:2\"]: this is how you build a "
                            "sub-assembly out of parts that are already here. A placement that is already inside "
                            "another component is refused rather than moved.",
                            false, {.min_items = 1, .max_items = max_members}};
  TextField name{"name",
                 "What to call the component. Omit it and the document numbers them Component1, Component2. An "
                 "occurrence has no name of its own, so renaming the component with doc.rename relabels all of them "
                 "at once."};
};

// Resolves the listed ids in order and stops at the first that is unknown, repeated or already
// placed. Members found before that stay in the request, so after a refusal the caller must drop
// the request and not build from it.
std::optional<Outcome> take_bodies(const doc::Document& document, const std::vector<std::string>& listed,
                                   assembly::ComponentRecipeRequest& members) {
  std::set<std::uint64_t> taken;
  for (const std::string& text : listed) {
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
    if (!body) return refuse_missing_body(text, id_entities(text, doc::parse_entity_id(text).has_value()));
    // Duplicates are found by the body's number rather than its text. With [bd:1, bd:2, bd:1] the
    // third insert reports that 1 is already there, and the call is refused.
    if (!taken.insert(body->number).second) return Outcome::failure(body_named_twice, {{"id", text}}, {text});
    // Occurrence 0 marks a loose body. A body whose occurrence is 2 is refused with oc:2 as its
    // owner, so a body never ends up in two placements.
    if (body->occurrence != 0) {
      const std::string owner = entity_text(doc::EntityKind::occurrence, body->occurrence);
      return Outcome::failure(body_already_placed, {{"id", text}, {"owner", owner}}, {text});
    }
    // The pointer refers to the document's own body, so the document must not change until the
    // recipe is built and the numbers are copied into the draft.
    members.bodies.push_back(body);
  }
  return std::nullopt;
}

// Follows the same pattern as take_bodies, with its own set of numbers: bd:1 and oc:1 in one call
// are not duplicates of each other.
std::optional<Outcome> take_occurrences(const doc::Document& document, const std::vector<std::string>& listed,
                                        assembly::ComponentRecipeRequest& members) {
  std::set<std::uint64_t> taken;
  for (const std::string& text : listed) {
    const doc::Occurrence* placement = document.find(doc::parse_number<doc::PlacementNumber>(text));
    if (!placement) return Outcome::failure(no_such_placement, {{"id", text}}, id_entities(text, doc::parse_entity_id(text).has_value()));
    if (!taken.insert(placement->number).second) {
      return Outcome::failure(placement_named_twice, {{"id", text}}, {text});
    }
    // Parent 0 means the placement stands at the top level. Only those are accepted, since a
    // nested one already belongs to a sub-assembly and would otherwise gain a second parent.
    if (placement->parent.value != 0) {
      const std::string owner = entity_text(doc::EntityKind::occurrence, placement->parent.value);
      return Outcome::failure(placement_nested, {{"id", text}, {"owner", owner}}, {text});
    }
    members.placements.push_back(placement);
  }
  return std::nullopt;
}

// A nested part's document file, as the document file writes its operations.
std::string document_file_of(const doc::Recorded& steps) {
  // The steps pass through two forms on the way to text: recorded JSON, then recipe records, then
  // the serialised file.
  return serialise_document_file(assembly::recipe_records(doc::recorded_json(steps), ""), "", "", "", nullptr);
}

// Checks run from cheap to costly: a document is open, something was named, the names resolve, the
// recipe can be built. The call that creates the component comes after the last point where a
// refusal is possible, so a refused request never reaches it.
Outcome create_component(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const CreateComponentArguments& fields = argument_fields<CreateComponentArguments>();
  const json* bodies = fields.bodies.find(args);
  const json* occurrences = fields.occurrences.find(args);
  // Tests presence, not length: the pointers are null only for an argument that was not sent. One
  // null pointer is fine, as a component may be made of bodies alone or placements alone.
  if (!bodies && !occurrences) return Outcome::failure(nothing_named);

  // The recipe builder receives document_file_of as a callback, which it can use to write a nested
  // part's file without knowing the file format itself.
  assembly::ComponentRecipeRequest members{.write_file = document_file_of};
  if (std::optional<Outcome> refused = take_bodies(document, entry_texts(bodies), members)) return std::move(*refused);
  if (std::optional<Outcome> refused = take_occurrences(document, entry_texts(occurrences), members)) {
    return std::move(*refused);
  }
  // Catches lists that were sent but empty, such as bodies: [], which pass the presence test above
  // and add no member.
  if (members.bodies.empty() && members.placements.empty()) return Outcome::failure(both_empty);

  auto recipe = assembly::component_recipe(document, members);
  // The result holds either a refusal or the recorded steps. The refusal has to be ruled out
  // first, because std::get below throws when the variant holds the other type.
  if (auto* refusal = std::get_if<assembly::AssemblyRefusal>(&recipe)) return assembly_refusal(std::move(*refusal));
  doc::ComponentDraft draft;
  draft.source = std::move(std::get<doc::Recorded>(recipe));
  // Kept in a variable of its own because the draft is moved away below, while the reply still
  // needs the same number for featureId.
  const std::uint64_t feature = document.next_entity_number();
  // An omitted name becomes an empty string, which leaves the numbering (Component1, Component2)
  // to the document.
  draft.name = fields.name.find(args).value_or(std::string());
  // The draft carries numbers instead of the pointers gathered above, so it does not depend on
  // addresses inside the document while that document is being changed.
  for (const doc::Body* body : members.bodies) draft.bodies.push_back(body->number);
  for (const doc::Occurrence* placement : members.placements) draft.occurrences.push_back(placement->number);
  draft.feature = feature;
  // The arguments are recorded as they were sent, not as the resolved members.
  draft.arguments = doc::recorded(args);
  draft.options = context.step<doc::StepOptions>();
  draft.options.group.clear();  // a component is always a step of its own
  // One call makes both the component and its first placement. The two numbers it returns are the
  // source of the ids in the reply and in the event.
  const doc::CreatedComponent created = doc::create_component(document, std::move(draft));

  const std::string component_id = entity_text(doc::EntityKind::component, created.component);
  const std::string occurrence_id = entity_text(doc::EntityKind::occurrence, created.occurrence);
  return Outcome::success({{"componentId", component_id},
                           {"occurrenceId", occurrence_id},
                           {"featureId", entity_text(doc::EntityKind::feature, feature)}},
                          {Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", occurrence_id}}}});
}

}  // namespace assembly_create_component_detail

// The schema is built from the same CreateComponentArguments the handler reads, so a new argument
// has to be added to that struct and also listed in the schema here.
CommandDef assembly_create_component() {
  using namespace assembly_create_component_detail;
  const CreateComponentArguments& fields = argument_fields<CreateComponentArguments>();
  return {
      .name = "assembly.create_component",
      .summary =
          "Turn bodies and placements that are already in this document into a component - a part with an identity "
          "of its own, which a later command can place again elsewhere or insert into another document. Nothing is "
          "copied and nothing is created: the bodies keep their IDs, their faces and everything built on them, and "
          "simply move out of the Bodies folder and into the new component's occurrence in query.tree. Name "
          "placements as well as, or instead of, bodies to build a SUB-ASSEMBLY: the named placements nest under the "
          "new one. One component is created and placed once; placing more of the same part is a separate command. "
          "Name the members explicitly - unlike query.copy and export.step, omitting both lists is refused rather "
          "than meaning every body. Undo puts everything back exactly as it was.",
      .schema = object_schema({fields.bodies, fields.occurrences, fields.name}),
      .handler = create_component,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
