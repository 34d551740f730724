/*
 * Turns wires on a plane into a face, sweeps that face along z into a prism, tests the result and
 * moves it onto a sketch's plane. A caller runs the functions in that order, and runs whole_solid
 * itself before placing, because place_flat_sweep does not make that test. The building steps
 * report failure through a message the caller supplies, while whole_solid only answers yes or no
 * and leaves the error to its caller.
 */
#include "extrusion/flat_sweep.hpp"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>
#include <gp_Trsf.hxx>

#include "naming/prism_faces.hpp"
#include "region/region_face.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kFlatSameParameter = 1e-7;

}  // namespace

TopoDS_Face flat_face(const Handle(Geom_Plane)& plane, const TopoDS_Wire& outer,
                      const TopoDS_Wire* hole, const MessageTemplate& not_built,
                      KernelError& error) {
  BRepBuilderAPI_MakeFace maker(plane, make_face_on_surface(outer, plane), Standard_True);
  if (hole != nullptr && maker.IsDone()) {
    // A hole has to wind against the outer boundary for the material to lie between the two, hence
    // the reversal.
    maker.Add(TopoDS::Wire(make_face_on_surface(*hole, plane).Reversed()));
  }
  if (!maker.IsDone()) {
    error.set(not_built);
    return {};
  }
  TopoDS_Face face = maker.Face();
  BRepLib::BuildCurves3d(face);
  BRepLib::SameParameter(face, kFlatSameParameter, Standard_True);
  return face;
}

std::unique_ptr<BRepPrimAPI_MakePrism> sweep_flat_face(const TopoDS_Face& face, double height,
                                                       const MessageTemplate& not_swept,
                                                       KernelError& error) {
  auto prism = std::make_unique<BRepPrimAPI_MakePrism>(face, gp_Vec(0.0, 0.0, height),
                                                       Standard_False, Standard_True);
  prism->Build();
  if (prism->IsDone()) return prism;
  error.set(not_swept);
  return nullptr;
}

bool whole_solid(const TopoDS_Shape& shape) {
  return !shape.IsNull() && volume_of(shape) > 0.0 &&
         BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
}

Solid place_flat_sweep(const TopoDS_Shape& shape, const PlaneFrame& frame, double start,
                       double height, TrackedShapes* tracked, NamingHistory* history,
                       const MessageTemplate& no_volume, KernelError& error) {
  const gp_Dir normal = to_dir(frame.normal);
  // The shape was swept from z = 0, so `start` enters only here: with start 5 and height -3 the
  // sweep begins 5 along the normal and runs back to 2.
  const gp_Pnt base = to_pnt(frame.origin).Translated(gp_Vec(normal) * start);
  gp_Trsf placement;
  placement.SetDisplacement(gp::XOY(), gp_Ax3(base, normal, to_dir(frame.x_axis)));
  const TopLoc_Location location(placement);
  // The tracked shapes need the very same location as the solid, since a moved shape no longer
  // counts as the same shape as its unmoved self.
  if (tracked != nullptr) move_tracked_shapes(*tracked, location);
  Solid solid = wrap_prism(shape.Moved(location), base, normal, height, error, &no_volume);
  if (!solid.empty() && tracked != nullptr && history != nullptr) {
    apply_tracked_shapes(*tracked, solid, *history);
  }
  return solid;
}

}  // namespace kelvo::kernel
