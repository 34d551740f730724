/*
 * Both functions search a caller-owned list for the same vertex before adding to it, so each
 * distinct vertex has one entry.
 */
#include "curves/edge_junctions.hpp"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Tool.hxx>

namespace kelvo::kernel {

void add_vertex_junction(VertexJunctions& junctions, const TopoDS_Vertex& vertex,
                         std::uint64_t edge) {
  for (std::size_t i = 0; i < junctions.vertices.size(); ++i) {
    // IsSame ignores orientation, so a vertex that ends one edge and starts the next is one
    // junction.
    if (junctions.vertices[i].IsSame(vertex)) {
      ++junctions.counts[i];
      junctions.edges[i].push_back(edge);
      return;
    }
  }
  junctions.vertices.push_back(vertex);
  junctions.counts.push_back(1);
  junctions.edges.push_back({edge});
}

TopoDS_Vertex project_vertex_cached(ProjectedVertexCache& cache, const TopoDS_Vertex& vertex) {
  for (const auto& [source, projected] : cache.made) {
    if (source.IsSame(vertex)) return projected;
  }
  const gp_Pnt point = BRep_Tool::Pnt(vertex);
  // With direction and normal both +z, a plane at z = 10 and a point at z = 4, t is 6 / 1 = 6.
  const double t =
      (cache.plane_point.XYZ() - point.XYZ()).Dot(cache.normal.XYZ()) / cache.along_normal;
  const TopoDS_Vertex projected =
      BRepBuilderAPI_MakeVertex(gp_Pnt(point.XYZ() + t * cache.direction.XYZ())).Vertex();
  cache.made.emplace_back(vertex, projected);
  return projected;
}

}  // namespace kelvo::kernel
