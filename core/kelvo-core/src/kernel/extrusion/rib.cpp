/*
 * Makes a rib solid from an open spine, a pair of wall edges and a start and end distance. Both
 * public entries go through make_rib_impl, which checks the numbers, then builds outline, wire,
 * face and prism on the world's XY plane and places the finished prism on the sketch's plane last.
 * A null history skips the edge tracking but changes nothing else in the sequence. Each step that
 * fails returns an empty Solid at once, so the error keeps the reason given by the step that
 * stopped.
 */
#include "kernel/rib.hpp"

#include <Geom_Plane.hxx>
#include <gp.hxx>

#include <cmath>

#include "curves/boundary_wire.hpp"
#include "extrusion/flat_sweep.hpp"
#include "extrusion/rib_outline.hpp"
#include "kernel/kernel.hpp"
#include "naming/origin_capture.hpp"
#include "region/region_face.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kRibNotFinite{
    "kernel.rib_start_end_wall_edges_must",
    "A rib's start, end and wall edges must all be finite numbers"};
constexpr MessageTemplate kRibTooLow{
    "kernel.rib_must_stand_least_mm_proud",
    "A rib must stand at least {minimum} mm proud; a start and an end that close together do not "
    "enclose a solid"};
constexpr MessageTemplate kRibFaceNotBuilt{"kernel.not_build_face_rib",
                                           "The geometry kernel could not build a face for that rib"};
constexpr MessageTemplate kRibNotSwept{"kernel.not_sweep_rib",
                                       "The geometry kernel could not sweep that rib"};
constexpr MessageTemplate kRibWallsCross{
    "kernel.rib_walls_cross_each_other_rather",
    "That rib's walls cross each other rather than enclosing a solid"};
constexpr MessageTemplate kRibWithoutVolume{"kernel.rib_swept_shape_no_volume",
                                            "That rib swept into a shape with no volume"};

// Outline edge i runs along spine curve i (left side, i < n) or 2n - i (right side, n < i <= 2n);
// the two caps across the ends run along none.
std::vector<OriginSeed> outline_seeds(const std::vector<TopoDS_Shape>& edges, std::size_t n) {
  std::vector<OriginSeed> seeds;
  seeds.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    OriginSeed seed{edges[i], {}};
    // For a spine of three curves, edges 0, 1, 2 take origins 0, 1, 2 and edges 4, 5, 6 take 2, 1,
    // 0, because the right side runs backwards. Edges 3 and 7 are the caps and keep an empty
    // origin list. This relies on the order in which rib_band_outline lists its curves.
    if (i < n) seed.origins.push_back(i);
    if (i > n && i <= 2 * n) seed.origins.push_back(2 * n - i);
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

}  // namespace

Solid make_rib(const PlaneFrame& plane, const std::vector<Curve2d>& spine, double inner,
               double outer, double start, double end, KernelError& error) {
  return make_rib_impl(plane, spine, inner, outer, start, end, error, nullptr);
}

Solid make_rib_with_history(const PlaneFrame& plane, const std::vector<Curve2d>& spine,
                            double inner, double outer, double start, double end,
                            KernelError& error, NamingHistory* history) {
  return make_rib_impl(plane, spine, inner, outer, start, end, error, history);
}

Solid make_rib_impl(const PlaneFrame& plane, const std::vector<Curve2d>& spine, double inner,
                    double outer, double start, double end, KernelError& error,
                    NamingHistory* history) {
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(inner) ||
      !std::isfinite(outer)) {
    error.set(kRibNotFinite);
    return {};
  }
  const double height = end - start;
  // The height keeps its sign, so an end below the start is allowed: start 10 and end 4 give -6
  // and a sweep that runs downwards. Only its size is held against the minimum.
  if (!(std::fabs(height) >= kMinimumLength)) {
    error.set(kRibTooLow, {{"minimum", stream_number_text(kMinimumLength)}});
    return {};
  }
  if (!check_rib_edges(inner, outer, error) ||
      !check_length(std::fabs(height), "rib_height", error) ||
      !region_frame_usable(plane, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        const Handle(Geom_Plane) surface = new Geom_Plane(gp::XOY());
        std::vector<Curve2d> outline;
        if (!rib_band_outline(spine, outer - inner, surface, outline, error)) return {};
        std::vector<TopoDS_Shape> edges;
        // The edges are collected only for a history, and outline_seeds matches them to spine
        // curves by position, so they must stay in outline order.
        const TopoDS_Wire wire =
            make_boundary_wire(outline, surface, error, history != nullptr ? &edges : nullptr);
        if (wire.IsNull()) return {};
        const TopoDS_Face face = flat_face(surface, wire, nullptr, kRibFaceNotBuilt, error);
        if (face.IsNull()) return {};
        const auto prism = sweep_flat_face(face, height, kRibNotSwept, error);
        if (!prism) return {};
        TrackedShapes tracked;
        // Captured before placement, while the tracked shapes still sit where the prism does;
        // place_flat_sweep then moves both together.
        if (history != nullptr) {
          capture_prism_history(*prism, outline_seeds(edges, spine.size()), {true, false},
                                {false, true}, tracked);
        }
        // cut_rib_corners settles only neighbouring curves, so walls from parts of the spine
        // further apart can still run into each other. That shows up in the swept shape, which is
        // why the error is marked as an invalid result and not as a bad argument.
        if (!whole_solid(prism->Shape())) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kRibWallsCross);
          return {};
        }
        return place_flat_sweep(prism->Shape(), plane, start, height,
                                history != nullptr ? &tracked : nullptr, history,
                                kRibWithoutVolume, error);
      },
      [&](const Standard_Failure& failure) {
        error.set(kRibRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
