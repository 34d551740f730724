// One Catmull-Clark step with semi-sharp creases, and the exact limit positions and normals of
// points.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

namespace {

// Refines a cage by one step and evaluates points and normals on the surface that repeated steps
// approach. subdivide_step places a new point for each old point, edge and face, then wires the
// finer mesh by index arithmetic alone. sharp_edges sorts points into smooth, dart, crease and
// corner cases for both that step and limit_positions, which passes darts on to
// dart_limit_position. limit_normal answers only for smooth points with a closed ring of faces.
// The topology handed in must belong to the same mesh, and limit_positions reads four corners per
// face at smooth points, so it needs quads there.
Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
Vec3 blend(const Vec3& a, const Vec3& b, double t) { return (1.0 - t) * a + t * b; }

// What a point's sharp edges say: how many, the far ends of the first two, whether it lies on the
// rim, and the summed sharpness of those not on the rim.
struct SharpEdges {
  std::uint64_t count = 0;
  // f0 means something only once count reaches 1, and f1 once it reaches 2. Their starting 0 is
  // also a real point index, so check count first.
  std::uint64_t f0 = 0;
  std::uint64_t f1 = 0;
  bool rim = false;
  double summed = 0.0;
};

SharpEdges sharp_edges(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point) {
  SharpEdges sharp;
  for (std::uint64_t i = topology.point_edge_offsets[point]; i < topology.point_edge_offsets[point + 1]; ++i) {
    const std::uint64_t edge = topology.point_edges[i];
    if (!mesh.sharp(edge)) continue;
    if (sharp.count == 0) sharp.f0 = mesh.far_end(edge, point);
    if (sharp.count == 1) sharp.f1 = mesh.far_end(edge, point);
    ++sharp.count;
    if (mesh.on_rim(edge)) {
      sharp.rim = true;
    } else {
      sharp.summed += mesh.edge_sharpness[edge];
    }
  }
  return sharp;
}

}  // namespace

