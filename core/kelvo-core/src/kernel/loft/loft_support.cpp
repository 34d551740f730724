/*
 * Carries section wires along a centerline, closes swept shells into solids and records which
 * section edge each result face and edge came from. Carrying repeats one move per station:
 * translate the section so its reference point sits on the station, then project it along the
 * travel onto that corner's mitre plane, feeding the wire and edge list that result into the next
 * station. Edge lists keep their length and order on the way, a lost edge becoming a null entry,
 * so positions still match the caller's origin numbers. Capping rewrites a history that was
 * captured before it, so the capture has to come first.
 */
#include "loft/loft_support.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>

#include "curves/edge_junctions.hpp"
#include "loft/section_placement.hpp"
#include "shape/occt_values.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// Compared with d.n where d keeps the caller's length, so the angle this stands for depends on
// that length.
constexpr double kAlongPlane = 1e-6;
constexpr double kSectionHoldsTravel = 0.001;
constexpr double kDoublesBack = 1e-6;
// Serves both as the farthest a wire's vertices may lie from the cap plane and as the sewing
// tolerance, so a change here moves both.
constexpr double kCapOnPlane = 0.001;

// Same underlying shape and location: an edge in the wire may carry the other orientation.
bool same_edge_as(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  return !a.IsNull() && !b.IsNull() && a.IsSame(b);
}

// The edge's curve over its range as a B-spline slid onto the plane; null when it has no curve.
Handle(Geom_BSplineCurve) slid_edge_curve(const TopoDS_Edge& edge, const gp_XYZ& d,
                                          const gp_XYZ& q, const gp_XYZ& n, double along_normal) {
  double first = 0.0;
  double last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) return {};
  // Geom_TrimmedCurve copies the curve it trims, so moving poles below leaves the source edge's
  // geometry alone.
  const Handle(Geom_TrimmedCurve) trimmed =
      new Geom_TrimmedCurve(curve, first, last, Standard_True, Standard_True);
  Handle(Geom_BSplineCurve) spline =
      GeomConvert::CurveToBSplineCurve(trimmed, Convert_TgtThetaOver2);
  if (spline.IsNull()) return {};
  // A parallel projection is affine, so moving the poles and keeping the weights carries the curve
  // over exactly. The length of d cancels out: for the plane z = 0, d = (0, 0, 2) and a pole at z
  // = 6, lambda is -6 / 2 = -3 and the pole lands at 6 - 3 * 2 = 0.
  for (int i = 1; i <= spline->NbPoles(); ++i) {
    const gp_XYZ pole = spline->Pole(i).XYZ();
    const double lambda = (q - pole).Dot(n) / along_normal;
    spline->SetPole(i, gp_Pnt(pole + lambda * d));
  }
  return spline;
}

}  // namespace

CarriedWire project_wire_along(const CarriedWire& source, const Vec3& direction,
                               const Vec3& plane_point, const gp_Dir& plane_normal) {
  CarriedWire answer;
  const gp_XYZ d = to_xyz(direction);
  const double along_normal = d.Dot(plane_normal.XYZ());
  // Has to come before gp_Dir(d), which raises on a zero vector; it also keeps the later division
  // by along_normal finite.
  if (std::fabs(along_normal) <= kAlongPlane) return answer;
  ProjectedVertexCache cache(gp_Dir(d), to_pnt(plane_point), plane_normal);
  BRepBuilderAPI_MakeWire builder;
  std::vector<std::pair<TopoDS_Shape, TopoDS_Shape>> made;
  for (BRepTools_WireExplorer walk(source.wire); walk.More(); walk.Next()) {
    const TopoDS_Edge& edge = walk.Current();
    Handle(Geom_BSplineCurve) spline =
        slid_edge_curve(edge, d, to_xyz(plane_point), plane_normal.XYZ(), along_normal);
    if (spline.IsNull()) return answer;
    TopoDS_Vertex from;
    TopoDS_Vertex to;
    // The last argument asks for the vertices in the edge's direction of use, so a reversed edge
    // needs its spline reversed too; otherwise the curve's ends would not match the vertices
    // handed to MakeEdge.
    TopExp::Vertices(edge, from, to, Standard_True);
    if (from.IsNull() || to.IsNull()) return answer;
    if (edge.Orientation() == TopAbs_REVERSED) spline->Reverse();
    BRepBuilderAPI_MakeEdge make(spline, project_vertex_cached(cache, from),
                                 project_vertex_cached(cache, to), spline->FirstParameter(),
                                 spline->LastParameter());
    if (!make.IsDone()) return answer;
    builder.Add(make.Edge());
    if (!builder.IsDone()) return answer;
    made.emplace_back(edge, make.Edge());
  }
  answer.wire = builder.Wire();
  answer.edges.reserve(source.edges.size());
  // Looked up by shape rather than by position, because the explorer's order need not be the
  // caller's order.
  for (const TopoDS_Shape& tracked : source.edges) {
    const auto pair = std::find_if(made.begin(), made.end(), [&](const auto& entry) {
      return same_edge_as(entry.first, tracked);
    });
    answer.edges.push_back(pair == made.end() ? TopoDS_Shape() : pair->second);
  }
  answer.ok = true;
  return answer;
}

