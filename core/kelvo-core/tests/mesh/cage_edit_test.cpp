// The primitive cages, the edge names that keep an edge's number through edits, the stored form a
// working cage is written back as, and the live counts and box a reply reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {
namespace {

// The sharpness reported for an edge with a face on only one side.
constexpr double kRim = std::numeric_limits<double>::infinity();

// Drops the numbers, faces and sharpness but keeps the edges in their order, so that end points
// alone can be compared.
std::vector<PointPair> pairs_of(const std::vector<NamedCageEdge>& edges) {
  std::vector<PointPair> pairs;
  for (const NamedCageEdge& edge : edges) pairs.push_back({edge.a, edge.b});
  return pairs;
}

TEST(PrimitiveCages, EveryPrimitiveIsAValidSurfaceOfTheExpectedSize) {
  // The counts follow from the divisions. A 3 x 1 x 2 box has 2 * (3 + 2 + 6) = 22 faces, and a
  // closed cage of quads has two more points than faces, so 24. The 8 by 4 sphere has three rings
  // of 8 and two poles, 26 points. A plane of 5 by 1 has 6 * 2 = 12 points. Boxes take their
  // divisions first and their sizes last.
  const struct {
    const char* what;
    WorkingCage cage;
    std::uint64_t points;
    std::uint64_t faces;
    bool closed;
  } cases[] = {
      {"unit box", make_box_cage(1, 1, 1, 2, 2, 2), 8, 6, true},
      {"box 3 1 2", make_box_cage(3, 1, 2, 3, 1, 2), 24, 22, true},
      {"largest box", make_box_cage(64, 64, 64, 1, 1, 1), 24578, 24576, true},
      {"quadball 2", make_quadball_cage(2, 5), 26, 24, true},
      {"cylinder 1 1", make_cylinder_cage(1, 1, 5, 2), 8, 6, true},
      {"cylinder 3 2", make_cylinder_cage(3, 2, 5, 2), 2 * (9 + 6 + 6) + 2, 2 * (9 + 6 + 6), true},
      {"sphere 8 4", make_sphere_cage(5, 8, 4), 26, 32, true},
      {"sphere 3 2", make_sphere_cage(5, 3, 2), 5, 6, true},
      {"torus 8 4", make_torus_cage(18, 6, 8, 4), 32, 32, true},
      {"plane 2 2", make_plane_cage(4, 4, 2, 2), 9, 4, false},
      {"plane 5 1", make_plane_cage(4, 4, 5, 1), 12, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.cage.points.size(), c.points);
    EXPECT_EQ(c.cage.faces.size(), c.faces);
    const SubdivMesh mesh = validate_cage(c.cage);
    ASSERT_TRUE(mesh.failure.empty()) << mesh.failure.text;
    EXPECT_EQ(cage_is_closed(c.cage), c.closed);
    // Closed cages are spheres (the torus a ring), each face winding outward.
    const auto euler = static_cast<std::int64_t>(c.points) - static_cast<std::int64_t>(mesh.edges.size()) +
                       static_cast<std::int64_t>(c.faces);
    // The expected number depends on the case's name, so a torus case has to keep "torus" at its
    // start.
    const bool ring = std::string(c.what).starts_with("torus");
    // Points less edges plus faces: 8 - 12 + 6 = 2 for the unit box, 32 - 64 + 32 = 0 for the
    // torus and 9 - 12 + 4 = 1 for the open 2 by 2 plane.
    EXPECT_EQ(euler, ring ? 0 : c.closed ? 2 : 1);
    if (!c.closed) continue;
    double volume = 0;
    for (const auto& face : c.cage.faces) {
      const Vec3& a = c.cage.points[face[0]];
      for (std::size_t k = 1; k + 1 < face.size(); ++k) {
        const Vec3& b = c.cage.points[face[k]];
        const Vec3& d = c.cage.points[face[k + 1]];
        // Each face is split into triangles from its first corner, and each triangle adds the
        // signed volume of the tetrahedron it forms with the origin. On a closed cage these sum to
        // the enclosed volume, positive when the faces wind outward. An open cage encloses none,
        // so it is skipped above.
        volume += (a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) + a.z * (b.x * d.y - b.y * d.x)) / 6;
      }
    }
    EXPECT_GT(volume, 0);
  }
}

