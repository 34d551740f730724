/*
 * Flattens one edge into a plane's 2-D coordinates by dot products with two unit axes.
 * project_edge picks the route from the curve type: a line by its end points, a circle or ellipse
 * by its projected radii, and other curves by the projected poles of a B-spline. An open conic
 * piece that does not come out round also takes the spline route. A refusal returns false with the
 * error set, and its degenerate kind marks an edge seen edge-on, as opposed to one that could not
 * be described.
 */
#include "hidden_lines/edge_projection.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopLoc_Location.hxx>

#include <cmath>

#include "kelvo/conjugate_radii.hpp"
#include "kernel/planar_curves.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kProjectLineEdgeOn{
    "kernel.edge_runs_straight_along_direction_being",
    "That edge runs straight along the direction it is being projected in, so it lands on the "
    "plane as a point. Project it onto a plane it is not perpendicular to."};
constexpr MessageTemplate kProjectConicEdgeOn{
    "kernel.edge_circle_ellipse_seen_exactly_edge",
    "That edge is a circle or an ellipse seen exactly edge-on, so it lands on the plane as a line "
    "traced twice rather than as a curve. Project it onto a plane it is not perpendicular to."};
constexpr MessageTemplate kProjectNoCurve{
    "kernel.edge_carries_no_curve_nothing_project",
    "That edge carries no curve, so there is nothing to project"};
constexpr MessageTemplate kProjectNoSpline{
    "kernel.not_describe_edge_spline_project",
    "The geometry kernel could not describe that edge as a spline to project"};

// A projected line shorter than this counts as a point.
constexpr double kProjectedPointApart = 1e-6;
constexpr double kSmallestMinorRadius = 1e-6;
constexpr double kCircleRoundness = 1e-7;

Vec3 unit_axis(const Vec3& axis) {
  gp_Dir direction;
  if (!unit_direction(axis, direction)) {
    throw Standard_ConstructionError("the projection plane's axes give no direction");
  }
  return to_vec3(direction);
}

double dot_xyz(const Vec3& a, const gp_XYZ& b) {
  return a.x * b.X() + a.y * b.Y() + a.z * b.Z();
}

// With the origin at (1, 0, 0) and the world x and y axes as basis, the point (4, 2, 9) lands on
// (3, 2); its height drops out.
Vec2 project_point(const ProjectionBasis& basis, const gp_Pnt& point) {
  const gp_XYZ offset = point.XYZ() - to_xyz(basis.origin);
  return {dot_xyz(basis.x, offset), dot_xyz(basis.y, offset)};
}

// Radii are differences between points, so the origin is not subtracted here; doing so would shift
// them.
Vec2 project_vector(const ProjectionBasis& basis, const gp_XYZ& vector) {
  return {dot_xyz(basis.x, vector), dot_xyz(basis.y, vector)};
}

bool refuse_edge_on(const MessageTemplate& sentence, KernelError& error) {
  error.kind = KernelError::Kind::degenerate;
  error.set(sentence);
  return false;
}

// A parallel projection keeps a line straight, so its two ends are enough. The kind stays at the
// default that project_edge has just restored. On a refusal the end points are already written, so
// the curve is meaningful only when the answer is true.
bool project_line_edge(const ProjectionBasis& basis, const BRepAdaptor_Curve& adaptor,
                       Curve2d& curve, KernelError& error) {
  curve.start = project_point(basis, adaptor.Value(adaptor.FirstParameter()));
  curve.end = project_point(basis, adaptor.Value(adaptor.LastParameter()));
  if (std::hypot(curve.end.x - curve.start.x, curve.end.y - curve.start.y) < kProjectedPointApart) {
    return refuse_edge_on(kProjectLineEdgeOn, error);
  }
  return true;
}

double angle_about(const Vec2& centre, const Vec2& point) {
  return wrap_angle(std::atan2(point.y - centre.y, point.x - centre.x));
}