CarriedSection carry_section_along_centerline(const std::vector<TopoDS_Shape>& edges,
                                              const TopoDS_Wire& wire, const Vec3& reference,
                                              const Vec3& section_normal,
                                              const std::vector<CenterlineStation>& stations,
                                              std::size_t first, std::size_t last, bool forward) {
  CarriedSection section{wire, edges, false};
  if (first >= stations.size() || last >= stations.size()) return section;
  // Going backward, the segment just travelled is the one that leaves the station in centerline
  // order, hence out_direction. Its sign is against the movement, which does no harm: flipping d
  // flips lambda as well.
  const auto travel_at = [&](std::size_t index) {
    return forward ? stations[index].in_direction : stations[index].out_direction;
  };
  if (std::fabs(dot3(travel_at(first), section_normal)) <= kSectionHoldsTravel) return section;
  Vec3 current = reference;
  std::size_t index = first;
  for (;;) {
    const CenterlineStation& station = stations[index];
    const Vec3 travel = travel_at(index);
    // The sum of two unit directions is normal to the plane that bisects the corner: arriving
    // along (1, 0, 0) and leaving along (0, 1, 0) gives (1, 1, 0). When the path doubles back the
    // sum vanishes and has no direction to make a gp_Dir from.
    const gp_XYZ mitre = to_xyz(station.in_direction) + to_xyz(station.out_direction);
    if (mitre.Modulus() <= kDoublesBack) return CarriedSection{section.wire, section.edges, false};
    // For that corner at (20, 0, 0), a section point (0, 5, 0) with reference (0, 0, 0) is
    // translated to (20, 5, 0) and then slid along x by -5 to (15, 5, 0), which lies on the mitre
    // plane.
    const Vec3 offset{station.position[0] - current[0], station.position[1] - current[1],
                      station.position[2] - current[2]};
    const std::optional<SectionWire> moved =
        translate_section_wire(SectionWire{section.wire, section.edges}, offset);
    if (!moved) return CarriedSection{section.wire, section.edges, false};
    CarriedWire projected = project_wire_along(CarriedWire{moved->wire, moved->edges, true},
                                               travel, station.position, gp_Dir(mitre));
    if (!projected.ok) return CarriedSection{section.wire, section.edges, false};
    section.wire = projected.wire;
    section.edges = std::move(projected.edges);
    current = station.position;
    if (index == last) {
      section.ok = true;
      return section;
    }
    // Stops when `last` lies on the wrong side of `first` for the direction asked. It also bounds
    // the index: going backward, index 0 ends here at the latest, so the unsigned subtraction
    // cannot wrap.
    if (forward ? index >= last : index <= last) return CarriedSection{section.wire, section.edges, false};
    index = forward ? index + 1 : index - 1;
  }
}

namespace {

// The larger distance of the wire's vertices from the plane.
double farthest_vertex_from(const TopoDS_Shape& wire, const gp_Pln& plane) {
  double farthest = 0.0;
  for (TopExp_Explorer walk(wire, TopAbs_VERTEX); walk.More(); walk.Next()) {
    farthest = std::max(farthest, plane.Distance(BRep_Tool::Pnt(TopoDS::Vertex(walk.Current()))));
  }
  return farthest;
}

// Tries both planes, as the caller's first wire may lie on either one; the nearer wins and a tie
// goes to first_plane.
bool add_planar_cap(BRepBuilderAPI_Sewing& sewing, const TopoDS_Shape& wire,
                    const gp_Pln& first_plane, const gp_Pln& last_plane) {
  if (wire.IsNull() || wire.ShapeType() != TopAbs_WIRE) return false;
  const double from_first = farthest_vertex_from(wire, first_plane);
  const double from_last = farthest_vertex_from(wire, last_plane);
  if (std::min(from_first, from_last) > kCapOnPlane) return false;
  BRepBuilderAPI_MakeFace face(from_first <= from_last ? first_plane : last_plane,
                               TopoDS::Wire(wire), Standard_True);
  if (!face.IsDone()) return false;
  sewing.Add(face.Face());
  return true;
}

}  // namespace

