#pragma once
// What the commands that edit an existing sketch share: resolving a curve argument, the refusal
// for curves copied from the model, the curve record of previews, the 2-D point fragment, and
// the small writers the sketch and construction replies use.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "modelling/sketch_references.hpp"
#include "kelvo/json.hpp"
#include "sketch/shape.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// What a command that changes one sketch works on: the open document and a copy of the sketch that
// the `sketchId` argument names, to be changed freely and handed back whole.
struct SketchEdit {
  doc::Document* document = nullptr;
  std::string sketch_id;  // the argument as sent
  std::optional<sketch::Sketch> copy;
};
// The no-document or the unknown-sketch refusal; nothing, with `edit` filled, otherwise.
std::optional<Outcome> begin_sketch_edit(Context& context, SketchEdit& edit);
// The copy replaces the stored sketch as one undo step of `command`, labelled `label`, for the
// calling client and the `group` argument; with a feature number, the step also records the edit
// as that timeline feature, with the arguments as received. False when the sketch is no longer
// stored: the caller answers lookup_sketch(edit.sketch_id).
bool store_sketch_edit(Context& context, SketchEdit& edit, std::string label, std::uint64_t feature = 0);

// A refusal when the curve is a projected copy of model geometry; nothing otherwise, also for a
// curve the sketch does not hold.
std::optional<Outcome> refuse_projected_curve(const sketch::Sketch& sketch, std::uint64_t curve, std::string_view text);
// {curveId, type, construction, centerline, fullyConstrained, projected, closed, withinTolerance,
// points (one flat x, y, x, y, ... array)}, flattened at `tolerance`.
json polyline_to_json(const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance);
// The same record with a null curveId, for pieces a preview computes but never names.
json polyline_record(const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance);
// That record through a writer of either kind (bus/command/reply_text.hpp).
template <class Out>
void write_polyline_record(Out& out, const sketch::Sketch& sketch, const sketch::SketchCurve& curve, double tolerance);
// The poles, weights and knots of a built spline's parameter list (the end points that follow are
// the sketch's to recompute); false when the list does not have that shape.
bool split_spline_parameters(const sketch::ShapeCurve& curve, std::vector<Vec2>& poles, std::vector<double>& weights,
                             std::vector<double>& knots);
// `tolerance` sent without `preview`: a real call flattens nothing. The hint is the command's own.
Outcome tolerance_without_preview_refusal(const MessageTemplate& hint);
// A point in the sketch plane: x and y required, each a coordinate in millimetres.
json point2_schema(std::string description);
// A fixed point of a motion (the centre a move or a pattern turns about): x and y required, each a
// number without bounds.
json centre_point_schema(std::string description);

// Names for the faces and the edges of a tool body that came without any: "sweep:" and the index
// in six digits, one name a list.
using ElementNames = std::vector<std::vector<std::string>>;
std::pair<ElementNames, ElementNames> default_sweep_names(std::size_t faces, std::size_t edges);


}  // namespace kelvo::bus
