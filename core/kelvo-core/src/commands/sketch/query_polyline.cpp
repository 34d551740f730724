// query.polyline: every curve of a sketch flattened into straight segments for drawing.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::bus {
namespace query_polyline_detail {

// Both halves of the command share these fields: query_polyline builds the published schema from
// them, and list_polylines reads the call's values through the same ones. A range or fallback
// changed here therefore moves both together.
struct QueryPolylineArguments {
  TextField sketch_id = sketch_id_field();
  NumberField tolerance{"tolerance",
                        "Greatest distance a segment may sit from the curve it replaces, in millimetres. Smaller means "
                        "more points. Never changes the sketch.",
                        {.minimum = 0.001, .maximum = 10.0, .fallback = 0.01}};
  IntegerField limit = page_limit_field("Maximum curves in this page.");
  IntegerField start = page_start_field("Curve index to start at. Resume from nextCurveIndex.");
};

// Finds the sketch, flattens one page of its curves at the requested tolerance and wraps them in a
// reply with the totals. The sketch is held as const, so flattening cannot alter the stored
// curves.
Outcome list_polylines(Context& context) {
  const QueryPolylineArguments& fields = argument_fields<QueryPolylineArguments>();
  QueriedSketch found;
  // Must come first: the lines below dereference found.sketch and found.document without a check,
  // which holds only once no refusal came back.
  if (std::optional<Outcome> refusal = find_queried_sketch(context, fields.sketch_id, found)) return std::move(*refusal);
  const sketch::Sketch& sketch = *found.sketch;
  const double tolerance = fields.tolerance.read(context.args);
  const PageRequest page = read_page_request(context.args, fields.start, fields.limit);

  // Filled by fill_page when curves remain after this page. It stays empty otherwise, so an empty
  // value means the last page was reached.
  std::optional<std::uint64_t> next_curve;
  json curves = fill_page(
      sketch.curves, page,
      [&](const sketch::SketchCurve& curve) { return polyline_to_json(sketch, curve, tolerance); }, next_curve);
  // curveTotal counts the whole sketch, not the page. A dof of 0 and a dof of null differ: 0 is a
  // solved sketch with no freedom left, null means there is no solve record.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"units", "mm"},
                 {"tolerance", tolerance},
                 {"dof", sketch.solve_record ? json(sketch.solve_record->dof) : json(nullptr)},
                 {"curves", std::move(curves)},
                 {"curveTotal", sketch.curves.size()}};
  // The resume index is handed over here with the document instead of being set on the result
  // directly, as query.sketch does.
  add_sampled_sketch_tail(result, *found.document, sketch, next_curve);
  return Outcome::success(std::move(result));
}

}  // namespace query_polyline_detail

CommandDef query_polyline() {
  using namespace query_polyline_detail;
  const QueryPolylineArguments& fields = argument_fields<QueryPolylineArguments>();
  return {
      .name = "query.polyline",
      .summary = "Every curve in a sketch as a run of straight segments, ready to draw — the 2D companion to "
                 "query.tessellate. `points` is a flat list of x,y pairs in sketch coordinates, in millimetres; place "
                 "them in the model with the `frame` the reply carries, the same frame query.sketch reports. A closed "
                 "curve does not repeat its first point: when `closed` is true, draw its points as a loop. Construction "
                 "geometry and centerlines are included and flagged, never filtered. `fullyConstrained` says whether "
                 "the solver pinned that curve and `dof` how many degrees of freedom the sketch has left; both are null "
                 "when nothing has solved the sketch since it changed.",
      .schema = object_schema({fields.sketch_id, fields.tolerance, fields.limit, fields.start}),
      .readOnly = true,
      .handler = list_polylines,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
