/*
 * Turns one entry of a draw call's `curves` array into the curves of a `BuiltShape`, or into a
 * refusal that names the entry by its position. `read_draw_entry` picks a reader by `type`; the
 * reader settles the mode, requires the fields that mode needs, fills an input struct and passes
 * it to a builder in `sketch`, whose error `built` turns into a refusal. Points and lines are
 * simple enough to be pushed directly. Circles, arcs and text may refer to curves the sketch
 * already holds, so only their readers are given the sketch, and they read it without changing it.
 */
#include "draw_entry_reading.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "bus/command/refusals.hpp"
#include "constraint_forms.hpp"
#include "draw_entry_schema.hpp"
#include "document_frame/path_arguments.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/messages.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/curve_views.hpp"
#include "sketch/spline.hpp"
#include "sketch/text.hpp"

namespace kelvo::bus {

namespace draw_entry_reading_detail {

// The entry's position is called {at} in some of these templates and {index} in others, so the
// arguments built for a refusal have to use the key its own template uses.
constexpr Refusal curve_line_zero_length{
    ErrorCode::invalid_argument, "sketch.curve_line_zero_length",
    "curves[{at}] is a line whose ends are the same point.",
    "Give it a length of at least {minimum} mm; a zero-length line has no direction for a "
    "constraint to act on."};
constexpr Refusal curves_names_twice_tangentto{
    ErrorCode::invalid_argument, "sketch.curves_names_twice_tangentto", "curves[{at}] names {id} twice in `tangentTo`.",
    "Each curve a tangent circle touches has to be a different one; touching the same curve twice says "
    "nothing the first tangency did not."};
constexpr Refusal curves_tangent_ellipse{
    ErrorCode::invalid_argument, "sketch.curves_tangent_ellipse",
    "curves[{at}] is tangent to {id}, which is an ellipse.",
    "A tangent circle can be constructed against lines, circles and arcs. To hold a circle against an "
    "ellipse, draw it and then add a tangent constraint — which the solver takes between a line and an "
    "ellipse only."};
constexpr Refusal curves_tangent_spline{
    ErrorCode::invalid_argument, "sketch.curves_tangent_spline", "curves[{at}] is tangent to {id}, which is a spline.",
    "A tangent circle can be constructed against lines, circles and arcs. Draw the circle where you want it "
    "and constrain it against the spline once the sketcher's spline constraints land."};
constexpr Refusal curves_tangent_point{
    ErrorCode::invalid_argument, "sketch.curves_tangent_point", "curves[{index}] is tangent to {id}, which is a point.",
    "A tangency is a curve touching a curve. Name lines, circles or arcs in `tangentTo`."};
// The plural and select forms follow the arguments: a twoTangent circle given three curves reads
// "naming 3 curves" and is told it touches exactly two, while the other mode is told three.
constexpr Refusal curve_tangent_circle_count{
    ErrorCode::invalid_argument, "sketch.curve_tangent_circle_count",
    "curves[{at}] is a {mode} circle naming {count, plural, one {# curve} other {# curves}} in `tangentTo`.",
    "{mode, select, twoTangent {A twoTangent circle touches exactly two curves.} other {A {mode} circle "
    "touches exactly three curves.}}"};
constexpr Refusal curves_arc_whose_endangle{
    ErrorCode::invalid_argument, "sketch.curves_arc_whose_endangle",
    "curves[{index}] is an arc whose endAngle is not after its startAngle.",
    "Arcs run counter-clockwise from startAngle to endAngle, both in degrees. For an arc crossing 0°, give "
    "endAngle above 360 — 350 to 370, not 350 to 10."};
constexpr Refusal curves_spline_both_controlpoints{
    ErrorCode::invalid_argument, "sketch.curves_spline_both_controlpoints",
    "curves[{at}] is a spline with both `controlPoints` and `fitPoints`.",
    "Give one or the other. Control points pull the curve without lying on it; fit points are places the curve "
    "has to pass through. They are the two spline families, and the points you send are what says which one you "
    "want."};
constexpr Refusal curves_fit_point_spline{
    ErrorCode::invalid_argument, "sketch.curves_fit_point_spline", "curves[{at}] is a fit-point spline with `weights`.",
    "Weights belong to control points, which a fit-point spline works out for itself by "
    "interpolating the points you gave. Send `controlPoints` with `weights`, or `fitPoints` "
    "without them."};
constexpr Refusal curves_control_point_spline{
    ErrorCode::invalid_argument, "sketch.curves_control_point_spline",
    "curves[{at}] is a control-point spline with `fitTangents`.",
    "Tangent handles belong to fit points — the places a curve passes through. A control-point spline's "
    "direction at each end is set by its first and last two control points; send `fitPoints` with "
    "`fitTangents`, or move those poles."};
constexpr Refusal curves_text_align{ErrorCode::invalid_argument, "sketch.curves_text_align",
                                    "curves[{at}] is text with align \"{align}\".",
                                    "Text is aligned left, center or right."};
constexpr Refusal curves_text_both_onpath{
    ErrorCode::invalid_argument, "sketch.curves_text_both_onpath",
    "curves[{at}] is text with both `onPath` and `position` or `rotation`.",
    "A path supplies the baseline and the heading, so those two would have nothing left to say. Send `onPath` "
    "alone, and use `align` to choose where along the path the run sits and `onPath.offset` to lift it off the "
    "curve."};
// `fonts` set to "yes" ends the list with ", slot or text."; any other value ends it with " or
// slot."
constexpr Refusal curve_unknown_type{
    ErrorCode::invalid_argument, "sketch.curve_unknown_type", "curves[{at}] has an unknown type \"{type}\".",
    "Use one of point, line, circle, arc, ellipse, spline, conic, rectangle, polygon{fonts, "
    "select, yes {, slot or text.} other { or slot.}}"};

// The fields a kind takes, as a message of its own: an ID and the English text that goes with it.
struct FieldList {
  const char* id;
  const char* text;
};

// One template serves every kind. The select supplies the article, so "arc" becomes "an arc", and
// a kind without a branch falls back to "a" and its bare name. {fields} takes a whole nested
// message.
constexpr Refusal missing_field{
    ErrorCode::invalid_argument, "sketch.curve_missing_field",
    "curves[{at}] is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} "
    "spline {a spline} conic {a conic} rectangle {a rectangle} polygon {a polygon} slot {a slot} text {a text} other "
    "{a {kind}}} and has no `{field}`.",
    "{kind, select, point {A point} line {A line} circle {A circle} arc {An arc} ellipse {An ellipse} spline {A "
    "spline} conic {A conic} rectangle {A rectangle} polygon {A polygon} slot {A slot} text {A text} other {A "
    "{kind}}} takes {fields}."};

// The field list travels as a message inside the message, keeping its own ID rather than being
// flattened to English here. Its arguments are an empty object because none of the lists has a
// slot to fill.
Outcome missing_field_refusal(const char* field, const char* kind, const FieldList& fields, std::uint64_t at) {
  const json args = {{"at", at},
                     {"kind", kind},
                     {"field", field},
                     {"fields", message_payload(fields.text, fields.id, json::object())}};
  return Outcome::failure(missing_field, args);
}

// Besides filling the sentence, this attaches the ID of the curve at fault to the failure, so the
// reply carries it as data as well as text.
Outcome entry_refusal_naming(const Refusal& refusal, json args, const std::string& id) {
  return Outcome::failure(refusal, std::move(args), {id});
}

// The mode refusals from here to `slot_mode` all use the slots {index} and {mode} and no others,
// which is what lets `mode_refusal` fill whichever one it is given.
constexpr Refusal circle_mode{ErrorCode::invalid_argument, "sketch.curves_circle_mode",
                              "curves[{index}] is a circle with mode \"{mode}\".",
                              "A circle's mode is centerRadius, twoPoint, threePoint, twoTangent or threeTangent."};
constexpr Refusal arc_mode{ErrorCode::invalid_argument, "sketch.curves_arc_mode",
                           "curves[{index}] is an arc with mode \"{mode}\".",
                           "An arc's mode is centerAngles, centerPoint, threePoint or tangent."};
constexpr Refusal ellipse_mode{ErrorCode::invalid_argument, "sketch.curves_ellipse_mode",
                               "curves[{index}] is an ellipse with mode \"{mode}\".",
                               "An ellipse's mode is center or threePoint."};
// Used for any mode at all on a spline, since the family is told by which point array was sent.
// `conic_mode` works the same way.
constexpr Refusal spline_mode{
    ErrorCode::invalid_argument, "sketch.curves_spline_mode", "curves[{index}] is a spline with mode \"{mode}\".",
    "A spline takes no mode: leave it out. Which family it is comes from which points you give it "
    "— `controlPoints`, which pull the curve, or `fitPoints`, which lie on it — plus `degree`."};
constexpr Refusal conic_mode{ErrorCode::invalid_argument, "sketch.curves_conic_mode",
                             "curves[{index}] is a conic with mode \"{mode}\".",
                             "A conic takes no mode: leave it out. It is always two ends, an apex and a rho."};
constexpr Refusal rectangle_mode{ErrorCode::invalid_argument, "sketch.curves_rectangle_mode",
                                 "curves[{index}] is a rectangle with mode \"{mode}\".",
                                 "A rectangle's mode is corner, center or threePoint."};
constexpr Refusal polygon_mode{ErrorCode::invalid_argument, "sketch.curves_polygon_mode",
                               "curves[{index}] is a polygon with mode \"{mode}\".",
                               "A polygon's mode is inscribed or circumscribed."};
constexpr Refusal slot_mode{ErrorCode::invalid_argument, "sketch.curves_slot_mode",
                            "curves[{index}] is a slot with mode \"{mode}\".",
                            "A slot's mode is centerToCenter, overall, centerPoint or arc."};

Outcome mode_refusal(const Refusal& refusal, const std::string& mode, std::uint64_t at) {
  return Outcome::failure(refusal, {{"index", at}, {"mode", mode}});
}

// Puts the entry's position in front of a builder's own complaint. There are two forms, depending
// on whether the error still carries its message ID and arguments or only finished text.
Outcome curve_rejected_refusal(const sketch::SketchError& r, std::uint64_t at) {
  if (r.still_identified()) {
    json args = message_arguments_json(r.messageArgs);
    // Written after the builder's arguments were copied in, so `index` and `reason` win over any
    // of the same name. The nested reason is made from `r.messageArgs` afresh and keeps the
    // builder's values untouched.
    args["index"] = at;
    args["reason"] = message_payload(r.message, r.messageId, message_arguments_json(r.messageArgs));
    // `c_str()` needs null-terminated text that lives until `make_error` returns, hence named
    // copies rather than temporaries.
    const std::string hint_id(r.hintId);
    const std::string hint_template(r.hintTemplate);
    return Outcome::failure(make_error(sketch_refusal_code(r),
                                       {"sketch.draw.curve_rejected", "curves[{index}]: {reason}"},
                                       {hint_id.c_str(), hint_template.c_str()}, std::move(args)));
  }
  // With no ID to pass on, the builder's text is set into the sentence as it stands, and its hint
  // is taken over unchanged.
  static constexpr PlainSentence rejected{"curves[{index}]: {reason}"};
  Error error;
  error.code = sketch_refusal_code(r);
  error.message = rejected.render({{"index", at}, {"reason", r.message}});
  error.hint = r.hint;
  return Outcome::failure(std::move(error));
}

// An empty `code` is how a builder reports success. Readers can therefore end with `return
// built(build_x(input, shape), at)`: the shape is filled while the argument is evaluated, and the
// answer is either nothing or the refusal.
std::optional<Outcome> built(const sketch::SketchError& r, std::uint64_t at) {
  if (r.code.empty()) return std::nullopt;
  return curve_rejected_refusal(r, at);
}

// What the common reading makes of an entry before its kind is looked at, and its members read
// through the fields that declare them.
struct EntryFields {
  // Held by reference, so the JSON entry has to outlive this object.
  const json& entry;
  bool construction = false;

