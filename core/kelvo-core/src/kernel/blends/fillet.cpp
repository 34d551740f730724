#include "kernel/fillet.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <algorithm>
#include <vector>

#include "blends/blend_failure.hpp"
#include "blends/local_operation.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kRadiusTooLarge{
    "kernel.radius_too_large_around_edges_round",
    "That radius is too large for the geometry around one of those edges — the round would "
    "consume a face it has to sit on. Use a smaller radius, or round fewer edges at once."};
constexpr MessageTemplate kLawTooSteep{
    "kernel.radius_law_builds_no_valid_round",
    "That radius law builds no valid round around one of those edges — its radius changes too "
    "steeply for the faces the round sits on. Use stops further apart, or radii closer together."};
constexpr MessageTemplate kFilletRefused{"kernel.refused_fillet",
                                         "The geometry kernel refused that fillet{because}"};

bool same_round(const FilletEdge& a, const FilletEdge& b) {
  if (a.radius || b.radius) return a.radius == b.radius;
  return a.stops.size() == b.stops.size() &&
         std::equal(a.stops.begin(), a.stops.end(), b.stops.begin(), [](const RadiusStop& x, const RadiusStop& y) {
           return x.position == y.position && x.radius == y.radius;
         });
}

void add_round(BRepFilletAPI_MakeFillet& fillet, const FilletEdge& entry, const TopoDS_Edge& edge) {
  if (entry.stops.empty()) {
    fillet.Add(*entry.radius, edge);
    return;
  }
  // The builder pins the first and last stop to the ends of the contour whatever their positions,
  // so a law that starts late or ends early is held constant out to the ends by stops of our own.
  std::vector<RadiusStop> stops;
  stops.reserve(entry.stops.size() + 2);
  if (entry.stops.front().position > 0.0) stops.push_back({0.0, entry.stops.front().radius});
  stops.insert(stops.end(), entry.stops.begin(), entry.stops.end());
  if (entry.stops.back().position < 1.0) stops.push_back({1.0, entry.stops.back().radius});
  TColgp_Array1OfPnt2d law(1, static_cast<int>(stops.size()));
  for (std::size_t i = 0; i < stops.size(); ++i) {
    law.SetValue(static_cast<int>(i) + 1, gp_Pnt2d(stops[i].position, stops[i].radius));
  }
  fillet.Add(law, edge);
}

Solid fillet_edges_impl(const Solid& solid, const std::vector<FilletEdge>& edges,
                        KernelError& error, BlendHistory* history) {
  if (history != nullptr) *history = BlendHistory{};
  if (!check_fillet_operands(solid.shape, edges, kFilletBlend, error)) return {};
  if (!validate_radius_laws(edges, error)) return {};
  const LibraryTurn turn("the fillet", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&] {
        // The builder moves vertices and widens tolerances of the shape it is given, so it gets one
        // of its own: the body's elements are shared with undo images and other bodies.
        const Shape own = unshared_copy(solid.shape);
        const Shape::Impl& body = *own.impl();
        BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
        const auto same_size = [&edges](std::size_t a, std::size_t b) { return same_round(edges[a], edges[b]); };
        const auto add = [&](std::size_t i) { add_round(fillet, edges[i], body.edges[edges[i].edge]); };
        if (!add_along_chains(fillet, edges, body.edges, same_size, add, error)) return Solid{};
        if (blame_edge_left_out(fillet, body.shape, edges, body.edges, "round", error)) return Solid{};
        Solid result = build_local_operation(fillet, "the fillet", kRadiusTooLarge, error);
        // A steep law comes back done but self-crossing; a constant round that is done is sound,
        // so only laws pay for the check.
        const bool has_law = std::any_of(edges.begin(), edges.end(),
                                         [](const FilletEdge& entry) { return !entry.stops.empty(); });
        if (!result.empty() && has_law && !BRepCheck_Analyzer(fillet.Shape()).IsValid()) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kLawTooSteep);
          return Solid{};
        }
        if (!result.empty() && history != nullptr) {
          capture_blend_history(fillet, own, result.shape, *history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        if (history != nullptr) *history = BlendHistory{};
        if (!explain_blend_failure(failure, "round", edges.size(), edges.front().edge, error)) {
          error.set(kFilletRefused, {{"because", failure_reason(failure)}});
        }
        return Solid{};
      });
}

}  // namespace

Solid fillet_edges(const Solid& solid, const std::vector<FilletEdge>& edges, KernelError& error) {
  return fillet_edges_impl(solid, edges, error, nullptr);
}

Solid fillet_edges(const Solid& solid, const std::vector<FilletEdge>& edges, KernelError& error,
                   BlendHistory& history) {
  return fillet_edges_impl(solid, edges, error, &history);
}

}  // namespace kelvo::kernel
