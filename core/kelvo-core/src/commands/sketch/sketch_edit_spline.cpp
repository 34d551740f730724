// sketch.edit_spline: a fit-point spline's tangent handles replaced, the curve interpolated again
// through the fit points it has now, exactly as sketch.draw would make it. The curve keeps its id,
// its flags and every constraint on it.
#include <algorithm>
#include <stdexcept>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "draw_entry_schema.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/shape.hpp"

namespace kelvo::bus {
namespace sketch_edit_spline_detail {

// In millimetres, and used only when a preview names no tolerance. It lies within the 0.001 to 10
// that the schema allows.
constexpr double kEditSplinePreviewTolerance = 0.01;

constexpr MessageTemplate edit_tolerance_hint{
    "sketch.tolerance_given_without_preview.hint_5",
    "A tolerance flattens the curve into points for a picture, and a real call does not flatten anything — it changes "
    "the curve and answers with its ID. Add `preview: true` beside it to be shown what would happen instead, or leave "
    "the tolerance out to edit for real."};
// The select part picks the article along with the noun, so kind "arc" reads "an arc". A kind not
// listed falls to the last branch and is shown by its own name.
constexpr Refusal needs_fit_spline{
    ErrorCode::invalid_argument, "sketch.edit_spline_needs_fit_spline",
    "{id} is {kind, select, point {a point} line {a line} circle {a circle} arc {an arc} ellipse {an ellipse} spline "
    "{a spline} other {a {kind}}}, and only a fit-point spline can be edited this way.",
    "sketch.edit_spline changes a spline's tangent handles. Other curves are changed by a dimension, by sketch.move, or "
    "by sketch.extend."};
constexpr Refusal control_point_spline_refused{
    ErrorCode::invalid_argument, "sketch.control_point_spline_fit",
    "{curve} is a control-point spline, which has no fit points to hold a tangent handle.",
    "Tangent handles belong to fit points — the places a curve passes through. A control-point spline's direction at "
    "each end is set by its first and last two control points; move those poles, or draw it with `fitPoints`."};
// Raised only for a list that holds handles; an empty one is accepted on a closed spline.
constexpr Refusal closed_spline{
    ErrorCode::invalid_argument, "sketch.closed_spline_closed_spline",
    "{curve} is a closed spline, and a closed spline cannot take tangent handles yet.",
    "A closed curve runs smoothly through every fit point by itself. Send `fitTangents: []` to keep it that way, or "
    "draw it open to set a tangent."};

// Passes the curve's ID as the refusal's entity as well, so the three refusals above all point at
// the curve concerned.
Outcome refuse_spline_edit(const Refusal& refusal, json args, const std::string& curve) {
  return Outcome::failure(refusal, std::move(args), {curve});
}

// The same handles as stored, whatever order the request lists them in. Equal indices keep their
// request order, so a list naming one fit point twice never matches a stored list, which cannot.
bool same_handles(std::vector<sketch::FitTangent> requested, const std::vector<sketch::FitTangent>& stored) {
  // Sorts its own copy, so the caller's list keeps its order and can still be handed to
  // rebuild_spline. The stored list is compared as it is, which relies on it being in index order:
  // a request for points 3 and 0 is sorted to 0 and 3 before it is compared.
  std::stable_sort(requested.begin(), requested.end(),
                   [](const sketch::FitTangent& a, const sketch::FitTangent& b) { return a.index < b.index; });
  return requested == stored;
}

// Interpolates the spline again with `handles` and writes it into the copy; a refusal of the
// interpolation when the handles cannot be built.
std::optional<Outcome> rebuild_spline(sketch::Sketch& sketch, const sketch::SketchCurve& curve,
                                      std::vector<sketch::FitTangent> handles, const std::string& text) {
  // Dereferenced without a test: edit_spline has already turned away curves without spline data.
  const sketch::SplineData& data = *curve.spline;
  sketch::FitSplineInput request;
  // Fit points are stored flat as x, y, x, y, so six numbers give three points. Testing `i + 1`
  // keeps the second read of a pair inside the list.
  for (std::size_t i = 0; i + 1 < data.fit_points.size(); i += 2) {
    request.fitPoints.push_back({data.fit_points[i], data.fit_points[i + 1]});
  }
  // Clamped before the cast, since a degree of -1 turned unsigned would become 4294967295.
  request.degree = static_cast<std::uint32_t>(std::max(data.degree, 0));
  // Closedness, the construction flag and the degree are carried over from the existing curve, so
  // that the handles are the only input that differs.
  request.closed = data.periodic;
  request.construction = curve.construction;
  request.fitTangents = std::move(handles);
  sketch::BuiltShape shape;
  const sketch::SketchError built = sketch::interpolate_spline(request, shape);
  // Leaves before anything is written, so a refused interpolation has not touched even the copy.
  if (!built.code.empty()) return Outcome::failure(sketch_check_refusal(built, {text}));
  std::vector<Vec2> poles;
  std::vector<double> weights;
  std::vector<double> knots;
  // The order of the tests matters: the count is checked before element 0 is read, and the spline
  // data is known to be there before it is dereferenced further down. The split also fills the
  // three vectors passed on below.
  if (shape.curves.size() != 1 || !shape.curves[0].spline ||
      !split_spline_parameters(shape.curves[0], poles, weights, knots)) {
    // Thrown, not returned as a refusal, because no argument the client could change leads here;
    // it means the interpolation broke its contract with this function.
    throw std::logic_error("the interpolation answered something other than one spline");
  }
  // Replacing under the same number is what keeps the curve's ID, and with it the constraints that
  // refer to the curve. The caller looks the curve up again afterwards instead of using its
  // earlier reference.
  sketch.replace_spline(curve.number, poles, weights, knots, *shape.curves[0].spline);
  return std::nullopt;
}

// The schema and the handler share these fields. `preview` and `tolerance` depend on each other, a
// rule edit_spline enforces itself.
struct SketchEditSplineArguments {
  TextField sketch_id = sketch_id_field();
  TextField curve{"curve", "The spline to change, e.g. \"cu:1.0\". Must be a fit-point spline.", {.required = true}};
  SchemaField fit_tangents{
      "fitTangents",
      {{"type", "array"},
       {"maxItems", 1000},
       {"items", tangent_handle_schema()},
       {"description",
        "Every tangent handle the spline should have afterwards. Each names a fit point by `index` (from 0, in the "
        "order query.sketch lists fitPoints) and gives `tangent`, a unitless vector whose direction is the curve's "
        "direction there and whose length is its speed as a multiple of the natural one; a handle may carry "
        "`curvature` in 1/mm at degree 3 or more. Points left out choose their own direction, and an empty list "
        "clears every handle. Only on an open spline of degree 2 or more, at most one per fit point, never a zero "
        "vector. Leaving `curvature` out of a handle that had one takes it off."}},
      true};
  BoolField preview{"preview",
                    "Tell me, do not do it. Every argument is checked and the curve is re-interpolated exactly as a "
                    "real call does it, then nothing changes: the reply carries the curve as it would become in "
                    "curves, already flattened, with its real curveId because the curve already exists. Nothing is "
                    "moved, no event is sent and there is no undo step.",
                    false};
  // A whole-number bound, as the reviewed schema has always written it.
  NumberField tolerance{
      "tolerance",
      {{"type", "number"},
       {"minimum", 0.001},
       {"maximum", 10},
       {"description",
        "Greatest distance a flattened segment may sit from the edited curve, in millimetres. Smaller means more "
        "points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the "
        "same default query.polyline does and says so in the reply."}},
      false};
  SchemaField group{"group", group_schema()};
};

// Refusals run from the general to the particular: the sketch, the preview and tolerance pair, the
// curve ID, the projection, the kind, then the sort of spline. Each later step relies on the
// earlier ones, so the order has to hold. Preview and real call share the same path up to the
// reply, which is why a preview refuses whatever a real call would refuse at these checks or in
// the interpolation.
Outcome edit_spline(Context& context) {
  SketchEdit edit;
  if (std::optional<Outcome> refused = begin_sketch_edit(context, edit)) return std::move(*refused);
  sketch::Sketch& sketch = *edit.copy;
  const SketchEditSplineArguments& fields = argument_fields<SketchEditSplineArguments>();
  const bool preview = fields.preview.read(context.args);
  // Tested by presence and not by value, so even a tolerance equal to the default is refused when
  // `preview` is off.
  if (!preview && fields.tolerance.present(context.args)) return tolerance_without_preview_refusal(edit_tolerance_hint);

  const std::string text = fields.curve.find(context.args).value_or("");
  std::uint64_t number = 0;
  Outcome refusal;
  if (!read_curve_id(sketch, text, number, refusal)) return refusal;
  if (std::optional<Outcome> projected = refuse_projected_curve(sketch, number, text)) return std::move(*projected);
  // Safe to dereference only because read_curve_id accepted the number; refuse_projected_curve
  // also lets a curve pass that the sketch does not hold.
  const sketch::SketchCurve& curve = *sketch.find_curve(number);
  // Both halves are needed: the kind names the curve in the refusal, while the lines below read
  // the spline data itself.
  if (curve.kind != sketch::CurveKind::spline || !curve.spline) {
    return refuse_spline_edit(needs_fit_spline, {{"id", text}, {"kind", sketch::curve_kind_name(curve.kind)}}, text);
  }
  // Having no fit points is what marks a control-point spline here. Without this check the
  // interpolation would be asked to pass through nothing.
  if (curve.spline->fit_points.empty()) {
    return refuse_spline_edit(control_point_spline_refused, {{"curve", text}}, text);
  }
  std::vector<sketch::FitTangent> handles;
  if (const json* given = fields.fit_tangents.find(context.args); given && given->is_array()) {
    for (const json& item : *given) handles.push_back(parse_spline_tangent(item));
  }
  if (curve.spline->periodic && !handles.empty()) {
    return refuse_spline_edit(closed_spline, {{"curve", text}}, text);
  }

  // Decided before the handles are moved into rebuild_spline. When the lists match, the
  // interpolation is skipped and the curve stays exactly as stored.
  const bool changed = !same_handles(handles, curve.spline->fit_tangents);
  if (changed) {
    if (std::optional<Outcome> refused = rebuild_spline(sketch, curve, std::move(handles), text)) {
      return std::move(*refused);
    }
  }
  // Looked up afresh, so the reply describes the curve as it stands after a possible rebuild.
  const sketch::SketchCurve& edited = *sketch.find_curve(number);
  // `tolerance` and `curves` start as null and are filled only by a preview, so both kinds of
  // reply have the same members.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveId", text},
                 {"changed", changed},
                 {"fitTangents", fit_tangents_to_json(edited.spline->fit_tangents)},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Returns before anything is stored, and the edited copy is dropped with `edit`. An unchanged
  // curve is flattened too, so a preview has a picture to show either way.
  if (preview) {
    const double tolerance = fields.tolerance.find(context.args).value_or(kEditSplinePreviewTolerance);
    result["tolerance"] = tolerance;
    result["curves"] = json::array({polyline_to_json(sketch, edited, tolerance)});
    return Outcome::success(std::move(result));
  }
  if (!changed) {
    Outcome unchanged = Outcome::success(std::move(result));
    // An equal list is no edit: nothing joins the timeline.
    unchanged.unrecorded = true;
    return unchanged;
  }
  // Built before the store, which moves away the sketch it is made from. It is sent only with the
  // success below, never when the sketch turns out to be gone.
  Event event = sketch_changed_event(sketch);
  if (!store_sketch_edit(context, edit, "Edit a spline in " + sketch.name)) {
    return lookup_sketch(edit.sketch_id);
  }
  return Outcome::success(std::move(result), {std::move(event)});
}

}  // namespace sketch_edit_spline_detail

CommandDef sketch_edit_spline() {
  using namespace sketch_edit_spline_detail;
  const SketchEditSplineArguments& fields = argument_fields<SketchEditSplineArguments>();
  return {
      .name = "sketch.edit_spline",
      .summary =
          "Change a fit-point spline that already exists, keeping its ID and every constraint on it. Today the change "
          "is its tangent handles: `fitTangents` is the whole list afterwards, so send the handles you want and leave "
          "out the others, and an empty list clears them all. The curve is re-interpolated through the fit points it "
          "has now (where query.sketch reports them) and comes out exactly as sketch.draw would draw it from those "
          "points and handles; its ends do not move. A list equal to the one it already has changes nothing and says "
          "`changed` false. Only a fit-point spline can be edited: a control-point spline is shaped by its poles and "
          "has no fit points to hold a handle. `preview` true shows the result without committing it.",
      .schema = object_schema({fields.sketch_id, fields.curve, fields.fit_tangents, fields.preview, fields.tolerance,
                               fields.group}),
      .handler = edit_spline,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