  // A point or a reference is there only as an object, the curves to touch only as an array.
  bool has(const SchemaField& field) const {
    // The shared member table is needed because the test below goes by a field's address. `field`
    // must be a member of this very object; a copy of `start` would match nothing and count as
    // present whatever its JSON type.
    const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
    const json* found = field.find(entry);
    if (found == nullptr) return false;
    for (const SchemaField* point : {&m.start, &m.end, &m.center, &m.third, &m.from, &m.near}) {
      // A `start` sent as the number 5 is found but is no object, so it counts as missing and the
      // client is told which fields the kind takes. Without this, `point` would quietly turn it
      // into a default point.
      if (&field == point) return found->is_object();
    }
    if (&field == &m.tangent_to) return found->is_array();
    return true;
  }
  // A member that is absent or no object gives a default `Vec2`. That lets readers copy every
  // point their input struct has, whatever the mode, once `require` has vouched for those that
  // matter.
  Vec2 point(const SchemaField& field) const {
    const json* found = field.find(entry);
    return found != nullptr && found->is_object() ? point2_from_json(*found) : Vec2{};
  }
  // Only absence is handled here; a value that is present is converted to a double without a look
  // at its JSON type, unlike in `text` and `array`.
  double number(const SchemaField& field, double fallback) const {
    const json* found = field.find(entry);
    return found != nullptr ? found->get<double>() : fallback;
  }
  // Absent and not a string both read as "", which the mode tests below take to mean that no mode
  // was given.
  std::string text(const SchemaField& field) const {
    const json* found = field.find(entry);
    return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
  }
  // The pointer is both the test and the value. An empty array still gives a non-null pointer, so
  // `controlPoints: []` counts as sent.
  const json* array(const SchemaField& field) const {
    const json* found = field.find(entry);
    return found != nullptr && found->is_array() ? found : nullptr;
  }
};

// The first of `members` the entry lacks, refused with the field list.
std::optional<Outcome> require(const EntryFields& e, std::initializer_list<const SchemaField*> members,
                               const char* kind, const FieldList& list, std::uint64_t at) {
  // The order of `members` decides which gap is reported: an arc lacking both `radius` and
  // `endAngle` hears about `radius`, because it is listed first. The hint still lists all the
  // fields.
  for (const SchemaField* member : members) {
    if (!e.has(*member)) return missing_field_refusal(member->name().c_str(), kind, list, at);
  }
  return std::nullopt;
}

// Each text completes the hint "A circle takes ...", so it starts in lower case or with a field
// name and has no full stop. Modes with needs of their own have their own list, so the client is
// told about the mode it asked for.
constexpr FieldList kPointFields{"sketch_fields.point", "`start`"};
constexpr FieldList kLineFields{"sketch_fields.line", "`start` and `end`"};
constexpr FieldList kCircleFields{"sketch_fields.circle", "`center` and `radius`"};
constexpr FieldList kCircleTwoPoint{"sketch_fields.circle_two_point",
                                    "`start` and `end`, the two ends of a diameter, in twoPoint mode"};
constexpr FieldList kCircleThreePoint{"sketch_fields.circle_three_point",
                                      "`start`, `end` and `third`, all on the rim, in threePoint mode"};
constexpr FieldList kCircleTwoTangent{"sketch_fields.circle_two_tangent",
                                      "`tangentTo` naming two curves, `radius` and `near`, in twoTangent mode"};
constexpr FieldList kCircleThreeTangent{
    "sketch_fields.circle_three_tangent",
    "`tangentTo` naming three curves in threeTangent mode — the radius is worked out from them"};
constexpr FieldList kArcFields{"sketch_fields.arc", "`center`, `radius`, `startAngle` and `endAngle`"};
constexpr FieldList kArcCenterPoint{"sketch_fields.arc_center_point",
                                    "`center`, `start` and `end` — the radius is the centre-to-start distance and "
                                    "`end` names a direction — in centerPoint mode"};
constexpr FieldList kArcThreePoint{
    "sketch_fields.arc_three_point",
    "`start` and `end`, the two ends, plus `third`, a point the arc passes through, in threePoint mode"};
constexpr FieldList kArcTangent{
    "sketch_fields.arc_tangent",
    "`from`, a point of a curve already in this sketch, and `end`, where the arc finishes, in tangent mode"};
constexpr FieldList kEllipseFields{"sketch_fields.ellipse", "`center`, `end` — one end of an axis — and `minorRadius`"};
constexpr FieldList kEllipseThreePoint{
    "sketch_fields.ellipse_three_point",
    "`center`, `end` — one end of an axis — and `third`, any point on the curve, in threePoint mode"};
constexpr FieldList kSplineFields{"sketch_fields.spline",
                                  "either `controlPoints` or `fitPoints`, and `degree` if 3 is not wanted"};
constexpr FieldList kConicFields{
    "sketch_fields.conic",
    "`start` and `end`, the two ends; `third`, the apex where the end tangents cross; and `rho` if 0.5 is not wanted"};
constexpr FieldList kRectangleFields{"sketch_fields.rectangle", "`start` and `end`, two opposite corners"};
constexpr FieldList kRectangleCenter{"sketch_fields.rectangle_center",
                                     "`center` and `end`, a centre and a corner, in center mode"};
constexpr FieldList kRectangleThreePoint{"sketch_fields.rectangle_three_point",
                                         "`start`, `end` and `third` in threePoint mode"};
constexpr FieldList kPolygonFields{"sketch_fields.polygon", "`center`, `end` and `sides`"};
// Used only when `width` is missing. That is checked before the mode is read, so the two points
// cannot be named yet.
constexpr FieldList kSlotFields{"sketch_fields.slot", "`width` and, depending on `mode`, two points"};
constexpr FieldList kSlotCenterToCenter{"sketch_fields.slot_center_to_center",
                                        "`start` and `end`, the two end-arc centres, plus `width`"};
constexpr FieldList kSlotOverall{"sketch_fields.slot_overall", "`start` and `end`, the two extreme tips, plus `width`"};
constexpr FieldList kSlotCenterPoint{"sketch_fields.slot_center_point",
                                     "`center`, the slot's midpoint, and `end`, one end-arc centre, plus `width`"};
constexpr FieldList kSlotArc{"sketch_fields.slot_arc", "`center`, `radius`, `startAngle`, `endAngle` and `width` in arc mode"};
constexpr FieldList kTextFields{"sketch_fields.text",
                                "`text`, `font` and `size`, plus `position` unless the origin is wanted, and "
                                "optionally `rotation`, `align` and `onPath`"};

// A point has no builder. Its params are x then y, and a default point cannot slip through because
// `require` has already insisted on `start`.
std::optional<Outcome> read_point_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  if (auto refusal = require(e, {&m.start}, "point", kPointFields, at)) return refusal;
  const Vec2 p = e.point(m.start);
  shape.curves.push_back({sketch::CurveKind::point, {p.x, p.y}, e.construction, std::nullopt});
  return std::nullopt;
}

std::optional<Outcome> read_line_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  if (auto refusal = require(e, {&m.start, &m.end}, "line", kLineFields, at)) return refusal;
  const Vec2 a = e.point(m.start);
  const Vec2 b = e.point(m.end);
  // Measured with `hypot`, so direction does not matter: ends 0.0000005 mm apart are refused,
  // while a gap of exactly 0.000001 passes. The refusal's `minimum` is that same limit written out
  // as text, and the two have to change together.
  if (std::hypot(b.x - a.x, b.y - a.y) < 1e-6) {
    return Outcome::failure(curve_line_zero_length, {{"at", at}, {"minimum", "0.000001"}});
  }
  // The params run start x, start y, end x, end y.
  shape.curves.push_back({sketch::CurveKind::line, {a.x, a.y, b.x, b.y}, e.construction, std::nullopt});
  return std::nullopt;
}

