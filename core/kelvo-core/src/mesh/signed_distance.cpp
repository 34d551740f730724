// Building the distance index: weld, triangles with area, pseudo-normals, the median-split tree,
// and the shells with their volumes. Every table is sized before it is filled and the tree is built
// from an explicit work stack, so the build is linear apart from the tree's O(T log T).
#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/signed_distance.hpp"
#include "surface_weld.hpp"
#include "vector_ops.hpp"

namespace kelvo::mesh {

namespace {

using namespace vector_ops;

// Leaves hold at most this many triangles.
constexpr std::uint32_t kLeafSize = 4;

struct TriangleBox {
  Vec3 min;
  Vec3 max;
};

// A node still to be filled, with its range of triangle_order; the range is never empty.
struct BuildEntry {
  std::uint32_t node;
  std::uint32_t first;
  std::uint32_t count;
};

// A triangle's centroid on the split axis, for the selection to compare without looking it up.
struct Keyed {
  double key;
  std::uint32_t triangle;
};

// Splits ranges of triangle_order in place, so a leaf's triangles end up side by side and a node
// needs only a start and a count. Child nodes are appended after their parent, with the root at 0.
void build_tree(SignedDistanceMesh& mesh) {
  const std::size_t count = mesh.triangles.size();
  mesh.triangle_order.resize(count);
  for (std::uint32_t t = 0; t < count; ++t) mesh.triangle_order[t] = t;
  if (count == 0) return;
  // Each triangle's box and centroid once: a node's box is the union of its triangles' boxes.
  std::vector<TriangleBox> boxes(count);
  std::array<std::vector<double>, 3> centroids;
  for (std::vector<double>& axis : centroids) axis.resize(count);
  for (std::size_t t = 0; t < count; ++t) {
    const auto& [a, b, c] = mesh.triangles[t];
    const Vec3& pa = mesh.positions[a];
    const Vec3& pb = mesh.positions[b];
    const Vec3& pc = mesh.positions[c];
    boxes[t].min = {std::min({pa.x, pb.x, pc.x}), std::min({pa.y, pb.y, pc.y}), std::min({pa.z, pb.z, pc.z})};
    boxes[t].max = {std::max({pa.x, pb.x, pc.x}), std::max({pa.y, pb.y, pc.y}), std::max({pa.z, pb.z, pc.z})};
    centroids[0][t] = (pa.x + pb.x + pc.x) / 3.0;
    centroids[1][t] = (pa.y + pb.y + pc.y) / 3.0;
    centroids[2][t] = (pa.z + pb.z + pc.z) / 3.0;
  }
  // A tree whose leaves each hold at least one triangle has fewer than 2 * count nodes, so the
  // array does not grow while it is built.
  mesh.nodes.reserve(2 * count);
  mesh.nodes.emplace_back();
  std::vector<BuildEntry> work{{0, 0, static_cast<std::uint32_t>(count)}};
  std::vector<Keyed> keyed(count);
  std::uint32_t* order = mesh.triangle_order.data();
  while (!work.empty()) {
    const BuildEntry entry = work.back();
    work.pop_back();
    Vec3 low = boxes[order[entry.first]].min;
    Vec3 high = boxes[order[entry.first]].max;
    for (std::uint32_t i = entry.first + 1; i < entry.first + entry.count; ++i) {
      const TriangleBox& box = boxes[order[i]];
      low = {std::min(low.x, box.min.x), std::min(low.y, box.min.y), std::min(low.z, box.min.z)};
      high = {std::max(high.x, box.max.x), std::max(high.y, box.max.y), std::max(high.z, box.max.z)};
    }
    BvhNode& node = mesh.nodes[entry.node];
    node.min = low;
    node.max = high;
    if (entry.count <= kLeafSize) {
      node.first = entry.first;
      node.count = entry.count;
      continue;
    }
    // The longest extent, the earlier axis on a tie.
    std::size_t axis = 0;
    if (high.y - low.y > high.x - low.x) axis = 1;
    if (high.z - low.z > high[axis] - low[axis]) axis = 2;
    // Splitting by count and not by position keeps the depth logarithmic even when centroids
    // coincide. Only ranges of five or more get here, so neither side is empty: 5 becomes 2 and 3.
    const std::uint32_t half = entry.count / 2;
    const std::vector<double>& centre = centroids[axis];
    // One buffer sized for the root serves every node, since the range in hand is copied back
    // before the next is taken.
    Keyed* const begin = keyed.data();
    for (std::uint32_t i = 0; i < entry.count; ++i) begin[i] = {centre[order[entry.first + i]], order[entry.first + i]};
    // Centroids are finite: a triangle with a coordinate that is no finite number was dropped.
    std::nth_element(begin, begin + half, begin + entry.count, [](const Keyed& a, const Keyed& b) {
      // The triangle number breaks ties, so which triangles go to each side is settled even among
      // equal centroids.
      return a.key < b.key || (a.key == b.key && a.triangle < b.triangle);
    });
    for (std::uint32_t i = 0; i < entry.count; ++i) order[entry.first + i] = begin[i].triangle;
    const auto left = static_cast<std::uint32_t>(mesh.nodes.size());
    // A count of 0 marks an inner node, whose first is then the left child's index and not a place
    // in triangle_order; the right child is the next node. node is a reference into mesh.nodes, so
    // it is written before the nodes are appended.
    node.first = left;
    node.count = 0;
    mesh.nodes.emplace_back();
    mesh.nodes.emplace_back();
    work.push_back({left, entry.first, half});
    work.push_back({left + 1, entry.first + half, entry.count - half});
  }
}

}  // namespace

// Groups edges by their smaller vertex: first_[v] to first_[v + 1] bounds the entries of v in
// larger_, and sums_ runs parallel to larger_. Vertex numbers must be below vertex_count, and
// face_normals must have an entry for each triangle.
EdgeNormalTable::EdgeNormalTable(std::size_t vertex_count, const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                 const std::vector<Vec3>& face_normals) {
  // Each use of an edge filed under its smaller vertex, in triangle order: counted, then placed.
  struct Use {
    std::uint32_t larger;
    std::uint32_t triangle;
  };
  std::vector<std::uint32_t> start(vertex_count + 1, 0);
  for (const std::array<std::uint32_t, 3>& t : triangles) {
    // Counts are kept one place ahead, so the running sum below turns start[v] into the first use
    // of v. An edge between 5 and 2 is counted in start[3].
    for (std::size_t k = 0; k < 3; ++k) ++start[std::min(t[k], t[(k + 1) % 3]) + 1];
  }
  for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
  std::vector<Use> uses(start.back());
  // A separate cursor for each vertex, because start is needed unchanged for the ranges below.
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = triangles[t][k], b = triangles[t][(k + 1) % 3];
      uses[fill[std::min(a, b)]++] = {std::max(a, b), t};
    }
  }
  // Within a vertex's uses, ordered by the other end and, for one edge, still by triangle; then
  // each edge's normals summed in that order.
  first_.resize(vertex_count + 1);
  // On a closed surface two triangles share an edge, which makes this the exact size; with open
  // borders the arrays simply grow.
  larger_.reserve(uses.size() / 2);
  sums_.reserve(uses.size() / 2);
  for (std::size_t v = 0; v < vertex_count; ++v) {
    first_[v] = static_cast<std::uint32_t>(larger_.size());
    const auto begin = uses.begin() + start[v];
    const auto end = uses.begin() + start[v + 1];
    // Stability keeps the uses of one edge in triangle order, which fixes the order of the
    // floating-point additions.
    std::stable_sort(begin, end, [](const Use& x, const Use& y) { return x.larger < y.larger; });
    for (auto use = begin; use != end; ++use) {
      // The size test opens a new entry at each vertex's first use. Without it, edge 2-4 could be
      // added to edge 1-4 when that was the last entry of the vertex before, as both have 4 as
      // their larger end.
      if (larger_.size() == first_[v] || larger_.back() != use->larger) {
        larger_.push_back(use->larger);
        sums_.emplace_back();
      }
      sums_.back() = add3(sums_.back(), face_normals[use->triangle]);
    }
  }
  // The closing bound, so that find can read first_[low + 1] for the last vertex too.
  first_[vertex_count] = static_cast<std::uint32_t>(larger_.size());
}

