// The scan fitter on generated meshes: what closes and what does not, flat faces and their loops,
// curved parts refused or left as mesh, and corners that land too far from the scan.
#include "mesh/mesh_planes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "scan/scan_pass.hpp"
#include "scan_fixtures.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace mesh_planes_test {

using fixtures::IndexedMesh;

MeshPlanes fit(const IndexedMesh& mesh, double tolerance = 0.01, bool partial = false) {
  MeshPlanesOptions options;
  options.tolerance = tolerance;
  options.partial = partial;
  return fit_mesh_faces(mesh.positions, mesh.indices, options);
}

// The 8-vertex, 12-triangle cube of side 10.
IndexedMesh cube() { return fixtures::grid_box(1, 1, 1, 10.0); }

double loop_area(const std::vector<Point3>& loop, const Vec3& normal) {
  Vec3 sum;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Vec3 c = cross3(loop[i], loop[(i + 1) % loop.size()]);
    sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
  }
  return 0.5 * dot3(sum, normal);
}

TEST(MeshPlanes, MeshesThatAreNotOneClosedSurfaceWoundOneWay) {
  struct Case {
    const char* name;
    std::function<void(IndexedMesh&)> spoil;
    MeshPlanesStatus status;
  };
  const std::vector<Case> cases = {
      {"an index count that is no multiple of three", [](IndexedMesh& m) { m.indices.push_back(0); },
       MeshPlanesStatus::open},
      {"an index equal to the vertex count", [](IndexedMesh& m) { m.indices[4] = m.vertex_count(); },
       MeshPlanesStatus::open},
      {"one triangle flipped", [](IndexedMesh& m) { std::swap(m.indices[1], m.indices[2]); }, MeshPlanesStatus::open},
      {"a hole", [](IndexedMesh& m) { m.indices.resize(m.indices.size() - 3); }, MeshPlanesStatus::open},
      {"a third triangle on one edge",
       [](IndexedMesh& m) {
         m.positions.insert(m.positions.end(), {5, 5, 20});
         m.indices.insert(m.indices.end(), {m.indices[0], m.indices[1], m.vertex_count() - 1});
       },
       MeshPlanesStatus::open},
      {"a corner written twice with a rounding difference",
       [](IndexedMesh& m) {
         // The first triangle's first corner, again one step of the last bit away, used there only.
         const Vec3 p = m.vertex(m.indices[0]);
         m.positions.insert(m.positions.end(), {std::nextafter(p.x, 100.0), p.y, p.z});
         m.indices[0] = m.vertex_count() - 1;
       },
       MeshPlanesStatus::open},
      {"every triangle on one line",
       [](IndexedMesh& m) {
         m.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
         m.indices = {0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3};
       },
       MeshPlanesStatus::empty},
      {"only triangles with a repeated corner",
       [](IndexedMesh& m) { m.indices = {0, 0, 1, 2, 3, 3}; }, MeshPlanesStatus::empty},
  };
  for (const Case& c : cases) {
    IndexedMesh mesh = cube();
    c.spoil(mesh);
    const MeshPlanes result = fit(mesh);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_TRUE(result.flat_faces.empty()) << c.name;
  }
}

TEST(MeshPlanes, WeldsSignedZerosAndNothingElse) {
  // The cube again with its origin corner written a second time as -0.0, used by two triangles.
  IndexedMesh mesh = cube();
  mesh.positions.insert(mesh.positions.end(), {0.0, -0.0, -0.0});
  std::size_t moved = 0;
  for (std::uint32_t& index : mesh.indices) {
    if (index == 0 && moved++ < 2) index = mesh.vertex_count() - 1;
  }
  const MeshPlanes result = fit(mesh);
  EXPECT_EQ(result.status, MeshPlanesStatus::fitted);
  EXPECT_EQ(result.flat_faces.size(), 6u);

  // A triangle whose corners weld into two is dropped, and the rest still closes.
  IndexedMesh dropped = cube();
  dropped.positions.insert(dropped.positions.end(), {10, 10, 10, 10, 10, 10});
  dropped.indices.insert(dropped.indices.end(), {0, dropped.vertex_count() - 2, dropped.vertex_count() - 1});
  EXPECT_EQ(fit(dropped).status, MeshPlanesStatus::fitted);
}

// The block of cells with a one-cell square hole through its middle.
IndexedMesh holed_block() {
  std::set<std::tuple<int, int, int>> cells;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      if (x != 1 || y != 1) cells.insert({x, y, 0});
  return fixtures::cells_surface(cells, 10.0);
}

IndexedMesh l_block() { return fixtures::cells_surface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 10.0); }

