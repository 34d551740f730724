/*
 * Builds the region's face at a distance and sweeps a face into a prism, reporting failure through
 * a null face or pointer.
 */
#include "region/region_sweep.hpp"

#include "extrusion/extrusion_checks.hpp"
#include "region/region_face.hpp"

namespace kelvo::kernel {

RegionFaceAt region_face_at(const Region& region, double distance, bool with_edges,
                            KernelError& error) {
  RegionFaceAt at;
  at.face = make_region_face(region, distance, at.base, at.normal, error,
                             with_edges ? &at.edges : nullptr);
  return at;
}

std::unique_ptr<BRepPrimAPI_MakePrism> sweep_face(const TopoDS_Face& face, const gp_Dir& normal,
                                                  double travel, KernelError& error) {
  // The normal has unit length, so travel is the exact signed distance: -3 sweeps three units
  // against the normal.
  auto prism = std::make_unique<BRepPrimAPI_MakePrism>(face, gp_Vec(normal) * travel,
                                                       Standard_False, Standard_True);
  prism->Build();
  if (prism->IsDone()) return prism;
  error.set(kRegionNotSwept);
  return nullptr;
}

}  // namespace kelvo::kernel
