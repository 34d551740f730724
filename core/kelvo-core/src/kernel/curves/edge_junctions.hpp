#pragma once
// Bookkeeping of edge ends while walking a boundary, and vertices carried onto a plane along a
// direction with each one made once. Kernel-private.
#include <TopoDS_Vertex.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvo::kernel {

// Parallel lists: each distinct vertex, how many edge ends meet there, and which edges.
struct VertexJunctions {
  std::vector<TopoDS_Vertex> vertices;
  std::vector<std::uint32_t> counts;
  std::vector<std::vector<std::uint64_t>> edges;
};

// Counts one more edge end at the vertex (same underlying vertex and location).
void add_vertex_junction(VertexJunctions& junctions, const TopoDS_Vertex& vertex,
                         std::uint64_t edge);

// Vertices projected along `direction` onto the plane through `plane_point` with `normal`, each
// made once. The caller refuses directions parallel to the plane before making one.
struct ProjectedVertexCache {
  ProjectedVertexCache(const gp_Dir& along, const gp_Pnt& point, const gp_Dir& plane_normal)
      : direction(along),
        plane_point(point),
        normal(plane_normal),
        along_normal(along.Dot(plane_normal)) {}

  std::vector<std::pair<TopoDS_Vertex, TopoDS_Vertex>> made;  // (source, projected)
  gp_Dir direction;
  gp_Pnt plane_point;
  gp_Dir normal;
  double along_normal;
};

// The same projected vertex for the same source vertex, so that projected edges share their ends.
TopoDS_Vertex project_vertex_cached(ProjectedVertexCache& cache, const TopoDS_Vertex& vertex);

}  // namespace kelvo::kernel
