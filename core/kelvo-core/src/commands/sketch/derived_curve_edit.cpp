/*
 * Gives edits that derive curves a common ending and the checks that go with it. A real copying
 * call goes through `finish_copies`, which adds the IDs, count and label, and on to
 * `finish_derived_edit`, which reserves the feature number and stores the copy; a dry run ends in
 * `preview_copies` and stores nothing. The finiteness check is separate: the endings here do not
 * run it, so a command has to call it before finishing.
 */
#include "derived_curve_edit.hpp"

#include <cmath>

#include "bus/command/command_def.hpp"
#include "curve_list_edit.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace derived_curve_edit_detail {

constexpr Refusal not_finite{
    ErrorCode::invalid_argument, "sketch.result_not_finite",
    "That edit would give a curve a number too large to store.",
    "The arguments multiply out past what a coordinate can hold \u2014 a huge spacing over many instances, or a "
    "point very far out turned about another. Use smaller values; nothing was changed."};

bool all_finite(const std::vector<double>& values) {
  for (const double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

}  // namespace derived_curve_edit_detail

std::uint64_t reserve_derived_feature_number(const Context& context, doc::Document& document) {
  // Both zero answers come before the document is asked for a number, so an edit without a feature
  // takes none. A context with no command counts as one that derives nothing.
  if (document.replay_unnumbered_derivation()) return 0;
  if (!context.command || !context.command->derives_curves) return 0;
  return document.next_entity_number();
}

std::optional<Outcome> refuse_non_finite_curves(const sketch::Sketch& sketch) {
  using namespace derived_curve_edit_detail;
  for (const sketch::SketchCurve& curve : sketch.curves) {
    // A spline's fit points are kept apart from `params`, so finite params alone do not clear it.
    if (all_finite(curve.params) && (!curve.spline || all_finite(curve.spline->fit_points))) continue;
    return non_finite_refusal();
  }
  return std::nullopt;
}

Outcome non_finite_refusal() { return Outcome::failure(derived_curve_edit_detail::not_finite); }

Outcome finish_derived_edit(Context& context, SketchEdit& edit, json result, std::string label) {
  // Reserved before the store because the same number goes into both the reply and the stored
  // record.
  const std::uint64_t feature = reserve_derived_feature_number(context, *edit.document);
  result["featureId"] = feature_id_or_null(feature);
  Event changed = sketch_changed_event(*edit.copy);
  if (!store_sketch_edit(context, edit, std::move(label), feature)) return lookup_sketch(edit.sketch_id);
  return Outcome::success(std::move(result), {std::move(changed)});
}

bool whole_turns_of(double degrees) {
  constexpr double kDegreesPerRadian = 57.29577951308232;
  constexpr double kWholeTurn = 6.283185307179586;
  // Rounding can leave a full turn just above zero or just below 2π, so both ends are tested. 360
  // and -720 degrees pass; 90 leaves about 1.5708 and fails. `fabs` folds negative turns onto the
  // same range, and a NaN or infinite angle answers false.
  const double m = std::fabs(std::fmod(degrees / kDegreesPerRadian, kWholeTurn));
  return m < 1e-12 || kWholeTurn - m < 1e-12;
}

std::optional<Outcome> refuse_stray_key(const json& args, const std::vector<const ArgumentField*>& keys,
                                        const MessageTemplate& message, const MessageTemplate& hint,
                                        const std::string& type) {
  for (const ArgumentField* key : keys) {
    if (key->present(args)) {
      return Outcome::failure(
          make_error(ErrorCode::invalid_argument, message, hint, {{"key", key->name()}, {"kind", type}}));
    }
  }
  return std::nullopt;
}

std::string counted_curves_label(const std::string& verb, std::size_t count, const sketch::Sketch& sketch) {
  return verb + " " + counted_noun(count, "curve") + " in " + sketch.name;
}

NumberField copies_tolerance_field() {
  return cut_tolerance_field(
      "Greatest distance a flattened segment may sit from the copy it replaces, in millimetres. Smaller means more "
      "points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview uses the same "
      "default query.polyline does and says so in the reply.");
}

Outcome preview_copies(const CutEdit& cut, json result, const std::vector<std::uint64_t>& shown) {
  const double tolerance = preview_tolerance(cut);
  result["tolerance"] = tolerance;
  result["curves"] = unnamed_curve_records(*cut.edit.copy, shown, tolerance);
  return Outcome::success(std::move(result));
}

Outcome finish_copies(Context& context, CutEdit& cut, json result, const std::vector<std::uint64_t>& copies,
                      const std::string& verb, std::size_t source_count) {
  const sketch::Sketch& sketch = *cut.edit.copy;
  result["curveIds"] = curve_id_list(sketch, copies);
  // Counts every curve in the edited sketch, not just the copies. The label below counts the
  // sources instead: 2 curves copied into 6 still read "2 curves".
  result["curveCount"] = sketch.curves.size();
  std::string label = counted_curves_label(verb, source_count, sketch);
  return finish_derived_edit(context, cut.edit, std::move(result), std::move(label));
}

}  // namespace kelvo::bus
