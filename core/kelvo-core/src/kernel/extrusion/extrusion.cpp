/*
 * Sweeps a flat region along its normal into a solid, straight or tapered, and sweeps bare curves
 * into a sheet without end caps. Each public function checks its input first, then builds inside
 * run_guarded, which turns an Open CASCADE failure into a refusal in `error` and an empty Solid.
 * Straight prisms go through make_prism_impl; tapered ones through drafted_pieces and a check of
 * the finished shape; runs and tool regions share sweep_loops_into_sheet. Where a NamingHistory is
 * given, it is filled only after the solid has been wrapped. `start` and `end` are signed heights
 * over the region's plane, in either order.
 */
#include "kernel/extrusion.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>

#include "curves/boundary_wire.hpp"
#include "extrusion/extrusion_checks.hpp"
#include "extrusion/tapered_prism.hpp"
#include "naming/origin_capture.hpp"
#include "naming/prism_faces.hpp"
#include "region/region_face.hpp"
#include "region/region_sweep.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kDraftedNotFinite{
    "kernel.extrusion_start_end_tapers_must_all",
    "An extrusion's start, end and tapers must all be finite numbers"};
constexpr MessageTemplate kTaperTooSteep{
    "kernel.taper_must_strictly_between_90_90",
    "A taper must be strictly between -90 and 90 degrees; at 90 the wall lies flat in the sketch "
    "plane and encloses nothing"};
constexpr MessageTemplate kTaperNeedsExactParallels{
    "kernel.taper_leans_every_wall_onto_boundary",
    "A taper leans every wall onto its boundary curve's parallel, and an ellipse or spline has no "
    "exact parallel in its own family — redraw that boundary with lines and arcs, or extrude it "
    "without a taper"};
constexpr MessageTemplate kTaperBelowWithoutMaterial{
    "kernel.taper_below_leans_material_below_region",
    "Taper_below leans material below the region's plane, and this sweep has none there"};
constexpr MessageTemplate kTaperAboveWithoutMaterial{
    "kernel.taper_above_leans_material_above_region",
    "Taper_above leans material above the region's plane, and this sweep has none there"};
constexpr MessageTemplate kSidesNotJoined{"kernel.not_join_sweep_two_sides",
                                          "The geometry kernel could not join the sweep's two sides"};
constexpr MessageTemplate kDraftedRefused{
    "kernel.refused_drafted_extrusion", "The geometry kernel refused that drafted extrusion{because}"};
constexpr MessageTemplate kRunWithoutCurves{"kernel.run_no_curves_extrude",
                                            "That run has no curves to extrude"};
constexpr MessageTemplate kSheetTooShort{
    "kernel.extrusion_must_travel_least_mm_start_2",
    "An extrusion must travel at least {minimum} mm; a start and an end that close together do "
    "not sweep a surface"};
constexpr MessageTemplate kBoundaryNotSwept{
    "kernel.not_sweep_boundary_surface",
    "The geometry kernel could not sweep that boundary into a surface"};
constexpr MessageTemplate kSweptSheetInvalid{"kernel.boundary_swept_invalid_surface",
                                             "That boundary swept into an invalid surface"};

constexpr double kTaperLimit = 90.0;
// How near each end the drafted solid must still reach.
constexpr double kDraftReach = 1e-3;
// Keeps an apex lying on an end, give or take rounding, from counting as inside.
constexpr double kApexMargin = 1e-6;

// The empty Solid is what callers see of a refusal; the reason travels in `error`.
Solid refuse_extrusion(KernelError& error, const Standard_Failure& failure) {
  error.set(kExtrusionRefused, {{"because", failure_reason(failure)}});
  return {};
}

