/*
 * Turns a face into a key made of a role, 0 for the start cap, 1 for the end cap and 2 for the
 * rest, followed by its centre and area in order_key_units. The survey supplies the centre, area
 * and any plane, the key functions choose the role from these or from recorded cap faces, and
 * keyed packs the result. prism_cap_role decides the role alone, from the surface without
 * measuring the face.
 */
#include "naming/face_keys.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <numbers>
#include <optional>

#include "kernel/kernel.hpp"
#include "measure/closed_form_measures.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kKeyAngularTolerance = 1e-12;
constexpr double kAxisOnCapPlane = 1e-7;
constexpr double kCapHalfwayMargin = 1e-6;
constexpr double kKeyHalfTurn = std::numbers::pi;
constexpr double kKeyFullTurn = 2.0 * std::numbers::pi;

struct FaceSurvey {
  gp_Pnt centre;
  double area = 0.0;
  // Set only for a planar face; the prism, revolve and plane-cap keys read its absence as role 2.
  std::optional<gp_Pln> plane;
};

// The face's centre of area and area as its key reads them. A flat face bounded by lines and the
// side of an extruded arc are measured in closed form, unless the key could then read other units
// than the integration gives: the integration was most of the cost of building an extrusion.
FaceSurvey survey_face(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  std::optional<gp_Pln> plane;
  std::optional<ClosedFormMeasure> closed;
  if (surface.GetType() == GeomAbs_Plane) {
    plane = surface.Plane();
    closed = straight_face_measure(face, *plane);
  } else if (surface.GetType() == GeomAbs_Cylinder) {
    closed = cylinder_face_measure(face, surface.Cylinder());
  }
  // One unsettled value sends the whole face to integration, so a key never mixes the two sources.
  if (closed && order_key_settled(closed->size, closed->size_error) &&
      order_key_settled(closed->centre.X(), closed->centre_error) &&
      order_key_settled(closed->centre.Y(), closed->centre_error) &&
      order_key_settled(closed->centre.Z(), closed->centre_error)) {
    return {closed->centre, closed->size, plane};
  }
  GProp_GProps properties;
  // The last flag ignores any triangulation, so meshing a shape does not change its keys.
  BRepGProp::SurfaceProperties(face, properties, Standard_False, Standard_False);
  return {properties.CentreOfMass(), properties.Mass(), plane};
}

FaceKey keyed(std::int32_t role, const FaceSurvey& survey) {
  return {role, order_key_units(survey.centre.Z()), order_key_units(survey.centre.Y()),
          order_key_units(survey.centre.X()), order_key_units(survey.area)};
}

// gp_Dir::Angle lies in [0, pi], so testing both ends accepts a plane normal pointing either way.
bool parallel_or_opposite(const gp_Dir& a, const gp_Dir& b) {
  const double angle = a.Angle(b);
  return angle <= kKeyAngularTolerance || angle >= kKeyHalfTurn - kKeyAngularTolerance;
}

// The angle brought into [0, 2 pi) and then folded to at most pi.
double angular_distance(double angle) {
  double reduced = std::fmod(angle, kKeyFullTurn);
  // fmod keeps the sign of its argument: -90 degrees becomes 270 here, then folds to 90.
  if (reduced < 0.0) reduced += kKeyFullTurn;
  return reduced > kKeyHalfTurn ? kKeyFullTurn - reduced : reduced;
}

}  // namespace

bool face_on_plane(const gp_Pln& face_plane, const gp_Pnt& centre, const gp_Pln& reference) {
  return planes_coincide(centre, face_plane.Axis().Direction(), reference.Location(),
                         reference.Axis().Direction());
}