// Old point v keeps index v, edge e's point goes to P + e and face f's to P + E + f. Face points
// come first because the edge and vertex rules read them. A cube with 8 points, 12 edges and 6
// faces becomes 26 points, 48 edges and 24 quads. Patch parameters are written only when both
// pointers are given, one per fine face in the same order.
SubdivMesh subdivide_step(const SubdivMesh& coarse, const CageTopology& topology,
                          const std::vector<PatchParam>* coarse_params, std::vector<PatchParam>* fine_params) {
  const std::uint64_t P = coarse.points.size();
  const std::uint64_t E = coarse.edges.size();
  const std::uint64_t F = coarse.face_count();
  const std::uint64_t corners = coarse.corner_points.size();
  SubdivMesh fine;
  fine.points.resize(P + E + F);

  for (std::uint64_t f = 0; f < F; ++f) {
    Vec3 sum;
    for (std::uint64_t c = coarse.face_offsets[f]; c < coarse.face_offsets[f + 1]; ++c) {
      sum = sum + coarse.points[coarse.corner_points[c]];
    }
    fine.points[P + E + f] = (1.0 / static_cast<double>(coarse.corner_count(f))) * sum;
  }
  const auto face_point = [&](std::uint64_t f) -> const Vec3& { return fine.points[P + E + f]; };

  for (std::uint64_t e = 0; e < E; ++e) {
    const Vec3& a = coarse.points[coarse.edges[e].from];
    const Vec3& b = coarse.points[coarse.edges[e].to];
    const Vec3 middle = 0.5 * (a + b);
    const double t = coarse.edge_sharpness[e];
    // The rim is tested before the face pair is read, since the smooth rule below needs a face on
    // both sides.
    if (coarse.on_rim(e) || t >= 1.0) {
      fine.points[P + e] = middle;
      continue;
    }
    const EdgeFaces& faces = coarse.edge_faces[e];
    const Vec3 smooth = 0.25 * (a + b + face_point(faces.first) + face_point(faces.second));
    // A sharpness between 0 and 1 mixes the two rules: 0.3 takes 0.7 of the smooth point and 0.3
    // of the midpoint.
    fine.points[P + e] = t <= 0.0 ? smooth : blend(smooth, middle, t);
  }

  for (std::uint64_t v = 0; v < P; ++v) {
    const Vec3& at = coarse.points[v];
    const std::uint64_t n = topology.valence(v);
    // A point without edges stays where it is; the rules below would divide by its valence.
    if (n == 0) {
      fine.points[v] = at;
      continue;
    }
    const SharpEdges sharp = sharp_edges(coarse, topology, v);
    Vec3 midpoints;
    for (std::uint64_t i = topology.point_edge_offsets[v]; i < topology.point_edge_offsets[v + 1]; ++i) {
      const PointPair& ends = coarse.edges[topology.point_edges[i]];
      midpoints = midpoints + 0.5 * (coarse.points[ends.from] + coarse.points[ends.to]);
    }
    // A rim point keeps its own position as the smooth value. It shows only when at most one edge
    // is sharp, because the blend below gives the rim its crease or corner rule in full.
    Vec3 smooth = at;
    if (!sharp.rim) {
      Vec3 faces;
      const std::uint64_t m = topology.point_face_offsets[v + 1] - topology.point_face_offsets[v];
      for (std::uint64_t i = topology.point_face_offsets[v]; i < topology.point_face_offsets[v + 1]; ++i) {
        faces = faces + face_point(topology.point_faces[i]);
      }
      const double nd = static_cast<double>(n);
      // This is (Q + 2R + (n - 3) v) / n, with Q the mean face point and R the mean midpoint. As
      // midpoints is a sum, 2R becomes 2/n times it. At valence 4 the shares are a quarter Q, half
      // R and a quarter v.
      smooth = (1.0 / nd) * ((1.0 / static_cast<double>(m)) * faces + (2.0 / nd) * midpoints + (nd - 3.0) * at);
    }
    // A single sharp edge ends at this point, a dart, and leaves the smooth rule in force.
    if (sharp.count <= 1) {
      fine.points[v] = smooth;
      continue;
    }
    // More than two sharp edges, or a rim point with just two edges, pin the point as a corner.
    // Otherwise the two sharp edges form a crease, weighted 1/8, 6/8, 1/8 along it.
    const Vec3 corner_or_crease = sharp.count > 2 || (sharp.rim && n == 2)
                                      ? at
                                      : 0.125 * (coarse.points[sharp.f0] + coarse.points[sharp.f1] + 6.0 * at);
    const double mean = sharp.summed / static_cast<double>(sharp.count);
    // Two sharp edges of 0.5 and 0.7 average 0.6, so the point goes 60% of the way to the crease
    // rule. The rim is excluded because summed leaves rim edges out, which would make the mean too
    // low.
    const double w = !sharp.rim && mean < 1.0 ? mean : 1.0;
    fine.points[v] = blend(smooth, corner_or_crease, w);
  }

  fine.edges.reserve(2 * E + corners);
  fine.edge_sharpness.reserve(2 * E + corners);
  for (std::uint64_t e = 0; e < E; ++e) {
    const double t = coarse.edge_sharpness[e];
    // Each step uses up one unit of sharpness: 2.5 becomes 1.5, then 0.5, then 0. Infinite
    // sharpness lasts through any number of steps.
    const double decayed = std::isinf(t) ? t : std::max(t - 1.0, 0.0);
    // Edge e splits into 2e, which touches its from end, and 2e + 1, which touches its to end.
    // half_touching relies on this order.
    fine.edges.push_back({coarse.edges[e].from, P + e});
    fine.edges.push_back({P + e, coarse.edges[e].to});
    fine.edge_sharpness.push_back(decayed);
    fine.edge_sharpness.push_back(decayed);
  }
  for (std::uint64_t f = 0; f < F; ++f) {
    for (std::uint64_t c = coarse.face_offsets[f]; c < coarse.face_offsets[f + 1]; ++c) {
      // The inner edge for corner c lands at 2E + c and runs from the midpoint of that corner's
      // outgoing edge to the face point. quad_edges below computes these indices, so this loop
      // must keep corner order.
      fine.edges.push_back({P + coarse.corner_edges[c], P + E + f});
      fine.edge_sharpness.push_back(0.0);
    }
  }
  // Both slots have to start as kNoIndex, which is how the quad loop tells the first face on an
  // edge from the second.
  fine.edge_faces.assign(fine.edges.size(), EdgeFaces{});

  fine.corner_points.reserve(4 * corners);
  fine.corner_edges.reserve(4 * corners);
  fine.face_offsets.reserve(corners + 1);
  if (fine_params) fine_params->reserve(corners);
  const auto half_touching = [&](std::uint64_t e, std::uint64_t point) {
    return coarse.edges[e].from == point ? 2 * e : 2 * e + 1;
  };
  for (std::uint64_t f = 0; f < F; ++f) {
    const std::uint64_t base = coarse.face_offsets[f];
    const std::uint64_t n = coarse.corner_count(f);
    for (std::uint64_t k = 0; k < n; ++k) {
      // Adding n before subtracting keeps the unsigned index from wrapping below zero at k = 0.
      const std::uint64_t previous = (k + n - 1) % n;
      const std::uint64_t point = coarse.corner_points[base + k];
      const std::uint64_t out = coarse.corner_edges[base + k];
      const std::uint64_t in = coarse.corner_edges[base + previous];
      // Runs from the old corner to the outgoing midpoint, the face point and the incoming
      // midpoint, which keeps the coarse winding. Entry i of quad_edges joins points i and i + 1,
      // the last one closing the loop.
      const std::uint64_t quad_points[4] = {point, P + out, P + E + f, P + in};
      const std::uint64_t quad_edges[4] = {half_touching(out, point), 2 * E + base + k, 2 * E + base + previous,
                                           half_touching(in, point)};
      // Read before the closing offset is pushed, so it is the index the new face is about to
      // receive.
      const std::uint64_t fine_face = fine.face_count();
      for (int i = 0; i < 4; ++i) {
        fine.corner_points.push_back(quad_points[i]);
        fine.corner_edges.push_back(quad_edges[i]);
        EdgeFaces& faces = fine.edge_faces[quad_edges[i]];
        (faces.first == kNoIndex ? faces.first : faces.second) = fine_face;
      }
      fine.face_offsets.push_back(fine.corner_points.size());
      if (coarse_params && fine_params) {
        const PatchParam& parent = (*coarse_params)[f];
        // The parent's four parameter corners in order round the patch. Each child starts at its
        // own corner, with half-length axes towards the next and the previous one. For a unit
        // parent and k = 2 the origin is (1, 1) and the axes are (-0.5, 0) and (0, -0.5), so the
        // origin matches the quad's first point.
        const Vec2 c[4] = {{parent.origin_u, parent.origin_v},
                           {parent.origin_u + parent.axis_u.x, parent.origin_v + parent.axis_u.y},
                           {parent.origin_u + parent.axis_u.x + parent.axis_v.x,
                            parent.origin_v + parent.axis_u.y + parent.axis_v.y},
                           {parent.origin_u + parent.axis_v.x, parent.origin_v + parent.axis_v.y}};
        const Vec2& here = c[k % 4];
        const Vec2& next = c[(k + 1) % 4];
        const Vec2& before = c[(k + 3) % 4];
        fine_params->push_back({parent.base_face,
                                here.x,
                                here.y,
                                {(next.x - here.x) / 2, (next.y - here.y) / 2},
                                {(before.x - here.x) / 2, (before.y - here.y) / 2}});
      }
    }
  }
  return fine;
}