bool drafted_inputs_usable(const Region& region, double start, double end, double taper_below,
                           double taper_above, KernelError& error) {
  // Comes before the range tests, so the comparisons further down never meet a NaN.
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(taper_below) ||
      !std::isfinite(taper_above)) {
    error.set(kDraftedNotFinite);
    return false;
  }
  if (!extrusion_travel_usable(start, end, kExtrusionTooShort, error)) return false;
  if (!(std::fabs(taper_below) < kTaperLimit) || !(std::fabs(taper_above) < kTaperLimit)) {
    error.set(kTaperTooSteep);
    return false;
  }
  if (!region_has_boundary(region, error)) return false;
  // Applies to the tapered path only; a straight sweep takes such a boundary. The error's kind is
  // set as well as its message here, marking the input itself as at fault.
  if (region_has_ellipse_or_spline(region)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kTaperNeedsExactParallels);
    return false;
  }
  // A sweep from 0 to 10 with a taper below is refused instead of having the taper ignored; from
  // -5 to 10 there is material below and it passes.
  if (taper_below != 0.0 && !(std::min(start, end) < 0.0)) {
    error.set(kTaperBelowWithoutMaterial);
    return false;
  }
  // The mirror case: a sweep from -8 to 0 has nothing above the plane to lean.
  if (taper_above != 0.0 && !(std::max(start, end) > 0.0)) {
    error.set(kTaperAboveWithoutMaterial);
    return false;
  }
  return true;
}

// The taper shrank an arc or a circle to a point inside the sweep: a cone whose apex lies strictly
// between the two ends.
bool cone_apex_inside(const TopoDS_Shape& shape, const gp_Pnt& origin, const gp_Dir& normal,
                      double low, double high) {
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    const BRepAdaptor_Surface surface(TopoDS::Face(explorer.Current()));
    if (surface.GetType() != GeomAbs_Cone) continue;
    // The apex's signed height over the region's plane. A circle of radius 5 leaning inward at 45
    // degrees has its apex at 5: inside a sweep from 0 to 10, outside one from 0 to 4. A sweep to
    // exactly 5 ends in a proper cone and passes.
    const double height = gp_Vec(origin, surface.Cone().Apex()).Dot(gp_Vec(normal));
    if (height > low + kApexMargin && height < high - kApexMargin) return true;
  }
  return false;
}

// The drafted solid is whole: some volume, valid, still reaching both ends, no wall narrowed to a
// point on the way.
bool drafted_shape_whole(const TopoDS_Shape& shape, const gp_Pnt& origin, const gp_Dir& normal,
                         double low, double high) {
  // The null test has to come first, since the volume is taken from the shape. The negated
  // comparison also turns away a negative or NaN volume.
  if (shape.IsNull() || !(volume_of(shape) > 0.0)) return false;
  if (!BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid()) return false;
  double lowest = 0.0, highest = 0.0;
  if (!extent_along(shape, origin, normal, lowest, highest)) return false;
  // Catches walls that met too early: if a sweep from 0 to 10 closes at 6, its highest point falls
  // short of 9.999 and it is refused.
  if (lowest > low + kDraftReach || highest < high - kDraftReach) return false;
  return !cone_apex_inside(shape, origin, normal, low, high);
}

