#pragma once
// The steps of sewing a polyhedron that its tests reach one by one.
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS_Shell.hxx>

#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron/polyhedron_faces.hpp"

namespace kelvo::kernel {

// Builds one face per record, in the order that lets flat faces start their full circles where
// round and sphere faces left their rims, and adds each to the sewing; stops at the first failure,
// numbered.
FaceFailure add_polyhedron_faces(BRepBuilderAPI_Sewing& sewing, const std::vector<FlatFace>& flat,
                                 const std::vector<RoundFace>& round,
                                 const std::vector<SphereFace>& spheres);

// One solid with voids per outermost shell (shells nested at odd depth are its voids), or a
// compound of several; checked for validity and volume. An empty Solid and `error` filled when a
// shell makes no solid or a void has nothing around it.
Solid solid_from_shells(const std::vector<TopoDS_Shell>& shells, KernelError& error);

}  // namespace kelvo::kernel