TEST(PrimitiveCages, PointsLieWhereTheirShapesPutThem) {
  for (const Vec3& p : make_quadball_cage(3, 7).points) EXPECT_NEAR(std::hypot(p.x, p.y, p.z), 7, 1e-12);
  for (const Vec3& p : make_sphere_cage(4, 5, 3).points) EXPECT_NEAR(std::hypot(p.x, p.y, p.z), 4, 1e-12);
  for (const Vec3& p : make_torus_cage(10, 3, 6, 5).points) {
    // The inner hypot less 10 is the distance from the ring's centre circle measured in the plane;
    // together with z it must give the tube's radius, 3.
    EXPECT_NEAR(std::hypot(std::hypot(p.x, p.y) - 10, p.z), 3, 1e-12);
  }
  // The cylinder's wall points, on every square ring's outermost ring, lie on its circle; the cap
  // centres on the axis.
  const WorkingCage column = make_cylinder_cage(2, 1, 5, 4);
  int on_axis = 0;
  for (const Vec3& p : column.points) {
    const double r = std::hypot(p.x, p.y);
    EXPECT_TRUE(std::abs(r - 5) < 1e-12 || r == 0) << r;
    on_axis += r == 0 ? 1 : 0;
    // One division along a height of 4 leaves points only on the two caps, at z -2 and 2, each
    // with one centre on the axis.
    EXPECT_EQ(std::abs(p.z), 2);
  }
  EXPECT_EQ(on_axis, 2);
  const WorkingCage corners = make_cylinder_cage(1, 1, 1, 1);
  for (const Vec3& p : corners.points) {
    // With one division the cap is a single square whose corners lie on the circle of radius 1 at
    // 45 degrees, so x and y are both sqrt(0.5) in size.
    EXPECT_NEAR(std::abs(p.x), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(std::abs(p.y), std::sqrt(0.5), 1e-15);
  }
}

TEST(StoredCage, NewEdgesAreNamedInFaceThenCornerOrderAndKeepTheirNumbersThroughEdits) {
  const StoredCage box = store_cage(make_box_cage(1, 1, 1, 2, 2, 2));
  ASSERT_TRUE(box.failure.empty());
  EXPECT_EQ(box.cage.points, (std::vector<double>{-1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1, -1,
                                                  1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1}));
  EXPECT_EQ(box.cage.faces, (std::vector<std::vector<std::uint32_t>>{
                                {0, 1, 2, 3}, {4, 5, 6, 7}, {4, 7, 0, 3}, {2, 1, 6, 5}, {2, 5, 4, 3}, {0, 7, 6, 1}}));
  // Face 0 names its four sides and face 1 the next four. Face 2, {4, 7, 0, 3}, then adds only 0-7
  // and 3-4, because 4-7 and 0-3 already have names. An edge is written with its smaller point
  // first, so the side from 3 to 0 is {0, 3}.
  const std::vector<doc::CageEdge> names = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                                            {6, 7}, {4, 7}, {0, 7}, {3, 4}, {1, 6}, {2, 5}};
  EXPECT_EQ(box.cage.edges, names);
  EXPECT_FALSE(box.cage.symmetry);

  // Face 1 deleted and a triangle fan put in face 0's place: the surviving names keep their
  // numbers, the split edge's name stays as a gap, and new edges come after every old name.
  WorkingCage edited = cage_from_body(box.cage);
  edited.faces.erase(edited.faces.begin() + 1);
  // The numbers are those of the five faces left after the erase. The three faces pushed below
  // have none listed and take 6, 7 and 8 from next_face_number.
  edited.face_numbers = {0, 2, 3, 4, 5};
  edited.next_face_number = 6;
  edited.points.push_back({-1, 0, 0});
  edited.faces[0] = {0, 1, 8};
  edited.faces.push_back({1, 2, 8});
  edited.faces.push_back({2, 3, 8});
  edited.faces.push_back({3, 0, 8});
  const StoredCage again = store_cage(edited);
  ASSERT_TRUE(again.failure.empty());
  // A face is stored in the row of its number, so the deleted face 1 leaves row 1 empty: nine
  // rows, of which eight are live.
  ASSERT_EQ(again.cage.faces.size(), 9u);
  EXPECT_TRUE(again.cage.faces[1].empty());
  EXPECT_EQ(again.cage.faces[6], (std::vector<std::uint32_t>{1, 2, 8}));
  std::vector<doc::CageEdge> grown = names;
  // {0, 1, 8} brings 1-8 and 0-8, {1, 2, 8} adds 2-8 and {2, 3, 8} adds 3-8. The last triangle
  // finds all its sides named, so the new numbers are 12 to 15.
  grown.insert(grown.end(), {{1, 8}, {0, 8}, {2, 8}, {3, 8}});
  EXPECT_EQ(again.cage.edges, grown);
  // Every side of the deleted face is still a side of a neighbour, now on the rim.
  const WorkingCage read = cage_from_body(again.cage);
  const std::vector<NamedCageEdge> named = named_cage_edges(read);
  std::vector<std::uint64_t> numbers;
  for (const NamedCageEdge& edge : named) numbers.push_back(edge.number);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // Edge 4 runs between points 4 and 5 and lay between faces 1 and 4. With face 1 gone only one
  // side remains, and it is given by position in the list, not by face number.
  EXPECT_EQ(named[4].faces, (std::vector<std::uint64_t>{3}));  // face number 4 sits at position 3
  EXPECT_EQ(named[4].sharpness, kRim);
  EXPECT_FALSE(cage_is_closed(read));
  EXPECT_EQ(live_point_count(again.cage), 9u);
  EXPECT_EQ(live_face_count(again.cage), 8u);
}

