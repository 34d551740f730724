/*
 * Gives the handle's members and the soup reader their bodies. Each handle owns one CGAL mesh
 * through impl_: a copy clones it, while a move hands the pointer on and leaves null behind.
 * bare_mesh collects points and index triples first, then has CGAL fill a new handle's mesh from
 * them.
 */
#pragma once
// The mesh handle's insides, for the bare library's own sources: each defines the kernel tag it
// instantiates the handle for, so that neither compiles the other's kernel.
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "bare_cgal.hpp"

namespace kelvo::bench::bare_cgal {

template <class Kernel>
struct SurfaceMesh<Kernel>::Impl {
  CGAL::Surface_mesh<typename Kernel::Point_3> mesh;
};

template <class Kernel>
SurfaceMesh<Kernel>::SurfaceMesh() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the class, because unique_ptr can only destroy a complete Impl.
template <class Kernel>
SurfaceMesh<Kernel>::~SurfaceMesh() = default;
template <class Kernel>
SurfaceMesh<Kernel>::SurfaceMesh(const SurfaceMesh& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
template <class Kernel>
SurfaceMesh<Kernel>& SurfaceMesh<Kernel>::operator=(const SurfaceMesh& other) {
  // The new copy is made before the old mesh is let go, so a copy that throws leaves this handle
  // as it was.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
template <class Kernel>
SurfaceMesh<Kernel>::SurfaceMesh(SurfaceMesh&& other) noexcept = default;
template <class Kernel>
SurfaceMesh<Kernel>& SurfaceMesh<Kernel>::operator=(SurfaceMesh&& other) noexcept = default;

template <class Kernel>
std::size_t SurfaceMesh<Kernel>::number_of_faces() const {
  // A moved-from handle counts as having no faces.
  return impl_ ? impl_->mesh.number_of_faces() : 0;
}

template <class Kernel>
SurfaceMesh<Kernel> bare_mesh(const mesh::Triangles& triangles) {
  std::vector<typename Kernel::Point_3> points;
  for (std::size_t at = 0; at + 2 < triangles.positions.size(); at += 3) {
    points.emplace_back(triangles.positions[at], triangles.positions[at + 1], triangles.positions[at + 2]);
  }
  std::vector<std::array<std::size_t, 3>> faces;
  for (std::size_t at = 0; at + 2 < triangles.triangles.size(); at += 3) {
    faces.push_back({triangles.triangles[at], triangles.triangles[at + 1], triangles.triangles[at + 2]});
  }
  SurfaceMesh<Kernel> made;
  // CGAL requires the triangles to form a manifold, consistently oriented surface already.
  CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, made.impl().mesh);
  return made;
}

}  // namespace kelvo::bench::bare_cgal
