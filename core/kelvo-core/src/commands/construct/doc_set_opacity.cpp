// doc.set_opacity: how opaque bodies draw. Display state, not a model change: no undo step.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "display_entities.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace doc_set_opacity_detail {

// Chosen by check_kind for any kind other than a body. It points to doc.set_visible because an
// opacity of 0, the other way to ask for an invisible body, is outside the schema's range.
constexpr Refusal no_opacity{
    ErrorCode::invalid_argument, "sketch.kind_no_opacity", "{id} is {kind}, which has no opacity of its own.",
    "Only bodies carry an opacity. A face draws at its body's; to make something disappear entirely, "
    "doc.set_visible is the way to say that."};
// The first hint is shared with other commands; the second is worded here because it speaks of
// bodies and opacity.
const DisplayListHints opacity_hints{
    entities_not_id_hint,
    {"sketch.entities_names_twice.hint_2",
     "Name each body at most once. Setting one body's opacity twice in one call cannot mean two different things."}};

struct DocSetOpacityArguments {
  TextListField entities = display_entities_field(
      "Body IDs to fade or restore, e.g. [\"bd:1\"]. Bodies only: a face draws at its body's opacity, and no other "
      "kind carries one.");
  // Whole-number bounds, as the reviewed schema has always written them.
  NumberField opacity{
      "opacity",
      {{"type", "number"},
       {"exclusiveMinimum", 0},
       {"maximum", 1},
       {"description", "The fraction to draw at, applied to every body named. 1 restores full opacity."}},
      true};
};

// Supplies only what is particular to opacity: the kinds allowed, the value, the event's name and
// how one body is written. set_display_values is shared with doc.set_visible, so a change to it
// touches both commands.
Outcome set_opacity(Context& context) {
  const double opacity = argument_fields<DocSetOpacityArguments>().opacity.read(context.args);
  return set_display_values(
      context, {.hints = opacity_hints,
                .check_kind = [](const doc::Document& document, doc::EntityKind kind,
                                 const std::string& text) -> std::optional<Outcome> {
                  // Kind comes before existence, so a face id is told that faces carry no opacity
                  // even if that face is gone.
                  if (kind != doc::EntityKind::body) return refuse_kind_without(no_opacity, kind, text);
                  return missing_entity_refusal(document, kind, text);
                },
                .value_key = "opacity",
                .value = opacity,
                .event_type = "opacity.changed",
                .write = [opacity](doc::Document& document, const std::string& id) {
                  // Has to be read before the write, or the comparison below would set the new
                  // value against itself.
                  const std::optional<double> before = document.body_opacity(id);
                  document.set_body_opacity(id, opacity);
                  // Tells the caller whether this body really changed. Going from 1 to 0.5 gives
                  // true, sending 0.5 again gives false, and a body with no earlier value to
                  // compare gives false as well.
                  return before && *before != opacity;
                }});
}

}  // namespace doc_set_opacity_detail

// There is no group field, unlike in doc.rename and doc.set_appearance: set_opacity opens no undo
// step that could be grouped.
CommandDef doc_set_opacity() {
  using namespace doc_set_opacity_detail;
  return {
      .name = "doc.set_opacity",
      .summary = "How opaque bodies draw, as a fraction in (0, 1] - 1 is opaque, smaller is more see-through. Sets "
                 "rather than toggles, so sending the same call twice is not two different requests. Display only: "
                 "nothing about the geometry, measurement or export moves, and it is NOT undoable - the control that "
                 "set it is its own undo. An opacity of 0 is refused: a body nobody can see is a hidden one, and "
                 "doc.set_visible is how to say that.",
      .schema = object_schema(
          {argument_fields<DocSetOpacityArguments>().entities, argument_fields<DocSetOpacityArguments>().opacity}),
      .handler = set_opacity,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