std::vector<Vec3> limit_positions(const SubdivMesh& mesh, const CageTopology& topology) {
  std::vector<Vec3> limit(mesh.points.size());
  for (std::uint64_t v = 0; v < mesh.points.size(); ++v) {
    const Vec3& at = mesh.points[v];
    const std::uint64_t n = topology.valence(v);
    const SharpEdges sharp = n == 0 ? SharpEdges{} : sharp_edges(mesh, topology, v);
    if (n == 0 || sharp.count > 2 || (sharp.rim && n == 2)) {
      limit[v] = at;
    } else if (sharp.count == 1) {
      limit[v] = dart_limit_position(mesh, topology, v);
    } else if (sharp.count == 2) {
      // Weights 1/6, 4/6, 1/6 along the crease: neighbours at heights 0 and 6 around a point at 3
      // give 3, and around a point at 0 give 1.
      limit[v] = (1.0 / 6.0) * (mesh.points[sharp.f0] + mesh.points[sharp.f1] + 4.0 * at);
    } else {
      // The point weighs n * n, each edge neighbour 4 and each diagonal corner 1. At valence 4
      // that is 16 + 16 + 4 = 36, which the divisor n (n + 5) turns back into 1.
      const double nd = static_cast<double>(n);
      Vec3 sum = nd * nd * at;
      for (std::uint64_t i = topology.point_edge_offsets[v]; i < topology.point_edge_offsets[v + 1]; ++i) {
        sum = sum + 4.0 * mesh.points[mesh.far_end(topology.point_edges[i], v)];
      }
      for (std::uint64_t i = topology.point_face_offsets[v]; i < topology.point_face_offsets[v + 1]; ++i) {
        const std::uint64_t face = topology.point_faces[i];
        const std::uint64_t base = mesh.face_offsets[face];
        for (std::uint64_t c = 0; c < 4; ++c) {
          // The corner two places on is the one diagonally across the quad.
          if (mesh.corner_points[base + c] == v) sum = sum + mesh.points[mesh.corner_points[base + (c + 2) % 4]];
        }
      }
      limit[v] = (1.0 / (nd * (nd + 5.0))) * sum;
    }
  }
  return limit;
}

