#include "drawing/dimension_edits.hpp"

#include "argument_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/dimension_kinds.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/dimension_tolerance.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace dimension_edits_detail {

using Template = MessageTemplate;

constexpr Template entities_required{
    "drawing_dimension.entities_required",
    "`entities` is required - name the {family, select, circular {one circular edge} angular {three corners (the apex "
    "first)} other {two corners}} to measure."};
constexpr Template entities_required_hint{
    "drawing_dimension.entities_required.hint",
    "e.g. {example}. query.view_geometry's vertices, edges and circles lists name what a view draws."};
constexpr Template nothing{
    "drawing_dimension.nothing_change_send_least",
    "Nothing to change - send at least one of kind, entities, x, y, tolerance, precision or dualUnits."};
constexpr Template nothing_hint{"drawing_dimension.nothing_change_send_least.hint",
                                "Absent fields are left exactly as they are, so a retry is always safe."};
constexpr Template family_change{
    "drawing_dimension.family_change_needs_entities",
    "{kind, select, angular {An angular} ordinate_x {An ordinate_x} ordinate_y {An ordinate_y} other {A {kind}}} "
    "dimension measures {family, select, circular {one circular edge} angular {three corners (the apex first)} other "
    "{two corners}}, and this one names {count} {stored, select, circular {edge} other {corners}} - send entities "
    "with the kind."};
constexpr Template family_change_hint{
    "drawing_dimension.family_change_needs_entities.hint",
    "e.g. '{'kind: \"{kind}\", entities: {example}'}'. The linear kinds (aligned, horizontal, vertical, ordinate_x, "
    "ordinate_y) convert among themselves with no entities, and so do radial and diameter; angular is a family of "
    "one."};

// The fields after the entities, which add and set read alike and refuse in this order.
struct DimensionFieldReads {
  ArgumentRead<double> x;
  ArgumentRead<double> y;
  ToleranceArgument tolerance;
  ArgumentRead<std::optional<std::int32_t>> precision;
  ArgumentRead<bool> dual;
};

std::optional<DrawingRefusal> read_dimension_fields(const json& args, DimensionFieldReads& read) {
  read.x = read_view_point_coordinate(args, "x");
  if (read.x.refusal) return read.x.refusal;
  read.y = read_view_point_coordinate(args, "y");
  if (read.y.refusal) return read.y.refusal;
  read.tolerance = parse_dimension_tolerance(args);
  if (read.tolerance.refusal) return read.tolerance.refusal;
  read.precision = read_precision(args);
  if (read.precision.refusal) return read.precision.refusal;
  read.dual = read_dual_units(args);
  return read.dual.refusal;
}

DrawingAnswer dimension_reply(const doc::Document& document, const doc::DrawingDimension& dimension) {
  DrawingAnswer answer;
  answer.result = dimension_json(document, dimension);
  answer.drawing_id = answer.result["drawing"];
  return answer;
}

std::string view_holding(const doc::Document& document, const std::string& dimension) {
  const doc::View* view = doc::find_view_of_dimension(document, dimension);
  return view ? doc::id_of(*view) : std::string();
}

}  // namespace dimension_edits_detail

using namespace dimension_edits_detail;

DrawingAnswer add_dimension(doc::Document& document, const json& args, doc::StepOptions options,
                            const std::vector<std::string>& replay_unresolved) {
  ResolvedEntity resolved = resolve_view_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  if (const doc::View* view = doc::find_drawing_view(document, resolved.id)) {
    if (auto flat = refuse_on_flat_view(*view, "dimension")) return refused(std::move(*flat));
  }
  const auto kind = read_dimension_kind(args);
  if (kind.refusal) return refused(*kind.refusal);
  const doc::DimensionKind measured = kind.given ? kind.value : doc::DimensionKind::aligned;
  DimensionEntities entities = read_dimension_entities(document, args, measured, replay_unresolved);
  if (entities.refusal) return refused(std::move(*entities.refusal));
  if (!entities.given) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument,
                                  entities_required,
                                  entities_required_hint,
                                  {{"family", dimension_family_name(measured)},
                                   {"example", dimension_entities_example(measured)}},
                                  {}});
  }
  DimensionFieldReads fields;
  if (auto refusal = read_dimension_fields(args, fields)) return refused(std::move(*refusal));
  auto& [x, y, tolerance, precision, dual] = fields;
  if (auto fit = refuse_fit_not_on_size(measured, tolerance.value)) return refused(std::move(*fit));
  if (auto angle = refuse_dual_units_on_angle(measured, dual.value)) return refused(std::move(*angle));

  const doc::DrawingDimension* made =
      doc::add_dimension(document, resolved.number, measured, std::move(entities.entities), x.value, y.value,
                         std::move(options), std::move(tolerance.value), precision.value, dual.value,
                         std::move(entities.unresolved));
  if (made == nullptr) return refused(record_left(named_here_left::view));
  return dimension_reply(document, *made);
}

