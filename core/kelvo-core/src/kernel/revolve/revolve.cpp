/*
 * Sweeps a region into a solid, or runs of curves into sheets, about an axis between two angles.
 * Both routes check their input, let profile_turnable resolve the axis and measure the profile
 * against it, turn the drawn shape to the lower angle with placed_at_start and sweep it by the
 * absolute difference. The solid route then gives its faces keys and, when a history is wanted,
 * records which profile edge each face came from. The surface route makes one sheet per run, joins
 * them and checks the result. The geometry work runs inside run_guarded, with refuse_revolve
 * turning a Standard_Failure into an error and an empty solid.
 */
#include "kernel/revolve.hpp"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>

#include "curves/boundary_wire.hpp"
#include "kernel/kernel.hpp"
#include "naming/origin_capture.hpp"
#include "naming/prism_faces.hpp"
#include "region/region_face.hpp"
#include "revolve/profile_extent.hpp"
#include "revolve/revolve_checks.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kRevolveSameAngle{
    "kernel.revolve_two_ends_same_angle_sweep",
    "A revolve's two ends are the same angle, so the sweep turns through nothing"};
constexpr MessageTemplate kRegionNoBoundaryRevolve{"kernel.region_no_boundary_revolve",
                                                   "That region has no boundary to revolve"};
constexpr MessageTemplate kRunNoCurvesRevolve{"kernel.run_no_curves_revolve",
                                              "That run has no curves to revolve"};
constexpr MessageTemplate kProfileCrossesAxis{
    "kernel.profile_crosses_axis_revolution_solid_occupy",
    "That profile crosses its axis of revolution, so the solid would occupy the same space twice. "
    "Move the axis outside the profile, or trim the profile back to it; touching the axis is "
    "allowed."};
constexpr MessageTemplate kBoundaryCrossesAxis{
    "kernel.boundary_crosses_axis_revolution_surface_sweep",
    "That boundary crosses its axis of revolution, so the surface would sweep through itself. Move "
    "the axis outside the boundary, or trim the boundary back to it; touching the axis is "
    "allowed."};
constexpr MessageTemplate kSolidTooShort{
    "kernel.revolve_must_sweep_furthest_point_least",
    "A revolve must sweep its furthest point at least {minimum} mm; that angle and that profile do "
    "not enclose a solid"};
constexpr MessageTemplate kSurfaceTooShort{
    "kernel.revolve_must_sweep_furthest_point_least_2",
    "A revolve must sweep its furthest point at least {minimum} mm; that angle and that boundary "
    "do not sweep a surface"};
constexpr MessageTemplate kProfileNotPlaced{
    "kernel.not_place_profile_start_angle",
    "The geometry kernel could not place that profile at its start angle"};
constexpr MessageTemplate kBoundaryNotPlaced{
    "kernel.not_place_boundary_start_angle",
    "The geometry kernel could not place that boundary at its start angle"};
constexpr MessageTemplate kRegionNotRevolved{"kernel.not_revolve_region",
                                             "The geometry kernel could not revolve that region"};
constexpr MessageTemplate kBoundaryNotTurned{
    "kernel.not_turn_boundary_surface",
    "The geometry kernel could not turn that boundary into a surface"};
constexpr MessageTemplate kRevolvedWithoutVolume{"kernel.region_revolved_shape_no_volume",
                                                 "That region revolved into a shape with no volume"};
constexpr MessageTemplate kTurnedSheetInvalid{"kernel.boundary_turned_invalid_surface",
                                              "That boundary turned into an invalid surface"};

// Below this the furthest point of the profile travels too little to make anything.
constexpr double kMinimumTravel = 1e-6;
// Smallest sweep, in radians, that the surface route takes as a turn at all.
constexpr double kSameAngle = 1e-12;
// A point this near a surface lies on it, mm.
constexpr double kOnSurface = 1e-7;

