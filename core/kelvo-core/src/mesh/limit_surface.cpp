// The limit surface of a cage with its lazily refined levels, and the display mesh drawn from it.
#include <cmath>
#include <cstdio>

#include "mesh/subdivision.hpp"

namespace kelvo::mesh {

namespace {

// Turns a control cage into a limit surface and then into display triangles. build_limit_surface
// checks the cage, brings it to an all-quad base, refuses creases that would need too many
// samples, and seeds level 0. Later levels are derived from the one before on demand and kept in
// the surface, so tessellate_limit takes it by non-const reference. cage_display_mesh runs the
// whole path: build, pick a level, tessellate, flatten into index and coordinate lists.
Vec3 unit_or(const Vec3& v, const Vec3& fallback) {
  const double length = std::sqrt(dot3(v, v));
  if (!(length > 0.0)) return fallback;
  return {v.x / length, v.y / length, v.z / length};
}

std::string sharpness_text(double sharpness) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", sharpness);
  return text;
}

// Bounds only the level picked from the segment count; crease levels can still push the drawn mesh
// past it.
constexpr std::uint64_t kDisplayQuadCap = 250000;

}  // namespace

// Needs level 0 in place, since each new level is made from levels.back(). Levels sit behind
// unique_ptr, so references handed out earlier, and `last` here, survive the vector growing.
const SubdivLevel& LimitSurface::level(std::uint64_t n) {
  while (levels.size() < n + 1) {
    const SubdivLevel& last = *levels.back();
    auto next = std::make_unique<SubdivLevel>();
    next->mesh = subdivide_step(last.mesh, last.topology, &last.params, &next->params);
    next->topology = cage_topology(next->mesh);
    next->limit = limit_positions(next->mesh, next->topology);
    levels.push_back(std::move(next));
  }
  return *levels[n];
}

LimitSurface build_limit_surface(const WorkingCage& cage, std::uint64_t samples) {
  LimitSurface surface;
  SubdivMesh checked = validate_cage(cage);
  if (!checked.failure.empty()) {
    surface.failure = std::move(checked.failure);
    return surface;
  }
  bool all_quads = true;
  for (std::uint64_t f = 0; f < checked.face_count(); ++f) all_quads = all_quads && checked.corner_count(f) == 4;
  // Everything after this reads four corners per face. A cage with any other face takes one step
  // first, which splits a face of n corners into n quads, and the result becomes the base that
  // levels count from.
  if (all_quads) {
    surface.base = std::move(checked);
  } else {
    surface.base = subdivide_step(checked, cage_topology(checked));
  }
  surface.base_topology = cage_topology(surface.base);

  // Infinitely sharp edges are skipped: they stay sharp at every level, so no number of levels
  // would finish them.
  double sharpest = 0.0;
  for (const double sharpness : surface.base.edge_sharpness) {
    if (std::isfinite(sharpness)) sharpest = std::max(sharpest, sharpness);
  }
  // Reckoned in floating point, the level count clamped before it becomes an integer: a crease of
  // sharpness 1e300 is refused here rather than overflowing the count of levels.
  const double levels_needed = std::ceil(sharpest);
  // Each base quad is counted as a grid of (2^levels + 1) squared points. Sharpness 2.3 rounds up
  // to 3 levels, so side is 9, and 6 base faces need 6 * 81 = 486 samples.
  const double side = std::exp2(std::min(levels_needed, 60.0)) + 1.0;
  const double base_faces = static_cast<double>(surface.base.face_count());
  if (base_faces * side * side > static_cast<double>(samples)) {
    // Drops the base already stored, so a refused surface carries nothing but its failure.
    surface = LimitSurface{};
    surface.failure.set("subdiv.crease_too_deep",
                        "A crease of sharpness {sharpness} stays sharp for that many levels, and following it that "
                        "far needs more than {samples} limit points; make the crease infinitely sharp, or less sharp",
                        {{"sharpness", sharpness_text(sharpest)}, {"samples", samples}});
    return surface;
  }
  surface.crease_levels = static_cast<std::uint64_t>(levels_needed);
  surface.closed = true;
  for (std::uint64_t e = 0; e < surface.base.edges.size(); ++e) surface.closed = surface.closed && !surface.base.on_rim(e);

  // Level 0 is the base itself, each face mapped to its own index; subdivide_step carries these
  // params down to finer levels.
  auto first = std::make_unique<SubdivLevel>();
  first->mesh = surface.base;
  first->topology = surface.base_topology;
  first->params.resize(surface.base.face_count());
  for (std::uint64_t f = 0; f < first->params.size(); ++f) first->params[f].base_face = f;
  first->limit = limit_positions(first->mesh, first->topology);
  surface.levels.push_back(std::move(first));

  // Normals are taken where the finite creases have run out. Index k means the same point here as
  // in the base, so this relies on subdivision keeping existing points at their indices.
  const SubdivLevel& crease_level = surface.level(surface.crease_levels);
  surface.base_normals.resize(surface.base.points.size());
  for (std::uint64_t k = 0; k < surface.base.points.size(); ++k) {
    surface.base_normals[k] = limit_normal(crease_level, crease_level.topology, k);
    if (surface.base_normals[k].exists && surface.base_topology.valence(k) != 4) ++surface.smooth_extraordinary_points;
  }
  return surface;
}

