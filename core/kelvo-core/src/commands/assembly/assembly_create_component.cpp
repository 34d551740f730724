// assembly.create_component: loose bodies and top-level placements of this document become one new
// component with its first placement. Nothing is copied into the document; what is written is the
// component's recipe, the commands that rebuild the same part in a fresh document.
#include <set>

#include "assembly/recipe_numbering.hpp"
#include "assembly_shared.hpp"
#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document_frame/document_file.hpp"
#include "kernel/exact_exchange.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace assembly_create_component_detail {

constexpr Refusal nothing_named{
    ErrorCode::invalid_argument, "assembly_edit.name_bodies_placements_put",
    "Name the bodies or the placements to put in the component.",
    "Send bodies (e.g. [\"bd:1\", \"bd:2\"]), or occurrences (e.g. [\"oc:1\", \"oc:2\"]) to make a sub-assembly out of "
    "parts that are already placed here, or both. Unlike query.copy and export.step, omitting them does not mean every "
    "body: once a body can be inside a component, \"all of them\" has two readings."};
constexpr Refusal body_named_twice{ErrorCode::invalid_argument, "named_twice.bodies", "{id} is named twice in `bodies`.",
                                   "Name each body once."};
constexpr Refusal body_already_placed{
    ErrorCode::invalid_argument, "assembly_edit.already_component_occurrence",
    "{id} is already in component occurrence {owner}.",
    "Name bodies that are not in a component yet; query.tree shows which ones those are, in the Bodies folder."};
constexpr Refusal no_such_placement{
    ErrorCode::unknown_entity, "assembly_edit.placement_document", "There is no placement {id} in this document.",
    "Name placements (\"oc:1\"), not components: query.tree lists one per row in the Placements folder, each naming "
    "the cp: it is a copy of."};
constexpr Refusal placement_named_twice{ErrorCode::invalid_argument, "assembly_edit.named_twice_occurrences",
                                        "{id} is named twice in `occurrences`.", "Name each placement once."};
constexpr Refusal placement_nested{
    ErrorCode::invalid_argument, "assembly_edit.already_inside_placement", "{id} is already inside placement {owner}.",
    "Name placements that are not in a sub-assembly yet; query.tree shows those at the top of the Placements folder."};
constexpr Refusal both_empty{
    ErrorCode::invalid_argument, "assembly_edit.bodies_occurrences_both_empty", "bodies and occurrences are both empty.",
    "Name at least one body or placement - a component with nothing in it is not something this document can hold."};
constexpr MessageTemplate unwritable{"assembly.component_unwritable",
                                     "Those bodies could not be made into a component: {reason}."};
constexpr MessageTemplate unwritable_hint{
    "assembly.bodies_valid.hint", "Check the bodies are valid solids; query.measure reports a volume only for one that is."};
constexpr MessageTemplate member_gone{"component_result.member_gone",
                                      "{id} names a component this document no longer holds."};
constexpr MessageTemplate member_gone_hint{"component_result.member_gone.hint",
                                           "Re-place the part with assembly.place_component and try again."};

// Ten times the bodies or placements of a large assembly's biggest component; past it a list is
// refused before anything is looked up.
constexpr std::size_t max_members = 10'000;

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

struct Members {
  std::vector<const doc::Body*> bodies;
  std::vector<const doc::Occurrence*> occurrences;
};

std::optional<Outcome> take_bodies(const doc::Document& document, const std::vector<std::string>& listed,
                                   Members& members) {
  std::set<std::uint64_t> taken;
  for (const std::string& text : listed) {
    const doc::Body* body = document.find_body(text);
    if (!body) return refuse_missing_body(text, id_entities(text, doc::parse_entity_id(text).has_value()));
    if (!taken.insert(body->number).second) return Outcome::failure(body_named_twice, {{"id", text}}, {text});
    if (body->occurrence != 0) {
      const std::string owner = entity_text(doc::EntityKind::occurrence, body->occurrence);
      return Outcome::failure(body_already_placed, {{"id", text}, {"owner", owner}}, {text});
    }
    members.bodies.push_back(body);
  }
  return std::nullopt;
}

std::optional<Outcome> take_occurrences(const doc::Document& document, const std::vector<std::string>& listed,
                                        Members& members) {
  std::set<std::uint64_t> taken;
  for (const std::string& text : listed) {
    const doc::Occurrence* placement = document.find_occurrence(text);
    if (!placement) return Outcome::failure(no_such_placement, {{"id", text}}, id_entities(text, doc::parse_entity_id(text).has_value()));
    if (!taken.insert(placement->number).second) {
      return Outcome::failure(placement_named_twice, {{"id", text}}, {text});
    }
    if (placement->parent.value != 0) {
      const std::string owner = entity_text(doc::EntityKind::occurrence, placement->parent.value);
      return Outcome::failure(placement_nested, {{"id", text}, {"owner", owner}}, {text});
    }
    members.occurrences.push_back(placement);
  }
  return std::nullopt;
}