// The profile's reach across the axis line, in the region's plane, over every curve of every run.
ProfileExtent extent_across_axis(const std::vector<const std::vector<Curve2d>*>& runs,
                                 const RevolveAxis& axis) {
  // One extent covers all runs together, so loops that each stay on one side, but on opposite
  // sides, are still seen to straddle the axis.
  ProfileExtent extent;
  for (const std::vector<Curve2d>* run : runs) {
    for (const Curve2d& curve : *run) extend_profile_extent(curve, axis.across, extent);
  }
  return extent;
}

// A sweep within the slack of a full turn is one: passed on as it is, the two caps would overlap
// by a sliver and the turned solid would not close.
double builder_sweep(double sweep) { return sweep >= kFullTurnFloor ? kFullTurn : sweep; }

// The axis lies in the plane, the curves stay on one side of it (touching allowed) and their
// furthest point travels far enough; `crosses` and `too_short` word the refusals.
bool profile_turnable(const PlaneFrame& plane, const Vec3& axis_point, const Vec3& axis_direction,
                      const std::vector<const std::vector<Curve2d>*>& runs, double sweep,
                      const MessageTemplate& crosses, const MessageTemplate& too_short,
                      RevolveAxis& axis, KernelError& error) {
  // Fills in axis, which the callers go on to use for the placement and the sweep, so this
  // function has to succeed before either.
  if (!axis_in_plane(plane, axis_point, axis_direction, axis, error)) return false;
  const ProfileExtent extent = extent_across_axis(runs, axis);
  // Refused only when the profile reaches past the touch tolerance on both sides; a reach within
  // the tolerance on one side still counts as touching.
  if (extent.lower < -kAxisTouch && extent.upper > kAxisTouch) {
    error.kind = KernelError::Kind::crosses_axis;
    error.set(crosses);
    return false;
  }
  // Distance from the axis times the sweep in radians is the length of the path. A furthest point
  // 10 mm out turned by 1e-8 travels 1e-7 mm and is refused. A solid with equal angles has a sweep
  // of 0 and ends here as well.
  if (std::max(std::fabs(extent.lower), std::fabs(extent.upper)) * sweep < kMinimumTravel) {
    error.set(too_short, {{"minimum", stream_number_text(kMinimumTravel)}});
    return false;
  }
  // A profile whose near side lies within the touch of the axis, past it or short of it, touches
  // it; but Open CASCADE turns what lies that close to its axis as a surface of its own and fails.
  // The axis is moved across by that reach, within the tolerance, so the profile meets it exactly.
  const double reach = extent.upper >= -extent.lower ? extent.lower : extent.upper;
  if (reach != 0.0 && std::fabs(reach) <= kAxisTouch) {
    // The across direction is held in plane coordinates, so it is rebuilt from the frame's axes
    // before it can shift the 3D axis point. Running axis_in_plane again refills axis from the
    // moved point, so later steps work with the shifted axis.
    const Vec3 across = add3(scale3(plane.x_axis, axis.across.direction.x), scale3(plane.y_axis, axis.across.direction.y));
    return axis_in_plane(plane, add3(axis_point, scale3(across, reach)), axis_direction, axis, error);
  }
  return true;
}

// The shape turned about the axis to the lower of the two angles; null with `error` set when the
// transform is refused. `edges` follow it.
TopoDS_Shape placed_at_start(const TopoDS_Shape& shape, const gp_Ax1& axis, double angle,
                             const MessageTemplate& refusal, KernelError& error,
                             std::vector<TopoDS_Shape>* edges) {
  // Nothing moves, so the shape goes back as it is and the edges still belong to it.
  if (angle == 0.0) return shape;
  gp_Trsf rotation;
  rotation.SetRotation(axis, angle);
  // The copy flag puts the rotation into new geometry, so the placed shape has edges of its own
  // and the ones the caller holds must be exchanged for them.
  BRepBuilderAPI_Transform transform(shape, rotation, Standard_True);
  if (!transform.IsDone()) {
    error.set(refusal);
    return {};
  }
  if (edges != nullptr) {
    for (TopoDS_Shape& edge : *edges) {
      const TopoDS_Shape& moved = transform.ModifiedShape(edge);
      // Replaced in place, so an edge keeps its position in the list; that position is the origin
      // number name_faces_along_axis records. An edge with no usable image stays as it was.
      if (!moved.IsNull() && moved.ShapeType() == TopAbs_EDGE) edge = moved;
    }
  }
  return transform.Shape();
}

