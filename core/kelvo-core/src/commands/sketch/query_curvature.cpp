// query.curvature: every curve of a sketch sampled for a curvature comb.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "sketch_description.hpp"
#include "sketch/curve_flattening.hpp"

namespace kelvo::bus {
namespace query_curvature_detail {

struct QueryCurvatureArguments {
  TextField sketch_id = sketch_id_field();
  // The bounds 2 and 512 are repeated in the clamp in list_curvature, so a change to either must
  // be made in both places.
  IntegerField samples{"samples",
                       "Stations per curve, evenly spaced across the curve's parameter domain.",
                       {.minimum = 2, .maximum = 512, .fallback = 32}};
  IntegerField limit = page_limit_field("Maximum curves in this page.");
  IntegerField start = page_start_field("Curve index to start at. Resume from nextCurveIndex.");
};

// Builds one curve's entry in the reply. The curve number becomes an id through the sketch, which
// is why both are passed in.
json curvature_to_json(const sketch::Sketch& sketch, const sketch::SketchCurve& curve, std::size_t samples) {
  const sketch::CurvatureComb comb = sketch::curve_curvature_stations(curve, samples);
  json stations = json::array();
  // Each value goes through without_negative_zero, so a station on an axis answers 0 and not -0.
  for (const sketch::CurvatureStation& s : comb.stations) {
    stations.push_back({{"u", without_negative_zero(s.u)},
                        {"x", without_negative_zero(s.x)},
                        {"y", without_negative_zero(s.y)},
                        {"tx", without_negative_zero(s.tx)},
                        {"ty", without_negative_zero(s.ty)},
                        {"curvature", without_negative_zero(s.curvature)}});
  }
  // `samples` holds the stations the comb returned, which can be fewer than were asked for, so a
  // reader should pair stations by `u` and not by position in the array.
  return {{"curveId", sketch::curve_id(sketch, curve.number)},
          {"type", sketch::curve_kind_name(curve.kind)},
          {"construction", curve.construction},
          {"centerline", curve.centerline},
          {"closed", comb.closed},
          {"samples", std::move(stations)}};
}

Outcome list_curvature(Context& context) {
  const QueryCurvatureArguments& fields = argument_fields<QueryCurvatureArguments>();
  QueriedSketch found;
  // `found` is used only after this check; it supplies the sketch here and the document for the
  // end of the reply.
  if (std::optional<Outcome> refusal = find_queried_sketch(context, fields.sketch_id, found)) return std::move(*refusal);
  const sketch::Sketch& sketch = *found.sketch;
  // The sampler clamps too; this keeps an unchecked caller's value inside size_t.
  const auto samples =
      static_cast<std::size_t>(std::clamp<std::int64_t>(fields.samples.read(context.args), 2, 512));
  const PageRequest page = read_page_request(context.args, fields.start, fields.limit);

  std::optional<std::uint64_t> next_curve;
  // fill_page turns curves into json through the callback and reports where to resume in
  // next_curve, so it has to run before add_sampled_sketch_tail reads that value.
  json curves = fill_page(
      sketch.curves, page,
      [&](const sketch::SketchCurve& curve) { return curvature_to_json(sketch, curve, samples); }, next_curve);
  // curveTotal counts the curves of the whole sketch, not those on this page, so a client can tell
  // how much is left.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"units", "mm"},
                 {"curves", std::move(curves)},
                 {"curveTotal", sketch.curves.size()}};
  add_sampled_sketch_tail(result, *found.document, sketch, next_curve);
  return Outcome::success(std::move(result));
}

}  // namespace query_curvature_detail

CommandDef query_curvature() {
  using namespace query_curvature_detail;
  // The schema here and the reads in list_curvature use the same argument_fields type, so a
  // field's name, range and default are declared once for both.
  const QueryCurvatureArguments& fields = argument_fields<QueryCurvatureArguments>();
  // Designated initializers must follow the order in which CommandDef declares its members, so a
  // new entry cannot be put just anywhere in this list.
  return {
      .name = "query.curvature",
      .summary =
          "Curvature sampled along every curve in a sketch, ready to draw as a curvature comb — the analysis companion "
          "to query.polyline. Each station carries the curve's own parameter `u`, the point, the unit tangent and the "
          "signed curvature in 1/mm, positive where the curve turns left of its tangent: a counter-clockwise circle "
          "answers +1/r and a line 0 everywhere. Stations are evenly spaced in the curve's parameter, not in arc "
          "length. A closed curve gets `samples` stations round its period with no repeat at the seam; an open one "
          "gets its two ends exactly. A station where the curve has no direction (a spline corner made of repeated "
          "poles) is left out rather than guessed; every station names its `u`, so the gap shows. A point curve "
          "answers no stations. Never changes the sketch.",
      .schema = object_schema({fields.sketch_id, fields.samples, fields.limit, fields.start}),
      .readOnly = true,
      .handler = list_curvature,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
