// Curved seams, the regions left as mesh, and the face numbers every later phase speaks in.
#include <algorithm>
#include <cmath>
#include <set>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace face_numbering_detail {

using Pair = std::pair<std::uint64_t, std::uint64_t>;

// Whether two smoothly meeting regions meet along a curve no fitted surface explains.
bool is_seam(const ScanPass& pass, const std::vector<std::uint64_t>& smooth_count, std::uint64_t a, std::uint64_t b) {
  const std::int64_t fa = pass.region_round[a];
  const std::int64_t fb = pass.region_round[b];
  // Two regions of one round face meet on its own surface. Two flat regions share kNone as well,
  // so they must not be caught here.
  if (fa == fb && fa != kNone) return false;
  // A flat region smoothly meeting a round one is left to the round surface to explain.
  if ((fa == kNone) != (fb == kNone)) return false;
  // One shallow edge between two flat faces, with no other smooth meeting on either side, is a
  // crease drawn at a small angle, not a faceted curve.
  if (fa == kNone) return !(smooth_count[a] == 1 && smooth_count[b] == 1);
  const RoundSurfaceFit& sa = pass.round_surfaces[static_cast<std::size_t>(fa)];
  const RoundSurfaceFit& sb = pass.round_surfaces[static_cast<std::size_t>(fb)];
  // Two spheres, or two surfaces neither of which is a sphere, count as a seam whenever they meet
  // smoothly; just the mixed pair is looked at further.
  if (sa.sphere == sb.sphere) return true;
  const RoundSurfaceFit& c = sa.sphere ? sb : sa;
  const RoundSurfaceFit& s = sa.sphere ? sa : sb;
  if (!c.is_cone()) return false;
  // A sphere whose centre lies its own radius from the cone touches it along a tangent circle, so
  // the smooth meeting is explained.
  if (std::abs(round_surface_distance(c, s.axis_point) - s.radius) <= pass.options.tolerance) return false;
  const Vec3 w{s.axis_point.x - c.axis_point.x, s.axis_point.y - c.axis_point.y, s.axis_point.z - c.axis_point.z};
  const double along = dot3(w, c.axis);
  const Vec3 off{w.x - along * c.axis.x, w.y - along * c.axis.y, w.z - along * c.axis.z};
  // A sphere centred on the cone's axis that does not touch it meets it along a circle neither
  // surface's fit explains.
  return std::sqrt(dot3(off, off)) <= 10.0 * pass.options.tolerance;
}

