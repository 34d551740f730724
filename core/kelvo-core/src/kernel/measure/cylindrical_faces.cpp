#include "kernel/cylindrical_faces.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Cylinder.hxx>

#include <algorithm>
#include <cmath>

#include "measure/face_geometry.hpp"

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// One full turn less 1e-6 rad.
constexpr double kFullTurnSpan = 6.283184307179586;
constexpr double kShortestCylinderVector = 1e-7;

CylindricalFace read_cylindrical_face(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return {};
  double u_min = 0.0, u_max = 0.0, v_min = 0.0, v_max = 0.0;
  BRepTools::UVBounds(face, u_min, u_max, v_min, v_max);
  if (!std::isfinite(u_min) || !std::isfinite(u_max) || !std::isfinite(v_min) || !std::isfinite(v_max)) return {};
  gp_Pnt point;
  gp_Vec du, dv;
  surface.D1((u_min + u_max) / 2.0, (v_min + v_max) / 2.0, point, du, dv);
  gp_Vec normal = du.Crossed(dv);
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  if (normal.Magnitude() <= kShortestCylinderVector) return {};
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Ax1& axis = cylinder.Axis();
  const gp_Vec from_axis(axis.Location(), point);
  const gp_Vec radial =
      from_axis - gp_Vec(axis.Direction()) * from_axis.Dot(gp_Vec(axis.Direction()));
  if (radial.Magnitude() <= kShortestCylinderVector) return {};
  CylindricalFace entry;
  entry.present = u_max - u_min >= kFullTurnSpan;
  entry.piece = !entry.present;
  entry.bore = normal.Dot(radial) < 0.0;
  entry.diameter = 2.0 * cylinder.Radius();
  entry.axis_start = to_vec3(axis.Location().XYZ() + axis.Direction().XYZ() * v_min);
  entry.axis_end = to_vec3(axis.Location().XYZ() + axis.Direction().XYZ() * v_max);
  return entry;
}

// A neighbour's normal leaning less than this along the axis neither opens nor closes the wall:
// it carries the wall on (another piece of the same cylinder) rather than ending it.
constexpr double kEndingLean = 1e-3;

// A flat face's normal is the same everywhere, so it is read without finding the point on it: the
// face a plate's holes all open into would otherwise be searched once for each of them.
bool outward_normal(const TopoDS_Face& face, const gp_Pnt& at, gp_Dir& normal) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() == GeomAbs_Plane) {
    gp_Pnt point;
    return face_point_normal(surface, 0.0, 0.0, point, normal);
  }
  return face_normal_at(face, at, normal) == FaceNormal::found;
}

WallEnd joined(WallEnd held, WallEnd met) {
  if (held == WallEnd::closed || met == WallEnd::closed) return WallEnd::closed;
  return held == WallEnd::open || met == WallEnd::open ? WallEnd::open : WallEnd::unknown;
}

// One edge that ends a wall: where its middle lies, and at which end of the wall's axis.
struct EndEdge {
  TopoDS_Edge edge;
  gp_Pnt middle;
  bool at_end = false;
};

double along_axis(const gp_Ax1& axis, const gp_Pnt& point) {
  return gp_Vec(axis.Location(), point).Dot(gp_Vec(axis.Direction()));
}

// Each edge round the wall but the lines along it (its seam, the cuts where it is in pieces) ends
// the wall at the end its middle lies nearer.
std::vector<EndEdge> end_edges(const TopoDS_Face& wall, gp_Ax1& axis) {
  const BRepAdaptor_Surface surface(wall, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return {};
  axis = surface.Cylinder().Axis();
  std::vector<EndEdge> edges;
  std::vector<double> runs;  // how far each edge runs along the axis
  double low = 0.0, high = 0.0;
  for (TopExp_Explorer it(wall, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
    if (BRep_Tool::Degenerated(edge)) continue;
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) continue;
    const gp_Pnt middle = curve->Value((first + last) / 2.0);
    const double v = along_axis(axis, middle);
    low = edges.empty() ? v : std::min(low, v);
    high = edges.empty() ? v : std::max(high, v);
    edges.push_back({edge, middle, false});
    runs.push_back(std::abs(along_axis(axis, curve->Value(last)) - along_axis(axis, curve->Value(first))));
  }
  std::vector<EndEdge> ends;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (runs[i] > (high - low) / 2.0) continue;
    edges[i].at_end = along_axis(axis, edges[i].middle) > (low + high) / 2.0;
    ends.push_back(edges[i]);
  }
  return ends;
}

