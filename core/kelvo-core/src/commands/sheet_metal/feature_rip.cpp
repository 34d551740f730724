// feature.rip: a narrow round slit cut along straight edges of one body, so that walls modelled as
// one piece along them can come apart and the part lays out flat. A rip is only a cut: it needs no
// sheet-metal rule and gives none.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "kernel/combine.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/kernel.hpp"
#include "kernel/mass_properties.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/tool_solids.hpp"

namespace kelvo::bus {
namespace feature_rip_detail {

constexpr Refusal edge_not_straight{
    ErrorCode::invalid_argument, "sketch.rip_edge_not_straight",
    "Edge {edge} is {curve, select, line {closed} circle {a circle} ellipse {an ellipse} bspline {a bspline} other {an "
    "other}}, so there is no one straight line to rip along.",
    "Rip along a straight edge \u2014 the edge where two walls meet. query.edges reports each edge, and query.measure "
    "reports what kind of curve it is. A curved join has to be cut with feature.extrude against a sketched slot."};
constexpr Refusal slits_not_combined{
    ErrorCode::result_invalid, "fold_tool.slits_not_combined", "Those slits could not be combined into one tool solid.",
    "Rip fewer edges at once, or send a smaller `gap` \u2014 slits that run into each other can defeat the kernel's "
    "tolerances."};
// A round slit centred on the outside of a corner reaches the inside of a full corner only when its
// radius passes the corner's diagonal; a thinner one answers success with the walls still one piece.
constexpr Refusal walls_still_joined{
    ErrorCode::result_invalid, "sketch.rip_leaves_walls_joined",
    "A rip {gap} mm wide along edge {edge} leaves the walls on either side of it joined: on {body}'s stock the slit "
    "parts them only when it is wider than {minimum} mm.",
    "Send a gap wider than {minimum} mm. The slit is a round rod centred on the edge, so it has to reach right across "
    "the corner where the two walls' inside faces meet; a narrower one leaves that corner holding them together and "
    "the part still does not lay out flat."};

// The slit is a rod of the gap's diameter over the edge and half a gap past each end, so the gap
// itself has to leave the rod within the lengths the kernel models.
constexpr Refusal gap_out_of_reach{
    ErrorCode::invalid_argument, "sketch.rip_gap_out_of_reach",
    "A rip {gap} mm wide along edge {edge} makes a slit {side, select, narrow {{radius} mm in radius, under the "
    "{least} mm the kernel models} other {{length} mm long (the edge and half a gap past each end), past the {most} "
    "mm the kernel models}}.",
    "Send a gap from {low} to {high} mm for this edge."};

// A joined corner is one whose leftover metal is more than this share of the corner's own volume.
constexpr double kJoinedShare = 1e-6;

struct FeatureRipArguments {
  FoldEdgesField edges{
      "edges",
      fold_edges_schema("The edges to rip along, e.g. [\"eg:1.3\", \"eg:1.5\"]. Every edge must belong "
                        "to ONE body (send one feature.rip per body) and none may be named twice. Each "
                        "must be straight: a slit follows one line, and a curved edge has no single "
                        "line to follow. query.edges lists one body's live edge ids."),
      true};
  NumberField gap{"gap",
                  positive_length_schema(
                      "How wide the slit is, measured ACROSS the edge: the air left between the two walls once they "
                      "are apart. No default, and never read from the body's sheet-metal rule. The slit runs the "
                      "whole edge and half a gap past each end."),
                  true};
  SchemaField group{"group", group_schema()};
};

// One edge's slit: a rod of diameter `gap` on the edge's line, half a gap longer at each end.
std::optional<NamedSolid> slit_along(const kernel::EdgeMeasure& edge, double gap, const std::string& id,
                                     kernel::KernelError& error) {
  const Vec3& t = edge.direction;
  const Vec3 across = std::fabs(t.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 x = unit_vector_or_zero(cross3(across, t));
  const PlaneFrame frame{edge.midpoint, x, cross3(t, x), t};
  feature::Section section;
  CurveGeometry circle;
  circle.kind = CurveGeometryKind::circle;
  circle.radius = gap / 2;
  section.outer = {circle};
  const double reach = edge.length / 2 + gap / 2;
  return named_extrusion(frame, std::move(section), {"rip:wall"}, -reach, reach, {id}, error);
}

// The metal where the two walls along a straight edge overlap (each wall taken as the stock's
// thickness under its face), over the edge's length less a thickness at each end so that walls
// meeting it across its ends are not counted; nothing when the edge is not between two flat
// faces, or is too short to leave any.
struct WallCorner {
  kernel::Solid column;
  double volume = 0.0;
  double least_gap = 0.0;  // the slit that reaches the column's far corner
};
std::optional<WallCorner> corner_between_walls(const kernel::Shape& body, std::uint64_t edge,
                                               const kernel::EdgeMeasure& measured, double thickness,
                                               kernel::KernelError& error) {
  const std::vector<kernel::EdgeRelation> relations = kernel::edge_relations(body);
  const kernel::EdgeRelation* relation = nullptr;
  for (const kernel::EdgeRelation& r : relations) {
    if (r.edge == edge) relation = &r;
  }
  const double length = measured.length - 2 * thickness;
  if (!relation || relation->tangent || !(length > 0)) return std::nullopt;
  const kernel::Face first = kernel::face_at(body, relation->first_face, error);
  const kernel::Face second = kernel::face_at(body, relation->second_face, error);
  if (error.reports_failure() || !first.has_normal || !second.has_normal) return std::nullopt;
  // In the plane square to the edge: the point d1 in from the first face and d2 in from the second.
  const Vec3 t = measured.direction;
  const Vec3 x = unit_vector_or_zero(cross3(first.normal, t));
  const Vec3 y = cross3(t, x);
  const double a1 = -dot3(first.normal, x), b1 = -dot3(first.normal, y);
  const double a2 = -dot3(second.normal, x), b2 = -dot3(second.normal, y);
  const double det = a1 * b2 - a2 * b1;
  if (!(std::fabs(det) > 1e-9)) return std::nullopt;
  const auto point = [&](double d1, double d2) {
    return Vec2{(d1 * b2 - d2 * b1) / det, (a1 * d2 - a2 * d1) / det};
  };
  std::array<Vec2, 4> corners{point(0, 0), point(thickness, 0), point(thickness, thickness), point(0, thickness)};
  // The loop runs counter-clockwise whichever way round the faces came.
  const double turn = (corners[1].x - corners[0].x) * (corners[3].y - corners[0].y) -
                      (corners[1].y - corners[0].y) * (corners[3].x - corners[0].x);
  if (turn < 0) std::swap(corners[1], corners[3]);
  WallCorner corner;
  corner.column = feature::extrude_section({measured.midpoint, x, y, t}, error, feature::quad_section(corners),
                                           -length / 2, length / 2, nullptr);
  if (corner.column.empty()) return std::nullopt;
  corner.volume = std::fabs(turn) * length;
  corner.least_gap = 2 * std::hypot(corners[2].x, corners[2].y);
  return corner;
}

// Whether the slit leaves metal across the corner where the edge's two walls meet.
std::optional<Outcome> check_walls_parted(const kernel::Solid& body, const FoldEdges& edges, std::size_t index,
                                          const kernel::EdgeMeasure& measured, const NamedSolid& slit, double gap,
                                          double thickness) {
  kernel::KernelError error;
  const std::optional<WallCorner> corner =
      corner_between_walls(body.shape, edges.numbers[index], measured, thickness, error);
  if (!corner) return std::nullopt;
  const kernel::Solid metal = kernel::combine_without_history(body, corner->column, kernel::combine_common, error);
  if (metal.empty()) return std::nullopt;
  const kernel::Solid left = kernel::combine_without_history(metal, slit.solid, kernel::combine_cut, error);
  if (left.empty()) return std::nullopt;
  const kernel::MassProperties mass = kernel::mass_properties(left.shape, error);
  if (error.reports_failure() || !(mass.volume > corner->volume * kJoinedShare)) return std::nullopt;
  const std::string& edge = edges.texts[index];
  return Outcome::failure(walls_still_joined,
                          {{"gap", format_number(gap)},
                           {"edge", edge},
                           {"body", edges.body_id},
                           {"minimum", format_number(std::round(corner->least_gap * 1e6) / 1e6)}},
                          {edge, edges.body_id});
}

Outcome rip_edges(Context& context) {
  const FeatureRipArguments& fields = argument_fields<FeatureRipArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  FoldEdges edges;
  if (auto refusal = resolve_fold_edges(document, fields.edges, args, rip_fold(), edges)) {
    return std::move(*refusal);
  }
  const double gap = fields.gap.read(args);
  const kernel::Solid& body = edges.body->brep_solid();
  const doc::SheetMetalRule* rule = edges.body->sheet_metal_rule ? &*edges.body->sheet_metal_rule : nullptr;
  ToolPieces slits;
  for (std::size_t i = 0; i < edges.numbers.size(); ++i) {
    const std::string& edge = edges.texts[i];
    kernel::KernelError error;
    const kernel::EdgeMeasure measured = kernel::measure_edge(body.shape, edges.numbers[i], error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (measured.curve != "line" || !measured.has_direction || !measured.has_midpoint) {
      return Outcome::failure(edge_not_straight, {{"edge", edge}, {"curve", measured.curve}}, {edge, edges.body_id});
    }
    const double low = 2 * kernel::kMinimumLength;
    const double high = kernel::kMaximumLength - measured.length;
    if (gap < low || gap > high) {
      return Outcome::failure(gap_out_of_reach,
                              {{"gap", format_number(gap)},
                               {"edge", edge},
                               {"side", gap < low ? "narrow" : "long"},
                               {"radius", format_number(gap / 2)},
                               {"least", format_number(kernel::kMinimumLength)},
                               {"length", format_number(measured.length + gap)},
                               {"most", format_number(kernel::kMaximumLength)},
                               {"low", format_number(low)},
                               {"high", format_number(std::max(high, low))}},
                              {edge, edges.body_id});
    }
    std::optional<NamedSolid> slit = slit_along(measured, gap, edge, error);
    if (!slit) return refuse_kernel_error(error);
    if (rule) {
      if (auto refusal = check_walls_parted(body, edges, i, measured, *slit, gap, rule->thickness)) {
        return std::move(*refusal);
      }
    }
    slits.add(std::move(slit->solid), std::move(slit->names));
  }
  // The slits of one call are united in one boolean: fused a pair at a time, a long run of them
  // costs far more than the cut it makes.
  NamedSolid tool;
  if (auto refusal = std::move(slits).unite(tool.solid, tool.names, slits_not_combined, edges.texts)) {
    return std::move(*refusal);
  }

  const FoldKind& kind = rip_fold();
  return apply_sheet_tool(context, document, *edges.body, BodyOperation::cut, std::move(tool), kind.noun,
                          kind.meets_nothing_hint, kind.leaves_nothing_hint);
}

}  // namespace feature_rip_detail

CommandDef feature_rip() {
  using namespace feature_rip_detail;
  const FeatureRipArguments& fields = argument_fields<FeatureRipArguments>();
  return {
      .name = "feature.rip",
      .summary =
          "Cut a narrow slit along straight edges of one body, so that two walls modelled as one piece along them "
          "come apart: the corners of an imported enclosure that was modelled closed, which is what stops it laying "
          "out as one flat blank. A rip is just a cut: it does not need the body to be sheet metal and does not make "
          "it so. `gap` is the slit's width across the edge, required and never taken from a rule; the slit runs the "
          "whole edge and half a gap past each end. On a body that is sheet metal, a gap too narrow to part the "
          "walls along an edge is refused, naming the width that would. A rip that does not yet part the whole body "
          "is not an error (query.flat_pattern's `pieces` says whether it lays out as one blank); only a rip that "
          "would take away all the metal is refused. One undo step.",
      .schema = object_schema({fields.edges, fields.gap, fields.group}),
      .handler = rip_edges,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
