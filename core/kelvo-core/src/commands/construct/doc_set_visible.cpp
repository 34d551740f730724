// doc.set_visible: shows or hides entities. Display state, not a model change: no undo step.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "display_entities.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace doc_set_visible_detail {

// The hint lists the same kinds that has_visibility accepts, so the two have to be changed
// together.
constexpr Refusal no_visibility{
    ErrorCode::invalid_argument, "sketch.kind_no_visibility", "{id} is {kind}, which has no visibility of its own.",
    "Only bodies, sketches, construction planes, construction axes, construction points, coordinate systems, reference "
    "meshes, canvases and base planes can be shown and hidden. Name the one that owns it instead."};
// Both hints are worded here because this command takes many kinds, where doc.set_opacity can
// speak of bodies alone.
const DisplayListHints visible_hints{
    {"sketch.entities_contains_entity_id.hint",
     "Name a body, a sketch, a construction plane, a construction axis, a construction point, a coordinate system, a "
     "reference mesh, a canvas or a base plane by ID. query.tree lists every one this document holds."},
    {"sketch.entities_names_twice.hint",
     "Name each entity at most once. Setting one entity's visibility twice in one call cannot mean two different "
     "things."}};

// An allow-list: anything not named, such as a face or a component, falls to the default and is
// refused with no_visibility, and so does a kind added to the enum later. It is not the same set
// as renamable in doc.rename: base planes can be hidden but not renamed, while joints and folders
// can be renamed but not hidden here.
bool has_visibility(doc::EntityKind kind) {
  using K = doc::EntityKind;
  switch (kind) {
    case K::body:
    case K::sketch:
    case K::construction_plane:
    case K::origin_plane:
    case K::construction_axis:
    case K::construction_point:
    case K::reference_mesh:
    case K::canvas:
    case K::coordinate_system:
      return true;
    default:
      return false;
  }
}

// The same fields feed the schema in doc_set_visible and the reading in set_visible.
struct DocSetVisibleArguments {
  TextListField entities = display_entities_field(
      "Entity IDs to show or hide: bodies (\"bd:1\"), sketches (\"sk:2\"), construction planes (\"pl:1\"), "
      "construction axes (\"ax:1\"), construction points (\"pt:1\"), coordinate systems (\"cs:1\"), reference "
      "meshes (\"rm:1\"), canvases (\"cv:1\") and the three base planes (\"dp:1\" XY, \"dp:2\" XZ, \"dp:3\" YZ). A "
      "face has no visibility of its own - name its body instead.");
  BoolField visible{"visible", "True to show every entity named, false to hide them all.", std::nullopt, true};
};

// One value is applied to every entity named, so showing some and hiding others takes two calls.
// The work on the list is left to set_display_values; the two functions passed in say which
// entities are allowed and how one is written.
Outcome set_visible(Context& context) {
  const bool visible = argument_fields<DocSetVisibleArguments>().visible.read(context.args);
  return set_display_values(
      context, {.hints = visible_hints,
                .check_kind = [](const doc::Document& document, doc::EntityKind kind,
                                 const std::string& text) -> std::optional<Outcome> {
                  // The kind is tested first, so a face is refused with the advice to name its
                  // owner, and only kinds that can be hidden are looked up in the document.
                  if (!has_visibility(kind)) return refuse_kind_without(no_visibility, kind, text);
                  return missing_entity_refusal(document, kind, text);
                },
                .value_key = "visible",
                .value = visible,
                .event_type = "visibility.changed",
                .write = [visible](doc::Document& document, const std::string& id) {
                  // The old state must be taken before set_visible overwrites it, since it decides
                  // the return value.
                  const std::optional<bool> before = document.visibility_of(id);
                  document.set_visible(id, visible);
                  // True only if a known earlier state differs from the new one: hiding a shown
                  // body gives true, hiding it again gives false. The write above takes place
                  // either way.
                  return before && *before != visible;
                }});
}

}  // namespace doc_set_visible_detail

// The value is set and not flipped, so a caller may repeat a call without first asking for the
// current state. As with opacity there is no group field, because no undo step is made.
CommandDef doc_set_visible() {
  using namespace doc_set_visible_detail;
  return {
      .name = "doc.set_visible",
      .summary = "Show or hide bodies, sketches, construction planes, construction axes, construction points, "
                 "coordinate systems, reference meshes, canvases and the three base planes. Sets rather than toggles, "
                 "so sending the same call twice is not two different requests. Hiding changes nothing about the "
                 "geometry, and it is NOT undoable - the browser's eye is its own undo.",
      .schema = object_schema(
          {argument_fields<DocSetVisibleArguments>().entities, argument_fields<DocSetVisibleArguments>().visible}),
      .handler = set_visible,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