TEST(StoredCage, CreasesRimsRetiredPointsAndRefusedCagesAreReportedAsTheyAre) {
  WorkingCage plane = make_plane_cage(2, 2, 2, 1);  // 6 points, 2 faces
  plane.creases.push_back({2, 3, 3.5});
  plane.points.push_back({50, 50, 50});  // no face uses it
  const StoredCage stored = store_cage(plane);
  ASSERT_TRUE(stored.failure.empty());
  EXPECT_EQ(stored.cage.creases, (std::vector<doc::CageCrease>{{2, 3, 3.5}}));
  EXPECT_EQ(live_point_count(stored.cage), 6u);
  EXPECT_EQ(cage_bounding_box(stored.cage), (Box{{-1, -1, 0}, {1, 1, 0}}));
  // The unused point keeps its place in the list and is only marked as not live, so the indices in
  // the faces stay right. It counts neither towards the 6 points nor towards the box.
  EXPECT_EQ(live_points(plane), (std::vector<bool>{true, true, true, true, true, true, false}));
  const std::vector<NamedCageEdge> named = named_cage_edges(cage_from_body(stored.cage));
  ASSERT_EQ(named.size(), 7u);
  for (const NamedCageEdge& edge : named) {
    // Two quads side by side have 4 + 4 - 1 = 7 edges. Only 2-3 has a face on both sides and shows
    // its crease; the other six lie on the rim.
    const bool shared = edge.a == 2 && edge.b == 3;
    EXPECT_EQ(edge.sharpness, shared ? 3.5 : kRim) << edge.a << "-" << edge.b;
    EXPECT_EQ(edge.faces.size(), shared ? 2u : 1u);
  }
  EXPECT_EQ(pairs_of(named).front(), (PointPair{0, 2}));

  // A cage the check refuses has no named edges and is not closed; with no live point the box is 0.
  WorkingCage broken = make_box_cage(1, 1, 1, 2, 2, 2);
  // The box has points 0 to 7, so this corner names a point that is not there.
  broken.faces[0] = {0, 1, 2, 9};
  EXPECT_TRUE(named_cage_edges(broken).empty());
  EXPECT_FALSE(cage_is_closed(broken));
  EXPECT_EQ(cage_bounding_box(doc::Cage{.points = {5, 5, 5}}), Box{});
}

TEST(StoredCage, NumbersPastWhatAStoredIndexHoldsAreRefusedNotWrapped) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
  WorkingCage far_face = make_plane_cage(1, 1, 1, 1);
  // Faces are stored in the row of their number, so a single face can demand a huge list. The
  // refusal leaves the stored faces empty.
  far_face.face_numbers = {most};
  far_face.next_face_number = most;
  const StoredCage faces = store_cage(far_face);
  EXPECT_EQ(faces.failure.key, "subdiv.cage_too_many_faces");
  EXPECT_TRUE(faces.cage.faces.empty());
  WorkingCage far_point = make_plane_cage(1, 1, 1, 1);
  // In 32 bits this index would wrap to 0, a real point, and the face would silently change shape.
  far_point.faces[0][2] = most + 1;
  EXPECT_EQ(store_cage(far_point).failure.key, "subdiv.cage_index_too_large");
  EXPECT_TRUE(store_cage(far_point).failure.text.starts_with("a face names a point past the ")) << store_cage(far_point).failure.text;
  WorkingCage far_crease = make_plane_cage(1, 1, 1, 1);
  // Here the index would wrap to 1 and put the crease between points 0 and 1, so creases need the
  // same check as faces, with their own text.
  far_crease.creases.push_back({0, most + 2, 1});
  EXPECT_EQ(store_cage(far_crease).failure.key, "subdiv.cage_index_too_large");
  EXPECT_TRUE(store_cage(far_crease).failure.text.starts_with("a crease names a point past the "));
}

}  // namespace
}  // namespace kelvo::mesh
