// A cage's symmetric partners found from the positions, points moved with them, and faces extruded
// into walls: the counts, ids and positions the freeform edit commands report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mesh/cage_edit.hpp"
#include "mesh/cage_extrude.hpp"
#include "mesh/cage_move.hpp"
#include "mesh/cage_symmetry.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace symmetry_edit_test {

// A count of 2 takes in the cage's own side and its one reflection, so a pairing for a mirror has
// two rows of partners, and row 1 holds the reflected ones.
SymmetrySummary mirror(Vec3 origin, Vec3 normal) {
  return {.present = true, .circular = false, .origin = origin, .direction = normal, .count = 2};
}
// The count includes the copy that stays put. With 4 the turns are 0, 90, 180 and 270 degrees, and
// with 1 nothing is turned, so each point is its own image.
SymmetrySummary circular(Vec3 origin, Vec3 axis, std::uint64_t count) {
  return {.present = true, .circular = true, .origin = origin, .direction = axis, .count = count};
}

// As a stored cage reads back: every edge already named.
WorkingCage named(WorkingCage cage) {
  // The cage was taken by value, so the names are added to this copy and the caller's cage stays
  // as it was.
  name_new_edges(cage);
  return cage;
}

// Points minus edges plus faces, over live points, since a point that no face uses would raise the
// sum without being part of the surface. The box of 2 a side gives 26 - 48 + 24 = 2. The counts
// are signed because the subtraction may pass below zero on the way.
std::int64_t euler(const WorkingCage& cage) {
  const SubdivMesh mesh = validate_cage(cage);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // number can't do.
  EXPECT_TRUE(mesh.failure.empty()) << mesh.failure.text;
  const std::vector<bool> live = live_points(cage);
  return std::count(live.begin(), live.end(), true) - static_cast<std::int64_t>(mesh.edges.size()) +
         static_cast<std::int64_t>(cage.faces.size());
}

