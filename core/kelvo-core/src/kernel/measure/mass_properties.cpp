#include "kernel/mass_properties.hpp"

#include <GProp_GProps.hxx>

#include "kernel/mesh_measures.hpp"
#include "measure/inertia.hpp"
#include "measure/mass_messages.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNothingToMeasure{
    "kernel.body_no_solid_nothing_measure",
    "That body has no solid, so there is nothing to measure"};
constexpr MessageTemplate kNotMeasured{"kernel.not_measure_body",
                                       "The geometry kernel could not measure that body{because}"};

template <class Work>
auto measured_or_zero(KernelError& error, Work&& work) {
  using Answer = decltype(work());
  return run_guarded(std::forward<Work>(work), [&](const Standard_Failure& failure) {
    error.set(kNotMeasured, {{"because", failure_reason(failure)}});
    return Answer{};
  });
}

}  // namespace

MassProperties mass_properties(const Shape& body, KernelError& error) {
  if (!body) {
    error.set(kNothingToMeasure);
    return {};
  }
  return measured_or_zero(error, [&] {
    const TopoDS_Shape& shape = occt_shape(body);
    const GProp_GProps volume = precise_volume_properties(shape);
    const GProp_GProps surface = precise_surface_properties(shape);
    return MassProperties{volume.Mass(), surface.Mass(), to_vec3(volume.CentreOfMass())};
  });
}

InertiaProperties inertia_properties(const Shape& body, KernelError& error) {
  if (body.solidity() != Solidity::solid) {
    error.set(kNoMassProperties);
    return {};
  }
  return measured_or_zero(error, [&] {
    const TopoDS_Shape& shape = occt_shape(body);
    // The integration ignores the system location it is handed, so properties computed about the
    // centre would be these same numbers: they are read once.
    const GProp_GProps volume = precise_volume_properties(shape);
    InertiaProperties report;
    report.volume = volume.Mass();
    report.area = precise_surface_properties(shape).Mass();
    report.centre = to_vec3(volume.CentreOfMass());
    report.mass = report.volume;
    principal_inertia(volume, report.inertia);
    return report;
  });
}

InertiaProperties mesh_inertia_properties(const std::vector<double>& positions,
                                          const std::vector<std::uint32_t>& triangles,
                                          KernelError& error) {
  const MeshMassProperties mesh = mesh_mass_properties(positions, triangles);
  if (!mesh.valid) {
    error.set(kMeshNotClosed);
    return {};
  }
  return measured_or_zero(error, [&] {
    InertiaProperties report;
    report.volume = mesh.volume;
    report.area = mesh_measure(positions, triangles).area;
    report.centre = mesh.centre;
    report.mass = mesh.volume;
    principal_inertia(gprops_from_mesh_properties(to_pnt(mesh.centre), mesh), report.inertia);
    return report;
  });
}

}  // namespace kelvo::kernel