// One piece on either side of the plane, or two joined: a null shape with `error` set on refusal.
TopoDS_Shape drafted_pieces(const Region& region, double start, double end, double taper_below,
                            double taper_above, KernelError& error, TrackedShapes* tracked) {
  const gp_Dir normal = to_dir(region.frame.normal);
  const double low = std::min(start, end);
  const double high = std::max(start, end);
  // Both tests are strict, so a sweep that starts or ends on the plane is one piece and needs no
  // joining.
  if (low < 0.0 && high > 0.0) {
    TrackedShapes lower_history, upper_history;
    // Each side is built away from the plane with its own taper, the lower one along the reversed
    // normal. Both have the region's outline at height 0, where the fuse joins them.
    const TopoDS_Shape lower =
        tapered_prism_side(region, low, 0.0, taper_below, normal.Reversed(), error, start, end,
                           tracked != nullptr ? &lower_history : nullptr);
    if (lower.IsNull()) return {};
    const TopoDS_Shape upper = tapered_prism_side(region, 0.0, high, taper_above, normal, error,
                                                  start, end,
                                                  tracked != nullptr ? &upper_history : nullptr);
    if (upper.IsNull()) return {};
    BRepAlgoAPI_Fuse fuse;
    if (!run_common(fuse, lower, upper)) {
      error.set(kSidesNotJoined);
      return {};
    }
    // Each side's history is carried through the fuse before the two are merged, because the fuse
    // may replace faces and edges that the histories still refer to.
    if (tracked != nullptr) {
      carry_history_through_builder(lower_history, fuse);
      carry_history_through_builder(upper_history, fuse);
      append_tracked(*tracked, std::move(lower_history));
      append_tracked(*tracked, std::move(upper_history));
    }
    return fuse.Shape();
  }
  // The travel has been checked before, so a high end of 0 means that the sweep lies below. From 0
  // to -8, for example, it takes taper_below and the reversed normal.
  const bool below = high <= 0.0;
  return tapered_prism_side(region, start, end, below ? taper_below : taper_above,
                            below ? normal.Reversed() : normal, error, start, end, tracked);
}

}  // namespace

// The straight sweep behind make_prism, make_prism_with_history and the untapered case of
// make_drafted_prism. A null `history` skips the naming work; otherwise the history is filled only
// for a solid that came out whole enough to wrap.
Solid make_prism_impl(const Region& region, double start, double end, KernelError& error,
                      NamingHistory* history) {
  if (!extrusion_distances_finite(start, end, error) ||
      !extrusion_travel_usable(start, end, kExtrusionTooShort, error) ||
      !region_has_boundary(region, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        const RegionFaceAt at = region_face_at(region, start, history != nullptr, error);
        if (at.face.IsNull()) return {};
        // Signed: from 10 to 4 the face is placed at 10 and travels -6 along the normal.
        const double travel = end - start;
        const auto prism = sweep_face(at.face, at.normal, travel, error);
        if (!prism) return {};
        Solid solid = wrap_prism(prism->Shape(), at.base, at.normal, travel, error);
        if (solid.empty() || history == nullptr) return solid;
        OriginHistory tracked;
        // The names start from the region's edges, which region_face_at was asked to record, and
        // are followed through the sweep; the prism must still be alive for this, as it holds what
        // became of each edge.
        capture_prism_history(*prism, seed_shape_origins(at.edges), {true, false}, {false, true},
                              tracked);
        apply_tracked_shapes(tracked, solid, *history);
        return solid;
      },
      [&](const Standard_Failure& failure) { return refuse_extrusion(error, failure); });
}

Solid make_prism(const Region& region, double start, double end, KernelError& error) {
  return make_prism_impl(region, start, end, error, nullptr);
}

Solid make_prism_with_history(const Region& region, double start, double end, KernelError& error,
                              NamingHistory& history) {
  return make_prism_impl(region, start, end, error, &history);
}

