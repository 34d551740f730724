/*
 * Fills in the naming history of a loft or sweep by looking up which faces and edges contain each
 * result element. Both completion passes build these containment tables with one helper and read
 * face roles through another that treats missing roles as sides. They work on a history already
 * sized to the result and never add entries, only origins and cap flags. Origins filled in for an
 * edge before the capture pass runs also reach the vertices on that edge; the composing step then
 * renumbers whatever origins are present.
 */
#include "naming/sweep_side_history.hpp"

#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>

#include "naming/lineage_capture.hpp"

namespace kelvo::kernel {

namespace {

using Holders = std::vector<std::vector<std::size_t>>;

// For each element of `children`, the positions of the `parents` that contain it (same shape and
// location), ascending.
Holders holders_of(SubShapeList children, SubShapeList parents, TopAbs_ShapeEnum kind) {
  Holders holders(children.size());
  if (children.empty()) return holders;
  const ShapePositionIndex index(children);
  for (std::size_t p = 0; p < parents.size(); ++p) {
    // The map keeps a sub-shape once per parent whatever its orientation, so the seam edge of a
    // cylindrical face, met twice while exploring, lists that face once.
    TopTools_IndexedMapOfShape contained;
    TopExp::MapShapes(parents[p], kind, contained);
    // Open CASCADE indexed maps count from 1.
    for (int m = 1; m <= contained.Extent(); ++m) {
      const std::size_t c = index.position_of(contained(m));
      // The parents are visited in ascending order, which is what leaves each holder list sorted.
      if (c != index.none()) holders[c].push_back(p);
    }
  }
  return holders;
}

bool is_cap(std::int32_t role) { return role == face_role_start_cap || role == face_role_end_cap; }

std::int32_t role_at(const FaceRoles& roles, std::size_t face) {
  return face < roles.size() ? roles[face] : face_role_side;
}

void append_origins(IndexList& to, const std::vector<ElementOrigins>& entries, std::size_t at) {
  if (at >= entries.size()) return;
  to.insert(to.end(), entries[at].origins.begin(), entries[at].origins.end());
}

void set_cap_flag(ElementOrigins& entry, std::int32_t role) {
  if (role == face_role_start_cap) entry.at_start = true;
  if (role == face_role_end_cap) entry.at_end = true;
}

}  // namespace

void inherit_side_edge_origins(const Solid& result, const FaceRoles& roles,
                               NamingHistory& history) {
  const Holders edge_faces =
      holders_of(edges_of(result.shape), faces_of(result.shape), TopAbs_EDGE);
  for (std::size_t e = 0; e < std::min(edge_faces.size(), history.edges.size()); ++e) {
    ElementOrigins& edge = history.edges[e];
    // An edge that already has origins or a cap flag is settled and must not be mixed with face
    // origins.
    if (!edge.origins.empty() || edge.at_start || edge.at_end) continue;
    std::vector<std::size_t> faces;
    for (const std::size_t f : edge_faces[e]) {
      if (f < history.faces.size()) faces.push_back(f);
    }
    const bool all_sides = std::none_of(faces.begin(), faces.end(),
                                        [&](std::size_t f) { return is_cap(role_at(roles, f)); });
    // The count is checked too because none_of is true for an empty list, and a seam edge has just
    // one holding face. Side faces with origins {3} and {5} give their common edge {3, 5}.
    if (faces.size() < 2 || !all_sides) continue;
    for (const std::size_t f : faces) append_origins(edge.origins, history.faces, f);
    normalize_index_list(edge.origins);
  }
}

void capture_sweep_side_history(const Solid& result, const FaceRoles& roles,
                                NamingHistory& history) {
  const SubShapeList faces = faces_of(result.shape);
  const SubShapeList edges = edges_of(result.shape);
  const SubShapeList vertices = vertices_of(result.shape);
  for (std::size_t f = 0; f < history.faces.size(); ++f) {
    set_cap_flag(history.faces[f], role_at(roles, f));
  }

  // Vertices are handled before the cap edges below, so they gather only origins the edges had on
  // entry. Swapping the two loops would also pass them the origins borrowed from side faces.
  const Holders vertex_edges = holders_of(vertices, edges, TopAbs_VERTEX);
  const Holders vertex_faces = holders_of(vertices, faces, TopAbs_VERTEX);
  for (std::size_t v = 0; v < std::min(vertices.size(), history.vertices.size()); ++v) {
    ElementOrigins& vertex = history.vertices[v];
    for (const std::size_t e : vertex_edges[v]) {
      if (e < history.edges.size()) append_origins(vertex.origins, history.edges, e);
    }
    // A vertex lying on both caps gets both flags.
    for (const std::size_t f : vertex_faces[v]) set_cap_flag(vertex, role_at(roles, f));
  }

  const Holders edge_faces = holders_of(edges, faces, TopAbs_EDGE);
  for (std::size_t e = 0; e < std::min(edges.size(), history.edges.size()); ++e) {
    ElementOrigins& edge = history.edges[e];
    if (!edge.origins.empty()) continue;
    IndexList collected;
    std::int32_t cap = face_role_side;
    for (const std::size_t f : edge_faces[e]) {
      const std::int32_t role = role_at(roles, f);
      if (is_cap(role)) {
        // If both caps hold the edge, the one later in face order decides the flag.
        cap = role;
      } else {
        append_origins(collected, history.faces, f);
      }
    }
    // An edge between two sides has no cap, and one held by caps alone collects nothing; both stay
    // as they were. An edge between the start cap and a side with origins {4} becomes {4} with
    // at_start set.
    if (!is_cap(cap) || collected.empty()) continue;
    edge.origins = std::move(collected);
    set_cap_flag(edge, cap);
  }

  // Edges meeting at a vertex can share an origin, so repeats are removed only after everything
  // has been appended.
  for (auto* list : {&history.faces, &history.edges, &history.vertices}) {
    for (ElementOrigins& entry : *list) normalize_index_list(entry.origins);
  }
}

void compose_origins(NamingHistory& history, const IndexLists& table) {
  for (auto* list : {&history.faces, &history.edges, &history.vertices}) {
    for (ElementOrigins& entry : *list) {
      // Built in a separate list so that old numbers are not read back as new ones. With table
      // {{7, 2}, {2}}, origins {0, 1} become {2, 7}, and an origin of 5 would vanish.
      IndexList composed;
      for (const std::uint64_t k : entry.origins) {
        if (k < table.size()) composed.insert(composed.end(), table[k].begin(), table[k].end());
      }
      normalize_index_list(composed);
      entry.origins = std::move(composed);
    }
  }
}

}  // namespace kelvo::kernel
