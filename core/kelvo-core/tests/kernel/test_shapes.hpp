#pragma once
// Real Open CASCADE shapes for the tests of the kernel and the libraries above it, wrapped the way
// the kernel wraps its results.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Circle.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include <initializer_list>

#include "kelvo/curve_geometry.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel::test {

inline TopoDS_Shape box_shape(double dx, double dy, double dz, gp_Pnt corner = gp_Pnt()) {
  return BRepPrimAPI_MakeBox(corner, dx, dy, dz).Shape();
}

// Radius and height along +Z from the origin.
inline TopoDS_Shape cylinder_shape(double radius, double height) {
  return BRepPrimAPI_MakeCylinder(radius, height).Shape();
}

inline TopoDS_Shape sphere_shape(double radius, gp_Pnt centre = gp_Pnt()) {
  return BRepPrimAPI_MakeSphere(centre, radius).Shape();
}

// A 20 x 20 x 10 plate with a through hole of radius 3 at its middle.
inline TopoDS_Shape drilled_plate_shape() {
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 3, 12).Shape();
  return BRepAlgoAPI_Cut(box_shape(20, 20, 10), drill).Shape();
}

// A square sheet in the XY plane: one face whose rim edges belong to it alone.
inline TopoDS_Shape sheet_shape(double side) {
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), 0, side, 0, side).Shape();
}

// The closed polygon through the corners, its first edge starting at the first corner.
inline TopoDS_Wire closed_polygon(std::initializer_list<gp_Pnt> corners) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const gp_Pnt& corner : corners) polygon.Add(corner);
  polygon.Close();
  return polygon.Wire();
}

// A wire of one circle, or of the arc of it between two angles, about the axes' main direction.
inline TopoDS_Wire circle_wire(const gp_Ax2& axes, double radius) {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_Circle(axes, radius)).Edge()).Wire();
}
inline TopoDS_Wire arc_wire(const gp_Ax2& axes, double radius, double from, double to) {
  return BRepBuilderAPI_MakeWire(
             BRepBuilderAPI_MakeEdge(new Geom_Circle(axes, radius), from, to).Edge()).Wire();
}

inline TopoDS_Compound compound_of(std::initializer_list<TopoDS_Shape> shapes) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& shape : shapes) builder.Add(compound, shape);
  return compound;
}

Solid wrapped(TopoDS_Shape shape);
// The shape of a body, as the exchange functions take one.
inline Shape body(TopoDS_Shape shape) { return wrapped(std::move(shape)).shape; }

// Cubes of the given sides along x, `gap` apart, as one body.
inline Solid cubes_in_a_row(double first, double second, double gap) {
  return wrapped(compound_of({box_shape(first, first, first), box_shape(second, second, second, gp_Pnt(first + gap, 0, 0))}));
}

// A box from the origin with its four upright edges rounded by `upright` and then the rim of its
// bottom by `bottom`: the enclosure every shell of a moulded part starts from.
TopoDS_Shape rounded_box_shape(double dx, double dy, double dz, double upright, double bottom);

// A sheet bent in both directions: one B-spline face over the square from (0, 0) to (side, side).
TopoDS_Shape domed_sheet_shape(double side, double rise);

// Three walls of a 10 mm box (left, right, bottom) as one open shell: a sheet whose shared edges are
// interior and whose other edges are free.
Solid open_channel();

// The square from (-half, -half) to (half, half) in the XY plane's frame, counter-clockwise.
inline kelvo::SketchRegion square_region(double half) {
  kelvo::SketchRegion region;
  region.frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const kelvo::Vec2 corners[] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    kelvo::CurveGeometry line;
    line.start = corners[i];
    line.end = corners[(i + 1) % 4];
    region.outer.push_back(line);
  }
  region.area = 4 * half * half;
  return region;
}

}  // namespace kelvo::kernel::test