Solid make_drafted_prism(const Region& region, double start, double end, double taper_below,
                         double taper_above, KernelError& error, NamingHistory* history) {
  // Two zero tapers take the straight path, which also accepts ellipses and splines. This has to
  // come before the tapered checks, which would refuse them.
  if (taper_below == 0.0 && taper_above == 0.0) {
    return make_prism_impl(region, start, end, error, history);
  }
  if (!drafted_inputs_usable(region, start, end, taper_below, taper_above, error) ||
      !region_frame_usable(region.frame, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        TrackedShapes tracked;
        const TopoDS_Shape shape = drafted_pieces(region, start, end, taper_below, taper_above,
                                                  error, history != nullptr ? &tracked : nullptr);
        // Refusals inside drafted_pieces show in `error`, and returning here keeps their reason
        // from being replaced by the one below.
        if (error.reports_failure()) return {};
        const gp_Pnt origin = to_pnt(region.frame.origin);
        const gp_Dir normal = to_dir(region.frame.normal);
        // A taper can yield a shape without any call failing, so the result is measured before it
        // is accepted. The ends are sorted here because the check expects the lower one first.
        if (!drafted_shape_whole(shape, origin, normal, std::min(start, end), std::max(start, end))) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kTaperConsumesProfile);
          return {};
        }
        // The base point lies on the plane at `start`, not at the region's own plane, to match the
        // signed travel passed with it.
        Solid solid = wrap_prism(shape, origin.Translated(gp_Vec(normal) * start), normal,
                                 end - start, error);
        if (!solid.empty() && history != nullptr) apply_tracked_shapes(tracked, solid, *history);
        return solid;
      },
      [&](const Standard_Failure& failure) {
        error.set(kDraftedRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// Sweeps wires instead of faces, so each loop gives side walls and no caps. One loop that fails
// refuses the whole sheet, and no partial result is returned.
Solid sweep_loops_into_sheet(const PlaneFrame& frame,
                             const std::vector<const std::vector<Curve2d>*>& loops, double start,
                             double end, KernelError& error) {
  if (!extrusion_distances_finite(start, end, error) ||
      !extrusion_travel_usable(start, end, kSheetTooShort, error) ||
      !region_frame_usable(frame, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        const gp_Dir normal = to_dir(frame.normal);
        const gp_Vec travel = gp_Vec(normal) * (end - start);
        // The plane is moved to `start` before the curves are laid on it, so the travel only has
        // to cover end - start. The frame's x axis keeps the 2D coordinates in their own
        // directions.
        const Handle(Geom_Plane) plane = new Geom_Plane(
            gp_Ax3(to_pnt(frame.origin).Translated(gp_Vec(normal) * start), normal,
                   to_dir(frame.x_axis)));
        std::vector<TopoDS_Shape> pieces;
        for (const std::vector<Curve2d>* loop : loops) {
          TopoDS_Wire wire = make_boundary_wire(*loop, plane, error, nullptr);
          if (wire.IsNull()) return {};
          // Gives the edges their 3D curves, which the prism below sweeps.
          BRepLib::BuildCurves3d(wire);
          // The last flag asks for simple surfaces where they fit, so a straight edge sweeps into
          // a plane rather than a general extrusion surface.
          BRepPrimAPI_MakePrism prism(wire, travel, Standard_False, Standard_True);
          run_bounded("the extrusion", [&](const Message_ProgressRange& range) { prism.Build(range); });
          if (!prism.IsDone()) {
            error.set(kBoundaryNotSwept);
            return {};
          }
          pieces.push_back(prism.Shape());
        }
        const TopoDS_Shape shape = single_or_compound(pieces);
        // Checked once over the gathered pieces, so one invalid wall refuses the sheet.
        if (!BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid()) {
          error.set(kSweptSheetInvalid);
          return {};
        }
        return wrap_shape(shape);
      },
      [&](const Standard_Failure& failure) { return refuse_extrusion(error, failure); });
}

Solid extrude_run(const PlaneFrame& frame, const std::vector<Curve2d>& run, double start,
                  double end, KernelError& error) {
  if (run.empty()) {
    error.set(kRunWithoutCurves);
    return {};
  }
  // The list holds a pointer to the caller's run, which outlives this call.
  return sweep_loops_into_sheet(frame, {&run}, start, end, error);
}

// The outline of a region as a sheet: all its loops are swept, and no face closes the ends. The
// boundary is tested here because sweep_loops_into_sheet checks the distances and the frame but
// not whether there are loops.
Solid extrude_tool_region(const Region& region, double start, double end, KernelError& error) {
  if (!region_has_boundary(region, error)) return {};
  return sweep_loops_into_sheet(region.frame, region_loops(region), start, end, error);
}

}  // namespace kelvo::kernel