// Marks the regions left as mesh: the skipped ones, and the curved ones a flat face cannot keep.
// Round faces that touch them go too, and the remaining round faces are renumbered.
void mark_leftover(ScanPass& pass, const std::set<Pair>& seams, const std::vector<bool>& on_seam) {
  // Works in an order that matters: seam vertices first, then the flat regions and skipped ones
  // judged by them, then the round faces these reach, and the renumbering last, as the steps
  // before it use the old round numbers.
  const std::size_t region_count = pass.regions.size();
  std::vector<bool> seam_vertex(pass.vertices.size(), false);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const auto r1 = static_cast<std::uint64_t>(pass.region_of[t]);
    for (std::size_t k = 0; k < 3; ++k) {
      const auto r2 = static_cast<std::uint64_t>(pass.region_of[pass.across[t][k]]);
      // Pairs are held smaller region first, as in region_pairs, so the two numbers are put in
      // that order before the lookup.
      if (r1 != r2 && seams.contains({std::min(r1, r2), std::max(r1, r2)})) {
        seam_vertex[pass.triangles[t][k]] = true;
        seam_vertex[pass.triangles[t][(k + 1) % 3]] = true;
      }
    }
  }
  std::vector<bool> sharp(region_count, false);
  for (const auto& [pair, smooth] : pass.region_pairs) {
    if (!smooth) sharp[pair.first] = sharp[pair.second] = true;
  }
  std::vector<double> largest_seam_neighbour(region_count, 0.0);
  for (const auto& [a, b] : seams) {
    largest_seam_neighbour[a] = std::max(largest_seam_neighbour[a], pass.regions[b].area);
    largest_seam_neighbour[b] = std::max(largest_seam_neighbour[b], pass.regions[a].area);
  }

  // A large flat face with a sharp edge elsewhere that merely borders a curved patch stays a face;
  // everything else on a seam is part of the curve.
  pass.region_leftover.assign(region_count, false);
  for (std::size_t r = 0; r < region_count; ++r) {
    if (!on_seam[r]) continue;
    const Region& region = pass.regions[r];
    // A vertex away from all seams shows that the region reaches beyond the curve; a strip between
    // two seams has none.
    const bool free_vertex = std::any_of(region.vertices.begin(), region.vertices.end(),
                                         [&](std::uint32_t v) { return !seam_vertex[v]; });
    // The region must also have four times the area of its largest seam neighbour: with an area of
    // 40 it stays beside one of 10 and goes beside one of 11. A round region on a seam is not kept
    // whatever its size.
    const bool kept = pass.region_round[r] == kNone && free_vertex && sharp[r] &&
                      4.0 * largest_seam_neighbour[r] <= region.area;
    pass.region_leftover[r] = !kept;
  }
  // Done after the seam test, so that a skipped region is leftover even if that test kept it.
  for (std::uint64_t r : pass.skipped_regions) {
    if (r < region_count) pass.region_leftover[r] = true;
  }

  std::vector<bool> leftover_vertex(pass.vertices.size(), false);
  const auto mark_vertices = [&](std::uint64_t r) {
    for (std::uint32_t v : pass.regions[r].vertices) leftover_vertex[v] = true;
  };
  for (std::size_t r = 0; r < region_count; ++r) {
    if (pass.region_leftover[r]) mark_vertices(r);
  }
  std::vector<bool> round_leftover(pass.round_regions.size(), false);
  // One sweep is not enough: a round face given up adds its vertices, which can reach a round face
  // already passed over. The loop ends because a round face is given up at most once. A round face
  // with a single region on a seam goes whole, as that region's vertices are already marked. Flat
  // faces are not drawn in this way.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
      if (round_leftover[k]) continue;
      const bool touches = std::any_of(pass.round_regions[k].begin(), pass.round_regions[k].end(), [&](std::uint64_t r) {
        const auto& vertices = pass.regions[r].vertices;
        return std::any_of(vertices.begin(), vertices.end(), [&](std::uint32_t v) { return leftover_vertex[v]; });
      });
      if (!touches) continue;
      round_leftover[k] = true;
      changed = true;
      for (std::uint64_t r : pass.round_regions[k]) {
        pass.region_leftover[r] = true;
        mark_vertices(r);
      }
    }
  }

  std::vector<RoundSurfaceFit> surfaces;
  std::vector<std::vector<std::uint64_t>> lists;
  // Closes the gaps while keeping the order, so that round_surfaces and round_regions still match
  // by index. Of round faces 0, 1 and 2 with 1 given up, 2 becomes 1. The regions of a face given
  // up go back to kNone.
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    if (round_leftover[k]) {
      for (std::uint64_t r : pass.round_regions[k]) pass.region_round[r] = kNone;
      continue;
    }
    // The new number is the list's size before the push below, and the regions must be read before
    // their list is moved away.
    for (std::uint64_t r : pass.round_regions[k]) pass.region_round[r] = static_cast<std::int64_t>(lists.size());
    surfaces.push_back(pass.round_surfaces[k]);
    lists.push_back(std::move(pass.round_regions[k]));
  }
  pass.round_surfaces = std::move(surfaces);
  pass.round_regions = std::move(lists);
}

}  // namespace face_numbering_detail

