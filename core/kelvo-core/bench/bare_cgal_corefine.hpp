/*
 * Unwraps the handles and passes their inner meshes to the CGAL corefinement of the same name,
 * whose bool goes straight back to the caller. The bodies need Impl complete, which the included
 * header sees to, and a kernel tag defined before they are instantiated.
 */
#pragma once
// The corefinements over either kernel's handle, instantiated by the source of that kernel.
#include <CGAL/Polygon_mesh_processing/corefinement.h>

#include "bare_cgal_mesh.hpp"

namespace kelvo::bench::bare_cgal {

template <class Kernel>
bool corefine_and_compute_union(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out) {
  return CGAL::Polygon_mesh_processing::corefine_and_compute_union(a.impl().mesh, b.impl().mesh, out.impl().mesh);
}
template <class Kernel>
bool corefine_and_compute_difference(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out) {
  // The order of the operands counts here, unlike in the other two: this is a minus b.
  return CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a.impl().mesh, b.impl().mesh, out.impl().mesh);
}
template <class Kernel>
bool corefine_and_compute_intersection(SurfaceMesh<Kernel>& a, SurfaceMesh<Kernel>& b, SurfaceMesh<Kernel>& out) {
  return CGAL::Polygon_mesh_processing::corefine_and_compute_intersection(a.impl().mesh, b.impl().mesh,
                                                                          out.impl().mesh);
}

}  // namespace kelvo::bench::bare_cgal