// Resolves the curves a tangent circle touches, in the order given, and appends them to `targets`
// in a form the builder can use. The first bad entry ends the reading, and whatever was appended
// before it is of no use.
std::optional<Outcome> read_tangent_curves(const sketch::Sketch& sketch, const json& items, std::uint64_t at,
                                           std::vector<sketch::TangentCurve>& targets) {
  for (const json& item : items) {
    const std::string id = item.is_string() ? item.get<std::string>() : std::string();
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_curve_id(sketch, id, number, refusal)) return refusal;
    // A plain scan is enough, as the caller has already held the list to two or three entries.
    // Numbers are compared, not texts.
    for (const sketch::TangentCurve& listed : targets) {
      if (listed.curve == number) {
        return entry_refusal_naming(curves_names_twice_tangentto, {{"at", at}, {"id", id}}, id);
      }
    }
    const sketch::SketchCurve& curve = *sketch.find_curve(number);
    switch (curve.kind) {
      case sketch::CurveKind::line:
        // A line is passed as its two ends with the first flag true and a radius of zero.
        targets.push_back({true, sketch::LineView{curve}.start(), sketch::LineView{curve}.end(), 0.0, number});
        break;
      case sketch::CurveKind::circle:
      case sketch::CurveKind::arc:
        // Circles and arcs share one form: centre and radius, with the second point left empty. An
        // arc's angles are not passed on, so the builder sees it as its full circle.
        targets.push_back({false, sketch::CircleView{curve}.center(), {}, sketch::CircleView{curve}.radius(), number});
        break;
      case sketch::CurveKind::ellipse:
        return entry_refusal_naming(curves_tangent_ellipse, {{"at", at}, {"id", id}}, id);
      case sketch::CurveKind::spline:
        return entry_refusal_naming(curves_tangent_spline, {{"at", at}, {"id", id}}, id);
      // Whatever has no case above is described to the client as a point, so a new curve kind
      // would need a case of its own here.
      default:
        return entry_refusal_naming(curves_tangent_point, {{"index", at}, {"id", id}}, id);
    }
  }
  return std::nullopt;
}

