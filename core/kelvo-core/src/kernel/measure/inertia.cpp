/*
 * Moves mass properties between Open CASCADE's form and the kernel's records, in both directions,
 * and integrates exact shapes. The records hold products of inertia with the opposite sign to the
 * matrix's off-diagonal terms, so principal_inertia() flips the sign on reading and MeshGProps
 * flips it on writing; a change to one must be matched in the other.
 */
#include "measure/inertia.hpp"

#include <BRepGProp.hxx>
#include <GProp.hxx>
#include <GProp_PrincipalProps.hxx>
#include <gp_Mat.hxx>

#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kIntegrationPrecision = 1e-7;

Vec3 unit_or_zero(const gp_Vec& axis) {
  const double length = axis.Magnitude();
  // Written so that a NaN length is caught too; an axis without a length comes back as zeros.
  if (!(length > 0.0)) return {};
  return to_vec3(axis.XYZ() / length);
}

// Open CASCADE keeps the centre relative to the location and the inertia about the location; these
// members have no setters.
class MeshGProps : public GProp_GProps {
 public:
  MeshGProps(const gp_Pnt& location, const MeshMassProperties& mesh) : GProp_GProps(location) {
    const gp_Pnt centre(mesh.centre[0], mesh.centre[1], mesh.centre[2]);
    dim = mesh.volume;
    g = gp_Pnt(centre.XYZ() - location.XYZ());
    const InertiaTensor& t = mesh.inertia;
    const gp_Mat about_centre(t.ixx, -t.ixy, -t.ixz,  //
                              -t.ixy, t.iyy, -t.iyz,  //
                              -t.ixz, -t.iyz, t.izz);
    gp_Mat shift;
    // The parallel axis term: with volume 2 and the centre 3 from the location along x, it adds 2
    // * 9 = 18 to the y and z moments and nothing to the x moment. With the location at the centre
    // it is zero.
    GProp::HOperator(centre, location, mesh.volume, shift);
    inertia = about_centre + shift;
  }
};

}  // namespace

void principal_inertia(const GProp_GProps& properties, InertiaPart& inertia) {
  const gp_Mat matrix = properties.MatrixOfInertia();
  inertia.ixx = matrix(1, 1);
  inertia.iyy = matrix(2, 2);
  inertia.izz = matrix(3, 3);
  inertia.ixy = -matrix(1, 2);
  inertia.ixz = -matrix(1, 3);
  inertia.iyz = -matrix(2, 3);
  const GProp_PrincipalProps principal = properties.PrincipalProperties();
  principal.Moments(inertia.principal_moments[0], inertia.principal_moments[1],
                    inertia.principal_moments[2]);
  principal.RadiusOfGyration(inertia.radii_of_gyration[0], inertia.radii_of_gyration[1],
                             inertia.radii_of_gyration[2]);
  inertia.principal_axes = {unit_or_zero(principal.FirstAxisOfInertia()),
                            unit_or_zero(principal.SecondAxisOfInertia()),
                            unit_or_zero(principal.ThirdAxisOfInertia())};
}

GProp_GProps gprops_from_mesh_properties(const gp_Pnt& location, const MeshMassProperties& mesh) {
  // The return copies the base part alone, which loses nothing because MeshGProps adds no fields.
  return MeshGProps(location, mesh);
}

GProp_GProps precise_volume_properties(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties, kIntegrationPrecision, Standard_False,
                              Standard_False);
  return properties;
}

GProp_GProps precise_surface_properties(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(shape, properties, kIntegrationPrecision, Standard_False);
  return properties;
}

}  // namespace kelvo::kernel