// The ends may come in either order. The result is null for an unknown edge, for equal ends, and
// for a table built without vertices; otherwise it points into the table and lasts only as long as
// its contents do. The sum is not of unit length.
const Vec3* EdgeNormalTable::find(std::uint32_t a, std::uint32_t b) const {
  const std::uint32_t low = std::min(a, b), high = std::max(a, b);
  if (low == high || std::size_t{low} + 1 >= first_.size()) return nullptr;
  const auto begin = larger_.begin() + first_[low];
  const auto end = larger_.begin() + first_[low + 1];
  const auto at = std::lower_bound(begin, end, high);
  return at != end && *at == high ? &sums_[static_cast<std::size_t>(at - larger_.begin())] : nullptr;
}

SignedDistanceMesh::SignedDistanceMesh(const Triangles& mesh) {
  weld::VertexWeld weld = weld::weld_vertices(mesh.positions);
  positions = std::move(weld.corners);
  const std::vector<std::uint32_t>& remap = weld.corner_of;
  const std::vector<std::uint32_t>& indices = mesh.triangles;
  // Triangle and edge numbers are 32-bit: a triangle has three edges.
  const std::size_t whole = std::min(indices.size() / 3, std::size_t{std::numeric_limits<std::uint32_t>::max() / 3});
  // An upper bound, as triangles may still be dropped below. Indices left over after the last full
  // triple are ignored: 7 indices make 2 triangles.
  triangles.reserve(whole);
  face_normals.reserve(whole);
  for (std::size_t k = 0; k < whole; ++k) {
    const std::uint32_t i0 = indices[3 * k], i1 = indices[3 * k + 1], i2 = indices[3 * k + 2];
    // A triple naming a position past the end is dropped, never read.
    if (i0 >= remap.size() || i1 >= remap.size() || i2 >= remap.size()) continue;
    const std::uint32_t a = remap[i0], b = remap[i1], c = remap[i2];
    // Compared after welding, so a triangle whose separate vertices share one position is dropped
    // as well.
    if (a == b || b == c || a == c) continue;
    const Vec3 n = cross3(sub3(positions[b], positions[a]), sub3(positions[c], positions[a]));
    const double squared = dot3(n, n);
    // Not finite also drops a triangle with a corner that is no finite number.
    if (!(squared > 0.0) || !std::isfinite(squared)) continue;
    triangles.push_back({a, b, c});
    // Pushed together with the triangle, so both arrays share one numbering. It counts kept
    // triangles only and can differ from the input's.
    face_normals.push_back(scale3(n, 1.0 / std::sqrt(squared)));
  }

  vertex_normals.assign(positions.size(), Vec3{});
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const std::array<std::uint32_t, 3>& corners = triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t ck = corners[k], u = corners[(k + 1) % 3], w = corners[(k + 2) % 3];
      const Vec3 e1 = unit_vector_or_zero(sub3(positions[u], positions[ck]));
      const Vec3 e2 = unit_vector_or_zero(sub3(positions[w], positions[ck]));
      // Weighting by the angle at the corner makes a vertex normal independent of how a flat face
      // is cut: two triangles of 45 degrees add as much as one of 90. The clamp is needed because
      // rounding can carry the product just past 1, where acos gives no number.
      const double angle = std::acos(std::clamp(dot3(e1, e2), -1.0, 1.0));
      vertex_normals[ck] = add3(vertex_normals[ck], scale3(face_normals[t], angle));
    }
  }
  // The table and the tree both read the finished triangles and positions, so they come last.
  edge_normals = EdgeNormalTable(positions.size(), triangles, face_normals);
  build_tree(*this);
}

