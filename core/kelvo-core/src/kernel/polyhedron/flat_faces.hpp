#pragma once
// Flat faces of a polyhedron: the plane of the record's normal bounded by its loops, with
// straight, circular, elliptic and hyperbolic edges.
#include <TopoDS_Face.hxx>

#include <cstdint>
#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron/polyhedron_faces.hpp"

namespace kelvo::kernel {

// The face, healed by ShapeFix_Face; a null face with `failure` set (numbered as face `number` of
// `total`) when it cannot be built. A zero normal or axis, or a circle starting on its own axis,
// throws Standard_ConstructionError to the caller.
TopoDS_Face build_flat_face(const FlatFace& record, const std::vector<Seam>& seams,
                            std::uint64_t total, std::uint64_t number, FaceFailure& failure);

}  // namespace kelvo::kernel