bool project_conic(const ProjectionBasis& basis, const TopoDS_Edge& edge,
                   const BRepAdaptor_Curve& adaptor, Curve2d& curve, KernelError& error) {
  gp_Ax2 position;
  double major = 0.0;
  double minor = 0.0;
  if (adaptor.GetType() == GeomAbs_Circle) {
    const gp_Circ circle = adaptor.Circle();
    position = circle.Position();
    // A circle is treated as an ellipse with equal radii, because a tilted view turns it into an
    // ellipse.
    major = minor = circle.Radius();
  } else {
    const gp_Elips ellipse = adaptor.Ellipse();
    position = ellipse.Position();
    major = ellipse.MajorRadius();
    minor = ellipse.MinorRadius();
  }
  const Vec2 centre = project_point(basis, position.Location());
  // The projected half-axes are in general no longer perpendicular, only conjugate, so the true
  // axes are recovered from the pair. A circle of radius 10 tilted by 60 degrees about its X
  // direction gives half-axes of length 10 and 5.
  const Vec2 a = project_vector(basis, position.XDirection().XYZ() * major);
  const Vec2 b = project_vector(basis, position.YDirection().XYZ() * minor);
  const EllipseAxes axes = ellipse_from_conjugate_radii(a, b);
  // The negated comparison also refuses a NaN minor radius.
  if (!(axes.minor >= kSmallestMinorRadius)) return refuse_edge_on(kProjectConicEdgeOn, error);
  // The tolerance is relative above a radius of 1 and absolute below it: 5e-6 for a major radius
  // of 50, 1e-7 for 0.2. An ellipse can pass too: one of 10 by 5, tilted by 60 degrees about its
  // minor axis, is seen as a circle of radius 5.
  const bool round =
      std::fabs(axes.major - axes.minor) <= std::max(axes.major, 1.0) * kCircleRoundness;
  curve.center = centre;
  curve.radius = axes.major;
  if (adaptor.IsClosed()) {
    if (round) {
      curve.kind = Curve2dKind::circle;
    } else {
      curve.kind = Curve2dKind::ellipse;
      curve.minor_radius = axes.minor;
      curve.rotation = axes.rotation;
    }
    return true;
  }
  // An open piece of a true ellipse stays exact only as a spline.
  if (!round) {
    // The centre and radius were written above, so they are cleared before the spline route fills
    // the curve.
    curve = Curve2d{};
    return project_edge_as_spline(basis, edge, curve, error);
  }
  curve.kind = Curve2dKind::arc;
  // The edge's parameters run from the conic's own X direction, not from the plane's u axis, so
  // the angles are measured on the projected end points.
  const double first =
      angle_about(centre, project_point(basis, adaptor.Value(adaptor.FirstParameter())));
  const double last =
      angle_about(centre, project_point(basis, adaptor.Value(adaptor.LastParameter())));
  // Seen from behind, the arc's counter-clockwise reading runs against the edge.
  if (a.x * b.y - a.y * b.x > 0.0) {
    // A positive cross product means the edge runs counter-clockwise in the plane. Half-axes (5,
    // 0) and (0, 5) give 25 and keep the order; (5, 0) and (0, -5) give -25 and swap it.
    curve.start_angle = first;
    curve.end_angle = last;
  } else {
    curve.start_angle = last;
    curve.end_angle = first;
    curve.forward = false;
  }
  return true;
}

}  // namespace

ProjectionBasis projection_basis(const PlaneFrame& frame) {
  if (!all_finite(frame.origin)) {
    throw Standard_ConstructionError("the projection plane's origin is not finite");
  }
  return {frame.origin, unit_axis(frame.x_axis), unit_axis(frame.y_axis)};
}

Handle(Geom_Curve) edge_world_curve(const TopoDS_Edge& edge, double& first, double& last) {
  TopLoc_Location location;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  // With an identity location this can be the edge's own curve object, so callers should only read
  // it.
  if (curve.IsNull() || location.IsIdentity()) return curve;
  return Handle(Geom_Curve)::DownCast(curve->Transformed(location.Transformation()));
}

bool project_edge(const ProjectionBasis& basis, const TopoDS_Edge& edge, Curve2d& curve,
                  KernelError& error) {
  // Clears whatever the caller's curve held, since each route fills only the fields it needs.
  curve = Curve2d{};
  const BRepAdaptor_Curve adaptor(edge);
  switch (adaptor.GetType()) {
    case GeomAbs_Line: return project_line_edge(basis, adaptor, curve, error);
    case GeomAbs_Circle:
    case GeomAbs_Ellipse: return project_conic(basis, edge, adaptor, curve, error);
    default: return project_edge_as_spline(basis, edge, curve, error);
  }
}

bool project_edge_as_spline(const ProjectionBasis& basis, const TopoDS_Edge& edge, Curve2d& curve,
                            KernelError& error) {
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) world = edge_world_curve(edge, first, last);
  if (world.IsNull()) {
    error.set(kProjectNoCurve);
    return false;
  }
  // The underlying curve can run past the edge, or be infinite, so only the edge's own range is
  // converted.
  const Handle(Geom_TrimmedCurve) trimmed =
      new Geom_TrimmedCurve(world, first, last, Standard_True, Standard_True);
  // Conics become rational splines under this parameterisation, which is why the weights are
  // carried along with the poles.
  const Handle(Geom_BSplineCurve) spline =
      GeomConvert::CurveToBSplineCurve(trimmed, Convert_TgtThetaOver2);
  if (spline.IsNull()) {
    error.set(kProjectNoSpline);
    return false;
  }
  // A parallel projection maps a rational B-spline exactly by mapping its poles.
  curve.kind = Curve2dKind::spline;
  curve.degree = static_cast<std::uint32_t>(spline->Degree());
  curve.periodic = spline->IsPeriodic();
  // Poles are stored flat as u, v pairs, so 4 poles take 8 numbers but 4 weights.
  curve.poles.reserve(2 * static_cast<std::size_t>(spline->NbPoles()));
  curve.weights.reserve(static_cast<std::size_t>(spline->NbPoles()));
  // Kernel poles and knots are numbered from 1, while the filled vectors start at 0.
  for (int i = 1; i <= spline->NbPoles(); ++i) {
    const Vec2 pole = project_point(basis, spline->Pole(i));
    curve.poles.push_back(pole.x);
    curve.poles.push_back(pole.y);
    curve.weights.push_back(spline->Weight(i));
  }
  // Each distinct knot is stored once beside its multiplicity: a cubic with 4 poles on the range 0
  // to 1 gives knots 0, 1 and multiplicities 4, 4.
  for (int i = 1; i <= spline->NbKnots(); ++i) {
    curve.knots.push_back(spline->Knot(i));
    curve.multiplicities.push_back(spline->Multiplicity(i));
  }
  return true;
}

}  // namespace kelvo::kernel