TEST(MeshPlanes, FlatScansBecomeFacesBoundedByTheirCorners) {
  struct Case {
    const char* name;
    IndexedMesh mesh;
    double tolerance;
    std::size_t faces;
    std::uint64_t corners;
    double deviation;  // at most
  };
  IndexedMesh noisy = fixtures::grid_box(4, 4, 4, 2.5);
  fixtures::add_noise(noisy, 0.3 * 0.05, 7);
  // A scanner's noise on a finely gridded box tilts each triangle by a few degrees, and on the
  // finest grid some past the crease angle, while every corner stays within half the tolerance.
  IndexedMesh fine = fixtures::grid_box(40, 40, 40, 0.5);
  fixtures::add_noise(fine, 0.4 * 0.05, 13);
  IndexedMesh finest = fixtures::grid_box(30, 30, 30, 0.2);
  fixtures::add_noise(finest, 0.4 * 0.05, 17);
  const std::vector<Case> cases = {
      {"a cube of twelve triangles", cube(), 0.01, 6, 8, 1e-12},
      {"a box of 4 x 4 squares a side", fixtures::grid_box(4, 4, 4, 2.5), 0.01, 6, 8, 1e-12},
      {"the same box with noise", noisy, 0.05, 6, 8, 0.05},
      {"a box of 40 x 40 squares a side with noise", fine, 0.05, 6, 8, 0.05},
      {"a box of 30 x 30 squares of 0.2 a side with noise", finest, 0.05, 6, 8, 0.05},
      {"an L-shaped block", l_block(), 0.01, 8, 12, 1e-12},
      {"a block with a square hole", holed_block(), 0.01, 10, 16, 1e-12},
      {"a box whose top bends by 10 degrees", fixtures::ridged_box(10), 0.01, 7, 10, 1e-12},
  };
  for (const Case& c : cases) {
    const MeshPlanes result = fit(c.mesh, c.tolerance);
    ASSERT_EQ(result.status, MeshPlanesStatus::fitted) << c.name << ": " << result.reason.text;
    EXPECT_EQ(result.flat_faces.size(), c.faces) << c.name;
    EXPECT_EQ(result.corner_count, c.corners) << c.name;
    EXPECT_LE(result.max_deviation, c.deviation) << c.name;
    EXPECT_EQ(result.leftover_triangles, 0u) << c.name;
    std::uint64_t triangles = 0;
    for (const FlatFace& face : result.flat_faces) {
      triangles += face.triangle_count;
      ASSERT_FALSE(face.loops.empty()) << c.name;
      EXPECT_GT(loop_area(face.loops[0], face.normal), 0.0) << c.name;
      for (std::size_t l = 0; l < face.loops.size(); ++l) {
        EXPECT_GE(face.loops[l].size(), 3u) << c.name;
        EXPECT_EQ(face.loop_edges[l].size(), face.loops[l].size()) << c.name;
        if (l > 0) {
          EXPECT_LT(loop_area(face.loops[l], face.normal), 0.0) << c.name;
        }
        for (const Point3& corner : face.loops[l]) {
          EXPECT_LE(std::abs(dot3(face.normal, corner) - face.offset), c.tolerance) << c.name;
        }
      }
    }
    EXPECT_EQ(triangles, c.mesh.triangle_count()) << c.name;
  }

  // The hole's loop is stored second, and a face of the cube has its four exact corners.
  const MeshPlanes holed = fit(holed_block());
  EXPECT_EQ(std::count_if(holed.flat_faces.begin(), holed.flat_faces.end(),
                          [](const FlatFace& face) { return face.loops.size() == 2; }),
            2);
  const MeshPlanes box = fit(cube());
  for (const FlatFace& face : box.flat_faces) {
    ASSERT_EQ(face.loops.size(), 1u);
    for (const Point3& corner : face.loops[0]) {
      for (double coordinate : {corner.x, corner.y, corner.z}) EXPECT_TRUE(coordinate == 0.0 || coordinate == 10.0);
    }
  }

  // Two runs number everything alike.
  EXPECT_EQ(fit(holed_block()).flat_faces, holed.flat_faces);
}

TEST(MeshPlanes, NoiseBeyondTheToleranceIsNotAFlatFace) {
  IndexedMesh mesh = fixtures::grid_box(4, 4, 4, 2.5);
  fixtures::add_noise(mesh, 3 * 0.05, 11);
  EXPECT_NE(fit(mesh, 0.05).status, MeshPlanesStatus::fitted);
}

