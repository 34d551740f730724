/*
 * Gives the sketch commands a common frame for an edit: take a copy of the named sketch, change it
 * freely, and hand it back as one undo step. Until store_sketch_edit succeeds the document holds
 * the old sketch, so a command can refuse or preview at any point by just returning. The copy is
 * spent by that store, and whatever a reply needs from it has to be read first. Around this sit
 * the helpers that turn curves into preview records, take spline parameter lists apart, and supply
 * refusals, schema fragments and default names.
 */
#include "sketch_edit_support.hpp"

#include <cstdio>

#include "bus/command/arguments.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/command/reply_text.hpp"
#include "document/recipe_json.hpp"
#include "sketch_description.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"
#include "sketch/curve_flattening.hpp"

namespace kelvo::bus {

namespace sketch_edit_support_detail {

// `{projection}` is filled with the curve's own `projected_from` text, so the message names the
// source of the link.
constexpr Refusal curve_projected{
    ErrorCode::invalid_argument, "sketch.curve_projected_from_model",
    "{text} is projected from {projection}, so its shape is a copy of the model rather than something this sketch "
    "decides.",
    "Break the link with sketch.unlink and it becomes ordinary geometry you can move, trim, extend, fillet and chamfer. "
    "Or edit a curve you drew instead."};

// Each name is wrapped in a list of its own. A count of 2 gives {"sweep:000000"} and
// {"sweep:000001"}; a count of 0 gives no lists at all.
ElementNames sweep_names(std::size_t count) {
  ElementNames names;
  names.reserve(count);
  // Room for the prefix, the 20 digits of the largest 64-bit index and the terminator, 27
  // characters in all. Six digits is a minimum width, so index 1000000 is written in full with
  // seven.
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "sweep:%06zu", i);
    names.push_back({buffer});
  }
  return names;
}

}  // namespace sketch_edit_support_detail

std::optional<Outcome> begin_sketch_edit(Context& context, SketchEdit& edit) {
  DocumentSlot& slot = context.document_slot();
  edit.document = &*slot.document;
  // Every sketch edit names its sketch by this one member.
  static const TextField sketch_id{"sketchId", "The sketch to edit."};
  // A missing argument becomes empty text, which is then looked up like any other ID. The text is
  // kept as sent because store_sketch_edit's callers need it again if the store fails.
  edit.sketch_id = sketch_id.find(context.args).value_or("");
  edit.copy = edit.document->copy_sketch(doc::parse_number<doc::SketchNumber>(edit.sketch_id));
  // The lookup that found no sketch to copy is repeated by lookup_sketch to produce the refusal.
  if (!edit.copy) return lookup_sketch(edit.sketch_id);
  return std::nullopt;
}

// Moves the sketch out of `edit.copy`. The optional still counts as filled afterwards, but its
// content and any reference into it must not be used again, even when this returns false.
bool store_sketch_edit(Context& context, SketchEdit& edit, std::string label, std::uint64_t feature) {
  doc::SketchEditStep step = context.step<doc::SketchEditStep>(std::move(label));
  // Zero stands for no timeline feature; the arguments are recorded only along with a feature
  // number.
  if (feature != 0) {
    step.feature_number = feature;
    step.args = doc::recorded(context.args);
  }
  return edit.document->edit_sketch(std::move(*edit.copy), std::move(step));
}

std::optional<Outcome> refuse_projected_curve(const sketch::Sketch& sketch, std::uint64_t curve, std::string_view text) {
  using namespace sketch_edit_support_detail;
  const sketch::SketchCurve* found = sketch.find_curve(curve);
  // An unknown curve passes here on purpose, so callers must check separately that the curve
  // exists.
  if (!found || found->projected_from.empty()) return std::nullopt;
  return Outcome::failure(curve_projected, {{"text", std::string(text)}, {"projection", found->projected_from}},
                          {std::string(text), sketch::sketch_id_text(sketch)});
}

// Fills in the one member the shared record leaves null. The curve must belong to this sketch,
// since its ID is made from both.
json polyline_to_json(const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance) {
  json record = polyline_record(sketch, curve, tolerance);
  record["curveId"] = sketch::curve_id(sketch, curve.number);
  return record;
}

