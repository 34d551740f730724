#pragma once
// The plate the offset benchmarks work on: 100 x 100 x 10 with 64 through holes of radius 3 on a
// 12.5 mm grid, made once.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline const kernel::Solid& perforated_plate() {
  static const kernel::Solid plate = [] {
    BRep_Builder builder;
    TopoDS_Compound drills;
    builder.MakeCompound(drills);
    for (int i = 0; i < 64; ++i) {
      const gp_Ax2 axis(gp_Pnt(6.25 + 12.5 * (i % 8), 6.25 + 12.5 * (i / 8), -1.0), gp_Dir(0, 0, 1));
      builder.Add(drills, BRepPrimAPI_MakeCylinder(axis, 3.0, 12.0).Shape());
    }
    return kernel::wrap_shape(BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(100.0, 100.0, 10.0).Shape(), drills).Shape());
  }();
  return plate;
}

}  // namespace kelvo::bench
