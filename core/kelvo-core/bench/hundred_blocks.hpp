#pragma once
// The exchange benchmarks' file of many parts: 100 blocks of 10 faces each, four holes drilled
// through a 20 x 20 x 10 block, laid out ten to a row.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <stdexcept>
#include <vector>

#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline const std::vector<kernel::Shape>& hundred_blocks() {
  static const std::vector<kernel::Shape> bodies = [] {
    std::vector<kernel::Shape> made;
    for (int i = 0; i < 100; ++i) {
      const gp_Pnt corner(30.0 * (i % 10), 30.0 * (i / 10), 0.0);
      TopoDS_Shape block = BRepPrimAPI_MakeBox(corner, 20, 20, 10).Shape();
      for (int hole = 0; hole < 4; ++hole) {
        const gp_Pnt centre(corner.X() + 5 + 10 * (hole % 2), corner.Y() + 5 + 10 * (hole / 2), -1);
        block = BRepAlgoAPI_Cut(block, BRepPrimAPI_MakeCylinder(gp_Ax2(centre, gp_Dir(0, 0, 1)), 2, 12).Shape()).Shape();
      }
      made.push_back(kernel::wrap_shape(block).shape);
      if (made.back().face_count() != 10) throw std::logic_error("a benchmark block lost its 10 faces");
    }
    return made;
  }();
  return bodies;
}

}  // namespace kelvo::bench
