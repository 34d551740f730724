#pragma once
// One body of 1,000 faces in 325 lumps on a 400 x 200 mm field, as a patterned part would be: 200
// cylinders (side, top, bottom), 50 boxes, 50 spheres and 25 cones (side and base). Made once.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <stdexcept>

#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline const kernel::Solid& thousand_faces() {
  static const kernel::Solid body = [] {
    BRep_Builder builder;
    TopoDS_Compound lumps;
    builder.MakeCompound(lumps);
    int slot = 0;
    const auto next_place = [&slot] {
      const gp_Pnt place(10.0 + 20.0 * (slot % 20), 10.0 + 12.0 * (slot / 20), 0.0);
      ++slot;
      return place;
    };
    for (int i = 0; i < 200; ++i) builder.Add(lumps, BRepPrimAPI_MakeCylinder(gp_Ax2(next_place(), gp_Dir(0, 0, 1)), 4.0, 10.0).Shape());
    for (int i = 0; i < 50; ++i) builder.Add(lumps, BRepPrimAPI_MakeBox(next_place(), 8.0, 8.0, 8.0).Shape());
    for (int i = 0; i < 50; ++i) builder.Add(lumps, BRepPrimAPI_MakeSphere(next_place(), 5.0).Shape());
    for (int i = 0; i < 25; ++i) builder.Add(lumps, BRepPrimAPI_MakeCone(gp_Ax2(next_place(), gp_Dir(0, 0, 1)), 5.0, 0.0, 10.0).Shape());
    kernel::Solid solid = kernel::wrap_shape(lumps);
    if (solid.shape.face_count() != 1000) throw std::logic_error("the benchmark body lost its 1,000 faces");
    return solid;
  }();
  return body;
}

}  // namespace kelvo::bench