DrawingAnswer set_dimension(doc::Document& document, const json& args, doc::StepOptions options,
                            const std::vector<std::string>& replay_unresolved) {
  ResolvedEntity resolved = resolve_dimension_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::DrawingDimension* stored = doc::find_drawing_dimension(document, resolved.id);
  if (stored == nullptr) return refused(record_left(named_here_left::dimension, {resolved.id}));
  const auto kind = read_dimension_kind(args);
  if (kind.refusal) return refused(*kind.refusal);
  const doc::DimensionKind effective = kind.given ? kind.value : stored->kind;
  DimensionEntities entities = read_dimension_entities(document, args, effective, replay_unresolved);
  if (entities.refusal) return refused(std::move(*entities.refusal));
  DimensionFieldReads fields;
  if (auto refusal = read_dimension_fields(args, fields)) return refused(std::move(*refusal));
  auto& [x, y, tolerance, precision, dual] = fields;
  if (auto fit = refuse_fit_not_on_size(effective, tolerance.given ? tolerance.value : stored->tolerance)) {
    return refused(std::move(*fit));
  }
  if (auto angle = refuse_dual_units_on_angle(effective, dual.given ? dual.value : stored->dualUnits)) {
    return refused(std::move(*angle));
  }
  if (!kind.given && !entities.given && !x.given && !y.given && !tolerance.given && !precision.given && !dual.given) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  if (kind.given && !entities.given && dimension_family(effective) != dimension_family(stored->kind)) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument,
                                  family_change,
                                  family_change_hint,
                                  {{"kind", dimension_kind_name(effective)},
                                   {"family", dimension_family_name(effective)},
                                   {"count", stored->entities.size()},
                                   {"stored", is_radial_dimension(stored->kind) ? "circular" : "other"},
                                   {"example", dimension_entities_example(effective)}},
                                  {}});
  }

  const std::string view_id = view_holding(document, resolved.id);
  std::optional<std::vector<std::string>> sent_entities;
  if (entities.given) sent_entities = std::move(entities.entities);
  std::optional<std::optional<std::int32_t>> sent_precision;
  if (precision.given) sent_precision = precision.value;
  const bool changed = doc::set_dimension(
      document, resolved.number, kind.given ? std::optional(kind.value) : std::nullopt, std::move(sent_entities),
      x.given ? std::optional(x.value) : std::nullopt, y.given ? std::optional(y.value) : std::nullopt,
      std::move(options), tolerance.given ? std::optional(std::move(tolerance.value)) : std::nullopt, sent_precision,
      dual.given ? std::optional(dual.value) : std::nullopt, std::move(entities.unresolved));
  if (!changed) return refused(record_left(named_here_left::dimension, {resolved.id}));
  if (const doc::DrawingDimension* after = doc::find_drawing_dimension(document, resolved.id)) {
    return dimension_reply(document, *after);
  }
  DrawingAnswer answer;
  answer.result = {{"dimension", resolved.id}};
  answer.drawing_id = drawing_changed_for_view(document, view_id);
  return answer;
}

DrawingAnswer remove_dimension(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_dimension_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const std::string view_id = view_holding(document, resolved.id);
  const json drawing_id = drawing_changed_for_view(document, view_id);
  if (!doc::remove_dimension(document, resolved.number, std::move(options))) {
    return refused(record_left(named_here_left::dimension, {resolved.id}));
  }
  DrawingAnswer answer;
  answer.result = {{"dimension", resolved.id}, {"view", view_id.empty() ? json(nullptr) : json(view_id)}};
  answer.drawing_id = drawing_id;
  return answer;
}

}  // namespace kelvo::drawing
