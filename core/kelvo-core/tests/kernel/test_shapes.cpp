/*
 * Builds the test shapes that take more than one Open CASCADE call, from rounded boxes and a
 * curved sheet to an open shell. Shapes come back raw, and wrapped turns one into the Solid that
 * the kernel's functions take.
 */
#include "test_shapes.hpp"

#include <BRepFilletAPI_MakeFillet.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

#include <cmath>

#include "shape/shape_impl.hpp"

namespace kelvo::kernel::test {

Solid wrapped(TopoDS_Shape shape) { return wrap_shape(std::move(shape)); }

TopoDS_Shape rounded_box_shape(double dx, double dy, double dz, double upright, double bottom) {
  const auto round = [](const TopoDS_Shape& shape, double radius, bool (*chosen)(const gp_Pnt&, const gp_Pnt&)) {
    BRepFilletAPI_MakeFillet fillet(shape);
    for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
      TopoDS_Vertex a, b;
      TopExp::Vertices(TopoDS::Edge(edges.Current()), a, b);
      if (chosen(BRep_Tool::Pnt(a), BRep_Tool::Pnt(b))) fillet.Add(radius, TopoDS::Edge(edges.Current()));
    }
    return fillet.Shape();
  };
  // The uprights go first, so the bottom rim searched next already includes their corner arcs. The
  // second pass must explore this new shape, since a fillet accepts only edges of its own shape.
  const TopoDS_Shape sides = round(box_shape(dx, dy, dz), upright, [](const gp_Pnt& a, const gp_Pnt& b) {
    return std::abs(a.Z() - b.Z()) > 1e-9;
  });
  return round(sides, bottom, [](const gp_Pnt& a, const gp_Pnt& b) {
    return std::abs(a.Z()) < 1e-9 && std::abs(b.Z()) < 1e-9;
  });
}

TopoDS_Shape domed_sheet_shape(double side, double rise) {
  TColgp_Array2OfPnt points(1, 5, 1, 5);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) {
      const double u = (i - 1) / 4.0, v = (j - 1) / 4.0;
      // Height is zero along u = 0 and u = 1; at u = 0.5 it grows from 0.5 * rise at v = 0 to 1.5
      // * rise at v = 1.
      points.SetValue(i, j, gp_Pnt(side * u, side * v, rise * 4 * u * (1 - u) * (0.5 + v * v)));
    }
  }
  return BRepBuilderAPI_MakeFace(GeomAPI_PointsToBSplineSurface(points).Surface(), 1e-7).Face();
}

Solid open_channel() {
  const Solid box = wrapped(box_shape(10, 10, 10));
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  // These indices rely on the box's face order; the bottom shares one edge with each side wall,
  // leaving eight free.
  for (std::size_t face : {0, 1, 4}) builder.Add(shell, box.shape.impl()->faces[face]);
  return wrapped(shell);
}

}  // namespace kelvo::kernel::test