TEST(MeshPlanes, CurvedPartsAreRefusedOrLeftAsMesh) {
  // 24 strips between two fanned caps: a cylinder, built whole, partial or not, each cap bounded by
  // the whole circle where it meets the cylinder.
  const IndexedMesh puck = fixtures::faceted_cylinder(10, 5, 24);
  for (bool partial : {false, true}) {
    const MeshPlanes caps = fit(puck, 0.01, partial);
    ASSERT_EQ(caps.status, MeshPlanesStatus::fitted) << caps.reason.text;
    EXPECT_EQ(caps.flat_faces.size(), 2u);
    EXPECT_EQ(caps.round_faces.size(), 1u);
    EXPECT_EQ(caps.leftover_triangles, 0u);
    for (const FlatFace& cap : caps.flat_faces) {
      ASSERT_EQ(cap.loop_edges.size(), 1u);
      ASSERT_EQ(cap.loop_edges[0].size(), 1u);
      EXPECT_NEAR(cap.loop_edges[0][0].radius, 10, 1e-9);
    }
  }

  // A bump rising smoothly out of a box's top: the top keeps its face with a hole where the bump
  // stood, and the bump's triangles come back as mesh whose rim sits on the top face's corners.
  const IndexedMesh bumped = fixtures::bumped_box(1.5);
  const MeshPlanes refused = fit(bumped);
  EXPECT_EQ(refused.status, MeshPlanesStatus::curved);
  EXPECT_GT(refused.boundary_count, 0u);
  EXPECT_GT(refused.curved_triangles, 0u);
  const MeshPlanes sheet = fit(bumped, 0.01, true);
  ASSERT_EQ(sheet.status, MeshPlanesStatus::partial) << sheet.reason.text;
  EXPECT_EQ(sheet.flat_faces.size(), 6u);
  std::uint64_t bump_triangles = 0;
  for (std::uint32_t t = 0; t < bumped.triangle_count(); ++t) {
    bool raised = false;
    for (std::size_t k = 0; k < 3; ++k) raised = raised || bumped.vertex(bumped.indices[3 * t + k]).z > 10.0;
    if (raised) ++bump_triangles;
  }
  EXPECT_EQ(sheet.leftover_triangles, bump_triangles);
  const auto top = std::find_if(sheet.flat_faces.begin(), sheet.flat_faces.end(),
                                [](const FlatFace& face) { return face.normal.z > 0.999; });
  ASSERT_NE(top, sheet.flat_faces.end());
  ASSERT_EQ(top->loops.size(), 2u);
  for (const Point3& corner : top->loops[1]) {
    bool found = false;
    for (std::size_t at = 0; at + 2 < sheet.leftover_positions.size() && !found; at += 3) {
      found = Point3{sheet.leftover_positions[at], sheet.leftover_positions[at + 1], sheet.leftover_positions[at + 2]} ==
              corner;
    }
    EXPECT_TRUE(found) << corner.x << " " << corner.y;
  }
  // Leftover vertices are numbered by first use and stored once.
  EXPECT_EQ(sheet.leftover_indices[0], 0u);
  std::uint32_t highest = 0;
  for (std::uint32_t index : sheet.leftover_indices) {
    EXPECT_LE(index, highest + 1);
    highest = std::max(highest, index);
  }
  EXPECT_EQ(3u * (highest + 1), sheet.leftover_positions.size());

  // Partial on a scan with nothing curved is a plain solid.
  EXPECT_EQ(fit(cube(), 0.01, true).status, MeshPlanesStatus::fitted);
}

TEST(MeshPlanes, ShallowCreasesAndCornersPutFarFromTheScan) {
  // Two halves of a top meeting at 3 degrees, with no other smooth neighbour, are two faces.
  IndexedMesh ridge = fixtures::ridged_box(3, 10);
  ASSERT_EQ(fit(ridge).status, MeshPlanesStatus::fitted);
  EXPECT_EQ(fit(ridge).flat_faces.size(), 7u);
  EXPECT_EQ(fit(ridge).corner_count, 10u);

  // Slide one end of the ridge 0.15 mm along the box: every face still passes within the
  // tolerance, but they meet where the ridge was, 15 tolerances from the scanned point.
  const std::uint32_t end = 30;  // (10, 0, top of the ridge): the third corner's first rim point
  Vec3 p = ridge.vertex(end);
  ASSERT_EQ(p.x, 10.0);
  ridge.move_vertex(end, {p.x + 0.15, p.y, p.z});
  const MeshPlanes shifted = fit(ridge);
  ASSERT_EQ(shifted.status, MeshPlanesStatus::tangled);
  EXPECT_EQ(shifted.reason.key, "mesh_planes.corner_shifted");
  const std::string shift = message_arguments_json(shifted.reason.args)["shift"];
  EXPECT_TRUE(std::regex_match(shift, std::regex(R"(0\.1\d{5})"))) << shift;
  EXPECT_EQ(shifted.reason.text, "the faces meeting at one corner put it " + shift + " mm from the scanned point");
}

}  // namespace mesh_planes_test
}  // namespace kelvo::mesh
