#pragma once
// Merging the faces of one surface and the edges of one curve that a boolean leaves side by side.
class BRepAlgoAPI_BuilderAlgo;
class TopoDS_Shape;

namespace kelvo::kernel {

// Whether merging could change the shape: two faces meet at an edge on surfaces that might be one,
// or a vertex joins just two edges on curves that might be one. Errs towards yes, so that a no
// can be trusted; every test is far looser than the merge's own.
bool may_merge_same_domain(const TopoDS_Shape& shape);

// The builder's result with such faces and edges merged (angular tolerance 1e-12), its history
// carried on. The merge walks the whole result however little it finds, so a result with nothing
// to merge is left as it is: the merge would hand back the very same shape.
void merge_same_domain(BRepAlgoAPI_BuilderAlgo& builder);

}  // namespace kelvo::kernel
