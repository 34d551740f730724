#include "offset/offset_skin.hpp"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRep_Builder.hxx>
#include <BRepLib.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS_Solid.hxx>

#include "kernel/tessellation.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

Shape thick_solid_operand(const Shape& body) {
  Shape copy = deep_copy_shape(body);
  if (!copy) throw Standard_ConstructionError("the body could not be copied");
  return copy;
}

TopoDS_Shape offset_skin(BRepOffsetAPI_MakeOffsetShape& builder, const TopoDS_Shape& shape,
                         double distance) {
  run_bounded("the offset", [&](const Message_ProgressRange& range) {
    builder.PerformByJoin(shape, distance, kOffsetTolerance, BRepOffset_Skin, Standard_False,
                          Standard_False, GeomAbs_Intersection, Standard_False, range);
  });
  return builder.IsDone() ? builder.Shape() : TopoDS_Shape();
}

TopoDS_Shape close_offset_shell(const TopoDS_Shape& offset) {
  if (offset.IsNull() || TopExp_Explorer(offset, TopAbs_SOLID).More()) return offset;
  TopExp_Explorer shells(offset, TopAbs_SHELL);
  if (!shells.More()) return offset;
  const TopoDS_Shape shell = shells.Current();
  shells.Next();
  // Several shells could be a skin and its voids, which only the builder could tell apart.
  if (shells.More() || !BRep_Tool::IsClosed(shell)) return offset;
  BRep_Builder builder;
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  // Turns the shell round when it faces inward, so that the solid holds material.
  BRepLib::OrientClosedSolid(solid);
  return solid;
}

}  // namespace kelvo::kernel
