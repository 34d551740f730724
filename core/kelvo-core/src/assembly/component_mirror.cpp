/*
 * Reflects the bodies under a placement across a plane and describes the result twice: as an
 * import ready to be added, and as a recipe that rebuilds it. The placement and those nested in it
 * form one list, with the mirrored placement first. Bodies are reflected once, then recipes are
 * written from the end of the list to the front, so that a parent can embed its children's. The
 * output is filled in only after that, so a refused call leaves mirror as the caller passed it.
 */
#include "assembly/component_mirror.hpp"

#include <algorithm>
#include <map>

#include "assembly/recipe_numbering.hpp"
#include "base/base64.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "document/recipe_json.hpp"
#include "kernel/exact_exchange.hpp"
#include "kelvo/messages.hpp"
#include "kernel/motion.hpp"

namespace kelvo::assembly {
namespace component_mirror_detail {

constexpr MessageTemplate mirror_no_geometry{"component_result.mirror_no_geometry",
                                      "{id} holds no geometry, so there is nothing to mirror."};
constexpr MessageTemplate mirror_no_geometry_hint{"component_result.mirror_no_geometry.hint",
                                           "Mirror a placement that has bodies in it - query.tree shows what each one holds."};
constexpr MessageTemplate mirror_too_deep{
    "assembly.mirror_too_deep",
    "{id} nests placements {depth} levels deep, and a mirrored part can hold at most {limit}."};
constexpr MessageTemplate mirror_too_deep_hint{
    "assembly.mirror_too_deep.hint",
    "Mirror a placement nested less deeply - each level is replayed inside the one above it when the mirrored part "
    "is placed again."};
constexpr MessageTemplate mirror_not_reflected{"assembly.mirror_failed", "That placement could not be mirrored: {reason}."};
constexpr MessageTemplate mirror_unwritable_text{"assembly.mirror_unwritable",
                                     "The mirrored part could not be written to a component: {reason}."};

// source points into the document, which must stay unchanged until the mirror is finished.
struct MirroredBody {
  std::uint64_t occurrence = 0;  // the placement owning the source body
  const doc::Body* source = nullptr;
  kernel::Solid solid;
};

const doc::Component* mirror_component_of(const doc::Document& document, const doc::Occurrence& occurrence) {
  return document.components().find(occurrence.component.value);
}

std::string nested_component_id(std::uint64_t number) { return doc::id_text(doc::ComponentNumber{number}); }

AssemblyRefusal mirror_kernel_refusal(const MessageTemplate& message, const kernel::KernelError& error,
                               const std::string& source) {
  return {ErrorCode::kernel_op_failed, message, doc::bodies_valid_hint, {}, {source}, {}, error};
}

}  // namespace component_mirror_detail

using namespace component_mirror_detail;

// An empty name stays empty, so an unnamed component does not end up called " Mirror".
std::string mirrored_name(std::string_view name) { return name.empty() ? std::string() : std::string(name) + " Mirror"; }

// Carries over three fields; whatever else the metadata holds is left at its default.
doc::PartMetadata copy_mirror_metadata(const doc::PartMetadata& metadata) {
  doc::PartMetadata kept;
  kept.description = metadata.description;
  kept.material = metadata.material;
  kept.custom = metadata.custom;
  return kept;
}

std::optional<AssemblyRefusal> mirror_component_placement(const doc::Document& document, std::uint64_t occurrence,
                                                          const std::string& source, const Vec3& point,
                                                          const Vec3& normal, const PartDocumentWriter& write,
                                                          ComponentMirror& mirror) {
  // An unknown placement gets the same refusal as one without bodies.
  if (!document.occurrences().find(occurrence)) {
    return AssemblyRefusal{ErrorCode::result_invalid, mirror_no_geometry, mirror_no_geometry_hint, {{"id", source}}, {source}};
  }
  const std::vector<SubtreeEntry> entries = subtree_entries(document, occurrence);
  std::size_t depth = 0;
  for (const SubtreeEntry& entry : entries) depth = std::max(depth, entry.depth);
  // Checked before any geometry is touched, so too deep a nesting is refused cheaply. A depth
  // equal to the limit still passes.
  if (depth > mirror_depth_limit) {
    return AssemblyRefusal{ErrorCode::invalid_argument, mirror_too_deep, mirror_too_deep_hint,
                           {{"id", source}, {"depth", depth}, {"limit", mirror_depth_limit}}, {source}};
  }
  const std::vector<std::uint64_t> owned = document.occurrence_subtree_bodies(occurrence);
  if (owned.empty()) {
    return AssemblyRefusal{ErrorCode::result_invalid, mirror_no_geometry, mirror_no_geometry_hint, {{"id", source}}, {source}};
  }

  // Each body is reflected once: the image serves the new body and the clipboard text alike.
  std::vector<MirroredBody> mirrored;
  for (std::uint64_t number : owned) {
    const doc::Body* body = document.bodies().find(number);
    if (!body) continue;
    kernel::KernelError error;
    kernel::Solid image = kernel::mirror_body(body->brep_solid(), point, normal, error);
    // One body that fails or comes back empty refuses the whole placement; no partial mirror is
    // made.
    if (error.reports_failure() || image.empty()) return mirror_kernel_refusal(mirror_not_reflected, error, source);
    mirrored.push_back({body->occurrence, body, std::move(image)});
  }

  // Maps a placement's number to its place in entries, where 0 is the mirrored placement itself.
  std::map<std::uint64_t, std::size_t> position_of;
  for (std::size_t i = 0; i < entries.size(); ++i) position_of[entries[i].occurrence->number] = i;

  // Written last to first, so a nested recipe exists before its parent's embeds it. `created` is how
  // many components replaying an entry's recipe in a fresh document makes there.
  std::vector<json> recipes(entries.size());
  std::vector<std::uint64_t> created(entries.size(), 0);
  // Tests before it decrements, so the body sees size - 1 down to 0 and the unsigned counter is
  // not used after wrapping.
  for (std::size_t at = entries.size(); at-- > 0;) {
    const SubtreeEntry& entry = entries[at];
    json steps = json::array();
    std::vector<kernel::Shape> shapes;
    json names = json::array();
    for (const MirroredBody& body : mirrored) {
      // Bodies of nested placements are left to those placements' own recipes, which would
      // otherwise paste them twice.
      if (body.occurrence != entry.occurrence->number) continue;
      shapes.push_back(body.solid.shape);
      // Names go in step with shapes, one for one.
      names.push_back(body.source->name);
    }
    // A placement that merely groups others gets no paste step.
    if (!shapes.empty()) {
      kernel::KernelError error;
      const std::string bytes = kernel::copy_bodies(shapes, error);
      if (error.reports_failure()) return mirror_kernel_refusal(mirror_unwritable_text, error, source);
      steps.push_back({{"command", "feature.paste"}, {"args", {{"content", base64url_encode(bytes)}, {"names", names}}}});
    }
    // Starts anew for each entry, because each recipe is replayed in a document of its own and
    // component numbers begin again there.
    RecipeNumbering numbering;
    for (std::size_t child : entry.children) {
      const doc::Occurrence& placement = *entries[child].occurrence;
      const RecipeNumbering::Step step = numbering.next(placement.component.value, created[child]);
      // Two placements of one component give one insert step, which brings the definition in, and
      // one place step, which refers to it by number. Repeating the insert would define the
      // component twice.
      if (!step.first) {
        steps.push_back({{"command", "assembly.place_component"}, {"args", {{"component", nested_component_id(step.number)}}}});
        continue;
      }
      const doc::Component* component = mirror_component_of(document, placement);
      const doc::PartMetadata metadata = component ? copy_mirror_metadata(component->metadata) : doc::PartMetadata{};
      // The child's recipe travels inside the step as a written document in base64url. It is
      // complete by now, as children come later in entries than their parent.
      steps.push_back({{"command", "assembly.insert_component"},
                       {"args", {{"content", base64url_encode(write(doc::recorded(recipes[child]), metadata))},
                                 {"name", component ? mirrored_name(component->name) : std::string()}}}});
    }
    // Read by the parent's numbering, which must allow for components the nested recipe creates.
    created[at] = numbering.made();
    // An entry without steps keeps a null recipe, not an empty array.
    if (!steps.empty()) recipes[at] = std::move(steps);
  }

  // Nested placements: one definition per distinct component, in order of first appearance, holding
  // the recipe of its first placement.
  mirror.import = {};
  std::vector<std::uint64_t> defined;
  // Starts at 1: the mirrored placement itself becomes the new part and is not an occurrence
  // inside it.
  for (std::size_t at = 1; at < entries.size(); ++at) {
    const doc::Occurrence& placement = *entries[at].occurrence;
    auto found = std::find(defined.begin(), defined.end(), placement.component.value);
    if (found == defined.end()) {
      const doc::Component* component = mirror_component_of(document, placement);
      mirror.import.definitions.push_back(
          {component ? mirrored_name(component->name) : std::string(), doc::recorded(recipes[at]),
           component ? copy_mirror_metadata(component->metadata) : doc::PartMetadata{}});
      defined.push_back(placement.component.value);
      // push_back may have reallocated, so the old iterator is no longer valid; the new entry is
      // the last one.
      found = defined.end() - 1;
    }
    // The first field indexes definitions from 0. Placements 5, 8 and 5 by component give two
    // definitions and the indexes 0, 1, 0.
    mirror.import.occurrences.push_back(
        {std::uint64_t(found - defined.begin()), entries[at].parent, placement.grounded});
  }
  mirror.bodies.clear();
  for (MirroredBody& body : mirrored) {
    doc::ResultBody& result = mirror.bodies.emplace_back();
    result.shape_text = body.source->shape_text;
    result.face_names = body.source->face_names;
    result.name = body.source->name;
    result.segments = body.source->segments;
    // Moves the solid out, which is possible only now that the recipes no longer need its shape.
    result.shape = std::make_shared<const kernel::Solid>(std::move(body.solid));
    // Position 0 means the part itself. Since entries[0] is not imported, entries[2] is
    // import.occurrences[1] and its bodies carry 2, so the value is again index plus one.
    mirror.import.body_occurrences.push_back(position_of[body.occurrence]);
  }
  mirror.recipe = doc::recorded(std::move(recipes[0]));
  return std::nullopt;
}

}  // namespace kelvo::assembly