// Writes one refinement step around the point as a matrix S, each row giving a new ring point as
// weights on the old ones. The limit's weights are the row vector that S leaves unchanged, found
// by repeated multiplication. A ring that is not one fan, or lacks an opposite corner, returns the
// point itself.
Vec3 dart_limit_position(const SubdivMesh& mesh, const CageTopology& topology, std::uint64_t point) {
  const PointFan fan = point_fan(mesh, topology, point);
  const Vec3& at = mesh.points[point];
  if (!fan.one_fan) return at;
  for (const std::uint64_t corner : fan.opposite_corners) {
    if (corner == kNoIndex) return at;
  }
  // Ring order: the point, its r edge neighbours, the opposite corners of its q faces.
  const std::size_t r = fan.next_points.size();
  const std::size_t q = fan.faces.size();
  const std::size_t size = 1 + r + q;
  std::vector<double> S(size * size, 0.0);
  const auto at_row = [&](std::size_t row, std::size_t column) -> double& { return S[row * size + column]; };
  const auto neighbour = [&](std::size_t j) { return 1 + j; };
  const auto opposite = [&](std::size_t i) { return 1 + r + i; };
  // Face i touches the edge neighbours i and i + 1 (wrapping round a closed fan).
  const auto second_neighbour = [&](std::size_t i) { return fan.open ? i + 1 : (i + 1) % r; };

  // The point: the smooth vertex rule, (Q/m + 2R/n + (n - 3) v) / n.
  const double n = static_cast<double>(r);
  const double m = static_cast<double>(q);
  // 2R/n is the sum of (v + e_j) / n over the n edges: v once in all, each neighbour 1/n.
  at_row(0, 0) += (n - 3.0) / n + 1.0 / n;
  for (std::size_t j = 0; j < r; ++j) at_row(0, neighbour(j)) += 1.0 / (n * n);
  for (std::size_t i = 0; i < q; ++i) {
    // A face point is the mean of four corners, so each corner gets a quarter of that face's 1/(m
    // n) share. At valence 4 the row comes to 9/16 for the point, 3/32 per neighbour and 1/64 per
    // opposite corner, 1 in all.
    const double w = 0.25 / (m * n);
    at_row(0, 0) += w;
    at_row(0, neighbour(i)) += w;
    at_row(0, neighbour(second_neighbour(i))) += w;
    at_row(0, opposite(i)) += w;
  }

  for (std::size_t j = 0; j < r; ++j) {
    const std::size_t row = neighbour(j);
    const std::uint64_t edge = fan.outgoing_edges[j];
    const bool before = fan.open ? j >= 1 : true;  // face j - 1 exists
    const bool after = fan.open ? j < q : true;    // face j exists
    // With a face on one side only, the new edge point is the plain midpoint, as in
    // subdivide_step.
    if (mesh.on_rim(edge) || !before || !after) {
      at_row(row, 0) = 0.5;
      at_row(row, row) += 0.5;
      continue;
    }
    const std::size_t face_before = (j + q - 1) % q;
    const std::size_t face_after = j % q;
    // Blends the same two edge rules as subdivide_step. In the smooth one each end has 1/4
    // directly and 1/16 from each of two face points, hence 0.375.
    const double s = std::clamp(mesh.edge_sharpness[edge], 0.0, 1.0);
    at_row(row, 0) += (1.0 - s) * 0.375 + s * 0.5;
    at_row(row, row) += (1.0 - s) * 0.375 + s * 0.5;
    // These weights are added, not assigned, because in a small fan two roles can share a column:
    // in a closed fan of two, both faces have the same other neighbour.
    const double w = (1.0 - s) * 0.0625;
    // The two adjacent faces' other edge neighbours and opposite corners.
    at_row(row, neighbour(face_before)) += w;
    at_row(row, neighbour(second_neighbour(face_after))) += w;
    at_row(row, opposite(face_before)) += w;
    at_row(row, opposite(face_after)) += w;
  }
  // A new face point is the plain mean of the quad's four corners, which makes its row four
  // quarters.
  for (std::size_t i = 0; i < q; ++i) {
    const std::size_t row = opposite(i);
    at_row(row, 0) += 0.25;
    at_row(row, neighbour(i)) += 0.25;
    at_row(row, neighbour(second_neighbour(i))) += 0.25;
    at_row(row, row) += 0.25;
  }

  std::vector<double> weights(size, 0.0);
  std::vector<double> next(size, 0.0);
  // Starting with all weight on the point follows its own row through the powers of S. Each row
  // sums to 1, so the total stays 1. With no sharpness at valence 4 the weights settle at 16/36,
  // 4/36 and 1/36, the smooth mask in limit_positions.
  weights[0] = 1.0;
  for (int iteration = 0; iteration < 2000; ++iteration) {
    std::fill(next.begin(), next.end(), 0.0);
    for (std::size_t row = 0; row < size; ++row) {
      if (weights[row] == 0.0) continue;
      for (std::size_t column = 0; column < size; ++column) next[column] += weights[row] * at_row(row, column);
    }
    double change = 0.0;
    for (std::size_t k = 0; k < size; ++k) change = std::max(change, std::abs(next[k] - weights[k]));
    weights.swap(next);
    // The threshold lies below the spacing of doubles near the larger weights, so those must stop
    // changing altogether; the cap of 2000 rounds bounds the loop if they do not.
    if (change < 1e-17) break;
  }
  Vec3 limit = weights[0] * at;
  for (std::size_t j = 0; j < r; ++j) limit = limit + weights[neighbour(j)] * mesh.points[fan.next_points[j]];
  for (std::size_t i = 0; i < q; ++i) limit = limit + weights[opposite(i)] * mesh.points[fan.opposite_corners[i]];
  return limit;
}

