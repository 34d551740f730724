/*
 * Measures how far the faces of a solid lean from a pull direction, in degrees. A plane has one
 * normal and is measured once; other surfaces are sampled on a grid, and the lowest and highest
 * angles found are kept. Results stand in the order of the body's faces, with an undefined entry
 * where nothing could be measured.
 */
#include "kernel/draft_angles.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <GeomLProp_SLProps.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// 1e-12 radian in degrees: smaller angles count as a wall parallel to the pull.
constexpr double kUndercutAngle = 5.729577951308232e-11;
// Grid lines per parameter direction of a curved face.
constexpr int kDraftSamples = 49;

// A wall parallel to the pull gives 0, and a face looking along the pull gives -90. With a dot
// product of 0.5 the result is -30. The clamp keeps rounding, such as 1.0000000000000002, from
// making asin return NaN.
double draft_angle_of(const gp_Dir& outward, const gp_Dir& pull) {
  const double cosine = std::clamp(outward.Dot(pull), -1.0, 1.0);
  return std::asin(cosine) * -180.0 / std::numbers::pi;
}

FaceDraft measured(double low, double high, bool sampled) {
  // The third value is true when the face leans both ways by more than the tolerance: -2 to 3 sets
  // it, 0 to 3 does not.
  return {low, high, low < -kUndercutAngle && high > kUndercutAngle, sampled, true};
}

FaceDraft sampled_face_draft(const TopoDS_Face& face, const gp_Dir& pull) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return {};
  double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
  BRepTools::UVBounds(face, umin, umax, vmin, vmax);
  // An unbounded parameter range cannot be divided into grid steps.
  if (!std::isfinite(umin) || !std::isfinite(umax) || !std::isfinite(vmin) ||
      !std::isfinite(vmax)) {
    return {};
  }
  const BRepTopAdaptor_FClass2d inside(face, 1e-7);
  GeomLProp_SLProps properties(surface, 1, 1e-7);
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  double low = 0.0, high = 0.0;
  bool any = false;
  // 49 lines leave 48 steps, so both ends of the range are sampled.
  const int last = kDraftSamples - 1;
  for (int j = 0; j <= last; ++j) {
    const double u = umin + (umax - umin) * j / last;
    for (int k = 0; k <= last; ++k) {
      const double v = vmin + (vmax - vmin) * k / last;
      // The grid covers the bounding rectangle of the face, so points in holes or past a trimmed
      // edge are dropped; points on the boundary count.
      if (inside.Perform(gp_Pnt2d(u, v)) == TopAbs_OUT) continue;
      properties.SetParameters(u, v);
      if (!properties.IsNormalDefined()) continue;
      gp_Dir outward = properties.Normal();
      if (reversed) outward.Reverse();
      const double angle = draft_angle_of(outward, pull);
      low = any ? std::min(low, angle) : angle;
      high = any ? std::max(high, angle) : angle;
      any = true;
    }
  }
  // With no usable sample the face stays undefined, so that the initial zeros are not taken for a
  // measured angle.
  return any ? measured(low, high, true) : FaceDraft{};
}

FaceDraft face_draft(const TopoDS_Face& face, const gp_Dir& pull) {
  const BRepAdaptor_Surface adaptor(face, Standard_False);
  if (adaptor.GetType() != GeomAbs_Plane) return sampled_face_draft(face, pull);
  gp_Dir outward = adaptor.Plane().Axis().Direction();
  if (face.Orientation() == TopAbs_REVERSED) outward.Reverse();
  const double angle = draft_angle_of(outward, pull);
  return measured(angle, angle, false);
}

}  // namespace

std::vector<FaceDraft> face_draft_angles(const Solid& body, const Vec3& pull) {
  if (!body.shape) return {};
  const ElementRuns<TopoDS_Face>& faces = body.shape.impl()->faces;
  std::vector<FaceDraft> drafts(faces.size());
  gp_Dir direction;
  // An unusable pull still gives one undefined entry per face, unlike a missing body, which gives
  // an empty list.
  if (!unit_direction(pull, direction)) return drafts;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // A face Open CASCADE cannot measure stays undefined; the others are still measured.
    drafts[i] = run_guarded([&] { return face_draft(faces[i], direction); },
                            [](const Standard_Failure&) { return FaceDraft{}; });
  }
  return drafts;
}

}  // namespace kelvo::kernel