// The mode decides which fields are required and which `CircleMode` is set. The rest of the input
// is filled the same way for all modes, and `build_circle` does the geometry.
std::optional<Outcome> read_circle_entry(const sketch::Sketch& sketch, const EntryFields& e, std::uint64_t at,
                                         sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  sketch::CircleInput input;
  input.construction = e.construction;
  // No mode and "centerRadius" are the same request, and `input.mode` keeps the value
  // `CircleInput` starts with.
  if (mode.empty() || mode == "centerRadius") {
    if (auto refusal = require(e, {&m.center, &m.radius}, "circle", kCircleFields, at)) return refusal;
  } else if (mode == "twoPoint") {
    input.mode = sketch::CircleMode::two_point;
    if (auto refusal = require(e, {&m.start, &m.end}, "circle", kCircleTwoPoint, at)) return refusal;
  } else if (mode == "threePoint") {
    input.mode = sketch::CircleMode::three_point;
    if (auto refusal = require(e, {&m.start, &m.end, &m.third}, "circle", kCircleThreePoint, at)) return refusal;
  } else if (mode == "twoTangent" || mode == "threeTangent") {
    const bool two = mode == "twoTangent";
    input.mode = two ? sketch::CircleMode::two_tangent : sketch::CircleMode::three_tangent;
    const FieldList& list = two ? kCircleTwoTangent : kCircleThreeTangent;
    if (auto refusal = require(e, {&m.tangent_to}, "circle", list, at)) return refusal;
    // Safe to dereference only because `require` has just found `tangentTo` present and an array.
    const json& items = *m.tangent_to.find(e.entry);
    // The count comes before `radius` and `near`: a twoTangent circle naming three curves is told
    // so even if its radius is missing as well.
    if (items.size() != (two ? 2u : 3u)) {
      return Outcome::failure(curve_tangent_circle_count, {{"at", at}, {"mode", mode}, {"count", items.size()}});
    }
    // Only twoTangent needs these. With three tangents the radius follows from the curves, and
    // `near` is optional.
    if (two) {
      if (auto refusal = require(e, {&m.radius, &m.near}, "circle", list, at)) return refusal;
    }
    input.near = e.point(m.near);
    // Recorded apart from the point, since an absent `near` reads as a default point and could not
    // be told from one that was sent.
    input.hasNear = e.has(m.near);
    if (auto refusal = read_tangent_curves(sketch, items, at, input.tangents)) return refusal;
  } else {
    return mode_refusal(circle_mode, mode, at);
  }
  // Copied whatever the mode. Members the mode did not require may hold defaults here, so
  // `input.mode` has to be right before the builder is called.
  input.center = e.point(m.center);
  input.radius = e.number(m.radius, 0.0);
  input.start = e.point(m.start);
  input.end = e.point(m.end);
  input.third = e.point(m.third);
  return built(sketch::build_circle(input, shape), at);
}

