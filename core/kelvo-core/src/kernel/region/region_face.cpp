#include "region/region_face.hpp"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <cmath>

#include "curves/boundary_wire.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFaceNotBuilt{"kernel.not_build_face_region",
                                        "The geometry kernel could not build a face from that region"};
constexpr MessageTemplate kFrameNotFinite{
    "kernel.region_plane_needs_finite_frame",
    "That region's plane needs an origin and axes of finite numbers"};

// Loops whose area is below this share of their perimeter squared are thin enough that chords
// could turn the sign the loop's area is judged by.
constexpr double kCurvedLoopShare = 1e-3;
constexpr double kStraightLoopShare = 1e-9;
constexpr int kChordsPerCurve = 64;

// Whether the wire, laid on the plane from its parameters, runs counter-clockwise there beyond
// doubt: its area by the shoelace over its edges' curves (lines exactly, any other curve through
// chords) is positive and not so small beside its perimeter that the chords could have turned it.
// Such a wire already bounds the finite side of a plane face, and the library's test of the
// point at infinity, a classification over every edge, has nothing to turn.
bool runs_counter_clockwise(const TopoDS_Wire& wire, const Handle(Geom_Surface)& plane) {
  double twice_area = 0.0, perimeter = 0.0;
  bool curved = false;
  for (TopoDS_Iterator edges(wire); edges.More(); edges.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges.Value());
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, plane, TopLoc_Location(), first, last);
    if (curve.IsNull()) return false;
    const bool straight = Geom2dAdaptor_Curve(curve).GetType() == GeomAbs_Line;
    curved = curved || !straight;
    const int chords = straight ? 1 : kChordsPerCurve;
    const bool reversed = edge.Orientation() == TopAbs_REVERSED;
    gp_Pnt2d from = curve->Value(reversed ? last : first);
    for (int k = 1; k <= chords; ++k) {
      const double t = first + (last - first) * k / chords;
      const gp_Pnt2d to = curve->Value(reversed ? first + last - t : t);
      twice_area += from.X() * to.Y() - to.X() * from.Y();
      perimeter += from.Distance(to);
      from = to;
    }
  }
  const double share = curved ? kCurvedLoopShare : kStraightLoopShare;
  return std::isfinite(twice_area) && twice_area / 2.0 > share * perimeter * perimeter;
}

}  // namespace

bool region_frame_usable(const PlaneFrame& frame, KernelError& error) {
  if (region_frame_finite(frame)) return true;
  error.kind = KernelError::Kind::invalid_argument;
  error.set(kFrameNotFinite);
  return false;
}

TopoDS_Face make_region_face(const Region& region, double offset, gp_Pnt& point, gp_Dir& normal,
                             KernelError& error, std::vector<TopoDS_Shape>* edges) {
  if (!region_frame_usable(region.frame, error)) return {};
  normal = to_dir(region.frame.normal);
  point = to_pnt(region.frame.origin).Translated(gp_Vec(normal) * offset);
  const Handle(Geom_Plane) plane =
      new Geom_Plane(gp_Ax3(point, normal, to_dir(region.frame.x_axis)));
  const TopoDS_Wire outer = make_boundary_wire(region.outer, plane, error, edges);
  if (outer.IsNull()) return {};
  BRepBuilderAPI_MakeFace face(plane, outer, !runs_counter_clockwise(outer, plane));
  for (const std::vector<Curve2d>& hole : region.holes) {
    const TopoDS_Wire wire = make_boundary_wire(hole, plane, error, edges);
    if (wire.IsNull()) return {};
    face.Add(TopoDS::Wire(wire.Reversed()));
  }
  face.Build();
  if (!face.IsDone()) {
    error.set(kFaceNotBuilt);
    return {};
  }
  TopoDS_Face made = face.Face();
  BRepLib::BuildCurves3d(made);
  return made;
}

bool region_wires(const Region& region, RegionWires& wires, KernelError& error) {
  if (!region_frame_usable(region.frame, error)) return false;
  wires.normal = to_dir(region.frame.normal);
  wires.frame = gp_Ax3(to_pnt(region.frame.origin), wires.normal, to_dir(region.frame.x_axis));
  wires.plane = gp_Pln(to_pnt(region.frame.origin), wires.normal);
  const Handle(Geom_Plane) surface = new Geom_Plane(wires.frame);
  wires.outer = make_boundary_wire(region.outer, surface, error, &wires.edges);
  if (wires.outer.IsNull()) return false;
  for (const std::vector<Curve2d>& hole : region.holes) {
    wires.loop_starts.push_back(wires.edges.size());
    wires.holes.push_back(make_boundary_wire(hole, surface, error, &wires.edges));
    if (wires.holes.back().IsNull()) return false;
  }
  BRepLib::BuildCurves3d(wires.outer);
  for (TopoDS_Wire& hole : wires.holes) BRepLib::BuildCurves3d(hole);
  return true;
}

TopoDS_Wire make_face_on_surface(const TopoDS_Wire& wire, const Handle(Geom_Surface)& surface) {
  BRepBuilderAPI_MakeFace face(surface, wire, Standard_True);
  if (!face.IsDone()) return wire;
  TopExp_Explorer first_wire(face.Face(), TopAbs_WIRE);
  if (!first_wire.More()) return wire;
  return TopoDS::Wire(first_wire.Current().Oriented(TopAbs_FORWARD));
}

void move_tracked_shapes(TrackedShapes& tracked, const TopLoc_Location& location) {
  for (std::vector<TrackedShape>* list : {&tracked.faces, &tracked.edges, &tracked.vertices}) {
    for (TrackedShape& entry : *list) entry.shape.Move(location);
  }
}

}  // namespace kelvo::kernel
