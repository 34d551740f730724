#pragma once
// Merging the faces of one surface and the edges of one curve that a boolean leaves side by side.
#include <BRepTools_History.hxx>
#include <TopoDS_Shape.hxx>

#include "naming/lineage_capture.hpp"

class BRepAlgoAPI_BuilderAlgo;

namespace kelvo::kernel {

// Whether merging could change the shape: two faces meet at an edge on surfaces that might be one,
// or a vertex joins just two edges on curves that might be one. Errs towards yes, so that a no
// can be trusted; every test is far looser than the merge's own.
bool may_merge_same_domain(const TopoDS_Shape& shape);
// Whether two faces on different free-form surfaces meet at an edge of the shape.
bool meets_free_form_neighbour(const TopoDS_Shape& shape);

// A boolean's result once merged, and the history from the builder's operands to it; null where
// nothing was merged, and the builder's own history holds.
struct MergedResult {
  TopoDS_Shape shape;
  Handle(BRepTools_History) history;
};

// The builder's result with such faces (unless `faces` is false) and edges merged (angular
// tolerance 1e-12). The merge walks the whole result however little it finds, so a result with
// nothing to merge is handed back as it is. The builder's operands are never written to: a result
// shares every element the boolean left alone with them, and the merge, even in its safe mode,
// adds curves onto the edges of the faces it joins, so it works on a copy of the result.
MergedResult merge_same_domain(BRepAlgoAPI_BuilderAlgo& builder, bool faces = true);

// What the builder made of its operands, the merge after it included.
BuilderHistory history_of(BRepAlgoAPI_BuilderAlgo& builder, const MergedResult& merged);

}  // namespace kelvo::kernel
