#pragma once
// Counting the faces of a body that fail the geometry check, for the refusals of the importers and
// of paste (their arguments: kernel/face_health.hpp).
#include <BRepCheck_Analyzer.hxx>
#include <TopoDS_Shape.hxx>

#include "kernel/face_health.hpp"

namespace kelvo::kernel {

// Zeroes the record, then counts the faces of `body` as a face explorer meets them (a face shared
// by two shells twice) and those of them the analyzer, already run on `body`, finds invalid. The
// caller fills in the index, the total and the failing bodies.
void count_invalid_faces(FaceCheckCount& count, const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& body);

}  // namespace kelvo::kernel