// Tells whether an edge that the vertex swept out bounds the face, comparing without regard to
// orientation. A vertex that generated nothing gives false.
bool vertex_image_on_face(BRepPrimAPI_MakeRevol& builder, const TopoDS_Face& face,
                          const TopoDS_Vertex& vertex) {
  for (const TopoDS_Shape& image : builder.Generated(vertex)) {
    for (TopExp_Explorer explorer(face, TopAbs_EDGE); explorer.More(); explorer.Next()) {
      if (explorer.Current().IsSame(image)) return true;
    }
  }
  return false;
}

// Whether the point lies on the face's surface.
bool on_surface(const TopoDS_Face& face, const gp_Pnt& point) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return false;
  // The projection is onto the underlying surface, not the trimmed face, so a point outside the
  // face's boundary can pass. The caller therefore asks for a shared swept edge as well.
  GeomAPI_ProjectPointOnSurf projection(point, surface);
  // The count is tested first because LowerDistance throws when the projection found no point.
  return projection.NbPoints() > 0 && projection.LowerDistance() <= kOnSurface;
}

// An edge lying on the axis generates nothing; the faces that meet it along the axis still came
// from it, so they carry its number too. Nor does the builder answer for an edge that only
// touches the axis square to it (a hole's floor, a disc's face): the face it turned into is the
// one holding its other end's circle and its own middle.
void name_faces_along_axis(BRepPrimAPI_MakeRevol& builder, const std::vector<TopoDS_Shape>& edges,
                           const Solid& solid, TrackedShapes& tracked) {
  const ElementRuns<TopoDS_Face>& faces = solid.shape.impl()->faces;
  TrackedShapeIndex named(tracked.faces);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // Edges the builder answers for are passed over, so this pass adds only the origins it leaves
    // out.
    if (!builder.Generated(edges[i]).IsEmpty()) continue;
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Edge(edges[i]), first, last);
    if (first.IsNull() || last.IsNull()) continue;
    const bool first_turns = !builder.Generated(first).IsEmpty();
    const bool last_turns = !builder.Generated(last).IsEmpty();
    // When both ends turn, a face must hold the images of both to be taken as the edge's own; one
    // shared circle would also fit its neighbour.
    if (first_turns == last_turns) {
      for (const TopoDS_Face& face : faces) {
        if (vertex_image_on_face(builder, face, first) && vertex_image_on_face(builder, face, last)) {
          named.find_or_add(face).origins.push_back(i);
        }
      }
      continue;
    }
    double a = 0.0, b = 0.0;
    // Returns the 3D curve and its parameter range in a and b. It is null for an edge without a 3D
    // curve, which then has no middle to test.
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edges[i]), a, b);
    if (curve.IsNull()) continue;
    const gp_Pnt middle = curve->Value((a + b) / 2.0);
    for (const TopoDS_Face& face : faces) {
      // Take an edge from the axis straight out to radius 5, with a cylinder rising from its outer
      // end. The outer circle bounds both the flat disc and the cylinder, but the middle, at
      // radius 2.5, lies only on the disc's plane, so only the disc gets the number.
      if (vertex_image_on_face(builder, face, first_turns ? first : last) && on_surface(face, middle)) {
        named.find_or_add(face).origins.push_back(i);
      }
    }
  }
}

Solid refuse_revolve(KernelError& error, const Standard_Failure& failure) {
  error.set(kRevolveRefused, {{"because", failure_reason(failure)}});
  return {};
}

}  // namespace

Solid revolve(const Region& region, Vec3 axis_point, Vec3 axis_direction, double start,
              double end, KernelError& error, NamingHistory* history) {
  return revolve_impl(region, axis_point, axis_direction, start, end, error, history);
}