// The document file that rebuilds a component on its own: its recipe, then its part metadata.
std::string component_document_text(const doc::Component& component) {
  std::vector<journal::Record> operations;
  const auto add = [&](std::string command, json args) {
    journal::Record& record = operations.emplace_back();
    record.seq = operations.size();
    record.command = std::move(command);
    record.args = std::move(args);
  };
  if (component.source.is_array()) {
    for (const json& step : component.source) {
      if (!step.is_object()) continue;
      add(step.value("command", std::string()), step.value("args", json::object()));
    }
  }
  if (component.metadata != doc::PartMetadata{}) add("doc.set_metadata", {{"fields", component.metadata.to_json()}});
  return serialise_document_file(operations, "", "", "", nullptr);
}

// The paste of the bodies' exact geometry, then one insert per component met and a placement of it
// again for every later placement of the same component, by the number it takes in the replaying
// document.
std::optional<Outcome> build_recipe(const doc::Document& document, const Members& members, json& recipe) {
  recipe = json::array();
  if (!members.bodies.empty()) {
    std::vector<kernel::Shape> shapes;
    json names = json::array();
    for (const doc::Body* body : members.bodies) {
      shapes.push_back(body->brep_solid().shape);
      names.push_back(body->name);
    }
    kernel::KernelError error;
    const std::string bytes = kernel::copy_bodies(shapes, error);
    if (error.reports_failure()) {
      std::vector<std::string> ids;
      for (const doc::Body* body : members.bodies) ids.push_back(body->id);
      return Outcome::failure(make_error_with_entities(ErrorCode::kernel_op_failed, unwritable, unwritable_hint,
                                                       {{"reason", kernel::kernel_error_message(error)}}, ids));
    }
    recipe.push_back({{"command", "feature.paste"}, {"args", {{"content", base64url_encode(bytes)}, {"names", names}}}});
  }
  // What a member's own recipe creates when replayed shows in the placements nested under it.
  std::vector<std::uint64_t> numbers;
  for (const doc::Occurrence* placement : members.occurrences) numbers.push_back(placement->number);
  const std::vector<std::uint64_t> created = assembly::components_created(document, numbers);
  assembly::RecipeNumbering numbering;
  for (std::size_t i = 0; i < members.occurrences.size(); ++i) {
    const doc::Occurrence* placement = members.occurrences[i];
    const assembly::RecipeNumbering::Step step = numbering.next(placement->component.value, created[i]);
    if (!step.first) {
      recipe.push_back({{"command", "assembly.place_component"},
                        {"args", {{"component", entity_text(doc::EntityKind::component, step.number)}}}});
      continue;
    }
    const doc::Component* component =
        document.find_component(entity_text(doc::EntityKind::component, placement->component.value));
    if (!component) {
      return Outcome::failure(make_error_with_entities(ErrorCode::result_invalid, member_gone, member_gone_hint,
                                                       {{"id", doc::id_text(*placement)}}, {doc::id_text(*placement)}));
    }
    recipe.push_back({{"command", "assembly.insert_component"},
                      {"args", {{"content", base64url_encode(component_document_text(*component))},
                                {"name", component->name}}}});
  }
  return std::nullopt;
}

Outcome create_component(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const CreateComponentArguments& fields = argument_fields<CreateComponentArguments>();
  const json* bodies = fields.bodies.find(args);
  const json* occurrences = fields.occurrences.find(args);
  if (!bodies && !occurrences) return Outcome::failure(nothing_named);

  Members members;
  if (std::optional<Outcome> refused = take_bodies(document, entry_texts(bodies), members)) return std::move(*refused);
  if (std::optional<Outcome> refused = take_occurrences(document, entry_texts(occurrences), members)) {
    return std::move(*refused);
  }
  if (members.bodies.empty() && members.occurrences.empty()) return Outcome::failure(both_empty);

  doc::ComponentDraft draft;
  if (std::optional<Outcome> refused = build_recipe(document, members, draft.source)) return std::move(*refused);
  const std::uint64_t feature = document.next_entity_number();
  draft.name = fields.name.find(args).value_or(std::string());
  for (const doc::Body* body : members.bodies) draft.bodies.push_back(body->number);
  for (const doc::Occurrence* placement : members.occurrences) draft.occurrences.push_back(placement->number);
  draft.feature = feature;
  draft.arguments = args;
  draft.options = context.step<doc::StepOptions>();
  draft.options.group.clear();  // a component is always a step of its own
  const doc::CreatedComponent created = doc::create_component(document, std::move(draft));

  const std::string component_id = entity_text(doc::EntityKind::component, created.component);
  const std::string occurrence_id = entity_text(doc::EntityKind::occurrence, created.occurrence);
  return Outcome::success({{"componentId", component_id},
                           {"occurrenceId", occurrence_id},
                           {"featureId", entity_text(doc::EntityKind::feature, feature)}},
                          {Event{"component.changed", {{"componentId", component_id}, {"occurrenceId", occurrence_id}}}});
}

}  // namespace assembly_create_component_detail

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
