/*
 * Takes a two-curve corner edit from its arguments to its reply. begin_corner_edit fills a
 * CornerEdit with the sketch's copy, the two curves and their keep points; the command then plans
 * the corner, refuse_unplanned turns a failed plan into a refusal, and finish_corner applies a
 * good one. That order matters, because finish_corner looks the curves up without checking and
 * relies on begin_corner_edit having resolved them. The changes are made on the copy and only a
 * real call goes on to store it, so a preview runs the same edit and then reports it.
 */
#include "corner_edit.hpp"

#include "constraint_forms.hpp"
#include "derived_curve_edit.hpp"
#include "sketch_description.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/point_arguments.hpp"
#include "sketch/extend.hpp"

namespace kelvo::bus {
namespace corner_edit_detail {

const char* end_word(bool at_end) { return at_end ? "end" : "start"; }

sketch::PointRef moved_end(std::uint64_t curve, bool at_end) {
  return {curve, at_end ? sketch::PointSelector::end : sketch::PointSelector::start};
}

// The removed constraints are no longer in the sketch when their ids are written; that works
// because the id text needs only numbers.
json constraint_ids(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& numbers) {
  json ids = json::array();
  for (const std::uint64_t number : numbers) ids.push_back(constraint_id_text(sketch, number));
  return ids;
}

// The second curve is not touched when the first one fails. A failure may leave the copy half cut,
// so the caller must return without storing it.
bool cut_back_operands(sketch::Sketch& sketch, const CornerEdit& corner, const sketch::CornerOperands& plan) {
  return sketch.set_curve_params(corner.curves[0], plan.first_params) &&
         sketch.set_curve_params(corner.curves[1], plan.second_params);
}

// Both curves must exist in the sketch, since neither lookup is checked. One construction line and
// one ordinary line give an ordinary corner curve.
bool both_construction(const sketch::Sketch& sketch, const CornerEdit& corner) {
  return sketch.find_curve(corner.curves[0])->construction && sketch.find_curve(corner.curves[1])->construction;
}

}  // namespace corner_edit_detail

// Both lists are fixed at two entries because they are read in pairs: entry i of `at` is the keep
// point of entry i of `curves`.
CornerArguments corner_arguments(std::string curves_description, std::string preview_description) {
  return {
      .sketch_id = sketch_id_field(),
      .curves = TextListField("curves", std::move(curves_description), true, {.min_items = 2, .max_items = 2}),
      .at = SchemaField("at",
                        {{"type", "array"},
                         {"description",
                          "One point per curve, in the same order as `curves`, in sketch-plane millimetres. Each "
                          "names the piece of its curve that survives \u2014 put it on the side of the corner you are "
                          "keeping. A point does not have to be on its curve (it is projected onto it) but it must "
                          "project within that curve's own span."},
                         {"items", point2_schema("A point on the piece of its curve to keep.")},
                         {"minItems", 2},
                         {"maxItems", 2}},
                        true),
      .preview = cut_preview_field(std::move(preview_description)),
      .tolerance = cut_tolerance_field(
          "Greatest distance a flattened segment may sit from the curve it stands for, in millimetres. Smaller means "
          "more points. Only allowed with preview true, because a real call flattens nothing. Left out, a preview "
          "uses the same default query.polyline does and says so in the reply."),
      .group = SchemaField("group", group_schema()),
  };
}

// `corner` is filled step by step, so after a refusal it may be only partly set and must not be
// passed on.
std::optional<Outcome> begin_corner_edit(Context& context, const CornerArguments& fields, const CornerWords& words,
                                         CornerEdit& corner) {
  if (std::optional<Outcome> refused =
          begin_previewed_edit(context, fields.preview, fields.tolerance, words.tolerance_hint, corner.cut)) {
    return refused;
  }
  const sketch::Sketch& sketch = *corner.cut.edit.copy;
  const json* curves = fields.curves.find(context.args);
  const json* at = fields.at.find(context.args);
  for (std::size_t i = 0; i < 2; ++i) {
    // A missing or non-string entry becomes empty text for read_curve_id to judge, which avoids
    // indexing past the end of a short list.
    const json* entry = curves && curves->is_array() && curves->size() > i ? &(*curves)[i] : nullptr;
    corner.texts[i] = entry && entry->is_string() ? entry->get<std::string>() : std::string();
    Outcome refusal;
    if (!read_curve_id(sketch, corner.texts[i], corner.curves[i], refusal)) return refusal;
    const json* point = at && at->is_array() && at->size() > i ? &(*at)[i] : nullptr;
    // An absent point is read as an empty object, for the same reason.
    corner.picks[i] = point2_from_json(point ? *point : json::object());
  }
  // Compares the resolved numbers and not the sent texts, so one curve named in two spellings is
  // still caught.
  if (corner.curves[0] == corner.curves[1]) {
    return Outcome::failure(words.named_twice, {{"curve", corner.texts[0]}}, {corner.texts[0]});
  }
  // A separate pass, so an unresolvable second curve is reported before any complaint about the
  // first curve's link or kind. The lookup below is sure to find its curve, since the first pass
  // resolved both.
  for (std::size_t i = 0; i < 2; ++i) {
    if (std::optional<Outcome> projected = refuse_projected_curve(sketch, corner.curves[i], corner.texts[i])) {
      return projected;
    }
    const sketch::CurveKind kind = sketch.find_curve(corner.curves[i])->kind;
    // A corner takes exactly the kinds that extend accepts. A circle gets its own hint, and the
    // other refused kinds share one.
    if (!sketch::can_extend_kind(kind)) {
      return wrong_kind_refusal(words.kind_message,
                                kind == sketch::CurveKind::circle ? words.circle_hint : words.other_kind_hint,
                                corner.texts[i], kind);
    }
  }
  return std::nullopt;
}

// Must run before finish_corner, which uses the plan's ends and parameters without looking at the
// status.
std::optional<Outcome> refuse_unplanned(sketch::CornerStatus status, const CornerWords& words,
                                        const CornerEdit& corner, const sketch::CornerOperands& plan,
                                        const Refusal& nothing_to_meet, const json& meet_args,
                                        const Refusal& does_not_fit, const json& fit_args) {
  const std::vector<std::string> both{corner.texts[0], corner.texts[1]};
  switch (status) {
    case sketch::CornerStatus::planned:
      break;
    case sketch::CornerStatus::off_curve: {
      // Operands count from 0: refused_operand 1 picks the second text and is reported as entry 1.
      // Only this curve is named, whereas the two cases below concern the pair and name both.
      const std::string& text = corner.texts[plan.refused_operand == 0 ? 0 : 1];
      return Outcome::failure(words.off_curve, {{"entry", plan.refused_operand}, {"curve", text}}, {text});
    }
    case sketch::CornerStatus::nothing_to_meet:
      return Outcome::failure(nothing_to_meet, meet_args, both);
    case sketch::CornerStatus::does_not_fit:
      return Outcome::failure(does_not_fit, fit_args, both);
  }
  return std::nullopt;
}

// The steps depend on each other: the curves are cut back first, the corner curve is then added,
// and its number is what the rejoining needs to tie the moved ends to it.
Outcome finish_corner(Context& context, CornerEdit& corner, const sketch::CornerOperands& plan,
                      const AddCornerCurve& add_curve, bool starts_at_first, bool fillet, json own_fields,
                      const char* added_key, std::string label) {
  using namespace corner_edit_detail;
  sketch::Sketch& sketch = *corner.cut.edit.copy;
  if (!cut_back_operands(sketch, corner, plan)) return lookup_sketch(corner.cut.edit.sketch_id);
  const std::uint64_t added = add_curve(sketch, both_construction(sketch, corner));
  const sketch::RejoinedConstraints rejoined =
      sketch::rejoin_corner_constraints(sketch, moved_end(corner.curves[0], plan.first_at_end),
                                        moved_end(corner.curves[1], plan.second_at_end), added, starts_at_first, fillet);
  // Checked after all geometry is in place and before either ending, so a preview is refused for
  // the same coordinates as a real call.
  if (std::optional<Outcome> refused = refuse_non_finite_curves(sketch)) return std::move(*refused);
  // Starts out as a real call's reply, with `tolerance` and `curves` null; the preview branch
  // below overwrites the keys that differ.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"curveIds", {corner.texts[0], corner.texts[1]}},
                 {"featureId", nullptr},
                 {added_key, sketch::curve_id(sketch, added)},
                 {"removedConstraintIds", constraint_ids(sketch, rejoined.removed)},
                 {"constraintIds", constraint_ids(sketch, rejoined.added)},
                 {"points", {cut_point_json(plan.first_new_end), cut_point_json(plan.second_new_end)}},
                 {"ends", {end_word(plan.first_at_end), end_word(plan.second_at_end)}},
                 {"at", {cut_point_json(plan.first_pick), cut_point_json(plan.second_pick)}},
                 {"curveCount", sketch.curves.size()},
                 {"tolerance", nullptr},
                 {"curves", nullptr}};
  // Merged last, so a command field with the same key as one above replaces it.
  result.update(own_fields);
  // A real call ends here; everything below serves the preview and never stores the copy.
  if (!corner.cut.preview) return finish_derived_edit(context, corner.cut.edit, std::move(result), std::move(label));

  const double tolerance = preview_tolerance(corner.cut);
  // The new curve, the new constraints and the new count exist only in the discarded copy, so they
  // are blanked. `removedConstraintIds` stays, because it names constraints a real call would
  // retire.
  for (const char* key : {added_key, "constraintIds", "curveCount"}) result[key] = nullptr;
  result["tolerance"] = tolerance;
  json records = json::array();
  // The two cut-back curves keep their ids in the records, since they already exist under them.
  // The corner curve comes third with a null id.
  for (const std::uint64_t curve : corner.curves) {
    records.push_back(polyline_to_json(sketch, *sketch.find_curve(curve), tolerance));
  }
  json made = polyline_to_json(sketch, *sketch.find_curve(added), tolerance);
  made["curveId"] = nullptr;
  records.push_back(std::move(made));
  result["curves"] = std::move(records);
  return Outcome::success(std::move(result));
}

}  // namespace kelvo::bus
