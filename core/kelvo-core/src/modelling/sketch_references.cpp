/*
 * Turns curve IDs sent by a caller into curve indices of one sketch, or into a refusal, and builds
 * small pieces of JSON for replies. read_curve_id checks the form, then the owner, then existence,
 * so each test can lean on the ones before it. The JSON helpers share no state and write null
 * where a text or a list is empty.
 */
#include "modelling/sketch_references.hpp"

#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

namespace sketch_references_detail {

constexpr MessageTemplate not_curve_id_hint{
    "sketch.not_curve_id.hint",
    "A sketch curve ID looks like \"cu:1.0\" \u2014 curve 0 of sketch 1. sketch.draw returns them in `curveIds`."};
constexpr Refusal not_curve_id = Refusal::of(ErrorCode::invalid_argument, not_curve_id_message, not_curve_id_hint);
constexpr Refusal other_sketch_curve{
    ErrorCode::invalid_argument, "sketch.curve_belongs_different_sketch",
    "Curve {text} belongs to a different sketch than {id}.",
    "A sketch's curves and constraints only ever name curves in that same sketch. Pass the curves this sketch returned "
    "from sketch.draw."};
constexpr Refusal no_such_curve{
    ErrorCode::invalid_argument, "sketch.sketch_curve",
    "This sketch has no curve {text}.",
    "Call query.sketch for the curves it actually holds; curve indices are never reused, so an ID from a deleted curve "
    "stays gone."};

}  // namespace sketch_references_detail

// Writes `curve` only on success and `refusal` only on failure, so the caller must test the return
// value before reading either.
bool read_curve_id(const sketch::Sketch& sketch, std::string_view text, std::uint64_t& curve, Outcome& refusal) {
  using namespace sketch_references_detail;
  const std::string sent(text);
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::sketch_curve) {
    refusal = Outcome::failure(not_curve_id, {{"id", sent}}, {sent});
    return false;
  }
  // Relies on the parser giving a sketch-curve ID its owner. For "cu:1.0" the owner is 1 and the
  // index 0, so only sketch number 1 gets past this test.
  if (*id->owner != sketch.number) {
    const std::string sketch_id = sketch::sketch_id_text(sketch);
    refusal = Outcome::failure(other_sketch_curve, {{"text", sent}, {"id", sketch_id}}, {sent, sketch_id});
    return false;
  }
  if (!sketch.find_curve(id->index)) {
    refusal = Outcome::failure(no_such_curve, {{"text", sent}}, {sent});
    return false;
  }
  curve = id->index;
  return true;
}

Event sketch_changed_event(const sketch::Sketch& sketch) {
  return Event{"sketch.changed", {{"sketchId", sketch::sketch_id_text(sketch)}}};
}

json string_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json string_list_or_null(const std::vector<std::string>& texts) {
  return texts.empty() ? json(nullptr) : json(texts);
}

// Points are the bulk of a flattened reply. A braced list would build each member as a two-element
// array with its own heap string and copy it into the object; emplacing into the map makes one node each.
json point2_to_json(double x, double y) {
  json point(json::value_t::object);
  // get_ref throws unless the value already holds an object, which is why `point` is constructed
  // with the object type.
  json::object_t& members = point.get_ref<json::object_t&>();
  members.emplace("x", x);
  members.emplace("y", y);
  return point;
}

}  // namespace kelvo::bus
