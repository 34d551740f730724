/*
 * Makes the solid tool for raising or sinking a sketch region on one face of a body; the body
 * itself is only read. emboss_impl clears the outputs, checks the arguments, takes the library
 * turn and then branches on the face's surface. A flat face gets the region moved onto its plane
 * and extruded, while a cylindrical one gets the region's curves mapped to angle and height, laid
 * as a face at the start radius and thickened to the end radius. `start` and `end` are distances
 * along the face's outward direction, negative into the body. Refusals over the picture's
 * placement also set a flag in `diagnosis`.
 */
#include "kernel/emboss.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>

#include <cmath>
#include <numbers>

#include "curves/boundary_wire.hpp"
#include "kernel/extrusion.hpp"
#include "kernel/kernel.hpp"
#include "region/region_face.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kEmbossNeedsBody{
    "kernel.emboss_needs_body_lay_picture_no",
    "An emboss needs a body to lay its picture on, and this one has no faces"};
constexpr MessageTemplate kEmbossFaceMissing{
    "kernel.body_faces_no_face",
    "That body has {faces, plural, one {# face} other {# faces}} and no face {face}"};
constexpr MessageTemplate kEmbossTooShallow{
    "kernel.emboss_deboss_must_reach_least_mm",
    "An emboss or a deboss must reach at least {minimum} mm off its face"};
constexpr MessageTemplate kPictureWithoutBoundary{"kernel.region_no_boundary_lay_face",
                                                  "That region has no boundary to lay on the face"};
constexpr MessageTemplate kNotParallelToFlatFace{
    "kernel.sketch_plane_not_parallel_flat_face",
    "The sketch's plane is not parallel to that flat face"};
constexpr MessageTemplate kNotParallelToAxis{
    "kernel.sketch_plane_not_parallel_cylinder_axis",
    "The sketch's plane is not parallel to that cylinder's axis"};
constexpr MessageTemplate kWallThroughAxis{
    "kernel.depth_carry_wrapped_wall_through_cylinder",
    "That depth would carry the wrapped wall through the cylinder's axis"};
constexpr MessageTemplate kPastHalfTurn{
    "kernel.picture_reaches_more_half_turn_round",
    "The picture reaches more than half a turn round the cylinder either side of where the sketch "
    "faces it"};
constexpr MessageTemplate kPictureNotLaid{"kernel.not_lay_region_onto_face",
                                          "The geometry kernel could not lay that region onto the face"};
constexpr MessageTemplate kPictureOffFace{"kernel.part_picture_lands_off_face_once",
                                          "Part of the picture lands off that face once wrapped round it"};
constexpr MessageTemplate kNoDepthGiven{
    "kernel.not_give_wrapped_picture_depth",
    "The geometry kernel could not give that wrapped picture its depth"};
constexpr MessageTemplate kWrappedNotClosed{
    "kernel.wrapped_picture_not_close_valid_solid",
    "That wrapped picture did not close into a valid solid at that depth"};
constexpr MessageTemplate kUnsupportedSurface{
    "kernel.emboss_lies_flat_cylindrical_face_kind",
    "An emboss lies on a flat or a cylindrical face, and that face's surface is of kind \"{kind}\""};
constexpr MessageTemplate kEmbossRefused{"kernel.refused_emboss",
                                         "The geometry kernel refused that emboss{because}"};

constexpr double kEmbossMinimumDepth = 1e-6;
// A cosine: normals up to about 4.5e-5 rad from parallel are accepted.
constexpr double kFlatAlignment = 0.999999999;
// Also a cosine, but one that must be near zero, since the sketch's normal has to stand at right
// angles to the cylinder's axis.
constexpr double kAxisAlignment = 1e-9;
constexpr double kSmallestRadius = 1e-6;
constexpr double kSketchSideTolerance = 1e-7;
constexpr double kTurnMargin = 1e-9;
constexpr double kWrapHalfTurn = std::numbers::pi;
constexpr double kWrapFullTurn = 2.0 * std::numbers::pi;
// The number of steps along an edge, which gives nine sample points with both ends counted.
constexpr int kOffFaceSamples = 8;
constexpr double kOffFaceTolerance = 1e-5;
constexpr double kOffFaceGap = 0.1;

Solid refuse_picture(KernelError& error, KernelError::Kind kind, const MessageTemplate& sentence,
                     MessageArguments arguments = {}) {
  error.kind = kind;
  error.set(sentence, std::move(arguments));
  return {};
}

// The part of v at right angles to the axis direction.
gp_Vec radial_part(const gp_Vec& v, const gp_Dir& axis) {
  return v - gp_Vec(axis) * v.Dot(gp_Vec(axis));
}