// Empty means too close to halfway to call, which differs from 2, a face that is no cap.
std::optional<std::int32_t> prism_cap_role(const TopoDS_Face& face, const gp_Pnt& start,
                                           const gp_Dir& direction, double travel) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Plane) return 2;
  const gp_Pln plane = surface.Plane();
  if (!parallel_or_opposite(plane.Axis().Direction(), direction)) return 2;
  // Any point of a plane square to the travel stands where its centre does along it; halfway is
  // where the two points could answer apart.
  const double h = gp_Vec(start, plane.Location()).Dot(gp_Vec(direction));
  // For travel 10 the margin is 1.1e-5, so h = 5 is undecided. The negated comparison also returns
  // empty when h is NaN.
  if (!(std::fabs(h - travel / 2.0) > kCapHalfwayMargin * (1.0 + std::fabs(travel)))) return std::nullopt;
  return std::fabs(h - travel) < std::fabs(h) ? 1 : 0;
}

FaceKey prism_face_key(const TopoDS_Face& face, const gp_Pnt& start, const gp_Dir& direction,
                       double travel) {
  const FaceSurvey survey = survey_face(face);
  if (!survey.plane || !parallel_or_opposite(survey.plane->Axis().Direction(), direction)) {
    return keyed(2, survey);
  }
  const double h = gp_Vec(start, survey.centre).Dot(gp_Vec(direction));
  // Travel is signed: with -10, a face at h = -10 gets 1 and one at 0 gets 0. A tie gives 0.
  return keyed(std::fabs(h - travel) < std::fabs(h) ? 1 : 0, survey);
}

FaceKey revolve_face_key(const TopoDS_Face& face, const AxisFrame& frame, double reference_angle,
                         double start_angle, double end_angle) {
  const FaceSurvey survey = survey_face(face);
  if (!survey.plane) return keyed(2, survey);
  const gp_Dir axis(frame.axis[0], frame.axis[1], frame.axis[2]);
  // It is the plane's normal that must be square to the axis; with the origin check below, the
  // plane then contains the axis.
  const bool square_to_axis = std::fabs(survey.plane->Axis().Direction().Angle(axis) -
                                        kKeyHalfTurn / 2.0) <= kKeyAngularTolerance;
  if (!square_to_axis || survey.plane->Distance(to_pnt(frame.origin)) > kAxisOnCapPlane) {
    return keyed(2, survey);
  }
  // A plane through the axis spans two opposite angles, so the centre tells which side the face is
  // on.
  const double theta = frame_angle_of(frame, to_vec3(survey.centre)) - reference_angle;
  const double to_start = angular_distance(theta - start_angle);
  const double to_end = angular_distance(theta - end_angle);
  // For a sweep from 0 to 90 degrees, a centre at 90 is 90 from the start and 0 from the end,
  // giving 1. Ties go to the start.
  return keyed(to_start <= to_end ? 0 : 1, survey);
}

FaceKey plane_cap_face_key(const TopoDS_Face& face, bool by_plane, const gp_Pln& start_plane,
                           const gp_Pln& end_plane) {
  const FaceSurvey survey = survey_face(face);
  if (!by_plane || !survey.plane) return keyed(2, survey);
  // The start plane is tested first, so it wins if both planes coincide.
  if (face_on_plane(*survey.plane, survey.centre, start_plane)) return keyed(0, survey);
  if (face_on_plane(*survey.plane, survey.centre, end_plane)) return keyed(1, survey);
  return keyed(2, survey);
}

FaceKey cap_face_key(const TopoDS_Face& face, const CapFaces& caps) {
  if (caps.by_plane) return plane_cap_face_key(face, true, caps.start_plane, caps.end_plane);
  std::int32_t role = 2;
  // IsSame ignores orientation, so a cap still matches when the body holds it reversed.
  if (!caps.first_cap.IsNull() && face.IsSame(caps.first_cap)) {
    role = 0;
  } else if (!caps.last_cap.IsNull() && face.IsSame(caps.last_cap)) {
    role = 1;
  }
  return keyed(role, survey_face(face));
}

}  // namespace kelvo::kernel
