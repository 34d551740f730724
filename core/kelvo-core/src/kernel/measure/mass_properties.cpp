/*
 * Measures one body at a time: volume, area, centre, inertia, and the volume lost between two
 * states of a body. The public functions first refuse a body they cannot measure, then do their
 * Open CASCADE work inside measured_or_zero(), which turns a failure into an error and an answer
 * of zeros. The whole-body integrals go through kept_integral(), which keeps them with the body,
 * so mass_properties() and inertia_properties() share the same precise volume and area. Zeros mean
 * nothing until the error has been looked at.
 */
#include "kernel/mass_properties.hpp"

#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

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

// The integral kept in `slot`, worked out by `integrate` when absent. Open CASCADE failures pass
// to the caller's guard and leave the slot empty.
template <class Value, class Integrate>
Value kept_integral(const Shape& body, std::optional<Value> Shape::Impl::Integrals::*slot, Integrate&& integrate) {
  // The body must already have been checked by the caller, as its impl is dereferenced straight
  // away.
  Shape::Impl& impl = *body.impl();
  if (impl.measures_off) return integrate(impl.shape);
  Shape::Impl::Integrals& integrals = *impl.integrals;
  // Held during the integration, so a second thread asking for the same integral waits and then
  // finds it kept. One guard covers all the slots.
  const std::lock_guard lock(integrals.guard);
  std::optional<Value>& kept = integrals.*slot;
  if (!kept) kept = integrate(impl.shape);
  return *kept;
}

GProp_GProps kept_precise_volume(const Shape& body) {
  return kept_integral(body, &Shape::Impl::Integrals::precise_volume,
                       [](const TopoDS_Shape& shape) { return precise_volume_properties(shape); });
}

// For surface properties the mass is the area, and that one number is all that is kept.
double kept_precise_area(const Shape& body) {
  return kept_integral(body, &Shape::Impl::Integrals::precise_area,
                       [](const TopoDS_Shape& shape) { return precise_surface_properties(shape).Mass(); });
}

}  // namespace

MassProperties mass_properties(const Shape& body, KernelError& error) {
  if (!body) {
    error.set(kNothingToMeasure);
    return {};
  }
  return measured_or_zero(error, [&] {
    const GProp_GProps volume = kept_precise_volume(body);
    return MassProperties{volume.Mass(), kept_precise_area(body), to_vec3(volume.CentreOfMass())};
  });
}

MassProperties volume_and_centre(const Shape& body, KernelError& error) {
  if (!body) {
    error.set(kNothingToMeasure);
    return {};
  }
  return measured_or_zero(error, [&] {
    // This integral has a slot of its own: it comes from a fixed rule without a precision target,
    // so its numbers may differ from the precise volume's and must not stand in for them.
    const GProp_GProps volume = kept_integral(body, &Shape::Impl::Integrals::fixed_rule_volume, [](const TopoDS_Shape& shape) {
      GProp_GProps integrated;
      BRepGProp::VolumeProperties(shape, integrated, Standard_False, Standard_False, Standard_False);
      return integrated;
    });
    // The area is not measured here; 0.0 fills its place.
    return MassProperties{volume.Mass(), 0.0, to_vec3(volume.CentreOfMass())};
  });
}

namespace {

// The signed volume of the cones from `apex` to each face of `shape` that `other` does not hold as
// it is: the faces' share of the volume they bound, all measured from the same point.
double volume_of_faces_not_in(const TopoDS_Shape& shape, const TopoDS_Shape& other, const gp_Pnt& apex) {
  TopTools_IndexedMapOfShape held;
  if (!other.IsNull()) TopExp::MapShapes(other, TopAbs_FACE, held);
  double volume = 0.0;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    const int at = held.FindIndex(face);
    // The map finds a face whichever way it is oriented, but a reversed face bounds the other side
    // and its share changes sign, so only a face held with the same orientation is skipped.
    if (at != 0 && held(at).Orientation() == face.Orientation()) continue;
    BRepGProp_Face surface(face);
    // A face bounded by its surface's own limits needs no trimming; any other is integrated within
    // its edges.
    if (surface.NaturalRestriction()) {
      volume += BRepGProp_Vinert(surface, apex, apex).Mass();
    } else {
      BRepGProp_Domain domain(face);
      volume += BRepGProp_Vinert(surface, domain, apex, apex).Mass();
    }
  }
  return volume;
}

}  // namespace

double volume_removed(const Shape& before, const Shape& after, KernelError& error) {
  if (!before) {
    error.set(kNothingToMeasure);
    return 0.0;
  }
  return measured_or_zero(error, [&] {
    const TopoDS_Shape& was = occt_shape(before);
    // With nothing left afterwards, no face is held by the other shape, so the whole volume of
    // `before` counts as removed.
    const TopoDS_Shape now = after ? occt_shape(after) : TopoDS_Shape();
    // A point near the body keeps the cones small, so little is lost to rounding.
    const Box box = bounding_box_or_zero(before);
    const gp_Pnt apex((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    // Faces common to both shapes would cancel, so they are left out on each side. That works only
    // with the same apex in both calls, since the remaining faces need not close. A block of 1000
    // cut down to 950 gives 50; one grown to 1030 gives -30.
    const double gained = now.IsNull() ? 0.0 : volume_of_faces_not_in(now, was, apex);
    return volume_of_faces_not_in(was, now, apex) - gained;
  });
}

InertiaProperties inertia_properties(const Shape& body, KernelError& error) {
  if (body.solidity() != Solidity::solid) {
    error.set(kNoMassProperties);
    return {};
  }
  return measured_or_zero(error, [&] {
    // The integration ignores the system location it is handed, so properties computed about the
    // centre would be these same numbers: they are read once.
    const GProp_GProps volume = kept_precise_volume(body);
    InertiaProperties report;
    report.volume = volume.Mass();
    report.area = kept_precise_area(body);
    report.centre = to_vec3(volume.CentreOfMass());
    // Unit density, so mass and volume are the same number.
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
    // Taking the mesh's own centre as the location makes the parallel axis term zero.
    principal_inertia(gprops_from_mesh_properties(to_pnt(mesh.centre), mesh), report.inertia);
    return report;
  });
}

}  // namespace kelvo::kernel
