#include "kernel/tangent_edge_chain.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <NCollection_DataMap.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <gp_Dir.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <numbers>

#include "shape/edge_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoEdgesToFollow{"kernel.body_no_solid_no_edges_follow",
                                           "That body has no solid, so it has no edges to follow"};
constexpr MessageTemplate kChainNotFollowed{"kernel.not_follow_edge_chain",
                                            "The geometry kernel could not follow that edge's chain{because}"};

// An end of an edge counts as lying at a vertex this close to it.
constexpr double kChainEndTolerance = 1e-7;
constexpr double kShortestTangent = 1e-12;

// The unit directions in which the edge leaves the point: along its curve from an end there, back
// along it into an end there. Two for a closed edge through the point, none for a degenerate one.
std::vector<gp_Dir> directions_leaving(const TopoDS_Edge& edge, const gp_Pnt& point) {
  std::vector<gp_Dir> directions;
  if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) return directions;
  const BRepAdaptor_Curve curve(edge);
  const auto add_end = [&](double parameter, bool leaves_forward) {
    gp_Pnt end;
    gp_Vec tangent;
    curve.D1(parameter, end, tangent);
    if (end.Distance(point) > kChainEndTolerance || tangent.Magnitude() <= kShortestTangent) return;
    directions.emplace_back(leaves_forward ? tangent : tangent.Reversed());
  };
  add_end(curve.FirstParameter(), true);
  add_end(curve.LastParameter(), false);
  return directions;
}

// Some direction of one edge points opposite to some direction of the other within the angle.
bool edges_tangent_at(const TopoDS_Edge& first, const TopoDS_Edge& second, const gp_Pnt& point, double angle) {
  const std::vector<gp_Dir> ours = directions_leaving(first, point);
  if (ours.empty()) return false;
  const std::vector<gp_Dir> theirs = directions_leaving(second, point);
  for (const gp_Dir& a : ours) {
    for (const gp_Dir& b : theirs) {
      if (std::numbers::pi - a.Angle(b) <= angle) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::uint64_t> tangent_edge_chain(const Shape& shape, std::uint64_t start, KernelError& error) {
  if (!shape || occt_shape(shape).IsNull()) {
    error.set(kNoEdgesToFollow);
    return {};
  }
  const ElementRuns<TopoDS_Edge>& edges = shape.impl()->edges;
  if (start >= edges.size()) {
    error.set(kEdgeIndexPastEnd, {{"edges", std::uint64_t{edges.size()}}, {"index", start}});
    return {};
  }
  return run_guarded(
      [&] {
        TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
        TopExp::MapShapesAndAncestors(occt_shape(shape), TopAbs_VERTEX, TopAbs_EDGE, vertex_edges);
        // The position of each edge by its underlying shape and location (the hasher ignores orientation).
        NCollection_DataMap<TopoDS_Shape, std::uint64_t, TopTools_ShapeMapHasher> index_of;
        for (std::uint64_t i = 0; i < edges.size(); ++i) index_of.Bind(edges[i], i);

        std::vector<bool> marked(edges.size(), false);
        std::vector<std::uint64_t> stack{start};
        marked[start] = true;
        while (!stack.empty()) {
          const std::uint64_t current = stack.back();
          stack.pop_back();
          const TopoDS_Edge& edge = edges[current];
          for (TopExp_Explorer vertices(edge, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
            const TopoDS_Shape& vertex = vertices.Current();
            if (!vertex_edges.Contains(vertex)) continue;
            const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertex));
            for (const TopoDS_Shape& neighbour : vertex_edges.FindFromKey(vertex)) {
              if (neighbour.IsSame(edge)) continue;
              const std::uint64_t* found = index_of.Seek(neighbour);
              if (!found || marked[*found]) continue;
              if (!edges_tangent_at(edge, TopoDS::Edge(neighbour), point, kTangentChainAngle)) continue;
              marked[*found] = true;
              stack.push_back(*found);
            }
          }
        }
        std::vector<std::uint64_t> chain;
        for (std::uint64_t i = 0; i < marked.size(); ++i) {
          if (marked[i]) chain.push_back(i);
        }
        return chain;
      },
      [&](const Standard_Failure& failure) {
        error.set(kChainNotFollowed, {{"because", failure_reason(failure)}});
        return std::vector<std::uint64_t>{};
      });
}

}  // namespace kelvo::kernel