// The history may be null: the same solid is built, but no edges are collected and the naming
// steps at the end are skipped.
Solid revolve_impl(const Region& region, const Vec3& axis_point, const Vec3& axis_direction,
                   double start, double end, KernelError& error, NamingHistory* history) {
  if (!revolve_angles_usable(start, end, error)) return {};
  if (region.outer.empty()) {
    error.set(kRegionNoBoundaryRevolve);
    return {};
  }
  if (!revolve_axis_usable(axis_point, axis_direction, error) ||
      !region_frame_usable(region.frame, error)) {
    return {};
  }
  // The direction is dropped here: start 90 and end 30 degrees give a sweep of 60, built upward
  // from 30. The face keys and the cap flags take start and end again to tell which end is which.
  const double sweep = std::fabs(end - start);
  return run_guarded(
      [&]() -> Solid {
        RevolveAxis axis;
        if (!profile_turnable(region.frame, axis_point, axis_direction, region_loops(region),
                              sweep, kProfileCrossesAxis, kSolidTooShort, axis, error)) {
          return {};
        }
        gp_Pnt base;
        gp_Dir normal;
        std::vector<TopoDS_Shape> edges;
        // The edges are collected only for a history. Their order matters from here on, because
        // positions in this list serve as origin numbers.
        const TopoDS_Face face =
            make_region_face(region, 0.0, base, normal, error, history ? &edges : nullptr);
        if (face.IsNull()) return {};
        const double low = std::min(start, end);
        // The builder sweeps from wherever the profile lies, so the profile must already stand at
        // the lower angle. The edges are moved along with it, or the builder would not recognise
        // them later.
        const TopoDS_Shape profile = placed_at_start(face, axis.line, low, kProfileNotPlaced,
                                                     error, history ? &edges : nullptr);
        if (profile.IsNull()) return {};
        // The last argument asks for no copy, so the builder works on the very edges that
        // Generated is asked about afterwards.
        BRepPrimAPI_MakeRevol revol(profile, axis.line, builder_sweep(sweep), Standard_False);
        run_bounded("the revolution", [&](const Message_ProgressRange& range) { revol.Build(range); });
        if (!revol.IsDone()) {
          error.set(kRegionNotRevolved);
          return {};
        }
        std::vector<TopoDS_Face> faces = explored_faces(revol.Shape());
        if (faces.empty()) {
          error.set(kRevolvedWithoutVolume);
          return {};
        }
        // Measured on the profile as drawn: the keys take the start angle into account.
        const double profile_angle = profile_angle_of(face, axis.frame);
        // Keys match faces by position, so they are all computed before the face list is moved
        // into the solid.
        std::vector<FaceKey> keys;
        keys.reserve(faces.size());
        for (const TopoDS_Face& each : faces) {
          keys.push_back(revolve_face_key(each, axis.frame, profile_angle, start, end));
        }
        Solid solid =
            wrap_faces_by_key(revol.Shape(), std::move(faces), keys, kSweepCapLabels);
        if (history == nullptr) return solid;
        CapFlags first, last;
        // A full turn closes on itself and has no caps, so both flags keep their defaults. The
        // threshold is the one builder_sweep uses, which keeps the flags in step with what was
        // built.
        if (sweep < kFullTurnFloor) {
          // The builder's first end sits at the lower angle. Turning from 30 to 90 gives first
          // {true, false} and last {false, true}; turning from 90 to 30 swaps the two.
          const bool onward = end >= start;
          first = {onward, !onward};
          last = {!onward, onward};
        }
        TrackedShapes tracked;
        // The builder's own answers go in first, name_faces_along_axis adds the faces it does not
        // report, and only then is the collected record applied to the history. The edges must be
        // the placed ones, since those are what the builder swept.
        capture_revolve_history(revol, seed_shape_origins(edges), first, last, tracked);
        name_faces_along_axis(revol, edges, solid, tracked);
        apply_tracked_shapes(tracked, solid, *history);
        return solid;
      },
      [&](const Standard_Failure& failure) { return refuse_revolve(error, failure); });
}