// The face's normal at the middle of its parameter bounds, the face's orientation applied.
gp_Vec normal_at_middle(const TopoDS_Face& face, gp_Pnt& point) {
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  const BRepAdaptor_Surface surface(face);
  gp_Vec du, dv;
  // The normal is not scaled to unit length, and callers use only the sign of its dot product.
  // `point` receives the place it was taken at, which the caller needs to tell inward from
  // outward.
  surface.D1((u_min + u_max) / 2.0, (v_min + v_max) / 2.0, point, du, dv);
  gp_Vec normal = du.Crossed(dv);
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  return normal;
}

Solid emboss_flat(const TopoDS_Face& target, const gp_Pln& plane, const Region& picture,
                  double start, double end, KernelError& error, EmbossDiagnosis& diagnosis,
                  NamingHistory& naming) {
  const gp_Dir outward = to_dir(oriented_face_plane(target, plane));
  const gp_Dir normal = to_dir(picture.frame.normal);
  const double alignment = outward.Dot(normal);
  // The absolute value lets the sketch face either with or against the face; `side` below makes up
  // for the difference.
  if (std::fabs(alignment) < kFlatAlignment) {
    diagnosis.not_parallel = true;
    return refuse_picture(error, KernelError::Kind::invalid_argument, kNotParallelToFlatFace);
  }
  Region laid = picture;
  const gp_Pnt origin = to_pnt(picture.frame.origin);
  // The region moves only along the face's normal, so it does not shift sideways. With the face at
  // z = 10 looking up and the sketch at z = 25, `drop` is -15 and the origin lands at z = 10.
  const double drop = gp_Vec(origin, plane.Location()).Dot(gp_Vec(outward));
  laid.frame.origin = to_vec3(origin.Translated(gp_Vec(outward) * drop));
  // The distances are measured along the face's outward normal but the prism follows the sketch's.
  // If the two oppose, 0 to 2 becomes 0 to -2 along the sketch's normal, which is still 2 outward.
  const double side = alignment > 0.0 ? 1.0 : -1.0;
  return make_prism_impl(laid, start * side, end * side, error, &naming);
}

// The picture's curves reach round to the back of the cylinder: some pole of a mapped curve lies
// at or past half a turn either side of where the sketch faces it.
bool picture_past_half_turn(const Region& picture, const AffineMap2d& map) {
  const auto loop_past = [&](const std::vector<Curve2d>& loop) {
    for (const Curve2d& curve : loop) {
      const Handle(Geom2d_BSplineCurve) mapped = mapped_pcurve(curve, map);
      if (mapped.IsNull()) continue;
      // A B-spline curve stays within the hull of its poles, so testing the poles covers the whole
      // curve without sampling. A pole may reach further than the curve does.
      for (int i = 1; i <= mapped->NbPoles(); ++i) {
        const double u = mapped->Pole(i).X();
        // The sketch faces u = pi, so the picture has to stay between 0 and a full turn. At radius
        // 10 that allows about 31.4 mm of width on either side.
        if (u <= kTurnMargin || u >= kWrapFullTurn - kTurnMargin) return true;
      }
    }
    return false;
  };
  if (loop_past(picture.outer)) return true;
  for (const std::vector<Curve2d>& hole : picture.holes) {
    if (loop_past(hole)) return true;
  }
  return false;
}

// Some sample of the laid picture's boundary, carried to the face's own radius, lies outside the
// body's face.
bool picture_lands_off_face(const TopoDS_Face& laid, const Handle(Geom_Surface)& at_face_radius,
                            const TopoDS_Face& target) {
  for (TopExp_Explorer explorer(laid, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) pcurve =
        BRep_Tool::CurveOnSurface(TopoDS::Edge(explorer.Current()), laid, first, last);
    if (pcurve.IsNull()) continue;
    for (int i = 0; i <= kOffFaceSamples; ++i) {
      const gp_Pnt2d uv = pcurve->Value(first + (last - first) * i / kOffFaceSamples);
      BRepClass_FaceClassifier classifier;
      // The laid face sits at the start radius, which may be off the body's face. Both cylinders
      // share one frame, so the same u and v on `at_face_radius` give the matching point on the
      // face itself. Points on the face's border within the tolerance are not OUT, so a picture
      // may touch the edge.
      classifier.Perform(target, at_face_radius->Value(uv.X(), uv.Y()), kOffFaceTolerance,
                         Standard_False, kOffFaceGap);
      if (classifier.State() == TopAbs_OUT) return true;
    }
  }
  return false;
}