// {which} is "end", "center" or, by the fallback branch, "start", in step with how
// `read_reference` maps the name to a role.
constexpr Refusal kNoDirection{
    ErrorCode::invalid_argument, "sketch.curve_continues_no_direction",
    "curves[{index}] continues the {which, select, end {end} center {center} other {start}} of {id}, which is "
    "{kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline {a "
    "spline} other {a {kind}}} and has no direction there.",
    "A continuation leaves a curve at one of its ends, so name the `start` or `end` of a line, an arc or a spline. A "
    "point has nothing to continue, a circle and an ellipse have no end, and a centre is not on its own curve."};

// Resolves a tangent arc's `from` into a place and a direction of departure, and notes which curve
// and which of its points they came from.
std::optional<Outcome> read_reference(const sketch::Sketch& sketch, const json& from, std::uint64_t at,
                                      sketch::ArcInput& input) {
  const PointRefMembers& reference = argument_fields<PointRefMembers>();
  const std::string id = reference.curve.find(from).value_or("");
  std::uint64_t number = 0;
  Outcome refusal;
  if (!read_curve_id(sketch, id, number, refusal)) return refusal;
  const std::string which = reference.point.read(from);
  // 0 is the start, 1 the end and 2 the centre; a name that is neither "end" nor "center" counts
  // as the start.
  const int role = which == "end" ? 1 : which == "center" ? 2 : 0;
  const sketch::SketchCurve& curve = *sketch.find_curve(number);
  // A centre is turned down for every kind without asking `continuation_from`, which is told only
  // whether the end or the start is meant. Either way an empty result leads to the same refusal.
  const std::optional<sketch::CurveLeaving> leaving =
      role == 2 ? std::nullopt : sketch::continuation_from(curve, role == 1);
  if (!leaving) {
    return entry_refusal_naming(
        kNoDirection,
        {{"index", at}, {"which", which}, {"id", id}, {"kind", std::string(sketch::curve_kind_name(curve.kind))}}, id);
  }
  // The place comes from the stored curve, not from coordinates the client sent, so the arc begins
  // where that curve really ends.
  input.fromPoint = leaving->location;
  input.leaving = leaving->direction;
  input.fromCurve = number;
  input.fromWhich = role;
  return std::nullopt;
}

