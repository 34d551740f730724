#pragma once
// The symmetry analyses of one body of a document: the triangles they compare (a mesh body's own,
// an exact body's tessellation finer than the tolerance) and what the body cannot be asked.
#include <cstdint>
#include <vector>

#include "analysis/mirror_planes.hpp"
#include "analysis/rotation_axes.hpp"
#include "document/body.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::analysis {

enum class SurfaceSource : std::uint8_t {
  analysed = 0,
  wire_body = 1,       // an exact shape without faces
  untriangulated = 2,  // the tessellation failed: `failure` says why
  no_surface = 3,      // neither a mesh nor an exact body with a shape
};

// What was compared, before the analysis ran.
struct BodySurface {
  SurfaceSource source = SurfaceSource::no_surface;
  kernel::KernelError failure;
  mesh::Triangles tessellation;                // an exact body's; empty for a mesh body
  const mesh::Triangles* triangles = nullptr;  // the ones analysed
  double tolerance = 0.0;                      // 0 for a mesh body without one: the sampler defaults it
  std::vector<RoundFaceAxis> round_faces;      // an exact body's whole cylinders

  std::uint64_t triangle_count() const { return triangles ? triangles->triangles.size() / 3 : 0; }
};

// `tolerance` not above 0 means the default; an exact body's comes from its exact box.
BodySurface body_surface(const doc::Body& body, double tolerance);

template <typename Result>
struct BodySymmetry {
  SurfaceSource source = SurfaceSource::no_surface;
  kernel::KernelError failure;
  std::uint64_t triangles = 0;
  Result result;
};

BodySymmetry<MirrorPlanesResult> body_mirror_planes(const doc::Body& body, double tolerance);
BodySymmetry<RotationAxesResult> body_rotation_axes(const doc::Body& body, double tolerance);

}  // namespace kelvo::analysis