// Vertex and edge normals are stored as plain sums and brought to unit length here. On an edge
// both faces count equally: normals along x and y give about (0.707, 0.707, 0). triangle must be a
// number from triangles, not from the input mesh.
Vec3 SignedDistanceMesh::feature_normal(std::uint32_t triangle, TriangleFeature feature) const {
  const std::array<std::uint32_t, 3>& c = triangles[triangle];
  const auto edge = [&](std::uint32_t a, std::uint32_t b) {
    const Vec3* sum = edge_normals.find(a, b);
    return sum ? *sum : Vec3{};
  };
  Vec3 n;
  switch (feature) {
    case TriangleFeature::face: n = face_normals[triangle]; break;
    case TriangleFeature::corner_a: n = vertex_normals[c[0]]; break;
    case TriangleFeature::corner_b: n = vertex_normals[c[1]]; break;
    case TriangleFeature::corner_c: n = vertex_normals[c[2]]; break;
    case TriangleFeature::edge_ab: n = edge(c[0], c[1]); break;
    case TriangleFeature::edge_bc: n = edge(c[1], c[2]); break;
    case TriangleFeature::edge_ca: n = edge(c[2], c[0]); break;
  }
  return unit_vector_or_zero(n);
}

// Groups the kept triangles into shells by union-find over their welded vertices. One shared
// vertex is enough to join two parts, so bodies that touch at a single corner form one shell.
ShelledMesh::ShelledMesh(const Triangles& mesh) : SignedDistanceMesh(mesh) {
  std::vector<std::uint32_t> parent(positions.size());
  for (std::uint32_t v = 0; v < parent.size(); ++v) parent[v] = v;
  const auto find = [&](std::uint32_t x) {
    while (parent[x] != x) {
      // Halves the path while walking it, which keeps later searches short.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  for (const auto& [c0, c1, c2] : triangles) {
    // r0 stays a root through both joins, and where a corner already belongs to it the assignment
    // changes nothing.
    const std::uint32_t r0 = find(c0);
    parent[find(c1)] = r0;
    parent[find(c2)] = r0;
  }
  constexpr std::uint32_t kNoShell = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> shell_of_root(positions.size(), kNoShell);
  shell_of_triangle.reserve(triangles.size());
  for (const auto& [c0, c1, c2] : triangles) {
    // Runs only after all joins are done, when roots are final. Shells are numbered in the order
    // of their first triangle.
    std::uint32_t& shell = shell_of_root[find(c0)];
    if (shell == kNoShell) {
      shell = static_cast<std::uint32_t>(shell_volumes.size());
      shell_volumes.push_back(0.0);
    }
    shell_of_triangle.push_back(shell);
    // The signed volume of the tetrahedron from the origin to the triangle: corners at 1 on x, y
    // and z, in that order, give 1/6. Over a closed shell the parts outside cancel, leaving its
    // volume, positive when the triangles wind counter-clockwise seen from outside.
    shell_volumes[shell] += dot3(positions[c0], cross3(positions[c1], positions[c2])) / 6.0;
  }
}

// A shell whose volume is exactly 0 is counted neither here nor as inward, so the two counts need
// not add up to the number of shells.
std::uint64_t ShelledMesh::outward_shell_count() const {
  return static_cast<std::uint64_t>(std::count_if(shell_volumes.begin(), shell_volumes.end(), [](double v) { return v > 0.0; }));
}

std::uint64_t ShelledMesh::inward_shell_count() const {
  return static_cast<std::uint64_t>(std::count_if(shell_volumes.begin(), shell_volumes.end(), [](double v) { return v < 0.0; }));
}

SignedDistanceMesh build_mesh_bvh(const Triangles& mesh) { return SignedDistanceMesh(mesh); }

}  // namespace kelvo::mesh
