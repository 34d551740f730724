#pragma once
// The offset steps the surface offset, the hollow and the press-pull share: the whole-shape offset
// with sharp corners joined by intersection, and closing what an offset of a solid hands back.
#include <TopoDS_Shape.hxx>

#include "kernel/solid.hpp"

class BRepOffsetAPI_MakeOffsetShape;

namespace kelvo::kernel {

// The tolerance the offset builders, and the sewing that assembles their surfaces, work to.
inline constexpr double kOffsetTolerance = 1e-6;

// What a thick solid or a press-pull is built from: a copy of the body whose faces, edges and
// vertices keep their numbers. The offset builders widen tolerances of the shape they are given, in
// place, and a body's shape is shared with the states its document keeps. Open CASCADE failures
// pass to the caller, and a body that cannot be copied throws one.
Shape thick_solid_operand(const Shape& body);

// Runs the caller's builder (kept to trace the history afterwards) on the shape; a null shape when
// it is not done. Reports nothing; Open CASCADE failures pass to the caller.
TopoDS_Shape offset_skin(BRepOffsetAPI_MakeOffsetShape& builder, const TopoDS_Shape& shape,
                         double distance);

// The offset builders hand back the skin of some solids (a plate with holes, for one) as a closed
// shell rather than a solid. A shape without a solid that is one closed shell comes back as the
// solid it bounds, made of the very same faces, so the builder's history still lands on it; any
// other shape comes back as it is.
TopoDS_Shape close_offset_shell(const TopoDS_Shape& offset);

}  // namespace kelvo::kernel
