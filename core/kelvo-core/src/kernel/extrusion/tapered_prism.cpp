/*
 * Sweeps a region's face between two distances along its normal and then, for a taper other than
 * zero, leans the side walls with a draft operation. History is captured from the straight prism
 * first and carried through the draft afterwards, so the two steps must keep that order. A failure
 * at any stage returns a null shape.
 */
#include "extrusion/tapered_prism.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>

#include "extrusion/extrusion_checks.hpp"
#include "naming/origin_capture.hpp"
#include "region/region_sweep.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kWallNotLeaned{
    "kernel.not_lean_region_walls_taper",
    "The geometry kernel could not lean one of that region's walls by that taper"};

constexpr double kCapAngularTolerance = 1e-12;
constexpr double kCapHalfTurn = std::numbers::pi;
constexpr double kRadiansPerDegree = kCapHalfTurn / 180.0;

// A plane square to the sweep: a cap, which the taper leaves alone.
bool face_is_cap(const TopoDS_Face& face, const gp_Dir& normal) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return false;
  const double angle = surface.Plane().Axis().Direction().Angle(normal);
  // Both ends of the range count because a plane's own axis may point along the sweep or against
  // it.
  return angle <= kCapAngularTolerance || angle >= kCapHalfTurn - kCapAngularTolerance;
}

}  // namespace

TopoDS_Shape tapered_prism_side(const Region& region, double from, double to, double taper,
                                const gp_Dir& draft_direction, KernelError& error, double start,
                                double end, OriginHistory* history) {
  if (!extrusion_distances_finite(from, to, error)) return {};
  if (!std::isfinite(taper)) {
    error.set(kWallNotLeaned);
    return {};
  }
  const RegionFaceAt at = region_face_at(region, from, history != nullptr, error);
  if (at.face.IsNull()) return {};
  const auto prism = sweep_face(at.face, at.normal, to - from, error);
  if (!prism) return {};
  if (history != nullptr) {
    capture_prism_history_between(*prism, seed_shape_origins(at.edges), from, to, start, end,
                                  *history);
  }
  if (taper == 0.0) return prism->Shape();
  const gp_Dir& normal = at.normal;

  // Walls pivot where they meet this plane, which passes through the sketch's origin and not
  // through `from`. The section there keeps its size; at 5 degrees, a wall that stood square
  // shifts by about 0.87 at a height of 10.
  const gp_Pln neutral(to_pnt(region.frame.origin), normal);
  BRepOffsetAPI_DraftAngle draft(prism->Shape());
  for (TopExp_Explorer explorer(prism->Shape(), TopAbs_FACE); explorer.More(); explorer.Next()) {
    const TopoDS_Face& wall = TopoDS::Face(explorer.Current());
    if (face_is_cap(wall, normal)) continue;
    draft.Add(wall, draft_direction, -taper * kRadiansPerDegree, neutral, Standard_True);
    // One wall that cannot be leaned ends the whole attempt, before Build is tried.
    if (!draft.AddDone()) {
      error.set(kWallNotLeaned);
      return {};
    }
  }
  draft.Build();
  // Each wall was accepted by itself, yet the leaned walls together may still form no shape, so
  // this is reported as an invalid result.
  if (!draft.IsDone()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kTaperConsumesProfile);
    return {};
  }
  if (history != nullptr) carry_history_through_modifier(*history, draft);
  return draft.Shape();
}

}  // namespace kelvo::kernel