Solid emboss_wrapped(const TopoDS_Face& target, const BRepAdaptor_Surface& surface,
                     const Region& picture, double start, double end, KernelError& error,
                     EmbossDiagnosis& diagnosis, NamingHistory& naming) {
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Pnt centre = cylinder.Location();
  const gp_Dir axis = cylinder.Axis().Direction();
  const double radius = cylinder.Radius();
  gp_Dir normal = to_dir(picture.frame.normal);
  if (std::fabs(axis.Dot(normal)) > kAxisAlignment) {
    diagnosis.not_parallel = true;
    return refuse_picture(error, KernelError::Kind::invalid_argument, kNotParallelToAxis);
  }

  // Which way the face looks: away from the axis on a pin, towards it in a bore.
  gp_Pnt middle;
  const gp_Vec face_normal = normal_at_middle(target, middle);
  // The sign turns distances off the face into changes of radius. For radius 10 and distances 0 to
  // 2, a pin gives radii 10 and 12, and a bore gives 10 and 8.
  const double looks = radial_part(gp_Vec(centre, middle), axis).Dot(face_normal) >= 0.0 ? 1.0 : -1.0;
  const double start_radius = radius + looks * start;
  const double end_radius = radius + looks * end;
  // Either end can reach the axis: -5 on a pin of radius 5 gives radius 0.
  if (start_radius < kSmallestRadius || end_radius < kSmallestRadius) {
    diagnosis.through_axis = true;
    return refuse_picture(error, KernelError::Kind::invalid_argument, kWallThroughAxis);
  }

  // The side of the cylinder facing the sketch is at u = pi; lengths across the axis become
  // angles at the face's radius, axial positions stay.
  const gp_Vec to_origin(centre, to_pnt(picture.frame.origin));
  // Points the normal from the axis toward the sketch's side. A sketch plane passing through the
  // axis, within the tolerance, has no such side and keeps its own normal.
  if (gp_Vec(normal).Dot(to_origin) < -kSketchSideTolerance) normal.Reverse();
  // X points away from the sketch, which puts the cylinder's seam at u = 0 on the far side, where
  // the picture may not reach.
  const gp_Ax3 wrap_frame(centre, axis, normal.Reversed());
  // The direction in which u grows at u = pi, so widths measured along it turn into angles with
  // the right sign.
  const gp_Vec across = gp_Vec(axis).Crossed(gp_Vec(normal));
  const gp_Vec along(axis);
  const gp_Vec x_axis = gp_Vec(to_xyz(picture.frame.x_axis));
  const gp_Vec y_axis = gp_Vec(to_xyz(picture.frame.y_axis));
  AffineMap2d map;
  // At radius 10, a sketch point 5 mm along `across` from the axis gets u = pi + 0.5, while its v
  // is its distance along the axis in mm.
  map.tx = kWrapHalfTurn + across.Dot(to_origin) / radius;
  map.axx = x_axis.Dot(across) / radius;
  map.axy = y_axis.Dot(across) / radius;
  map.ty = along.Dot(to_origin);
  map.ayx = x_axis.Dot(along);
  map.ayy = y_axis.Dot(along);
  // Only the sign matters, so the division by the radius is left out. A negative value means the
  // map mirrors the sketch and flips the winding of its loops.
  const double determinant =
      x_axis.Dot(across) * y_axis.Dot(along) - y_axis.Dot(across) * x_axis.Dot(along);

  // The angles were worked out at the face's radius, so the picture is full size there and scales
  // elsewhere: laid at radius 11 on a face of radius 10, its width grows by a tenth.
  const Handle(Geom_Surface) start_surface = new Geom_CylindricalSurface(wrap_frame, start_radius);
  std::vector<TopoDS_Shape> edges;
  // `edges` gathers the edges of the outer loop and of the holes alike, for capture_wrap_history
  // at the end.
  TopoDS_Wire outer = make_wrapped_boundary_wire(picture.outer, map, start_surface, error, edges);
  if (outer.IsNull()) return {};
  if (determinant < 0.0) outer.Reverse();
  std::vector<TopoDS_Wire> holes;
  for (const std::vector<Curve2d>& loop : picture.holes) {
    TopoDS_Wire hole = make_wrapped_boundary_wire(loop, map, start_surface, error, edges);
    if (hole.IsNull()) return {};
    // Holes are reversed in exactly the cases where the outer wire is not, so loops wound alike in
    // the sketch end up with holes running against the outer boundary.
    if (determinant >= 0.0) hole.Reverse();
    holes.push_back(hole);
  }
  if (picture_past_half_turn(picture, map)) {
    diagnosis.past_half_turn = true;
    return refuse_picture(error, KernelError::Kind::invalid_argument, kPastHalfTurn);
  }

  BRepBuilderAPI_MakeFace laying(start_surface, outer, Standard_True);
  for (const TopoDS_Wire& hole : holes) laying.Add(hole);
  if (!laying.IsDone()) {
    error.set(kPictureNotLaid);
    return {};
  }
  const TopoDS_Face laid = laying.Face();
  // Edges that have only curves on the surface get their 3D curves here, before the checks and the
  // thickening use the face.
  BRepLib::BuildCurves3d(laid);
  if (picture_lands_off_face(laid, new Geom_CylindricalSurface(wrap_frame, radius), target)) {
    diagnosis.off_face = true;
    return refuse_picture(error, KernelError::Kind::invalid_argument, kPictureOffFace);
  }

  gp_Pnt laid_middle;
  const gp_Vec laid_normal = normal_at_middle(laid, laid_middle);
  // Thickness is measured along the laid face's own normal, which may point toward the axis. Going
  // from radius 10 to 12 with an inward normal gives -2, which still grows away from the axis.
  const double outward =
      radial_part(gp_Vec(centre, laid_middle), axis).Dot(laid_normal) > 0.0 ? 1.0 : -1.0;
  BRepOffsetAPI_MakeThickSolid thick;
  thick.MakeThickSolidBySimple(laid, (end_radius - start_radius) * outward);
  if (!thick.IsDone()) {
    return refuse_picture(error, KernelError::Kind::result_invalid, kNoDepthGiven);
  }
  TopoDS_Shape shape = thick.Shape();
  // A negative volume means the solid came out inside out, so it is turned before the volume and
  // validity checks.
  if (volume_of(shape) < 0.0) shape.Reverse();
  if (!has_positive_volume(shape) ||
      !BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid()) {
    return refuse_picture(error, KernelError::Kind::result_invalid, kWrappedNotClosed);
  }
  Solid tool = wrap_shape(shape);
  // Reached only by a tool that passed every check, so a refused wrap leaves `naming` as empty as
  // emboss_impl made it.
  capture_wrap_history(tool.shape, gp_Ax1(centre, axis), start_radius, end_radius, edges, naming);
  return tool;
}

}  // namespace

