#pragma once
// The kernel's benchmarks' many-faced bodies: plates drilled through with a grid of round holes,
// one face and three edges each (two rims and a seam).
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

namespace kelvo::bench {

// `count` holes of `radius`, `per_row` to a row along X and the rows along Y, `pitch` apart both
// ways, the first centred at (`first_x`, `first_y`).
struct HoleGrid {
  int count = 0;
  int per_row = 1;
  double pitch = 10.0;
  double radius = 2.0;
  double first_x = 5.0;
  double first_y = 5.0;
};

// A `width` x `depth` x `thickness` plate with its corner at the origin, drilled at every hole of
// the grid.
inline TopoDS_Shape drilled_plate_shape(double width, double depth, double thickness, const HoleGrid& holes) {
  BRep_Builder builder;
  TopoDS_Compound drills;
  builder.MakeCompound(drills);
  for (int i = 0; i < holes.count; ++i) {
    const gp_Ax2 axis(gp_Pnt(holes.first_x + holes.pitch * (i % holes.per_row),
                             holes.first_y + holes.pitch * (i / holes.per_row), -1.0),
                      gp_Dir(0, 0, 1));
    builder.Add(drills, BRepPrimAPI_MakeCylinder(axis, holes.radius, thickness + 2.0).Shape());
  }
  return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(width, depth, thickness).Shape(), drills).Shape();
}

// `columns` holes along X by `rows` along Y, of radius 2 on a 10 mm pitch, through a plate 2 mm
// thick and 10 mm per hole each way.
inline TopoDS_Shape drilled_plate_shape(int columns, int rows) {
  return drilled_plate_shape(10.0 * columns, 10.0 * rows, 2.0, {.count = columns * rows, .per_row = columns});
}

// A 720 x 150 x 5 mm plate drilled with 71 x 14 holes of radius 3: 1,000 faces, the per-face reads'
// benchmark part.
inline TopoDS_Shape thousand_face_plate_shape() {
  return drilled_plate_shape(720.0, 150.0, 5.0,
                             {.count = 71 * 14, .per_row = 71, .radius = 3.0, .first_x = 10.0, .first_y = 12.0});
}

}  // namespace kelvo::bench