// Follows the same course as `read_circle_entry`, except that centerAngles checks its angles here
// and tangent mode first resolves the curve it continues.
std::optional<Outcome> read_arc_entry(const sketch::Sketch& sketch, const EntryFields& e, std::uint64_t at,
                                      sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  sketch::ArcInput input;
  input.construction = e.construction;
  if (mode.empty() || mode == "centerAngles") {
    if (auto refusal = require(e, {&m.center, &m.radius, &m.start_angle, &m.end_angle}, "arc", kArcFields, at))
      return refusal;
    // Clients send degrees and the builder takes radians: 180 / 57.2958 gives about 3.1416.
    input.startAngle = e.number(m.start_angle, 0.0) / kDegreesPerRadian;
    input.endAngle = e.number(m.end_angle, 0.0) / kDegreesPerRadian;
    // 350 to 10 becomes 6.109 to 0.175 and is refused; 350 to 370 becomes 6.109 to 6.458 and
    // passes. Written as "not greater" so that equal angles, and a NaN, are refused too.
    if (!(input.endAngle > input.startAngle)) {
      return Outcome::failure(curves_arc_whose_endangle, {{"index", at}});
    }
  } else if (mode == "centerPoint") {
    input.mode = sketch::ArcMode::center_point;
    if (auto refusal = require(e, {&m.center, &m.start, &m.end}, "arc", kArcCenterPoint, at)) return refusal;
  } else if (mode == "threePoint") {
    input.mode = sketch::ArcMode::three_point;
    if (auto refusal = require(e, {&m.start, &m.end, &m.third}, "arc", kArcThreePoint, at)) return refusal;
  } else if (mode == "tangent") {
    input.mode = sketch::ArcMode::tangent;
    if (auto refusal = require(e, {&m.from, &m.end}, "arc", kArcTangent, at)) return refusal;
    // `from` can be dereferenced because `require` has seen it as an object. The reference is read
    // before the common fields below, so a bad one is reported before any geometry is tried.
    if (auto refusal = read_reference(sketch, *m.from.find(e.entry), at, input)) return refusal;
  } else {
    return mode_refusal(arc_mode, mode, at);
  }
  input.center = e.point(m.center);
  input.radius = e.number(m.radius, 0.0);
  input.start = e.point(m.start);
  input.end = e.point(m.end);
  input.third = e.point(m.third);
  return built(sketch::build_arc(input, shape), at);
}

// In both modes `end` is one end of an axis and becomes `axisPoint`. What differs is how the other
// axis is found: from `minorRadius`, or from a point on the curve.
std::optional<Outcome> read_ellipse_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  sketch::EllipseInput input;
  input.construction = e.construction;
  if (mode.empty() || mode == "center") {
    if (auto refusal = require(e, {&m.center, &m.end, &m.minor_radius}, "ellipse", kEllipseFields, at)) return refusal;
    // Read in this mode only; a `minorRadius` sent with threePoint is left unread.
    input.minorRadius = e.number(m.minor_radius, 0.0);
  } else if (mode == "threePoint") {
    input.mode = sketch::EllipseMode::three_point;
    if (auto refusal = require(e, {&m.center, &m.end, &m.third}, "ellipse", kEllipseThreePoint, at)) return refusal;
  } else {
    return mode_refusal(ellipse_mode, mode, at);
  }
  input.center = e.point(m.center);
  input.axisPoint = e.point(m.end);
  input.third = e.point(m.third);
  return built(sketch::build_ellipse(input, shape), at);
}

// Keeps the order sent, and an empty array gives an empty list, so the number of points is not
// judged here.
std::vector<Vec2> point_list(const json& items) {
  std::vector<Vec2> points;
  points.reserve(items.size());
  for (const json& item : items) points.push_back(point2_from_json(item));
  return points;
}