// Past an open end the material is behind every face met there, whose outward normal so points on
// along the axis; a floor's or a drill point's points back into the wall's span.
WallEnds read_wall_ends(const TopoDS_Face& wall, const gp_Ax1& axis, const std::vector<EndEdge>& edges,
                        const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  WallEnds ends;
  for (const EndEdge& end : edges) {
    const int index = edge_faces.FindIndex(end.edge);
    if (index == 0) continue;
    for (const TopoDS_Shape& other : edge_faces.FindFromIndex(index)) {
      if (other.IsSame(wall)) continue;
      gp_Dir normal;
      if (!outward_normal(TopoDS::Face(other), end.middle, normal)) continue;
      const double lean = gp_Vec(normal).Dot(gp_Vec(axis.Direction())) * (end.at_end ? 1.0 : -1.0);
      const WallEnd met = lean > kEndingLean ? WallEnd::open : lean < -kEndingLean ? WallEnd::closed : WallEnd::unknown;
      WallEnd& held = end.at_end ? ends.end : ends.start;
      held = joined(held, met);
    }
  }
  return ends;
}

}  // namespace

std::vector<WallEnds> wall_ends(const Shape& body, const std::vector<std::uint64_t>& faces) {
  std::vector<WallEnds> ends(faces.size());
  if (!body || faces.empty()) return ends;
  const Shape::Impl& impl = *body.impl();
  run_guarded(
      [&] {
        // Only the edges that end the walls asked are mapped to the faces they bound: a plate of
        // many holes is walked once, face by face, and nothing else is kept of it.
        std::vector<std::vector<EndEdge>> walls(faces.size());
        std::vector<gp_Ax1> axes(faces.size());
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        for (std::size_t i = 0; i < faces.size(); ++i) {
          if (faces[i] >= impl.faces.size()) continue;
          walls[i] = run_guarded([&] { return end_edges(impl.faces[faces[i]], axes[i]); },
                                 [](const Standard_Failure&) { return std::vector<EndEdge>{}; });
          for (const EndEdge& end : walls[i]) {
            if (!edge_faces.Contains(end.edge)) edge_faces.Add(end.edge, TopTools_ListOfShape());
          }
        }
        for (const TopoDS_Face& face : impl.faces) {
          for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
            const int index = edge_faces.FindIndex(it.Current());
            if (index == 0) continue;
            TopTools_ListOfShape& met = edge_faces.ChangeFromIndex(index);
            if (std::none_of(met.begin(), met.end(), [&](const TopoDS_Shape& held) { return held.IsSame(face); })) {
              met.Append(face);
            }
          }
        }
        for (std::size_t i = 0; i < faces.size(); ++i) {
          if (walls[i].empty()) continue;
          ends[i] = run_guarded([&] { return read_wall_ends(impl.faces[faces[i]], axes[i], walls[i], edge_faces); },
                                [](const Standard_Failure&) { return WallEnds{}; });
        }
        return true;
      },
      [](const Standard_Failure&) { return false; });
  return ends;
}

std::vector<CylindricalFace> find_cylindrical_faces(const Shape& body) {
  if (!body) return {};
  Shape::Impl& impl = *body.impl();
  std::call_once(impl.cylinders_once, [&impl] {
    impl.cylinders.reserve(impl.faces.size());
    for (const TopoDS_Face& face : impl.faces) {
      impl.cylinders.push_back(run_guarded([&] { return read_cylindrical_face(face); },
                                           [](const Standard_Failure&) { return CylindricalFace{}; }));
    }
  });
  return impl.cylinders;
}

}  // namespace kelvo::kernel
