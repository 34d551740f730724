#pragma once
// The kernel's benchmarks' many-faced body: a plate 2 mm thick drilled with a grid of holes of
// radius 2 on a 10 mm pitch, one face and three edges each (two rims and a seam).
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

namespace kelvo::bench {

// `columns` holes along X by `rows` along Y, the plate 10 mm per hole each way.
inline TopoDS_Shape drilled_plate_shape(int columns, int rows) {
  BRep_Builder builder;
  TopoDS_Compound drills;
  builder.MakeCompound(drills);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const gp_Ax2 axis(gp_Pnt(5.0 + 10.0 * i, 5.0 + 10.0 * j, -1.0), gp_Dir(0, 0, 1));
      builder.Add(drills, BRepPrimAPI_MakeCylinder(axis, 2.0, 4.0).Shape());
    }
  }
  const TopoDS_Shape plate = BRepPrimAPI_MakeBox(10.0 * columns, 10.0 * rows, 2.0).Shape();
  return BRepAlgoAPI_Cut(plate, drills).Shape();
}

}  // namespace kelvo::bench