// The array sent decides between two builders: `fitPoints` goes to `interpolate_spline`,
// `controlPoints` to `control_point_spline`. The refusals come first, so past them exactly one of
// the two pointers is set.
std::optional<Outcome> read_spline_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  if (!mode.empty()) {
    return mode_refusal(spline_mode, mode, at);
  }
  const json* control = e.array(m.control_points);
  const json* fit = e.array(m.fit_points);
  if (control && fit) {
    return Outcome::failure(curves_spline_both_controlpoints, {{"at", at}});
  }
  // The refusal has room for one field name and gives `controlPoints`, though either array would
  // do; the field list in the hint says so.
  if (!control && !fit) return missing_field_refusal(m.control_points.name().c_str(), "spline", kSplineFields, at);
  const bool closed = m.closed.read(e.entry);
  const auto degree = static_cast<std::uint32_t>(m.degree.read(e.entry));
  // An extra that belongs to the other family is refused rather than dropped, so the client never
  // gets a curve that ignored part of what it asked for. The test for `fitTangents` below mirrors
  // this one.
  if (fit && e.array(m.weights)) {
    return Outcome::failure(curves_fit_point_spline, {{"at", at}});
  }
  if (control && e.array(m.fit_tangents)) {
    return Outcome::failure(curves_control_point_spline, {{"at", at}});
  }
  if (fit) {
    sketch::FitSplineInput fit_input{point_list(*fit), degree, closed, e.construction, {}};
    // Handles are optional, and without them `fitTangents` stays empty. When sent, they are passed
    // on in the order given.
    if (const json* handles = e.array(m.fit_tangents)) {
      for (const json& handle : *handles) fit_input.fitTangents.push_back(parse_spline_tangent(handle));
    }
    return built(sketch::interpolate_spline(fit_input, shape), at);
  }
  sketch::ControlSplineInput control_input{point_list(*control), {}, degree, closed, e.construction};
  // Left empty when no weights were sent, so the builder can tell that from a list of weights.
  if (const json* weights = e.array(m.weights)) {
    for (const json& w : *weights) control_input.weights.push_back(w.get<double>());
  }
  return built(sketch::control_point_spline(control_input, shape), at);
}

std::optional<Outcome> read_conic_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  if (!mode.empty()) {
    return mode_refusal(conic_mode, mode, at);
  }
  // `third` is the apex where the end tangents cross, not a point on the curve as it is for a
  // threePoint circle or arc.
  if (auto refusal = require(e, {&m.start, &m.end, &m.third}, "conic", kConicFields, at)) return refusal;
  // Filled by position: start, end, apex, rho, construction. Reordering the members of
  // `ConicInput` could swap the three points here without an error from the compiler.
  const sketch::ConicInput input{e.point(m.start), e.point(m.end), e.point(m.third), m.rho.read(e.entry),
                                 e.construction};
  return built(sketch::build_conic(input, shape), at);
}

// The mode only chooses the required points and the `RectangleMode`; all four points are then
// copied, and the ones not asked for may be defaults.
std::optional<Outcome> read_rectangle_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  const std::string mode = e.text(m.mode);
  sketch::RectangleInput input;
  // Two opposite corners are the default, so `input.mode` is left as `RectangleInput` starts it.
  if (mode.empty() || mode == "corner") {
    if (auto refusal = require(e, {&m.start, &m.end}, "rectangle", kRectangleFields, at)) return refusal;
  } else if (mode == "center") {
    input.mode = sketch::RectangleMode::center;
    if (auto refusal = require(e, {&m.center, &m.end}, "rectangle", kRectangleCenter, at)) return refusal;
  } else if (mode == "threePoint") {
    input.mode = sketch::RectangleMode::three_point;
    if (auto refusal = require(e, {&m.start, &m.end, &m.third}, "rectangle", kRectangleThreePoint, at)) return refusal;
  } else {
    return mode_refusal(rectangle_mode, mode, at);
  }
  input.start = e.point(m.start);
  input.end = e.point(m.end);
  input.center = e.point(m.center);
  input.third = e.point(m.third);
  input.construction = e.construction;
  return built(sketch::build_rectangle(input, shape), at);
}

std::optional<Outcome> read_polygon_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  // The fields are judged before the mode here, unlike the other kinds.
  if (auto refusal = require(e, {&m.center, &m.end, &m.sides}, "polygon", kPolygonFields, at)) return refusal;
  const std::string mode = e.text(m.mode);
  sketch::PolygonInput input;
  // "inscribed" and no mode both keep the starting value of `PolygonInput`, so only the other mode
  // is set and only an unknown name is refused.
  if (mode == "circumscribed") {
    input.mode = sketch::PolygonMode::circumscribed;
  } else if (!mode.empty() && mode != "inscribed") {
    return mode_refusal(polygon_mode, mode, at);
  }
  input.center = e.point(m.center);
  input.reference = e.point(m.end);
  // `require` has made sure `sides` is there, so `find` cannot give null. Its size is not checked
  // at this point.
  input.sides = m.sides.find(e.entry)->get<std::int32_t>();
  input.construction = e.construction;
  return built(sketch::build_polygon(input, shape), at);
}

std::optional<Outcome> read_slot_entry(const EntryFields& e, std::uint64_t at, sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  // Every mode needs a width, so it is asked for once, ahead of the mode: a slot with no width and
  // an unknown mode hears about the width first.
  if (auto refusal = require(e, {&m.width}, "slot", kSlotFields, at)) return refusal;
  sketch::SlotInput input;
  input.width = e.number(m.width, 0.0);
  const std::string mode = e.text(m.mode);
  if (mode.empty() || mode == "centerToCenter") {
    if (auto refusal = require(e, {&m.start, &m.end}, "slot", kSlotCenterToCenter, at)) return refusal;
  } else if (mode == "overall") {
    input.mode = sketch::SlotMode::overall;
    if (auto refusal = require(e, {&m.start, &m.end}, "slot", kSlotOverall, at)) return refusal;
  } else if (mode == "centerPoint") {
    input.mode = sketch::SlotMode::center_point;
    if (auto refusal = require(e, {&m.center, &m.end}, "slot", kSlotCenterPoint, at)) return refusal;
  } else if (mode == "arc") {
    // An arc slot is described as a centerAngles arc is, by centre, radius and two angles in
    // degrees that are turned into radians below.
    input.mode = sketch::SlotMode::arc;
    if (auto refusal = require(e, {&m.center, &m.radius, &m.start_angle, &m.end_angle}, "slot", kSlotArc, at))
      return refusal;
    input.startAngle = e.number(m.start_angle, 0.0) / kDegreesPerRadian;
    input.endAngle = e.number(m.end_angle, 0.0) / kDegreesPerRadian;
  } else {
    return mode_refusal(slot_mode, mode, at);
  }
  input.start = e.point(m.start);
  input.end = e.point(m.end);
  input.center = e.point(m.center);
  input.radius = e.number(m.radius, 0.0);
  input.construction = e.construction;
  return built(sketch::build_slot(input, shape), at);
}

