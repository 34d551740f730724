/*
 * Pairs each vertex of a body with its position and the number of distinct edges meeting there.
 * The vertex-to-edge index is built once per call, while the output follows the order of the
 * body's stored vertex list. A null body or an Open CASCADE failure fills the error argument and
 * gives an empty list.
 */
#include "kernel/vertex_list.hpp"

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>

#include "kernel/occt_guard.hpp"
#include "kernel/occt_values.hpp"
#include "kernel/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoVertices{"kernel.body_no_solid_no_vertices",
                                      "That body has no solid, so it has no vertices"};
constexpr MessageTemplate kVerticesNotListed{
    "kernel.not_list_body_vertices",
    "The geometry kernel could not list that body's vertices{because}"};

// A seam edge is listed once per use; the map of shapes counts it once.
std::uint64_t distinct_edge_count(const TopTools_ListOfShape& edges) {
  // The map compares shapes without their orientation, so the forward and reversed uses of a seam
  // edge count as one: seam, reversed seam and one circle give 2.
  TopTools_MapOfShape seen;
  for (const TopoDS_Shape& edge : edges) seen.Add(edge);
  return static_cast<std::uint64_t>(seen.Extent());
}

}  // namespace

std::vector<VertexInfo> vertices(const Shape& body, KernelError& error) {
  if (!body) {
    error.set(kNoVertices);
    return {};
  }
  return run_guarded(
      [&] {
        TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
        TopExp::MapShapesAndAncestors(body.impl()->shape, TopAbs_VERTEX, TopAbs_EDGE,
                                      vertex_edges);
        std::vector<VertexInfo> infos;
        infos.reserve(body.impl()->vertices.size());
        for (const TopoDS_Vertex& vertex : body.impl()->vertices) {
          VertexInfo info{to_vec3(BRep_Tool::Pnt(vertex)), 0};
          // A vertex missing from the index keeps valence 0; FindFromKey would throw for it.
          if (vertex_edges.Contains(vertex)) {
            info.valence = distinct_edge_count(vertex_edges.FindFromKey(vertex));
          }
          infos.push_back(info);
        }
        return infos;
      },
      [&](const Standard_Failure& failure) {
        error.set(kVerticesNotListed, {{"because", failure_reason(failure)}});
        return std::vector<VertexInfo>{};
      });
}

}  // namespace kelvo::kernel