LimitQuads tessellate_limit(LimitSurface& surface, std::uint64_t level) {
  LimitQuads quads;
  // A request coarser than the creases need is raised, so the level returned may exceed the one
  // asked for.
  quads.level = std::max(level, surface.crease_levels);
  const SubdivLevel& drawn = surface.level(quads.level);
  const SubdivMesh& mesh = drawn.mesh;
  std::vector<LimitNormal> normals(mesh.points.size());
  PointFan scratch;
  for (std::uint64_t p = 0; p < mesh.points.size(); ++p) normals[p] = limit_normal(drawn, drawn.topology, p, scratch);
  const std::uint64_t faces = mesh.face_count();
  quads.positions.reserve(4 * faces);
  quads.normals.reserve(4 * faces);
  for (std::uint64_t f = 0; f < faces; ++f) {
    const std::uint64_t* corner = &mesh.corner_points[mesh.face_offsets[f]];
    const Vec3 c[4] = {drawn.limit[corner[0]], drawn.limit[corner[1]], drawn.limit[corner[2]],
                       drawn.limit[corner[3]]};
    Vec3 fallback{0.0, 0.0, 1.0};
    // Runs backwards so that the lowest-numbered corner having a normal wins; +z remains if none
    // has one.
    for (int k = 3; k >= 0; --k) {
      const LimitNormal& n = normals[corner[k]];
      if (n.exists) fallback = {n.x, n.y, n.z};
    }
    // Cross product of the two diagonals, which also works when one edge has collapsed; zero area
    // uses the fallback.
    const Vec3 face_normal =
        unit_or(cross3({c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z}, {c[3].x - c[1].x, c[3].y - c[1].y, c[3].z - c[1].z}),
                fallback);
    // Corners are not shared between quads, so a point without a limit normal, as on a crease, can
    // take a different face normal in each quad around it.
    for (int k = 0; k < 4; ++k) {
      const LimitNormal& n = normals[corner[k]];
      quads.positions.push_back(c[k]);
      quads.normals.push_back(n.exists ? Vec3{n.x, n.y, n.z} : face_normal);
    }
  }
  return quads;
}

// Each level doubles the divisions of a quarter turn: 32 segments give a quarter of 8 and level 3,
// 33 give level 4. The 1e-9 stops rounding in log2 from adding a level at exact powers of two.
// Four segments or fewer give level 0, and 8 is the ceiling. With 100 base faces, level 6 would be
// 409600 quads, so it drops to 5.
std::uint64_t cage_display_level(std::int32_t segments, std::uint64_t base_faces) {
  const double quarter = std::max(static_cast<double>(segments) * 0.25, 1.0);
  std::uint64_t level = static_cast<std::uint64_t>(std::min(std::ceil(std::log2(quarter) - 1e-9), 8.0));
  while (level > 0 && static_cast<double>(base_faces) * std::exp2(2.0 * static_cast<double>(level)) >
                          static_cast<double>(kDisplayQuadCap)) {
    --level;
  }
  return level;
}

CageDisplay cage_display_mesh(const doc::Cage& cage, std::int32_t segments) {
  CageDisplay display;
  LimitSurface surface = build_limit_surface(cage_from_body(cage), kDisplayLimitSamples);
  if (!surface.failure.empty()) {
    display.failure = std::move(surface.failure);
    return display;
  }
  const LimitQuads quads = tessellate_limit(surface, cage_display_level(segments, surface.base.face_count()));
  display.level = quads.level;
  const std::size_t count = quads.positions.size() / 4;
  DisplayMesh& mesh = display.mesh;
  // Appended one number at a time into reserved lists: nothing is zeroed first, nothing copied twice.
  mesh.positions.reserve(12 * count);
  mesh.normals.reserve(12 * count);
  mesh.indices.reserve(6 * count);
  for (std::size_t i = 0; i < quads.positions.size(); ++i) {
    const Vec3& p = quads.positions[i];
    const Vec3& n = quads.normals[i];
    mesh.positions.push_back(p.x);
    mesh.positions.push_back(p.y);
    mesh.positions.push_back(p.z);
    mesh.normals.push_back(n.x);
    mesh.normals.push_back(n.y);
    mesh.normals.push_back(n.z);
  }
  // Quad q owns vertices 4q to 4q + 3 and is split along its 0-2 diagonal, keeping the winding.
  for (std::size_t q = 0; q < count; ++q) {
    const auto first = static_cast<std::uint32_t>(4 * q);
    for (const std::uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + corner);
  }
  // Repeats the base's all-quad decision on the source cage, passing over empty faces. At level 2
  // a base quad becomes 16; in a mixed cage a triangle starts as 3 base quads, giving 48 quads and
  // 96 triangles.
  bool all_quads = true;
  for (const auto& face : cage.faces) all_quads = all_quads && (face.empty() || face.size() == 4);
  const std::uint64_t per_quad = std::uint64_t{1} << (2 * display.level);
  std::uint64_t implied = 0;
  for (const auto& face : cage.faces) {
    if (face.empty()) continue;
    const std::uint64_t quads_of_face = per_quad * (all_quads ? 1 : face.size());
    implied += quads_of_face;
    mesh.faceTriangleCounts.push_back(static_cast<std::uint32_t>(2 * quads_of_face));
  }
  // Counts that don't add up to the quads drawn would assign triangles to the wrong faces, so the
  // list is left empty instead.
  if (implied != count) mesh.faceTriangleCounts.clear();
  return display;
}

}  // namespace kelvo::mesh
