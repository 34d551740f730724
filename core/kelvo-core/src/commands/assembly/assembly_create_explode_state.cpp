// assembly.create_explode_state: a named way of drawing the assembly pulled apart, empty or with
// one offset for every body named. Nothing moves and no undo step is made; the call is kept in the
// document's recipe, which is how a state is saved.
#include "assembly_shared.hpp"
#include "assembly_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "explode_arguments.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace assembly_create_explode_state_detail {

// Braces in a template mark placeholders, so the JSON examples are passed in as values when the
// refusal is made.
constexpr Refusal no_offset{
    ErrorCode::invalid_argument, "explode.you_named_bodies_offset", "You named bodies to offset but no `offset` to give them.",
    "Add the displacement, e.g. {example} - millimetres in the document's own axes. Send no bodies at all to create an "
    "empty state and fill it in with assembly.set_explode_offset."};
constexpr Refusal nothing_named{
    ErrorCode::invalid_argument, "explode.you_gave_offset_but", "You gave an `offset` but named nothing to move.",
    "Name the bodies or the component placements this offset applies to, e.g. {example} or {example2}."};
constexpr MessageTemplate zero_offset_hint{
    "explode.offset_zero_would_draw.hint",
    "Give the displacement you want them drawn at, e.g. {example}. A body with no offset is already drawn at home, so "
    "there is nothing an offset of zero could record."};
// Joins the sentence shared through the family's header with a hint that belongs to this command
// alone.
constexpr Refusal zero_offset = Refusal::of(ErrorCode::invalid_argument, zero_explode_offset, zero_offset_hint);

// The schema lists these four fields without tying them together. That an offset needs names, and
// names need an offset, is enforced in the handler.
struct CreateArguments {
  TextField name{"name",
                 "What to call it in the browser. Left out, it is named Explode<n>. This is the name worth setting when "
                 "a document holds several - \"Lid off\", \"Exploded for the manual\" - and doc.rename can change it "
                 "later."};
  TextListField bodies{"bodies",
                       "Bodies to draw at the offset, e.g. [\"bd:1\", \"bd:2\"]. Send this or `occurrences` or both - "
                       "what you name is unioned. No default is declared and an absence does NOT mean every body: a "
                       "state with nothing in it is an empty picture you fill in, which is what the drag gesture "
                       "starts from.",
                       false, {.min_items = 1, .max_items = 1000}};
  // The limit of 1000 counts the ids listed, not the bodies drawn: a single placement can
  // contribute many bodies, so the saved state may hold more rows than names sent.
  TextListField occurrences{"occurrences",
                            "Component placements to draw at the offset, e.g. [\"oc:1\"] - each one contributes every "
                            "body under it, nested sub-assemblies included, so a whole bracket moves as one. The offset "
                            "is stored per body, because that is what a renderer draws and what a loose body has when "
                            "it is in no placement at all. A \"cp:\" is the component itself, which is a definition "
                            "rather than a thing in space, and is refused.",
                            false, {.min_items = 1, .max_items = 1000}};
  PointField offset{
      "offset",
      point3_schema_described(
          "How far from home to draw everything you named, in millimetres along the document's own axes. Required "
          "whenever you name anything, and refused when you name nothing - a displacement with no subject says "
          "nothing. Zero is refused for the same reason: a body with no offset is already drawn where it lives. This "
          "vector IS the trail line an instruction sheet draws, which is why it is a displacement rather than a "
          "distance along an axis.")};
};

