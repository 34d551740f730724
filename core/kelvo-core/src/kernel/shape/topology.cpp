#include "shape/topology.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "curves/curves.hpp"
#include "measure/closed_form_measures.hpp"
#include "shape/occt_values.hpp"

namespace kelvo::kernel {

namespace {

constexpr std::array<std::string_view, 7> kRankedSideNames = {"Left", "Right", "Front", "Back",
                                                             "Bottom", "Top", "Side"};

std::uint32_t side_name_rank(const std::string& name) {
  const auto found = std::find(kRankedSideNames.begin(), kRankedSideNames.end(), name);
  return static_cast<std::uint32_t>(found - kRankedSideNames.begin());  // 7 when absent
}

std::int32_t curve_kind_rank(const std::string& kind) {
  if (kind == "line") return 0;
  if (kind == "circle") return 1;
  if (kind == "ellipse") return 2;
  if (kind == "bspline") return 3;
  return 4;
}

struct VertexSortKey {
  std::int64_t z = 0;
  std::int64_t y = 0;
  std::int64_t x = 0;
  auto operator<=>(const VertexSortKey&) const = default;
};

VertexSortKey vertex_sort_key(const TopoDS_Vertex& vertex) {
  const gp_Pnt point = BRep_Tool::Pnt(vertex);
  return {order_key_units(point.Z()), order_key_units(point.Y()), order_key_units(point.X())};
}

// Keys are computed once, in list order; the sort moves positions, then each shape once.
template <class Element, class KeyOf>
void stable_sort_by_key(std::vector<Element>& elements, KeyOf key_of) {
  if (elements.size() < 2) return;
  using Key = decltype(key_of(elements.front()));
  std::vector<Key> keys;
  keys.reserve(elements.size());
  for (const Element& element : elements) keys.push_back(key_of(element));
  std::vector<std::size_t> order(elements.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Element> sorted;
  sorted.reserve(elements.size());
  for (std::size_t position : order) sorted.push_back(std::move(elements[position]));
  elements = std::move(sorted);
}

// `expected`, how many there may be, sizes the list and the map once: a shape copied into a list
// that grows is copied again at every growth.
template <class Element>
std::vector<Element> distinct_sub_shapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind,
                                         Element (*cast)(const TopoDS_Shape&), std::size_t expected = 0) {
  std::vector<Element> result;
  result.reserve(expected);
  TopTools_MapOfShape seen(static_cast<Standard_Integer>(std::min<std::size_t>(expected, 1u << 20)) + 1);
  for (TopExp_Explorer explorer(shape, kind); explorer.More(); explorer.Next()) {
    const TopoDS_Shape& current = explorer.Current();
    if (seen.Add(current)) result.push_back(cast(current));
  }
  return result;
}

// Whether the explorer meets a vertex outside every face: loose in a face, a solid or a compound,
// or on an edge outside the faces. Such shapes keep the explorer's own walk for their vertices.
bool holds_loose_vertices(const TopoDS_Shape& shape) {
  if (TopExp_Explorer(shape, TopAbs_VERTEX, TopAbs_FACE).More()) return true;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    for (TopoDS_Iterator parts(faces.Current()); parts.More(); parts.Next()) {
      if (parts.Value().ShapeType() == TopAbs_VERTEX) return true;
    }
  }
  return false;
}

TopoDS_Edge as_edge(const TopoDS_Shape& shape) { return TopoDS::Edge(shape); }
TopoDS_Vertex as_vertex(const TopoDS_Shape& shape) { return TopoDS::Vertex(shape); }

}  // namespace

