#pragma once
// The exporters' side of meshing: the bodies of an export gathered into one compound that carries
// triangles at the export tolerance, and the triangles of a triangulated shape read back, welded or
// as a file gave them.
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

#include "kernel/export_meshing.hpp"

namespace kelvo::kernel {

// One compound of the bodies, in their order, one child per body. An exact body is checked, then
// copied (topology only, sharing its geometry) and the copy is meshed at `tolerance` mm and 15
// degrees: the bodies' own faces, which undo's images and other results share, and their display
// triangles are never touched. A mesh body goes in as it is. `open_bodies` gets the positions of
// the bodies that are not closed. A null shape on a refusal; Open CASCADE failures reach the caller.
TopoDS_Shape export_compound(const std::vector<Shape>& bodies, double tolerance,
                             std::vector<std::uint64_t>& open_bodies, KernelError& error);

// Every edge but the degenerate ones borders exactly two faces (a seam counts its face twice).
// False for a shape without edges.
bool every_edge_joins_two_faces(const TopoDS_Shape& shape);

// Drops, in place, every triangle naming one node twice or having two corners at one point in single
// precision, as the mesh files hold them; the survivors keep their order, and a face left without
// triangles keeps its nodes.
void drop_degenerate_triangles(const TopoDS_Shape& shape);

// Appends the triangulation's nodes, placed by the location, and its triangles as they stand (no
// welding, no turning), moved past the vertices already there. Nothing for a triangulation
// without nodes; the box is left alone.
void append_triangulation(const Handle(Poly_Triangulation)& triangulation, const TopLoc_Location& location,
                          ImportedMesh& mesh);

// The triangulation's nodes and triangles as they stand (no welding, no turning), from 0, with
// their box. Empty for a triangulation without nodes.
ImportedMesh triangulation_to_triangles(const Handle(Poly_Triangulation)& triangulation);

// Every face's triangles, faces in explorer order, placed by the face's location and turned to
// face out of a reversed face. Points at exactly the same position are one vertex (-0 and 0 too);
// a triangle whose corners weld together is dropped; a face without triangles is only counted.
TriangulatedShape shape_triangles(const TopoDS_Shape& shape);

// The triangles the shape's faces carry, before any welding.
std::uint64_t count_triangles(const TopoDS_Shape& shape);

}  // namespace kelvo::kernel