// Works in two steps: the font and text become outlines, then the outlines are laid either
// straight or along a curve. Everything the client could have got wrong in the entry itself is
// checked before the font is used.
std::optional<Outcome> read_text_entry(const sketch::Sketch& sketch, const EntryFields& e, std::uint64_t at,
                                       sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  if (auto refusal = require(e, {&m.text, &m.font, &m.size}, "text", kTextFields, at)) return refusal;
  sketch::TextRequest request;
  request.text = e.text(m.text);
  request.fontPath = e.text(m.font);
  // Judged before `text_outlines` is handed the path, so a path that is refused here is never
  // used.
  if (std::optional<Outcome> refused = refuse_path_trouble(request.fontPath)) return refused;
  request.size = e.number(m.size, 0.0);
  request.position = e.point(m.position);
  // Passed on just as sent, unlike the arc and slot angles, which are divided into radians first.
  request.rotation = e.number(m.rotation, 0.0);
  const std::string align = m.align.read(e.entry);
  if (align == "center") {
    request.align = sketch::TextAlign::center;
  } else if (align == "right") {
    // "left" needs no branch of its own: it keeps the request's starting alignment and is named
    // below only so that it is not refused.
    request.align = sketch::TextAlign::right;
  } else if (align != "left") {
    return Outcome::failure(curves_text_align, {{"at", at}, {"align", align}});
  }
  // Stays null for straight text; the choice between the two layouts at the end rests on it.
  const sketch::SketchCurve* path = nullptr;
  double offset = 0.0;
  if (m.on_path.present(e.entry)) {
    // Asks whether the members were sent, not what they hold, because a position at the origin
    // reads the same as none. Text on a path with `position` (0, 0) is therefore still refused.
    if (m.position.present(e.entry) || m.rotation.present(e.entry)) {
      return Outcome::failure(curves_text_both_onpath, {{"at", at}});
    }
    const json& on_path = *m.on_path.find(e.entry);
    const OnPathMembers& path_members = argument_fields<OnPathMembers>();
    const std::string id = path_members.curve.find(on_path).value_or("");
    std::uint64_t number = 0;
    Outcome refusal;
    if (!read_curve_id(sketch, id, number, refusal)) return refusal;
    // Points into the sketch itself and is used before this function returns, while the sketch is
    // held const.
    path = sketch.find_curve(number);
    offset = path_members.offset.read(on_path);
  }
  sketch::TextOutlines outlines;
  // An outline failure stops here, since both layouts below need finished outlines.
  if (auto refusal = built(sketch::text_outlines(request, outlines), at)) return refusal;
  // The alignment is given again because along a path it also decides where on the curve the run
  // sits; `offset` lifts it off the curve.
  if (path) return built(sketch::text_on_path(outlines, *path, offset, request.align, e.construction, shape), at);
  return built(sketch::text_shape(outlines, e.construction, shape), at);
}

}  // namespace draw_entry_reading_detail

// Reads a single entry. Nothing returned means `shape` holds its curves; a refusal means `shape`
// must not be used. Curve IDs inside the entry are looked up in `sketch` as passed, so an entry
// can refer only to curves that are already in it.
std::optional<Outcome> read_draw_entry(const sketch::Sketch& sketch, const json& entry, std::uint64_t at,
                                       sketch::BuiltShape& shape) {
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  using namespace draw_entry_reading_detail;
  // Cleared first because the readers append to `shape.curves`: a caller that reuses one shape for
  // several entries would otherwise carry curves over from the last.
  shape = {};
  EntryFields e{entry};
  // Read once for all kinds; each reader copies it into its input or directly onto its curve.
  e.construction = m.construction.read(entry);
  // A missing type becomes "", matches no kind below and ends in the unknown type refusal.
  const std::string type = m.type.find(entry).value_or("");
  if (type == "point") return read_point_entry(e, at, shape);
  if (type == "line") return read_line_entry(e, at, shape);
  if (type == "circle") return read_circle_entry(sketch, e, at, shape);
  if (type == "arc") return read_arc_entry(sketch, e, at, shape);
  if (type == "ellipse") return read_ellipse_entry(e, at, shape);
  if (type == "spline") return read_spline_entry(e, at, shape);
  if (type == "conic") return read_conic_entry(e, at, shape);
  if (type == "rectangle") return read_rectangle_entry(e, at, shape);
  if (type == "polygon") return read_polygon_entry(e, at, shape);
  if (type == "slot") return read_slot_entry(e, at, shape);
  if (type == "text") return read_text_entry(sketch, e, at, shape);
  return Outcome::failure(curve_unknown_type, {{"at", at}, {"type", type}, {"fonts", "yes"}});
}

}  // namespace kelvo::bus