Solid revolve_run_surface(const PlaneFrame& plane, const std::vector<Curve2d>& run,
                          const Vec3& axis_point, const Vec3& axis_direction, double start,
                          double end, KernelError& error) {
  if (run.empty()) {
    error.set(kRunNoCurvesRevolve);
    return {};
  }
  // The single run is passed as a list of one pointer, so run must stay alive for the length of
  // the call.
  return revolve_surface_impl(plane, {&run}, axis_point, axis_direction, start, end, error);
}

Solid revolve_boundary_surface(const Region& region, const Vec3& axis_point,
                               const Vec3& axis_direction, double start, double end,
                               KernelError& error) {
  if (region.outer.empty()) {
    error.set(kRegionNoBoundaryRevolve);
    return {};
  }
  // Each hole is swept as a run of its own beside the outer loop, giving separate sheets instead
  // of a solid.
  return revolve_surface_impl(region.frame, region_loops(region), axis_point, axis_direction, start, end, error);
}

Solid revolve_surface_impl(const PlaneFrame& plane,
                           const std::vector<const std::vector<Curve2d>*>& runs,
                           const Vec3& axis_point, const Vec3& axis_direction, double start,
                           double end, KernelError& error) {
  if (!revolve_angles_usable(start, end, error)) return {};
  const double sweep = std::fabs(end - start);
  // Caught ahead of the travel test in profile_turnable, so equal angles are reported as such and
  // not as a boundary that sweeps too little.
  if (sweep < kSameAngle) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kRevolveSameAngle);
    return {};
  }
  if (!revolve_axis_usable(axis_point, axis_direction, error) ||
      !region_frame_usable(plane, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        RevolveAxis axis;
        if (!profile_turnable(plane, axis_point, axis_direction, runs, sweep,
                              kBoundaryCrossesAxis, kSurfaceTooShort, axis, error)) {
          return {};
        }
        // The plane takes its X direction from the frame as well as its normal; with the normal
        // alone, the curves' 2D coordinates could land turned about the origin.
        const Handle(Geom_Plane) surface = new Geom_Plane(
            gp_Ax3(to_pnt(plane.origin), to_dir(plane.normal), to_dir(plane.x_axis)));
        const double low = std::min(start, end);
        std::vector<TopoDS_Shape> sheets;
        // A failure on one run returns at once and drops the sheets already made, so a caller gets
        // every run swept or none.
        for (const std::vector<Curve2d>* run : runs) {
          TopoDS_Wire wire = make_boundary_wire(*run, surface, error, nullptr);
          if (wire.IsNull()) return {};
          // Gives a 3D curve to any edge that has only a curve on the plane, before the rotation
          // and the sweep, which work from 3D curves.
          BRepLib::BuildCurves3d(wire);
          const TopoDS_Shape placed =
              placed_at_start(wire, axis.line, low, kBoundaryNotPlaced, error, nullptr);
          if (placed.IsNull()) return {};
          BRepPrimAPI_MakeRevol revol(placed, axis.line, builder_sweep(sweep), Standard_False);
          run_bounded("the revolution", [&](const Message_ProgressRange& range) { revol.Build(range); });
          if (!revol.IsDone()) {
            error.set(kBoundaryNotTurned);
            return {};
          }
          sheets.push_back(revol.Shape());
        }
        const TopoDS_Shape shape = single_or_compound(sheets);
        // The check includes the geometry, not just the topology, and runs without parallel
        // threads. It covers the joined shape, so one bad sheet refuses the whole result.
        if (!BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid()) {
          error.set(kTurnedSheetInvalid);
          return {};
        }
        Solid solid = wrap_shape(shape);
        keep_shape_valid(solid.shape);  // checked above
        return solid;
      },
      [&](const Standard_Failure& failure) { return refuse_revolve(error, failure); });
}

}  // namespace kelvo::kernel
