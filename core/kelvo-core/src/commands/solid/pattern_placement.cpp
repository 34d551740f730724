// A pattern of a component placement: each copy is another placement of the same component, with
// copies of the placements nested below it and of every body they hold, so a parts list counts the
// part once per copy and renaming the component relabels them all.
#include <memory>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "body_pattern.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace pattern_placement_detail {

constexpr Refusal holds_nothing{
    ErrorCode::result_invalid, "sketch.holds_geometry_nothing_repeat",
    "{occurrence} holds no geometry, so there is nothing to repeat.",
    "Pattern a placement that has bodies in it \u2014 query.tree shows what each one holds."};
constexpr Refusal step_refused{
    ErrorCode::kernel_op_failed, "sketch.pattern_placement_not_recorded",
    "The document could not record the copies of {occurrence}.",
    "Call query.tree and try again \u2014 the placement this pattern repeats is no longer in the document."};

}  // namespace pattern_placement_detail

// Moves every body under the placement once per instance, gathers the results in a draft, and
// hands the draft to the document in a single call. Until that call nothing is recorded, so a
// refusal on the way leaves no half-made pattern behind.
Outcome pattern_placement(Context& context, doc::Document& document, PatternRequest& request,
                          const doc::Occurrence& placement) {
  using namespace pattern_placement_detail;
  const std::string component_id =
      doc::format_entity_id(doc::make_entity_id(doc::EntityKind::component, placement.component.value));
  // The document's own list, so each copy's bodies line up with the placements it files them in.
  std::vector<const doc::Body*> bodies;
  for (const std::uint64_t number : document.occurrence_subtree_bodies(placement.number)) {
    bodies.push_back(document.bodies().find(number));
  }
  if (bodies.empty()) {
    return Outcome::failure(holds_nothing, {{"occurrence", request.operand_text}}, {request.operand_text});
  }
  // Only a path needs this step, which fills request.frames for move_instance to use. All the
  // bodies are passed together, so the nearer end is judged for the placement as a whole and its
  // bodies keep their arrangement.
  if (request.kind == PatternKind::path) {
    std::vector<const kernel::Solid*> shapes;
    for (const doc::Body* body : bodies) shapes.push_back(&body->brep_solid());
    if (std::optional<Outcome> refusal = place_on_path(request, shapes)) return std::move(*refusal);
  }

  const doc::Component* component = document.find(placement.component);
  // One number is shared by the draft, every copied body and the reply, which ties all the copies
  // to a single feature.
  const std::uint64_t feature = document.next_entity_number();
  doc::PatternDraft draft;
  draft.occurrence = placement.number;
  draft.feature = feature;
  draft.arguments = doc::recorded(context.args);
  draft.options = context.step<doc::StepOptions>("Pattern " + (component ? component->name : std::string("Component")));
  // Instance 0 is the original placement, which stays where it is, so copying starts at 1. With a
  // count of 4 and instance 2 skipped, the draft receives two lists, for instances 1 and 3.
  for (std::uint64_t k = 1; k < request.count; ++k) {
    if (request.skip.skipped[k]) continue;
    // One list per kept instance, filled in the order of bodies, so position in the list tells
    // which original a copy came from.
    std::vector<doc::ResultBody>& copies = draft.instances.emplace_back();
    for (const doc::Body* body : bodies) {
      kernel::KernelError error;
      kernel::MotionHistory history;
      kernel::Solid moved = move_instance(request, body->brep_solid(), k, error, history);
      // An empty solid is refused even when the kernel reports no error, so a copy without
      // geometry can't enter the draft.
      if (error.reports_failure() || moved.empty()) return refuse_kernel_error(error);
      doc::ResultBody copy;
      copy.shape_text = body->shape_text;
      copy.face_names = body->face_names;
      copy.name = body->name;
      copy.shape = std::make_shared<const kernel::Solid>(std::move(moved));
      copy.segments = body->segments;
      copy.feature_number = feature;
      copies.push_back(std::move(copy));
    }
  }
  // The draft is moved from and can't be read afterwards. An empty occurrences list is how the
  // document says it recorded nothing.
  const doc::PatternedPlacements made = doc::pattern_occurrence(document, std::move(draft));
  if (made.occurrences.empty()) {
    return Outcome::failure(step_refused, {{"occurrence", request.operand_text}}, {request.operand_text});
  }
  json occurrence_ids = json::array();
  for (const std::uint64_t o : made.occurrences) {
    occurrence_ids.push_back(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::occurrence, o)));
  }
  Outcome answer = added_bodies_reply(document, made.body_ids, feature);
  answer.result.erase("boundingBox");
  answer.result["occurrenceIds"] = occurrence_ids;
  // Placed ahead of the events already in the reply, so a listener hears of the new placements
  // before the bodies filed in them.
  answer.events.insert(answer.events.begin(),
                       Event{"component.changed", {{"componentId", component_id}, {"occurrenceIds", occurrence_ids}}});
  return answer;
}

}  // namespace kelvo::bus