Solid emboss(const Shape& body, std::uint64_t face, const Region& picture, double start,
             double end, KernelError& error, EmbossDiagnosis& diagnosis, NamingHistory& naming) {
  return emboss_impl(body, face, picture, start, end, error, diagnosis, naming);
}

Solid emboss_impl(const Shape& body, std::uint64_t face, const Region& picture, double start,
                  double end, KernelError& error, EmbossDiagnosis& diagnosis,
                  NamingHistory& naming) {
  // Cleared ahead of the first check, so a refused call does not leave an earlier call's flags or
  // names behind.
  diagnosis = {};
  naming = {};
  if (!body || body.face_count() == 0) {
    error.set(kEmbossNeedsBody);
    return {};
  }
  const std::uint64_t faces = body.face_count();
  // Faces are counted from 0: a body with 6 faces accepts 0 to 5.
  if (face >= faces) {
    error.set(kEmbossFaceMissing, {{"faces", faces}, {"face", face}});
    return {};
  }
  // The finite checks catch NaN, which would pass the depth comparison. The distances must also
  // ascend, so sinking 2 mm runs from -2 to 0, not from 0 to -2.
  if (!std::isfinite(start) || !std::isfinite(end) || end - start < kEmbossMinimumDepth) {
    return refuse_picture(error, KernelError::Kind::invalid_argument, kEmbossTooShallow,
                          {{"minimum", stream_number_text(kEmbossMinimumDepth)}});
  }
  if (!check_length(end - start, "emboss_depth", error)) return {};
  if (picture.outer.empty()) {
    error.set(kPictureWithoutBoundary);
    return {};
  }
  if (!region_frame_usable(picture.frame, error)) return {};
  // Held in a local of this function, so the turn lasts through the guarded work and its failure
  // handler.
  const LibraryTurn turn("the emboss", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Face& target = body.impl()->faces[face];
        // Only the kind and dimensions of the underlying surface are wanted, so the adaptor is not
        // restricted to the face's bounds.
        const BRepAdaptor_Surface surface(target, Standard_False);
        switch (surface.GetType()) {
          case GeomAbs_Plane:
            return emboss_flat(target, surface.Plane(), picture, start, end, error, diagnosis,
                               naming);
          case GeomAbs_Cylinder:
            return emboss_wrapped(target, surface, picture, start, end, error, diagnosis, naming);
          default:
            return refuse_picture(error, KernelError::Kind::invalid_argument, kUnsupportedSurface,
                                  {{"kind", surface_type_name(surface.GetType())}});
        }
      },
      [&](const Standard_Failure& failure) {
        error.set(kEmbossRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