// A preview answers hundreds of these at once: written member by member, in the names' byte order,
// straight into the reply's text or its values.
template <class Out>
void write_polyline_record(Out& out, const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance) {
  // Flattened once, so that `closed`, `points` and `withinTolerance` all describe the same
  // polyline.
  const sketch::CurvePolyline flat = sketch::curve_polyline(curve, tolerance);
  out.begin_object();
  out.key("centerline");
  out.value(curve.centerline);
  out.key("closed");
  out.value(flat.closed);
  out.key("construction");
  out.value(curve.construction);
  out.key("curveId");
  out.value(nullptr);
  out.key("fullyConstrained");
  // The sketch may have no answer for this curve. That is written as null, which keeps it apart
  // from a plain false.
  if (const std::optional<bool> fully = sketch.curve_fully_constrained(curve.number)) {
    out.value(*fully);
  } else {
    out.value(nullptr);
  }
  out.key("points");
  out.begin_array();
  for (const Vec2& p : flat.points) {
    // A coordinate of -0.0 would otherwise reach the reply with its sign, although it equals 0.
    out.value(without_negative_zero(p.x));
    out.value(without_negative_zero(p.y));
  }
  out.end_array();
  out.key("projected");
  out.value(!curve.projected_from.empty());
  out.key("type");
  out.value(sketch::curve_kind_name(curve.kind));
  out.key("withinTolerance");
  out.value(flat.within_tolerance);
  out.end_object();
}

// The template's body is in this source file only, so other files can link against just the writer
// types instantiated here. A further writer needs its own line.
template void write_polyline_record(JsonTextWriter&, const sketch::Sketch&, const sketch::SketchCurve&, double);
template void write_polyline_record(JsonTreeWriter&, const sketch::Sketch&, const sketch::SketchCurve&, double);

json polyline_record(const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance) {
  JsonTreeWriter out;
  write_polyline_record(out, sketch, curve, tolerance);
  return out.take();
}

// The list holds x and y for each pole, then one weight a pole, then the knots, of which there are
// as many as multiplicities. With 14 parameters and 2 multiplicities, 12 remain for 4 poles: 0 to
// 7 are coordinates, 8 to 11 weights, 12 and 13 knots.
bool split_spline_parameters(const sketch::ShapeCurve& curve, std::vector<Vec2>& poles, std::vector<double>& weights,
                             std::vector<double>& knots) {
  const std::size_t m = curve.spline ? curve.spline->multiplicities.size() : 0;
  const std::size_t n = curve.params.size();
  // The size test comes first because the subtraction is unsigned and would wrap. A list of the
  // wrong shape leaves the three outputs untouched.
  if (n < m || (n - m) % 3 != 0) return false;
  const std::size_t p = (n - m) / 3;
  // Poles are appended, while weights and knots are overwritten, so the caller has to pass an
  // empty pole vector.
  for (std::size_t i = 0; i < p; ++i) poles.push_back({curve.params[2 * i], curve.params[2 * i + 1]});
  weights.assign(curve.params.begin() + static_cast<std::ptrdiff_t>(2 * p),
                 curve.params.begin() + static_cast<std::ptrdiff_t>(3 * p));
  knots.assign(curve.params.begin() + static_cast<std::ptrdiff_t>(3 * p), curve.params.end());
  return true;
}

Outcome tolerance_without_preview_refusal(const MessageTemplate& hint) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument,
                                     {"sketch.tolerance_given_without_preview", "`tolerance` was given without `preview`."},
                                     hint, json::object()));
}

// Each axis goes through coordinate_schema, unlike centre_point_schema below, which declares plain
// numbers.
json point2_schema(std::string description) {
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties",
           {{"x", coordinate_schema("Millimetres along the sketch plane's X axis.")},
            {"y", coordinate_schema("Millimetres along the sketch plane's Y axis.")}}},
          {"required", {"x", "y"}},
          {"additionalProperties", false}};
}

json centre_point_schema(std::string description) {
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties",
           {{"x", {{"type", "number"}, {"description", "Millimetres along the sketch's X."}}},
            {"y", {{"type", "number"}, {"description", "Millimetres along the sketch's Y."}}}}},
          {"required", {"x", "y"}},
          {"additionalProperties", false}};
}

// Faces and edges are counted separately and both start at zero, so the same name occurs in both
// lists and identifies an element only together with its list.
std::pair<ElementNames, ElementNames> default_sweep_names(std::size_t faces, std::size_t edges) {
  using namespace sketch_edit_support_detail;
  return {sweep_names(faces), sweep_names(edges)};
}

}  // namespace kelvo::bus