// `history` and `solid` are written only after the last check that can return false, so a refusal
// leaves both as they were.
bool cap_pipe_ends(const TopoDS_Shape& shell, const TopoDS_Shape& first_wire,
                   const TopoDS_Shape& last_wire, const gp_Pln& first_plane,
                   const gp_Pln& last_plane, OriginHistory& history, TopoDS_Shape& solid) {
  BRepBuilderAPI_Sewing sewing(kCapOnPlane, Standard_True, Standard_True, Standard_True,
                               Standard_False);
  sewing.Add(shell);
  if (!add_planar_cap(sewing, first_wire, first_plane, last_plane)) return false;
  if (!add_planar_cap(sewing, last_wire, first_plane, last_plane)) return false;
  run_bounded("the sewing of the loft's caps", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
  const TopoDS_Shape sewed = sewing.SewedShape();
  TopoDS_Shell one_shell;
  int shells = 0;
  for (TopExp_Explorer walk(sewed, TopAbs_SHELL); walk.More(); walk.Next()) {
    one_shell = TopoDS::Shell(walk.Current());
    ++shells;
  }
  // More than one shell means some cap did not join the sweep; none means there is nothing to make
  // a solid from.
  if (shells != 1) return false;
  BRepBuilderAPI_MakeSolid make(one_shell);
  if (!make.IsDone()) return false;
  ShapeFix_Solid fix(make.Solid());
  run_bounded("the solid's repair", [&](const Message_ProgressRange& range) { fix.Perform(range); });
  const TopoDS_Shape fixed = fix.Solid();
  if (fixed.IsNull() || fixed.ShapeType() != TopAbs_SOLID) return false;
  TopoDS_Solid outward = TopoDS::Solid(fixed);
  // The shell's faces may point inward after sewing; this turns the solid so that its material is
  // on the finite side.
  BRepLib::OrientClosedSolid(outward);
  // Sewing can replace faces, edges and vertices with new shapes, and entries left on the old ones
  // would no longer be found in the solid. Faces went in as part of the sewn input, while edges
  // and vertices are looked up as subshapes.
  for (OriginEntry& entry : history.faces) {
    if (sewing.IsModified(entry.shape)) entry.shape = sewing.Modified(entry.shape);
  }
  for (std::vector<OriginEntry>* list : {&history.edges, &history.vertices}) {
    for (OriginEntry& entry : *list) {
      if (sewing.IsModifiedSubShape(entry.shape)) entry.shape = sewing.ModifiedSubShape(entry.shape);
    }
  }
  solid = outward;
  return true;
}

// Works in two passes, because a vertex's origins are complete only once the edges of all sections
// have been seen. In a square with origins 0 to 3, the vertex between the first two edges collects
// 0 and 1, and an edge generated from it receives both.
void capture_loft_history(BRepBuilderAPI_MakeShape& builder,
                          const std::vector<LoftSection>& sections, OriginHistory& history) {
  // Each section vertex once, in the order first met, with the origins of the edges at it.
  std::vector<TrackedShape> vertices;
  TrackedShapeIndex vertex_index(vertices);
  const auto collect = [&](const TopoDS_Vertex& vertex, std::uint64_t origin) {
    if (!vertex.IsNull()) vertex_index.find_or_add(vertex).origins.push_back(origin);
  };
  TrackedShapeIndex faces(history.faces), edges(history.edges);
  for (const LoftSection& section : sections) {
    for (std::size_t k = 0; k < section.edges.size(); ++k) {
      // Holds up to two numbers: a corner section's edge has one from each neighbouring section.
      // With neither, the edge adds nothing to faces or vertices.
      IndexList origins;
      if (k < section.first_origins.size()) origins.push_back(section.first_origins[k]);
      if (k < section.second_origins.size()) origins.push_back(section.second_origins[k]);
      // The reference may point at a list the builder refills on its next Generated call, so it is
      // used up before the next edge asks.
      const TopTools_ListOfShape& generated = builder.Generated(section.edges[k]);
      TopoDS_Vertex from;
      TopoDS_Vertex to;
      TopExp::Vertices(section.edges[k], from, to);
      for (const std::uint64_t origin : origins) {
        for (const TopoDS_Shape& shape : generated) {
          if (shape.ShapeType() != TopAbs_FACE) continue;
          faces.find_or_add(shape).origins.push_back(origin);
        }
        collect(from, origin);
        collect(to, origin);
      }
    }
  }
  for (const TrackedShape& vertex : vertices) {
    for (const TopoDS_Shape& shape : builder.Generated(vertex.shape)) {
      if (shape.ShapeType() != TopAbs_EDGE) continue;
      IndexList& origins = edges.find_or_add(shape).origins;
      origins.insert(origins.end(), vertex.origins.begin(), vertex.origins.end());
    }
  }
}

}  // namespace kelvo::kernel