// Returns false with the status set to curved, or through tangle, when the mesh cannot be split
// into faces; the face tables are then not to be relied on. On success the per-face tables and the
// cleared storage for placed points are all sized to the final numbers.
bool number_faces(ScanPass& pass) {
  using namespace face_numbering_detail;
  MeshPlanes& result = *pass.result;
  const std::size_t region_count = pass.regions.size();

  // Counted in full before the first is_seam call, since that reads the counts of both regions to
  // tell a lone shallow crease from a curve.
  std::vector<std::uint64_t> smooth_count(region_count, 0);
  for (const auto& [pair, smooth] : pass.region_pairs) {
    if (!smooth) continue;
    ++smooth_count[pair.first];
    ++smooth_count[pair.second];
  }
  std::set<Pair> seams;
  std::vector<bool> on_seam(region_count, false);
  for (const auto& [pair, smooth] : pass.region_pairs) {
    if (!smooth || !is_seam(pass, smooth_count, pair.first, pair.second)) continue;
    ++result.boundary_count;
    seams.insert(pair);
    on_seam[pair.first] = on_seam[pair.second] = true;
  }
  if (result.boundary_count > 0 || !pass.skipped_regions.empty()) {
    // Counted before any region is judged, so the figure takes in large flat regions that
    // mark_leftover goes on to keep.
    for (std::size_t r = 0; r < region_count; ++r) {
      if (on_seam[r]) result.curved_triangles += pass.regions[r].triangle_count;
    }
  }
  // Without the partial option a single seam ends the pass; skipped regions alone do not.
  if (!pass.options.partial && result.boundary_count > 0) {
    result.status = MeshPlanesStatus::curved;
    return false;
  }
  pass.region_leftover.assign(region_count, false);
  if (result.boundary_count > 0 || !pass.skipped_regions.empty()) {
    mark_leftover(pass, seams, on_seam);
    // With all regions left as mesh there is no face to number.
    if (std::all_of(pass.region_leftover.begin(), pass.region_leftover.end(), [](bool b) { return b; })) {
      result.status = MeshPlanesStatus::curved;
      return false;
    }
    // Read back from the marks, as a skipped number past the region count marks nothing.
    pass.leftover = std::any_of(pass.region_leftover.begin(), pass.region_leftover.end(), [](bool b) { return b; });
  }

  // Flat faces come first in region order, then round faces, then one number shared by the whole
  // leftover. With 4 flat and 2 round faces, the flat ones are 0 to 3, the round ones 4 and 5, and
  // the leftover 6. The leftover number is set even when no region uses it.
  pass.flat_face_region.clear();
  std::vector<std::uint64_t> face_of_region(region_count, 0);
  for (std::size_t r = 0; r < region_count; ++r) {
    if (pass.region_leftover[r] || pass.region_round[r] != kNone) continue;
    face_of_region[r] = pass.flat_face_region.size();
    pass.flat_face_region.push_back(r);
  }
  pass.flat_face_count = pass.flat_face_region.size();
  pass.round_face_count = pass.round_regions.size();
  pass.leftover_face = pass.flat_face_count + pass.round_face_count;
  for (std::size_t r = 0; r < region_count; ++r) {
    if (pass.region_leftover[r]) {
      face_of_region[r] = pass.leftover_face;
    } else if (pass.region_round[r] != kNone) {
      face_of_region[r] = pass.flat_face_count + static_cast<std::uint64_t>(pass.region_round[r]);
    }
  }
  pass.face_of.resize(pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    pass.face_of[t] = face_of_region[static_cast<std::size_t>(pass.region_of[t])];
  }

  pass.vertex_faces.assign(pass.vertices.size(), {});
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    for (std::uint32_t v : pass.triangles[t]) {
      std::vector<std::uint64_t>& faces = pass.vertex_faces[v];
      // Each face is listed once per vertex however many of its triangles meet there, as the
      // corner test below goes by the list's length.
      if (std::find(faces.begin(), faces.end(), pass.face_of[t]) == faces.end()) faces.push_back(pass.face_of[t]);
    }
  }
  pass.corner_vertex.assign(pass.vertices.size(), false);
  for (std::size_t v = 0; v < pass.vertices.size(); ++v) {
    const std::vector<std::uint64_t>& faces = pass.vertex_faces[v];
    const bool on_leftover = std::find(faces.begin(), faces.end(), pass.leftover_face) != faces.end();
    if (faces.size() >= 3) ++result.corner_count;
    // Along the leftover mesh no curve or line is fitted, so a vertex there is a corner with just
    // two faces about it and the edge follows the mesh point by point. Such vertices are not added
    // to corner_count.
    pass.corner_vertex[v] = faces.size() >= 3 || (faces.size() >= 2 && on_leftover);
  }

  // Sized to leftover_face, so there is a map for each flat and round face and none for the
  // leftover, which is skipped below.
  pass.boundary_edges.assign(pass.leftover_face, {});
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const std::uint64_t face = pass.face_of[t];
    if (face == pass.leftover_face) continue;
    const auto& c = pass.triangles[t];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint64_t across = pass.face_of[pass.across[t][k]];
      if (across == face) continue;
      // Edges are keyed by the vertex they leave, running the way the triangle is wound. A second
      // edge leaving the same vertex means the face's border passes through that point twice, and
      // following start to end would be ambiguous.
      if (!pass.boundary_edges[face].try_emplace(c[k], BoundaryEdge{c[(k + 1) % 3], across}).second) {
        pass.tangle("mesh_planes.face_touches_itself", "A face touches itself at a single point");
        return false;
      }
    }
  }

  pass.subjects.clear();
  pass.placed_points.assign(pass.vertices.size(), Point3{});
  pass.placed.assign(pass.vertices.size(), false);
  pass.neighbour_faces.assign(pass.round_face_count, {});
  pass.round_samples.assign(pass.round_face_count, {});
  pass.round_area.assign(pass.round_face_count, 0.0);
  // Round faces are indexed from 0 here, while boundary_edges goes by face number, hence the
  // flat_face_count added. The neighbour list holds face numbers, sorted and without repeats, and
  // can include leftover_face.
  for (std::uint64_t k = 0; k < pass.round_face_count; ++k) {
    std::vector<std::uint64_t>& faces = pass.neighbour_faces[k];
    for (const auto& [start, edge] : pass.boundary_edges[pass.flat_face_count + k]) faces.push_back(edge.across);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    pass.round_samples[k] = region_points(pass, pass.round_regions[k]);
    for (std::uint64_t r : pass.round_regions[k]) pass.round_area[k] += pass.regions[r].area;
  }
  return true;
}

}  // namespace kelvo::mesh::scan