// For a single lookup, with a fan that is thrown away afterwards; the overload below lets a caller
// pass in its own.
LimitNormal limit_normal(const SubdivLevel& level, const CageTopology& topology, std::uint64_t point) {
  PointFan scratch;
  return limit_normal(level, topology, point, scratch);
}

// Gives an empty result unless the point is smooth and ringed by one closed fan with all its
// opposite corners. A sharp edge returns before the fan is rebuilt, so fan may still describe an
// earlier point after an empty answer.
LimitNormal limit_normal(const SubdivLevel& level, const CageTopology& topology, std::uint64_t point,
                         PointFan& fan) {
  const SubdivMesh& mesh = level.mesh;
  for (std::uint64_t i = topology.point_edge_offsets[point]; i < topology.point_edge_offsets[point + 1]; ++i) {
    if (mesh.sharp(topology.point_edges[i])) return {};
  }
  point_fan_into(mesh, topology, point, fan);
  if (!fan.one_fan || fan.open || fan.faces.empty()) return {};
  for (const std::uint64_t corner : fan.opposite_corners) {
    if (corner == kNoIndex) return {};
  }
  const std::size_t n = fan.faces.size();
  const double turn = 2.0 * std::numbers::pi / static_cast<double>(n);
  // The weight of an edge neighbour relative to a diagonal corner in the tangent masks. At n = 4
  // it is 1 + 0 + cos(45 degrees) * sqrt(18) = 4.
  const double A = 1.0 + std::cos(turn) + std::cos(std::numbers::pi / static_cast<double>(n)) *
                                               std::sqrt(2.0 * (9.0 + std::cos(turn)));
  Vec3 t1;
  Vec3 t2;
  // The cosine and sine weights each sum to zero, so the point itself plays no part. On a flat
  // unit grid with n = 4, t1 is (12, 0, 0) and t2 is (0, 12, 0), giving a normal along +z. Walking
  // the fan the other way round would flip it.
  for (std::size_t i = 0; i < n; ++i) {
    const double theta = turn * static_cast<double>(i);
    const double theta_next = turn * static_cast<double>(i + 1);
    const Vec3& e = mesh.points[fan.next_points[i]];
    const Vec3& d = mesh.points[fan.opposite_corners[i]];
    t1 = t1 + (A * std::cos(theta)) * e + (std::cos(theta) + std::cos(theta_next)) * d;
    t2 = t2 + (A * std::sin(theta)) * e + (std::sin(theta) + std::sin(theta_next)) * d;
  }
  const Vec3 normal = cross3(t1, t2);
  const double length = std::sqrt(dot3(normal, normal));
  // The negated test turns away NaN as well as tangents that vanish or run parallel, before
  // anything is divided by the length.
  if (!(length > 1e-300)) return {};
  return {normal.x / length, normal.y / length, normal.z / length, true};
}

}  // namespace kelvo::mesh
