/*
 * Provides the opening, the refusals, the reply lists and the ending for edits that cut curves on
 * a copy of a sketch. An edit opens with begin_previewed_edit or begin_cut_edit, which fill a
 * CutEdit; the caller changes the copy in it, and a real call ends in finish_cut_edit, which
 * stores that copy and announces the change. Each list writer is a template over its output, and
 * the functions that return JSON lists run the same writers into a tree, so both routes give the
 * same shape.
 */
#include "curve_cut_edit.hpp"

#include "bus/command/reply_text.hpp"
#include "constraint_forms.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {

FlagField cut_preview_field(std::string description) { return FlagField("preview", std::move(description)); }

NumberField cut_tolerance_field(std::string description) {
  return NumberField(
      "tolerance",
      {{"type", "number"}, {"minimum", 0.001}, {"maximum", 10}, {"description", std::move(description)}}, false);
}

// The sketch is opened first, so a bad sketch id is reported ahead of a stray tolerance.
std::optional<Outcome> begin_previewed_edit(Context& context, const FlagField& preview, const NumberField& tolerance,
                                            const MessageTemplate& tolerance_hint, CutEdit& cut) {
  if (std::optional<Outcome> refused = begin_sketch_edit(context, cut.edit)) return refused;
  cut.preview = preview.read(context.args);
  // Presence alone decides: a real call that sends 0.01, the very value a preview would default
  // to, is refused as well.
  if (!cut.preview && tolerance.present(context.args)) return tolerance_without_preview_refusal(tolerance_hint);
  cut.tolerance = tolerance.find(context.args);
  return std::nullopt;
}

std::optional<Outcome> begin_cut_edit(Context& context, const FlagField& preview, const NumberField& tolerance,
                                      const TextField& curve, const MessageTemplate& tolerance_hint, CutEdit& cut) {
  if (std::optional<Outcome> refused = begin_previewed_edit(context, preview, tolerance, tolerance_hint, cut)) {
    return refused;
  }
  // An argument that was not sent becomes empty text and is left to read_curve_id. The text is
  // kept as sent, for use in later messages.
  cut.text = curve.find(context.args).value_or("");
  Outcome refusal;
  if (!read_curve_id(*cut.edit.copy, cut.text, cut.curve, refusal)) return refusal;
  return std::nullopt;
}

// A sent 0.5 is used as it is; with nothing sent the preview flattens at 0.01.
double preview_tolerance(const CutEdit& cut) { return cut.tolerance.value_or(kCutPreviewTolerance); }

// `verb` is joined directly to the sketch's name, so it has to bring its own trailing space.
Outcome finish_cut_edit(Context& context, CutEdit& cut, json result, const std::string& verb) {
  // Built before the store call, so it does not depend on what that call does with the edit's
  // copy. If storing fails the event is dropped and no change is announced.
  Event changed = sketch_changed_event(*cut.edit.copy);
  if (!store_sketch_edit(context, cut.edit, verb + cut.edit.copy->name)) return lookup_sketch(cut.edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

Outcome lie_alongside_refusal(const std::string& curve, const MessageTemplate& hint) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, lie_alongside_message, hint, {{"curve", curve}}, {curve}));
}

Outcome wrong_kind_refusal(const MessageTemplate& message, const MessageTemplate& hint, const std::string& curve,
                           sketch::CurveKind kind) {
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message, hint,
                                                   {{"id", curve}, {"kind", sketch::curve_kind_name(kind)}}, {curve}));
}

// A coordinate of -0.0 would otherwise show its sign in the reply; (-0.0, 5) goes out as x 0, y 5.
json cut_point_json(Vec2 point) { return point2_to_json(without_negative_zero(point.x), without_negative_zero(point.y)); }

json curve_id_list(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves) {
  JsonTreeWriter out;
  write_curve_ids(out, sketch, curves);
  return out.take();
}

template <class Out>
void write_curve_ids(Out& out, const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves) {
  out.begin_array();
  for (const std::uint64_t curve : curves) out.value(sketch::curve_id(sketch, curve));
  out.end_array();
}

// Each number must belong to a curve of this sketch, because the lookup is dereferenced unchecked.
// For a preview that means the edited copy, the only place the new curves exist.
template <class Out>
void write_unnamed_curve_records(Out& out, const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves,
                                 double tolerance) {
  out.begin_array();
  for (const std::uint64_t curve : curves) write_polyline_record(out, sketch, *sketch.find_curve(curve), tolerance);
  out.end_array();
}

// Writes the object by hand to match cut_point_json; a change to the keys or to the zero handling
// has to be made in both.
template <class Out>
void write_cut_points(Out& out, const std::vector<Vec2>& points) {
  out.begin_array();
  for (const Vec2& point : points) {
    out.begin_object();
    out.key("x");
    out.value(without_negative_zero(point.x));
    out.key("y");
    out.value(without_negative_zero(point.y));
    out.end_object();
  }
  out.end_array();
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A further writer type needs its own lines, or its callers fail to
// link.
template void write_curve_ids(JsonTextWriter&, const sketch::Sketch&, const std::vector<std::uint64_t>&);
template void write_curve_ids(JsonTreeWriter&, const sketch::Sketch&, const std::vector<std::uint64_t>&);
template void write_unnamed_curve_records(JsonTextWriter&, const sketch::Sketch&, const std::vector<std::uint64_t>&,
                                          double);
template void write_unnamed_curve_records(JsonTreeWriter&, const sketch::Sketch&, const std::vector<std::uint64_t>&,
                                          double);
template void write_cut_points(JsonTextWriter&, const std::vector<Vec2>&);
template void write_cut_points(JsonTreeWriter&, const std::vector<Vec2>&);

// `curve` must exist in the sketch. Its number is gone afterwards, and callers go on with the
// numbers in `added`.
CutPieces replace_with_pieces(sketch::Sketch& sketch, std::uint64_t curve, const std::vector<sketch::CurvePiece>& pieces) {
  const sketch::SketchCurve& cut = *sketch.find_curve(curve);
  // Copied out now because `cut` refers into the sketch and must not be read once delete_curves
  // has run.
  const bool construction = cut.construction;
  const bool centerline = cut.centerline;
  CutPieces done;
  // Collected before the deletion, while the constraints can still be found through the curve.
  for (const std::uint64_t number : sketch.constraints_on_curve(curve)) {
    done.constraint_ids.push_back(constraint_id_text(sketch, number));
  }
  std::vector<std::uint64_t> removed;
  sketch.delete_curves({curve}, removed);
  for (const sketch::CurvePiece& piece : pieces) {
    // A piece that yields no curve is skipped, so `added` can be shorter than `pieces` and its
    // positions need not match: if the first of two pieces is skipped, added[0] belongs to the
    // second.
    if (const std::optional<std::uint64_t> added = sketch.add_piece_curve(piece, construction, centerline)) {
      done.added.push_back(*added);
    }
  }
  return done;
}

json unnamed_curve_records(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves, double tolerance) {
  JsonTreeWriter out;
  write_unnamed_curve_records(out, sketch, curves, tolerance);
  return out.take();
}

}  // namespace kelvo::bus