std::int64_t order_key_units(double value) {
  constexpr double kKeyUnit = 1e-6;
  const double units = value / kKeyUnit;
  // llround's answer is unspecified for these.
  if (std::isnan(units)) return 0;
  constexpr double kLimit = 9.2e18;
  if (units >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (units <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return std::llround(units);
}

Vec3 oriented_face_plane(const TopoDS_Face& face, const gp_Pln& plane) {
  gp_Dir normal = plane.Axis().Direction();
  if (!plane.Position().Direct()) normal.Reverse();
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  return to_vec3(normal);
}

std::string face_side_name(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() == GeomAbs_Cylinder) return "Side";
  if (surface.GetType() != GeomAbs_Plane) return "Face";
  const Vec3 n = oriented_face_plane(face, surface.Plane());
  const double ax = std::fabs(n[0]);
  const double ay = std::fabs(n[1]);
  const double az = std::fabs(n[2]);
  if (ax >= ay && ax >= az) return n[0] < 0 ? "Left" : "Right";
  if (ay >= az) return n[1] < 0 ? "Front" : "Back";
  return n[2] < 0 ? "Bottom" : "Top";
}

std::string surface_type_name(GeomAbs_SurfaceType type) {
  switch (type) {
    case GeomAbs_Plane: return "plane";
    case GeomAbs_Cylinder: return "cylinder";
    case GeomAbs_Cone: return "cone";
    case GeomAbs_Sphere: return "sphere";
    case GeomAbs_Torus: return "torus";
    case GeomAbs_BezierSurface:
    case GeomAbs_BSplineSurface: return "spline surface";
    case GeomAbs_SurfaceOfRevolution: return "surface of revolution";
    case GeomAbs_SurfaceOfExtrusion: return "surface of extrusion";
    case GeomAbs_OffsetSurface: return "offset surface";
    default: return "other";
  }
}

EdgeKey edge_order_key(const TopoDS_Edge& edge) {
  // A line in closed form, unless its key could then read other units than the integration gives.
  if (const std::optional<ClosedFormMeasure> line = straight_edge_measure(edge)) {
    const gp_Pnt& centre = line->centre;
    if (order_key_settled(line->size, line->size_error) && order_key_settled(centre.X(), line->centre_error) &&
        order_key_settled(centre.Y(), line->centre_error) && order_key_settled(centre.Z(), line->centre_error)) {
      return {order_key_units(centre.Z()), order_key_units(centre.Y()), order_key_units(centre.X()),
              order_key_units(line->size), curve_kind_rank("line")};
    }
  }
  GProp_GProps properties;
  BRepGProp::LinearProperties(edge, properties, Standard_False, Standard_False);
  const gp_Pnt centre = properties.CentreOfMass();
  return {order_key_units(centre.Z()), order_key_units(centre.Y()), order_key_units(centre.X()),
          order_key_units(properties.Mass()), curve_kind_rank(edge_curve_kind(edge))};
}

std::vector<TopoDS_Edge> distinct_edges(const TopoDS_Shape& shape) {
  return distinct_sub_shapes<TopoDS_Edge>(shape, TopAbs_EDGE, &as_edge);
}

std::vector<TopoDS_Vertex> distinct_vertices(const TopoDS_Shape& shape) {
  return distinct_sub_shapes<TopoDS_Vertex>(shape, TopAbs_VERTEX, &as_vertex);
}

void sort_faces_canonically(std::vector<TopoDS_Face>& faces) {
  stable_sort_by_key(faces, [](const TopoDS_Face& face) {
    return side_name_rank(face_side_name(face));
  });
}

void sort_edges_canonically(std::vector<TopoDS_Edge>& edges) {
  stable_sort_by_key(edges, &edge_order_key);
}

void sort_vertices_canonically(std::vector<TopoDS_Vertex>& vertices) {
  stable_sort_by_key(vertices, &vertex_sort_key);
}

std::vector<TopoDS_Face> shape_face_list(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    faces.push_back(TopoDS::Face(explorer.Current()));
  }
  sort_faces_canonically(faces);
  return faces;
}

NamedFaces shape_faces_with_side_names(const TopoDS_Shape& shape) {
  struct Named {
    TopoDS_Face face;
    std::string name;
  };
  std::vector<Named> named;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    TopoDS_Face face = TopoDS::Face(explorer.Current());
    std::string name = face_side_name(face);
    named.push_back({std::move(face), std::move(name)});
  }
  stable_sort_by_key(named, [](const Named& entry) { return side_name_rank(entry.name); });
  NamedFaces result;
  result.faces.reserve(named.size());
  result.names.reserve(named.size());
  for (Named& entry : named) {
    result.faces.push_back(std::move(entry.face));
    result.names.push_back(std::move(entry.name));
  }
  return result;
}

EdgeAndVertexLists shape_edge_and_vertex_lists(const TopoDS_Shape& shape, std::size_t faces) {
  EdgeAndVertexLists lists;
  // A prism of a long profile has nearly three edges a face, a box two, a mesh one and a half: room
  // for three a face holds most shapes without growing.
  lists.edges = distinct_sub_shapes<TopoDS_Edge>(shape, TopAbs_EDGE, &as_edge, 3 * faces + 4);
  // When every vertex lies on an edge of a face, the distinct edges meet every vertex, each first
  // under the edge the explorer first meets it under: the explorer's own order, at a fraction of
  // its walk, which passes each vertex once for every face around it.
  if (holds_loose_vertices(shape)) {
    lists.vertices = distinct_vertices(shape);
  } else {
    TopTools_MapOfShape seen(static_cast<Standard_Integer>(lists.edges.size()) + 1);
    lists.vertices.reserve(lists.edges.size());
    for (const TopoDS_Edge& edge : lists.edges) {
      for (TopoDS_Iterator ends(edge); ends.More(); ends.Next()) {
        if (ends.Value().ShapeType() == TopAbs_VERTEX && seen.Add(ends.Value())) {
          lists.vertices.push_back(TopoDS::Vertex(ends.Value()));
        }
      }
    }
  }
  sort_edges_canonically(lists.edges);
  sort_vertices_canonically(lists.vertices);
  return lists;
}

}  // namespace kelvo::kernel