TEST(CageSymmetry, PointsPairWithinAMillionthOfTheCageMeasuredFromTheOrigin) {
  // Two cells a side give 9 + 8 + 9 = 26 points. The plane x = 0 passes through a ring of 8 of
  // them, which leaves 18 to pair across it.
  const WorkingCage box = make_box_cage(2, 2, 2, 40, 30, 20);
  const Vec3 far{1e5, 0, 0};
  const WorkingCage moved = offset_cage(box, far);
  // One side slipped 0.05 mm: 1e5 mm out the pairing tolerance is 0.1 mm, at the origin 4e-5 mm.
  WorkingCage slipped_far = moved;
  WorkingCage slipped_here = box;
  // Only the points beyond the plane x = 1e5 slip, so the two sides no longer mirror exactly.
  // Shifting all points alike would prove nothing, because the points on the plane would leave it
  // too.
  for (Vec3& p : slipped_far.points) p.x += p.x > 1e5 ? 0.05 : 0.0;
  for (Vec3& p : slipped_here.points) p.x += p.x > 0 ? 0.05 : 0.0;
  const WorkingCage cylinder = make_cylinder_cage(2, 2, 10, 8);
  const struct {
    const char* what;
    WorkingCage cage;
    SymmetrySummary symmetry;
    // Counts points, not pairs. In each row paired, fixed and unpaired add up to the cage's 26
    // points: the plane through x = 20 holds 9 fixed points and leaves 17 whose images fall
    // outside the box.
    std::uint64_t paired;
    std::uint64_t fixed;
    std::uint64_t unpaired;
  } cases[] = {
      {"mirror across x = 0", box, mirror({}, {1, 0, 0}), 18, 8, 0},
      {"a normal of another length", box, mirror({}, {-3, 0, 0}), 18, 8, 0},
      {"mirror across y = 0", box, mirror({}, {0, 1, 0}), 18, 8, 0},
      {"a plane through the face x = 20", box, mirror({20, 0, 0}, {1, 0, 0}), 0, 9, 17},
      {"a plane missing the cage", box, mirror({50, 0, 0}, {1, 0, 0}), 0, 0, 26},
      {"the cage 1e5 mm out", moved, mirror(far, {1, 0, 0}), 18, 8, 0},
      {"slipped 0.05 mm, 1e5 mm out", slipped_far, mirror(far, {1, 0, 0}), 18, 8, 0},
      {"slipped 0.05 mm at the origin", slipped_here, mirror({}, {1, 0, 0}), 0, 8, 18},
      {"a quarter turn about z", cylinder, circular({}, {0, 0, 1}, 4), 24, 2, 0},
      {"three copies about z", cylinder, circular({}, {0, 0, 1}, 3), 0, 2, 24},
      {"one copy", box, circular({}, {0, 0, 1}, 1), 0, 26, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PointPairing pairing = pair_symmetric_points(c.cage, c.symmetry);
    EXPECT_EQ(pairing.paired, c.paired);
    EXPECT_EQ(pairing.fixed, c.fixed);
    EXPECT_EQ(pairing.unpaired.size(), c.unpaired);
    EXPECT_TRUE(std::is_sorted(pairing.unpaired.begin(), pairing.unpaired.end()));
    // One row of partners per copy, so that a row and the copy it belongs to share an index.
    EXPECT_EQ(pairing.partners.size(), symmetry_copies(c.symmetry).size());
    // A pairing is one-to-one: a copy sends no two points onto the same partner.
    for (const auto& row : pairing.partners) {
      std::set<std::uint64_t> seen;
      for (std::uint64_t partner : row) {
        // kNoIndex may stand in a row many times, once for each point without a partner, so it is
        // kept out of the check for repeats.
        if (partner != kNoIndex) {
          EXPECT_TRUE(seen.insert(partner).second);
        }
      }
    }
  }
  // The largest coordinate is 100020, and a millionth of it is 0.10002. Distance from the origin
  // counts as well as size, because doubles grow coarser further out.
  EXPECT_DOUBLE_EQ(symmetry_tolerance(moved), 1e5 * 1e-6 + 20 * 1e-6);
  // A millionth of a box this small would lie far below 1e-6, so the lower bound of 1e-6 applies.
  EXPECT_DOUBLE_EQ(symmetry_tolerance(make_box_cage(1, 1, 1, 1e-3, 1e-3, 1e-3)), 1e-6);

  // Quarter turns are exact, so exact coordinates land on exact coordinates.
  const std::vector<SymmetryCopy> quarter = symmetry_copies(circular({}, {0, 0, 2}, 4));
  // The axis was given with length 2, so the matrices below also show that its length doesn't
  // scale the turn.
  ASSERT_EQ(quarter.size(), 4u);
  // Compared bit for bit in value: a cosine of a rounded quarter turn is about 6e-17 rather than 0
  // and would fail here. Row by row the matrix sends (x, y) to (-y, x), so two such turns take (3,
  // 1) to (-3, -1).
  EXPECT_EQ(quarter[1].matrix, (std::array<double, 9>{0, -1, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(quarter[2].image({3, 1, 7}), (Vec3{-3, -1, 7}));
}

TEST(CageSymmetry, AnEqualDistanceGoesToTheCandidateMetLaterAndDeletedPointsTakeNoPart) {
  // Two candidates straddle the image of point 0 at the same distance: the later in the scan wins.
  WorkingCage cage;
  // The mirror sends point 0 to (1, 0, 0), and points 1 and 2 each lie 1e-7 from there, well
  // inside the tolerance. Point 3 is on the plane, and no face below uses point 4.
  cage.points = {{-1, 0, 0}, {1, 0, 1e-7}, {1, 0, -1e-7}, {0, 5, 0}, {9, 9, 9}};
  cage.faces = {{0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  const PointPairing pairing = pair_symmetric_points(cage, mirror({}, {1, 0, 0}));
  EXPECT_EQ(pairing.partners[1][0], 1u);  // z key of 1 is above 2's, so 1 is met later
  // A point without a face has no partner even under the copy that moves nothing, so callers can't
  // take row 0 as a plain list of all indices.
  EXPECT_EQ(pairing.partners[0][4], kNoIndex);
  EXPECT_EQ(pairing.partners[1][4], kNoIndex);
  EXPECT_EQ(pairing.fixed, 1u);  // the apex on the plane
}

TEST(CageMove, PartnersFollowAMirroredOrTurnedMoveAndPointsOnThePlaneStayOnIt) {
  const WorkingCage box = make_box_cage(2, 2, 2, 40, 30, 20);
  const SymmetrySummary across_x = mirror({}, {1, 0, 0});
  const PointPairing pairing = pair_symmetric_points(box, across_x);
  // Looks for exactly equal coordinates and gives the number of points when there is no match,
  // which is not a valid index.
  const auto find = [](const WorkingCage& cage, Vec3 p) {
    return static_cast<std::uint64_t>(std::find(cage.points.begin(), cage.points.end(), p) - cage.points.begin());
  };
  const std::uint64_t left = find(box, {-20, -15, -10}), right = find(box, {20, -15, -10});
  const std::uint64_t middle = find(box, {0, -15, -10});
  const RigidMotion slide = RigidMotion::translation({3, 1, 2});

  // One named point yields two targets, its own and its partner's. The partner takes the mirrored
  // motion, so +3 in x becomes -3 while y and z shift alike: 20 goes to 17.
  SymmetricMoveTargets one = symmetric_move_targets(box, across_x, pairing, {left}, slide);
  ASSERT_EQ(one.targets.size(), 2u);
  // Lists just the points that were carried along without being named. When both sides are named,
  // as below, it is empty.
  EXPECT_EQ(one.followed, std::vector<std::uint64_t>{right});
  const CageEditResult placed = place_cage_points(box, one.targets);
  EXPECT_EQ(placed.cage.points[left], (Vec3{-17, -14, -8}));
  EXPECT_EQ(placed.cage.points[right], (Vec3{17, -14, -8}));

  // Both named: the lower one's move, mirrored, wins over the other's own.
  const std::uint64_t low = std::min(left, right), high = std::max(left, right);
  const SymmetricMoveTargets both = symmetric_move_targets(box, across_x, pairing, {right, left}, slide);
  // The points were passed as right, left, yet the result doesn't depend on that order: the
  // targets come sorted by point, and the lower number decides.
  EXPECT_TRUE(both.followed.empty());
  ASSERT_EQ(both.targets.size(), 2u);
  EXPECT_EQ(both.targets[1].point, high);
  // Were the left corner the lower one, it would go to -17 and the right one to 17, not to the 23
  // its own slide would give.
  EXPECT_EQ(both.targets[1].position.x, -RigidMotion::apply(slide, box.points[low]).x);

  // On the plane: across it nothing moves, along it the point slides within it.
  const SymmetricMoveTargets across =
      symmetric_move_targets(box, across_x, pairing, {middle}, RigidMotion::translation({5, 0, 0}));
  // The slide is wholly along the plane's normal, so the target equals the old position, and
  // placing a point where it already is reports no change.
  EXPECT_TRUE(place_cage_points(box, across.targets).indices.empty());
  const SymmetricMoveTargets along =
      symmetric_move_targets(box, across_x, pairing, {middle}, RigidMotion::translation({5, 0, 2}));
  // Of the move (5, 0, 2) the part across the plane is dropped and the 2 in z stays, taking z from
  // -10 to -8.
  EXPECT_EQ(place_cage_points(box, along.targets).cage.points[middle], (Vec3{0, -15, -8}));

  // A quarter turn of one ring point about the symmetry's own axis turns all four together.
  const WorkingCage cylinder = make_cylinder_cage(2, 2, 10, 8);
  const SymmetrySummary about_z = circular({}, {0, 0, 1}, 4);
  const std::uint64_t ring = find(cylinder, {10, 0, -4});
  // Stops here if the ring has no point at exactly this place, since the index would then lie past
  // the last point.
  ASSERT_LT(ring, cylinder.points.size());
  const SymmetricMoveTargets turned = symmetric_move_targets(
      cylinder, about_z, pair_symmetric_points(cylinder, about_z), {ring},
      RigidMotion::rotation({}, {0, 0, 1}, 3.141592653589793 / 2));
  // The three other points a quarter turn apart follow the named one, and each lands where the
  // next one stood.
  EXPECT_EQ(turned.followed.size(), 3u);
  const CageEditResult turned_cage = place_cage_points(cylinder, turned.targets);
  EXPECT_EQ(turned_cage.indices.size(), 4u);
  for (std::uint64_t point : turned_cage.indices) {
    // The turn is built from a decimal value of pi, so the radius is held to a small tolerance
    // instead of compared exactly.
    EXPECT_NEAR(std::hypot(turned_cage.cage.points[point].x, turned_cage.cage.points[point].y), 10, 1e-12);
  }
}

TEST(CageMove, AMoveThatCannotBeStoredFailsWholeWithItsReason) {
  WorkingCage box = make_box_cage(1, 1, 1, 20, 20, 20);
  // The box has corners 0 to 7, so this becomes point 8: a valid index that is no corner, unlike
  // 9, which is out of range.
  box.points.push_back({7, 7, 7});  // no face uses it
  const struct {
    const char* what;
    std::vector<std::uint64_t> points;
    RigidMotion motion;
    const char* reason;
    const char* text;
  } cases[] = {
      {"past the last point", {0, 9}, RigidMotion::translation({1, 0, 0}), "subdiv.point_past_last",
       "point 9 is past the cage's last point"},
      {"a retired point", {8}, RigidMotion::translation({1, 0, 0}), "subdiv.point_retired",
       "point 8 is no longer a corner of any face"},
      {"scaled past the largest double", {3, 1}, RigidMotion::scaling({}, 1e308), "subdiv.point_not_a_number",
       "point 1 would move to a position that is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CageEditResult result = move_cage_points(box, c.points, c.motion);
    EXPECT_EQ(result.reason.key, c.reason);
    EXPECT_EQ(result.reason.text, c.text);
    // No point is reported as moved, even where another named point could have been, such as point
    // 0 beside 9. In the scaling row 10 * 1e308 overflows to infinity for both points, and the
    // lower one, 1, is named although 3 came first.
    EXPECT_TRUE(result.indices.empty());
  }
  // Point 0 is the centre of the scaling and stays put, and naming it twice changes nothing, so
  // only point 1 is reported.
  const CageEditResult still = move_cage_points(box, {0, 0, 1}, RigidMotion::scaling(box.points[0], 2));
  EXPECT_EQ(still.indices, std::vector<std::uint64_t>{1});
}

TEST(CageExtrusion, PatchesMoveAlongTheirDirectionAndGrowWallsFromTheirRim) {
  // Box of 2 a side: faces 20 to 23 are the top, 20 and 21 share an edge, 20 and 23 a corner.
  const WorkingCage box = named(make_box_cage(2, 2, 2, 40, 30, 20));
  // 3 a side: the top's nine faces are 45 to 53.
  const WorkingCage fine = named(make_box_cage(3, 3, 3, 3, 3, 3));
  const WorkingCage sheet = named(make_plane_cage(2, 2, 2, 2));
  // Face numbers run side by side in blocks, nine to each side here, so the top's block starts at
  // 5 * 9 = 45.
  std::vector<std::uint64_t> top;
  for (std::uint64_t f = 45; f < 54; ++f) top.push_back(f);
  const struct {
    const char* what;
    const WorkingCage& cage;
    std::vector<std::uint64_t> faces;
    double distance;
    // One new point for each point on a patch's rim, counted per patch: two quads joined by an
    // edge have 6, while two that touch at a corner are separate patches and copy that corner
    // twice, giving 8.
    std::uint64_t new_points;
    std::uint64_t walls;
    std::uint64_t regions;
  } cases[] = {
      {"one quad", box, {20}, 5, 4, 4, 1},
      {"one quad sunk", box, {20}, -5, 4, 4, 1},
      {"two quads sharing an edge", box, {20, 21}, 5, 6, 6, 1},
      {"two quads sharing a corner", box, {20, 23}, 5, 8, 8, 2},
      {"a block of nine", fine, top, 1, 12, 12, 1},
      {"a face on an open rim", sheet, {0}, 1, 4, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CageExtrusion done = extrude_cage_faces(c.cage, c.faces, c.distance);
    ASSERT_TRUE(done.reason.empty()) << done.reason.text;
    EXPECT_EQ(done.cage.points.size(), c.cage.points.size() + c.new_points);
    ASSERT_EQ(done.walls.size(), c.walls);
    // Walls are appended after the existing faces, so the moved faces keep their positions and ids
    // held from before stay valid.
    EXPECT_EQ(done.walls.front(), c.cage.faces.size());
    EXPECT_EQ(done.regions.size(), c.regions);
    // Extruding adds no hole or handle. One quad adds 4 points, 8 edges and 4 faces, and 4 - 8 + 4
    // = 0.
    EXPECT_EQ(euler(done.cage), euler(c.cage));
    // Each wall is a new name on its two sides and on its moved edge, except where walls share a side.
    EXPECT_EQ(done.cage.edge_names.size(), c.cage.edge_names.size() + 2 * c.new_points);
    for (const ExtrudeRegion& region : done.regions) {
      EXPECT_NEAR(std::sqrt(dot3(region.direction, region.direction)), 1, 1e-15);
      for (std::uint64_t face : region.faces) {
        for (std::uint64_t corner : done.cage.faces[face]) {
          const Vec3& p = done.cage.points[corner];
          // A corner of a moved face is either a new copy, when it lay on the rim, or an old
          // number at a new position, when it lay inside the patch.
          EXPECT_TRUE(corner >= c.cage.points.size() || !(p == c.cage.points[corner]) || c.new_points == 0);
        }
      }
    }
  }
  // Inner points of the block move in place and keep their numbers.
  const CageExtrusion block = extrude_cage_faces(fine, top, 1);
  std::uint64_t moved_in_place = 0;
  // The top lies at z = 1.5 and goes to 2.5. The loop stops at the old point count, so it sees
  // just the inner 2 by 2 points; the 12 rim points stay at 1.5 and their raised copies have
  // higher numbers.
  for (std::uint64_t p = 0; p < fine.points.size(); ++p) moved_in_place += block.cage.points[p].z == 2.5 ? 1 : 0;
  EXPECT_EQ(moved_in_place, 4u);
  // Two quads sharing an edge move along their summed normals: straight up here.
  EXPECT_EQ(extrude_cage_faces(box, {20, 21}, 5).regions[0].direction, (Vec3{0, 0, 1}));
}

TEST(CageExtrusion, CreasesAndNamesInsideAPatchMoveAndThoseOnItsRimStay) {
  WorkingCage box = make_box_cage(2, 2, 2, 40, 30, 20);
  name_new_edges(box);
  std::vector<std::uint64_t> shared;
  for (std::uint64_t p : box.faces[20]) {
    if (std::count(box.faces[21].begin(), box.faces[21].end(), p)) shared.push_back(p);
  }
  ASSERT_EQ(shared.size(), 2u);
  // Takes a corner of face 20 off the shared edge. That edge joins neighbouring corners, so when
  // corner 0 is on it, corner 2 can't be.
  const std::uint64_t rim_a = box.faces[20][0] == shared[0] || box.faces[20][0] == shared[1] ? box.faces[20][2]
                                                                                              : box.faces[20][0];
  std::uint64_t rim_b = kNoIndex;
  for (std::size_t k = 0; k < 4; ++k) {
    // The next corner round the face, wrapping from 3 to 0. The edge from rim_a to it isn't the
    // shared one, so it lies on the patch's rim.
    if (box.faces[20][k] == rim_a) rim_b = box.faces[20][(k + 1) % 4];
  }
  box.creases = {{shared[0], shared[1], 2.0}, {rim_a, rim_b, 3.0}};
  const CageExtrusion done = extrude_cage_faces(box, {20, 21}, 5);
  ASSERT_TRUE(done.reason.empty()) << done.reason.text;
  // The shared edge runs inside the patch, but both its ends are on the rim and so are copied. The
  // crease must switch to the copies, whose numbers start at the old point count.
  EXPECT_GE(done.cage.creases[0].from, box.points.size());
  EXPECT_GE(done.cage.creases[0].to, box.points.size());
  // The rim crease keeps its old ends and so stays at the foot of the wall.
  EXPECT_EQ(done.cage.creases[1], (WorkingCrease{rim_a, rim_b, 3.0}));
  // The name of the shared edge moves up with it, its number kept.
  const auto named = std::find_if(box.edge_names.begin(), box.edge_names.end(), [&](const PointPair& name) {
    return name == PointPair{std::min(shared[0], shared[1]), std::max(shared[0], shared[1])};
  });
  // An edge's number is its position in the list of names, so keeping the slot keeps the number a
  // client holds.
  const std::size_t number = static_cast<std::size_t>(named - box.edge_names.begin());
  EXPECT_GE(done.cage.edge_names[number].from, box.points.size());
}

TEST(CageExtrusion, PatchesWithoutAWallOrADirectionAreRefusedWithTheirReason) {
  const WorkingCage box = make_box_cage(2, 2, 2, 40, 30, 20);
  std::vector<std::uint64_t> every(24);
  std::vector<std::uint64_t> ring;
  for (std::uint64_t f = 0; f < 24; ++f) every[f] = f;
  // The sides face outwards in opposing pairs, so their summed normals cancel and leave no
  // direction to move along.
  for (std::uint64_t f = 0; f < 16; ++f) ring.push_back(f);  // the four sides round Z
  // Cells (1,1) and (2,2) of a 4 by 4 sheet meet at point 12 alone, joined round the far side.
  const WorkingCage sheet = make_plane_cage(4, 4, 4, 4);
  const struct {
    const char* what;
    const WorkingCage& cage;
    std::vector<std::uint64_t> faces;
    const char* reason;
    // The arguments list at most six faces and count the rest: 24 faces give 18 more, and 16 give
    // 10.
    json args;
  } cases[] = {
      {"every face", box, every, "subdiv.extrude.whole_surface", {{"faces", "0, 1, 2, 3, 4, 5"}, {"more", 18}}},
      {"the ring of sides", box, ring, "subdiv.extrude.opposite_ways", {{"faces", "0, 1, 2, 3, 4, 5"}, {"more", 10}}},
      {"a corner alone", sheet, {5, 10, 14, 13, 12, 8, 4}, "subdiv.extrude.corner_alone", {{"point", 12}}},
      {"no face", box, {}, "subdiv.no_faces_named", json::object()},
      {"past the faces", box, {24}, "subdiv.no_such_face", {{"faces", 24}, {"face", 24}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sheet's faces are listed in the order they join up, from 10 round to 4 beside 5, so a
    // sorted copy is passed on.
    std::vector<std::uint64_t> faces = c.faces;
    std::sort(faces.begin(), faces.end());
    const CageExtrusion refused = extrude_cage_faces(c.cage, faces, 5);
    EXPECT_EQ(refused.reason.key, c.reason);
    EXPECT_EQ(message_arguments_json(refused.reason.args), c.args);
    EXPECT_TRUE(refused.walls.empty());
  }
  EXPECT_EQ(extrude_cage_faces(box, every, 5).reason.text,
            "faces 0, 1, 2, 3, 4, 5 and 18 more are the whole closed surface, so there is no edge for a wall to grow "
            "from; moving every face would only move the body");
  // A face of no area.
  WorkingCage flat = box;
  // All four corners fall on one point, so the face's normal has no length and gives no direction.
  for (std::uint64_t p : flat.faces[20]) flat.points[p] = {0, 0, 10};
  EXPECT_EQ(extrude_cage_faces(flat, {20}, 5).reason.key, "subdiv.extrude.no_area");
}

TEST(CageExtrusion, WallsAfterADeletionTakeNumbersPastEveryNumberGiven) {
  WorkingCage box = make_box_cage(2, 2, 2, 40, 30, 20);
  box.faces.erase(box.faces.begin() + 23);  // as a deletion of face 23 leaves the working form
  box.face_numbers.resize(23);
  for (std::uint64_t f = 0; f < 23; ++f) box.face_numbers[f] = f;
  // Only 23 faces are left, but number 23 has been given out before, so the next one must be 24.
  box.next_face_number = 24;
  const CageExtrusion done = extrude_cage_faces(box, {8}, 5);
  ASSERT_TRUE(done.reason.empty()) << done.reason.text;
  std::vector<std::uint64_t> numbers;
  // Walls come back as positions, 23 to 26 here, and their lasting numbers have to be looked up in
  // the cage.
  for (std::uint64_t wall : done.walls) numbers.push_back(doc::Cage::face_number(done.cage, wall));
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{24, 25, 26, 27}));
  // Positions go in and numbers come out: position 23 holds the first wall, whose number is 24.
  EXPECT_EQ(face_numbers_text(done.cage, {0, 22, 23}), "0, 22, 24");
}

}  // namespace symmetry_edit_test
}  // namespace kelvo::mesh
