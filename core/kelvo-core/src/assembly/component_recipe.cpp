/*
 * Builds recipes, which are arrays of steps holding a command and its args. A stored component
 * becomes the steps of a document of its own; a selection of bodies and placements becomes a
 * recipe that pastes the bodies and then brings in the placements. The two meet where a placed
 * component is written to a file through the caller's write_file and embedded in an insert step.
 */
#include "assembly/component_recipe.hpp"

#include "assembly/recipe.hpp"
#include "assembly/recipe_numbering.hpp"
#include "base/base64.hpp"
#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/exact_exchange.hpp"

namespace kelvo::assembly {
namespace {

constexpr MessageTemplate unwritable{"assembly.component_unwritable",
                                     "Those bodies could not be made into a component: {reason}."};
constexpr MessageTemplate member_gone{"component_result.member_gone",
                                      "{id} names a component this document no longer holds."};
constexpr MessageTemplate member_gone_hint{"component_result.member_gone.hint",
                                           "Re-place the part with assembly.place_component and try again."};

std::string component_text(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::component, number));
}

}  // namespace

// A source that is not an array adds no steps, so the result may be just the metadata step or an
// empty array.
doc::Recorded component_document_steps(const doc::Component& component) {
  RecipeValue steps = RecipeValue::array();
  if (doc::recorded_json(component.source).is_array()) {
    for (const RecipeValue& step : doc::recorded_json(component.source)) {
      // Steps are rebuilt, not copied: entries that are no objects are dropped, and keys other
      // than command and args are left out. A step with command "x" and no args comes out with an
      // empty args object.
      if (!step.is_object()) continue;
      const auto command = step.find("command");
      const auto args = step.find("args");
      steps.push_back({{"command", command != step.end() && command->is_string() ? command->get<std::string>() : ""},
                       {"args", args != step.end() ? *args : RecipeValue::object()}});
    }
  }
  // Default metadata adds no step, and the step otherwise comes last.
  if (component.metadata != doc::PartMetadata{}) {
    steps.push_back(
        {{"command", "doc.set_metadata"}, {"args", {{"fields", doc::metadata_to_json(component.metadata)}}}});
  }
  return doc::recorded(std::move(steps));
}

// Returns the recipe or a refusal, never a partial recipe. The pointers in the request are
// dereferenced unchecked, so none may be null.
std::variant<doc::Recorded, AssemblyRefusal> component_recipe(const doc::Document& document,
                                                            const ComponentRecipeRequest& request) {
  RecipeValue recipe = RecipeValue::array();
  if (!request.bodies.empty()) {
    std::vector<kernel::Shape> shapes;
    RecipeValue names = RecipeValue::array();
    for (const doc::Body* body : request.bodies) {
      shapes.push_back(body->brep_solid().shape);
      names.push_back(body->name);
    }
    kernel::KernelError error;
    const std::string bytes = kernel::copy_bodies(shapes, error);
    if (error.reports_failure()) {
      AssemblyRefusal refusal{ErrorCode::kernel_op_failed, unwritable, doc::bodies_valid_hint};
      // The bodies are copied in one call, so the refusal lists them all.
      for (const doc::Body* body : request.bodies) refusal.entities.push_back(body->id);
      refusal.reason = error;
      return refusal;
    }
    recipe.push_back({{"command", "feature.paste"}, {"args", {{"content", base64url_encode(bytes)}, {"names", names}}}});
  }
  // What a member's own recipe creates when replayed shows in the placements nested under it.
  std::vector<std::uint64_t> numbers;
  for (const doc::Occurrence* placement : request.placements) numbers.push_back(placement->number);
  // Read by index below, so created[i] has to belong to placements[i].
  const std::vector<std::uint64_t> created = components_created(document, numbers);
  RecipeNumbering numbering;
  for (std::size_t i = 0; i < request.placements.size(); ++i) {
    const doc::Occurrence* placement = request.placements[i];
    const RecipeNumbering::Step step = numbering.next(placement->component.value, created[i]);
    // A component already inserted earlier in this recipe is referred to by the number it gets on
    // replay, which need not be its number in this document.
    if (!step.first) {
      recipe.push_back({{"command", "assembly.place_component"}, {"args", {{"component", component_text(step.number)}}}});
      continue;
    }
    const doc::Component* component = document.find(placement->component);
    // Reached at a component's first placement only. The refusal names the placement's id, not the
    // component's.
    if (!component) {
      const std::string id = doc::id_text(*placement);
      return AssemblyRefusal{ErrorCode::result_invalid, member_gone, member_gone_hint, {{"id", id}}, {id}};
    }
    // Uses the component's stored steps and metadata, so the embedded file can be replayed without
    // this document.
    const std::string file = request.write_file(component_document_steps(*component));
    recipe.push_back({{"command", "assembly.insert_component"},
                      {"args", {{"content", base64url_encode(file)}, {"name", component->name}}}});
  }
  return doc::recorded(std::move(recipe));
}

}  // namespace kelvo::assembly