// Turns the names into body numbers, pairs each number with the one offset and hands the rows to
// the document. All refusals come before add_explode_state, so a rejected call adds no state.
Outcome create_explode_state(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const CreateArguments& fields = argument_fields<CreateArguments>();
  // Either list is enough, and presence is what counts. With neither names nor offset, both
  // mismatch tests below are false and the call goes on to create an empty state.
  const bool named = fields.bodies.present(args) || fields.occurrences.present(args);
  const bool has_offset = fields.offset.present(args);
  if (named && !has_offset) {
    return Outcome::failure(no_offset, {{"example", "{\"offset\": {\"x\": 0, \"y\": 0, \"z\": 50}}"}});
  }
  // The opposite mismatch: an offset sent alone would otherwise be dropped without a word and an
  // empty state saved.
  if (!named && has_offset) {
    return Outcome::failure(nothing_named,
                            {{"example", "{\"bodies\": [\"bd:2\"]}"}, {"example2", "{\"occurrences\": [\"oc:2\"]}"}});
  }
  // Stays empty when nothing was named, and that empty list is what makes an empty state.
  std::vector<doc::ExplodeOffset> rows;
  if (named) {
    std::vector<std::uint64_t> numbers;
    // Both lists are merged before they are resolved, so a body named directly and also through
    // its placement is handled in one pass. The flag tells the resolver whether this call is being
    // replayed from a recipe or was sent now. On success the body numbers are in the output
    // vector.
    if (auto refused = explode_bodies(document, body_names(fields.bodies, fields.occurrences, args), context.replay != nullptr,
                                      numbers)) {
      return std::move(*refused);
    }
    // The offset is read only after the names have resolved, so a call with both a bad id and a
    // zero offset is answered about the id.
    const Vec3 offset = fields.offset.read(args);
    // The comparison is exact and needs all three axes to be zero. An offset of (0, 0, 0.001) is
    // accepted, while (0, 0, -0.0) is refused because negative zero equals zero.
    if (offset.x == 0.0 && offset.y == 0.0 && offset.z == 0.0) {
      return Outcome::failure(zero_offset, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 50}"}});
    }
    // Offsets are stored per body: numbers 1 and 2 with an offset of (0, 0, 50) give two rows
    // holding the same vector. Moving one body later therefore need not affect the other.
    for (std::uint64_t number : numbers) rows.push_back({doc::BodyNumber{number}, offset});
  }
  // Counted before the rows are moved into the document, since the size of a moved-from vector
  // cannot be relied on.
  const std::size_t count = rows.size();
  // The result is a reference to the new state, not a copy, so it should be read before anything
  // else changes the document.
  const doc::ExplodeState& state =
      doc::add_explode_state(document, fields.name.find(args).value_or(std::string()), std::move(rows));
  // The name is taken from the stored state rather than the arguments, so a caller who sent none
  // learns the one it was given. The bodies value is a count, 0 for an empty state.
  return Outcome::success({{"explodeState", doc::id_text(state)}, {"name", state.name}, {"bodies", count}},
                          {Event{"explode.changed", {{"explodeStateId", doc::id_text(state)}}}});
}

}  // namespace assembly_create_explode_state_detail

// The fields object is the same type the handler reads through argument_fields, which keeps
// argument names in the schema and the handler in step.
CommandDef assembly_create_explode_state() {
  using namespace assembly_create_explode_state_detail;
  const CreateArguments& fields = argument_fields<CreateArguments>();
  return {
      .name = "assembly.create_explode_state",
      .summary =
          "Save a named way of drawing this assembly pulled apart - what an instruction sheet needs and what a "
          "screenshot can later be taken through. Nothing about the model changes: the bodies stay exactly where they "
          "are, so query.measure, query.tessellate and every export keep answering the assembled part, and a state is "
          "a picture rather than a pose. Name bodies, or component placements (each contributing every body under it, "
          "nested sub-assemblies included), and the displacement to draw them at - millimetres in the document's own "
          "axes, so {\"z\": 50} lifts a lid off a box. What you name is unioned, so a body named directly and also "
          "inside a placement you named gets one offset. Send no bodies at all to create an empty state you fill in "
          "afterwards. A document may hold as many states as you like and nothing records which one is showing - that "
          "belongs to whoever is looking, exactly as a camera does. Saved with the file. Not undoable and not in the "
          "timeline: arranging a picture is not a modelling step, and twenty parts dragged apart must not become "
          "twenty features. Joints, welds and grounding are all ignored here, because every one of them constrains "
          "MOTION and nothing is being moved - pulling six bolts out of the plate they are welded to is exactly the "
          "picture this exists to draw.",
      .schema = object_schema({fields.name, fields.bodies, fields.occurrences, fields.offset}),
      .handler = create_explode_state,
      .command_class = CommandClass::recorded,
      // Any body can be drawn pulled apart: a state moves pictures, not geometry.
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
