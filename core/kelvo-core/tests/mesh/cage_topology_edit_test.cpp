// Cage edits that change what the cage is made of: a whole refinement step, creases, faces deleted
// into holes and tubes bridged between two ends. Ids a client holds must keep naming the same points
// and faces, and the limit surface must be the one each edit promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/cage_bridge.hpp"
#include "mesh/cage_crease.hpp"
#include "mesh/cage_delete.hpp"
#include "mesh/cage_edit.hpp"
#include "mesh/cage_loop.hpp"
#include "mesh/cage_subdivide.hpp"
#include "mesh/cage_symmetry.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace topology_edit_test {

constexpr double kHard = std::numeric_limits<double>::infinity();

// As a stored cage reads back: every edge already named.
WorkingCage named(WorkingCage cage) {
  name_new_edges(cage);
  return cage;
}
// The +-1 box of one face a side: faces x-, x+, y-, y+, bottom, top.
WorkingCage unit_box() { return named(make_box_cage(1, 1, 1, 2, 2, 2)); }

std::uint64_t edge_number(const WorkingCage& cage, std::uint64_t a, std::uint64_t b) {
  for (std::uint64_t n = 0; n < cage.edge_names.size(); ++n) {
    const PointPair& name = cage.edge_names[n];
    if (name.from == std::min(a, b) && name.to == std::max(a, b)) return n;
  }
  ADD_FAILURE() << "no edge " << a << "-" << b;
  return kNoIndex;
}

// The edge between two faces' shared corners, by the faces' positions.
std::uint64_t shared_edge(const WorkingCage& cage, std::uint64_t f, std::uint64_t g) {
  for (const NamedCageEdge& edge : named_cage_edges(cage)) {
    if (edge.faces == std::vector<std::uint64_t>{std::min(f, g), std::max(f, g)}) return edge.number;
  }
  ADD_FAILURE() << "faces " << f << " and " << g << " share no edge";
  return kNoIndex;
}

std::int64_t euler(const WorkingCage& cage) {
  const SubdivMesh mesh = validate_cage(cage);
  EXPECT_TRUE(mesh.failure.empty()) << mesh.failure.text;
  const std::vector<bool> live = live_points(cage);
  return std::count(live.begin(), live.end(), true) - static_cast<std::int64_t>(mesh.edges.size()) +
         static_cast<std::int64_t>(cage.faces.size());
}

std::vector<Vec3> limits_of(const WorkingCage& cage) {
  const SubdivMesh mesh = validate_cage(cage);
  return limit_positions(mesh, cage_topology(mesh));
}

TEST(CageSubdivision, OldPointsAndFacesKeepTheirIdsAndTheLimitSurfaceStaysPut) {
  WorkingCage box = unit_box();
  box.creases.push_back({box.edge_names[0].from, box.edge_names[0].to, 2.0});
  const std::uint64_t old_edges = box.edge_names.size();
  const CageEditResult finer = subdivide_whole_cage(box);
  ASSERT_TRUE(finer.reason.empty()) << finer.reason.text;
  EXPECT_EQ(finer.cage.points.size(), 26u);
  EXPECT_EQ(finer.cage.faces.size(), 24u);
  EXPECT_EQ(named_cage_edges(finer.cage).size(), 48u);
  std::vector<std::uint64_t> appended(18);
  for (std::uint64_t i = 0; i < 18; ++i) appended[i] = 6 + i;
  EXPECT_EQ(finer.indices, appended);
  // Every face keeps its slot for the piece at its first corner; every old point is a corner of it.
  for (std::uint64_t f = 0; f < 6; ++f) EXPECT_EQ(finer.cage.faces[f][0], box.faces[f][0]) << f;
  // Every old edge number is retired: no live edge carries it.
  for (const NamedCageEdge& edge : named_cage_edges(finer.cage)) EXPECT_GE(edge.number, old_edges);
  // The step only moves the cage towards its limit: each old point's limit is where it was.
  const std::vector<Vec3> before = limits_of(box);
  const std::vector<Vec3> after = limits_of(finer.cage);
  for (std::uint64_t p = 0; p < box.points.size(); ++p) {
    EXPECT_NEAR(before[p].x, after[p].x, 1e-12) << p;
    EXPECT_NEAR(before[p].y, after[p].y, 1e-12) << p;
    EXPECT_NEAR(before[p].z, after[p].z, 1e-12) << p;
  }
  // A crease of 2 becomes two of 1 along the halves of its edge.
  ASSERT_EQ(finer.cage.creases.size(), 2u);
  for (const WorkingCrease& crease : finer.cage.creases) EXPECT_EQ(crease.sharpness, 1.0);
}

TEST(CageSubdivision, CreasesLoseALevelEachStepAndHardOnesStayOnEveryHalf) {
  const struct {
    double sharpness;
    std::size_t after_one;
    std::size_t after_two;
  } cases[] = {{2.0, 2, 0}, {0.5, 0, 0}, {1.0, 0, 0}, {3.0, 2, 4}, {kHard, 2, 4}};
  for (const auto& c : cases) {
    WorkingCage box = unit_box();
    box.creases.push_back({box.edge_names[0].from, box.edge_names[0].to, c.sharpness});
    const CageEditResult once = subdivide_whole_cage(box);
    const CageEditResult twice = subdivide_whole_cage(once.cage);
    EXPECT_EQ(once.cage.creases.size(), c.after_one) << c.sharpness;
    EXPECT_EQ(twice.cage.creases.size(), c.after_two) << c.sharpness;
    for (const WorkingCrease& crease : twice.cage.creases) {
      EXPECT_EQ(crease.sharpness, std::isinf(c.sharpness) ? kHard : c.sharpness - 2.0);
    }
  }
}

TEST(CageSubdivision, FacesOfEveryCornerCountAndDeletedSlotsNumberTheNewFacesOnward) {
  // A triangle and a pentagon side by side, as a sheet: 3 + 5 pieces.
  WorkingCage sheet;
  sheet.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1.5, 2, 0}};
  sheet.faces = {{0, 1, 2}, {1, 3, 4, 5, 2}};
  sheet = named(sheet);
  const CageEditResult pieces = subdivide_whole_cage(sheet);
  ASSERT_TRUE(pieces.reason.empty()) << pieces.reason.text;
  EXPECT_EQ(pieces.cage.faces.size(), 8u);
  EXPECT_TRUE(std::all_of(pieces.cage.faces.begin(), pieces.cage.faces.end(),
                          [](const auto& face) { return face.size() == 4; }));
  EXPECT_TRUE(pieces.cage.creases.empty()) << "a rim edge carries no crease";

  // Stored with face 2 deleted: six slots, five faces; the 15 new faces are numbered 6 to 20.
  doc::Cage stored = store_cage(unit_box()).cage;
  stored.faces[2].clear();
  const CageEditResult numbered = subdivide_whole_cage(cage_from_body(stored));
  ASSERT_TRUE(numbered.reason.empty()) << numbered.reason.text;
  EXPECT_EQ(numbered.indices.size(), 15u);
  EXPECT_EQ(doc::Cage::face_number(numbered.cage, numbered.indices.front()), 6u);
  EXPECT_EQ(doc::Cage::face_number(numbered.cage, numbered.indices.back()), 20u);
  EXPECT_EQ(doc::Cage::face_number(numbered.cage, 1), 1u);
  EXPECT_EQ(doc::Cage::face_number(numbered.cage, 2), 3u);
  EXPECT_EQ(subdivided_face_count(stored), 20u);

  WorkingCage broken = unit_box();
  broken.faces[0] = {0, 1};
  const CageEditResult refused = subdivide_whole_cage(broken);
  EXPECT_EQ(refused.reason.key, "subdiv.cage_unreadable");
  EXPECT_TRUE(refused.indices.empty());
}

TEST(CageCrease, SharpnessIsStoredOncePerEdgeAndOnlyChangesAreReported) {
  WorkingCage box = unit_box();
  const std::uint64_t e = shared_edge(box, 0, 2);
  const std::uint64_t f = shared_edge(box, 0, 3);
  const PointPair ends = box.edge_names[e];
  const PointPair other = box.edge_names[shared_edge(box, 1, 3)];
  const auto sharpness_of = [&](const WorkingCage& cage, std::uint64_t number) {
    for (const NamedCageEdge& edge : named_cage_edges(cage)) {
      if (edge.number == number) return edge.sharpness;
    }
    return -1.0;
  };

  const CageEditResult hard = crease_cage_edges(box, {e, e}, kHard);
  EXPECT_EQ(hard.indices, std::vector<std::uint64_t>{e});
  EXPECT_EQ(hard.cage.creases, (std::vector<WorkingCrease>{{ends.from, ends.to, kHard}}));
  EXPECT_TRUE(crease_cage_edges(hard.cage, {e}, kHard).indices.empty()) << "hard again is no change";
  EXPECT_TRUE(crease_cage_edges(box, {e}, 0.0).indices.empty()) << "smoothing a smooth edge is no change";
  const CageEditResult smoothed = crease_cage_edges(hard.cage, {e}, 0.0);
  EXPECT_EQ(smoothed.indices, std::vector<std::uint64_t>{e});
  EXPECT_TRUE(smoothed.cage.creases.empty());

  // Two records read as the larger; asking for it changes nothing, yet a change elsewhere folds them.
  WorkingCage doubled = box;
  doubled.creases = {{ends.to, ends.from, 1.0}, {ends.from, ends.to, 3.0}, {other.from, other.to, 0.25}};
  EXPECT_EQ(sharpness_of(doubled, e), 3.0);
  EXPECT_TRUE(crease_cage_edges(doubled, {e}, 3.0).indices.empty());
  const CageEditResult folded = crease_cage_edges(doubled, {f, e}, 3.0);
  EXPECT_EQ(folded.indices, std::vector<std::uint64_t>{f});
  ASSERT_EQ(folded.cage.creases.size(), 3u);
  EXPECT_EQ(folded.cage.creases[0], (WorkingCrease{other.from, other.to, 0.25})) << "an untouched crease stays first";
  EXPECT_EQ(sharpness_of(folded.cage, e), 3.0);
  EXPECT_EQ(sharpness_of(folded.cage, f), 3.0);

  // Refusals, for callers other than the command, which checks these first.
  WorkingCage plane = named(make_plane_cage(2, 2, 1, 1));
  WorkingCage taken_apart = box;
  // A diagonal of face 0: named, yet no face runs it.
  taken_apart.edge_names.push_back({std::min(box.faces[0][0], box.faces[0][2]), std::max(box.faces[0][0], box.faces[0][2])});
  const struct {
    const char* key;
    const WorkingCage& cage;
    std::vector<std::uint64_t> edges;
    double sharpness;
  } refusals[] = {
      {"subdiv.crease.below_zero", box, {e}, -0.5},
      {"subdiv.crease.below_zero", box, {e}, std::nan("")},
      {"subdiv.no_such_edge", box, {e, 12}, 1.0},
      {"subdiv.edge_taken_apart", taken_apart, {12}, 1.0},
      {"subdiv.crease.open_rim", plane, {0}, 0.0},
      {"subdiv.no_edges_named", box, {}, 1.0},
  };
  for (const auto& r : refusals) EXPECT_EQ(crease_cage_edges(r.cage, r.edges, r.sharpness).reason.key, r.key);
}

TEST(CageCrease, PartnersAreTheEdgesEveryCopySendsTheNamedOnesOnto) {
  const WorkingCage box = named(make_box_cage(2, 2, 2, 2, 2, 2));
  const SymmetrySummary mirror{.present = true, .circular = false, .origin = {}, .direction = {1, 0, 0}, .count = 2};
  const PointPairing pairs = pair_symmetric_points(box, mirror);
  // Picks the box's edges by where their middles lie.
  const auto edge_at = [&](Vec3 middle) {
    for (const NamedCageEdge& edge : named_cage_edges(box)) {
      const Vec3& a = box.points[edge.a];
      const Vec3& b = box.points[edge.b];
      if ((a.x + b.x) / 2 == middle.x && (a.y + b.y) / 2 == middle.y && (a.z + b.z) / 2 == middle.z) {
        return edge.number;
      }
    }
    ADD_FAILURE() << "no edge in the middle of " << middle.x << " " << middle.y << " " << middle.z;
    return kNoIndex;
  };
  const std::uint64_t left = edge_at({-1, -1, 0.5});
  const std::uint64_t right = edge_at({1, -1, 0.5});
  const std::uint64_t on_plane = edge_at({0, -1, 0.5});
  EXPECT_EQ(symmetry_partner_edges(box, pairs, {left}), std::vector<std::uint64_t>{right});
  EXPECT_TRUE(symmetry_partner_edges(box, pairs, {on_plane}).empty()) << "its own partner";
  EXPECT_TRUE(symmetry_partner_edges(box, pairs, {left, right}).empty()) << "both named";

  const SymmetrySummary quarter{.present = true, .circular = true, .origin = {}, .direction = {0, 0, 1}, .count = 4};
  EXPECT_EQ(symmetry_partner_edges(box, pair_symmetric_points(box, quarter), {left}).size(), 3u);
}

TEST(CageCrease, ASoftCreaseMayNotDrawTheSurfacePastItsQuadBudget) {
  // 1000 quads: 4^3 x 1000 fits, 4^4 x 1000 does not; a hard crease costs no depth.
  WorkingCage grid = named(make_plane_cage(100, 100, 40, 25));
  grid.creases = {{41, 42, 3.0}};
  EXPECT_FALSE(soft_crease_depth(grid).too_deep);
  grid.creases = {{41, 42, kHard}, {42, 43, 2.0}};
  EXPECT_FALSE(soft_crease_depth(grid).too_deep);
  const struct {
    double sharpness;
    double levels;
    double quads;
    std::int32_t fitting;
  } cases[] = {{4.0, 4, 256000, 3}, {3.2, 4, 256000, 3}, {9.5, 10, 1048576000, 3}};
  for (const auto& c : cases) {
    grid.creases = {{41, 42, c.sharpness}, {42, 43, 1.0}};
    const SoftCreaseDepth depth = soft_crease_depth(grid);
    EXPECT_TRUE(depth.too_deep) << c.sharpness;
    EXPECT_EQ(depth.sharpness, c.sharpness);
    EXPECT_EQ(depth.levels, c.levels);
    EXPECT_EQ(depth.quads, c.quads);
    EXPECT_EQ(depth.largest_fitting_level, c.fitting);
  }
  // With a triangle the base is every corner: 2 quads and a triangle make 11, 4^10 x 11 is too deep, 4^7 x 11 fits.
  WorkingCage mixed;
  mixed.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}};
  mixed.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 5}};
  mixed.creases = {{1, 2, 10.0}};
  const SoftCreaseDepth mixed_depth = soft_crease_depth(mixed);
  EXPECT_EQ(mixed_depth.quads, 1048576.0 * 11);
  EXPECT_EQ(mixed_depth.largest_fitting_level, 7);
}

TEST(CageDeletion, AHoleKeepsEveryOtherNumberAndReportsItsRim) {
  WorkingCage box = unit_box();
  const std::uint64_t hole_edge = shared_edge(box, 3, 5);
  const std::uint64_t kept_edge = shared_edge(box, 0, 2);
  box.creases = {{box.edge_names[hole_edge].from, box.edge_names[hole_edge].to, kHard},
                 {box.edge_names[kept_edge].from, box.edge_names[kept_edge].to, 2.0}};
  const FaceDeletion top = delete_cage_faces(box, {5, 5});
  ASSERT_TRUE(top.reason.empty()) << top.reason.text;
  EXPECT_EQ(top.deleted_faces, std::vector<std::uint64_t>{5});
  EXPECT_EQ(top.cage.faces.size(), 5u);
  EXPECT_EQ(top.cage.face_numbers, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(top.cage.next_face_number, 6u) << "the deleted number is never given again";
  EXPECT_EQ(top.rim.size(), 4u);
  EXPECT_TRUE(std::binary_search(top.rim.begin(), top.rim.end(), hole_edge));
  EXPECT_TRUE(top.retired_points.empty());
  EXPECT_FALSE(cage_is_closed(top.cage));
  EXPECT_EQ(top.cage.creases, (std::vector<WorkingCrease>{box.creases[1]})) << "the hole's crease goes";

  // The bottom next: the top's rim is not listed again, and a crease on the old rim is dropped.
  WorkingCage open = top.cage;
  open.creases.push_back({box.edge_names[hole_edge].from, box.edge_names[hole_edge].to, 1.0});
  const FaceDeletion bottom = delete_cage_faces(open, {4});
  EXPECT_EQ(bottom.deleted_faces, std::vector<std::uint64_t>{4});
  EXPECT_EQ(bottom.rim.size(), 4u);
  EXPECT_FALSE(std::binary_search(bottom.rim.begin(), bottom.rim.end(), hole_edge));
  EXPECT_EQ(bottom.cage.creases.size(), 1u);
  EXPECT_EQ(euler(bottom.cage), 0) << "a box open at both ends is a tube";

  // A plane cage's corner face: its outer corner is used by no kept face and retires.
  const WorkingCage plane = named(make_plane_cage(2, 2, 2, 2));
  const FaceDeletion corner = delete_cage_faces(plane, {0});
  ASSERT_TRUE(corner.reason.empty()) << corner.reason.text;
  ASSERT_EQ(corner.retired_points.size(), 1u);
  EXPECT_EQ(corner.cage.points.size(), plane.points.size());
  EXPECT_EQ(corner.rim.size(), 2u) << "its two edges inside the sheet; the two on the rim were rim already";
}

TEST(CageDeletion, WhatIsLeftMustStillBeOneSurfaceRoundEveryPoint) {
  // Two diagonal faces of a box's top meet only at its centre; the other two would touch there by a corner.
  const WorkingCage box = named(make_box_cage(2, 2, 2, 2, 2, 2));
  std::vector<std::uint64_t> top;
  for (std::uint64_t f = 0; f < box.faces.size(); ++f) {
    if (std::all_of(box.faces[f].begin(), box.faces[f].end(), [&](std::uint64_t p) { return box.points[p].z == 1; })) {
      top.push_back(f);
    }
  }
  ASSERT_EQ(top.size(), 4u);
  const auto meets = [&](std::uint64_t f, std::uint64_t g) {
    std::uint64_t shared = 0;
    for (std::uint64_t p : box.faces[f]) shared += std::count(box.faces[g].begin(), box.faces[g].end(), p);
    return shared;
  };
  const std::uint64_t diagonal = meets(top[0], top[1]) == 1 ? top[1] : meets(top[0], top[2]) == 1 ? top[2] : top[3];
  const FaceDeletion pinched = delete_cage_faces(box, {top[0], diagonal});
  EXPECT_EQ(pinched.reason.key, "subdiv.delete.not_one_surface");
  EXPECT_NE(pinched.reason.text.find("do not make one fan"), std::string::npos) << pinched.reason.text;

  const struct {
    const char* key;
    std::vector<std::uint64_t> positions;
  } refusals[] = {{"subdiv.no_such_face", {1, 24}}, {"subdiv.no_faces_named", {}}};
  for (const auto& r : refusals) EXPECT_EQ(delete_cage_faces(box, r.positions).reason.key, r.key);
  std::vector<std::uint64_t> every(box.faces.size());
  for (std::uint64_t f = 0; f < every.size(); ++f) every[f] = f;
  EXPECT_EQ(delete_cage_faces(box, every).reason.key, "subdiv.delete.every_face");

  // The mirror partner of a face on one side, and none for a face the plane cuts through.
  const SymmetrySummary mirror{.present = true, .circular = false, .origin = {}, .direction = {1, 0, 0}, .count = 2};
  const PointPairing pairs = pair_symmetric_points(box, mirror);
  const std::vector<std::uint64_t> partner = symmetric_partner_faces(box, pairs, {0});
  ASSERT_EQ(partner.size(), 1u);
  EXPECT_TRUE(std::all_of(box.faces[partner[0]].begin(), box.faces[partner[0]].end(),
                          [&](std::uint64_t p) { return box.points[p].x == 1; }));
  EXPECT_TRUE(symmetric_partner_faces(box, pairs, {0, partner[0]}).empty());
}

TEST(CageBridge, ATunnelThroughABoxRunsStraightAndLeavesNoClosedCageBroken) {
  const WorkingCage box = unit_box();
  const struct {
    std::uint64_t along;
    std::uint64_t new_points;
  } lengths[] = {{2, 4}, {3, 8}, {5, 16}};
  for (const auto& l : lengths) {
    const BridgeResult tunnel = bridge_cage_ends(box, {.faces = {5}, .edges = {}}, {.faces = {4}, .edges = {}}, l.along);
    ASSERT_TRUE(tunnel.reason.empty()) << tunnel.reason.text;
    EXPECT_EQ(tunnel.cage.points.size(), 8 + l.new_points);
    EXPECT_EQ(tunnel.tube_faces.size(), 4 * l.along);
    EXPECT_EQ(tunnel.deleted, (std::vector<std::uint64_t>{4, 5}));
    EXPECT_EQ(tunnel.around, 4u);
    EXPECT_TRUE(cage_is_closed(tunnel.cage));
    EXPECT_EQ(euler(tunnel.cage), 0) << "a hole through the box";
    // Both ends face away from each other, so the rings lie evenly on the straight lines between them.
    for (std::uint64_t p = 8; p < tunnel.cage.points.size(); ++p) {
      const Vec3& at = tunnel.cage.points[p];
      EXPECT_NEAR(std::abs(at.x), 1.0, 1e-15);
      EXPECT_NEAR(std::abs(at.y), 1.0, 1e-15);
      const double ring = static_cast<double>((p - 8) / 4 + 1);
      EXPECT_NEAR(at.z, 1.0 - 2.0 * ring / static_cast<double>(l.along), 1e-12);
    }
  }
}

TEST(CageBridge, AHandleArchesOutAndHoleEdgesBridgeWithoutDeleting) {
  // Faces 0 and 2 of the top of a three-face-long box: both face up, so the rings stand above the top.
  const WorkingCage bar = named(make_box_cage(3, 1, 1, 6, 2, 2));
  std::vector<std::uint64_t> top;
  for (std::uint64_t f = 0; f < bar.faces.size(); ++f) {
    if (std::all_of(bar.faces[f].begin(), bar.faces[f].end(), [&](std::uint64_t p) { return bar.points[p].z == 1; })) {
      top.push_back(f);
    }
  }
  ASSERT_EQ(top.size(), 3u);
  const BridgeResult handle = bridge_cage_ends(bar, {.faces = {top[0]}, .edges = {}}, {.faces = {top[2]}, .edges = {}}, 3);
  ASSERT_TRUE(handle.reason.empty()) << handle.reason.text;
  for (std::uint64_t p = bar.points.size(); p < handle.cage.points.size(); ++p) {
    EXPECT_GT(handle.cage.points[p].z, 1.0) << p;
  }
  EXPECT_EQ(euler(handle.cage), 0);

  // The rims of two holes already open: nothing deleted.
  const WorkingCage box = unit_box();
  const FaceDeletion opened = delete_cage_faces(box, {4, 5});
  const auto rim_end = [&](std::uint64_t face) {
    BridgeEnd end;
    const auto& corners = box.faces[face];
    for (std::uint64_t number : opened.rim) {
      const PointPair& name = opened.cage.edge_names[number];
      if (std::count(corners.begin(), corners.end(), name.from) && std::count(corners.begin(), corners.end(), name.to)) {
        end.edges.push_back(name);
      }
    }
    return end;
  };
  const BridgeResult through = bridge_cage_ends(opened.cage, rim_end(5), rim_end(4), 2);
  ASSERT_TRUE(through.reason.empty()) << through.reason.text;
  EXPECT_TRUE(through.deleted.empty());
  EXPECT_TRUE(cage_is_closed(through.cage));
}

TEST(CageBridge, EndsThatAreNoLoopOrDoNotMatchAreRefusedWithTheirReason) {
  const WorkingCage box = unit_box();
  const WorkingCage long_box = named(make_box_cage(2, 1, 1, 4, 2, 2));
  const WorkingCage plane = named(make_plane_cage(2, 2, 2, 2));
  const FaceDeletion opened = delete_cage_faces(box, {5});
  const BridgeEnd none;
  const BridgeEnd top{.faces = {5}, .edges = {}};
  const BridgeEnd every{.faces = {0, 1, 2, 3, 4, 5}, .edges = {}};
  const PointPair inner = box.edge_names[shared_edge(box, 0, 2)];
  const struct {
    const char* what;
    const WorkingCage& cage;
    BridgeEnd first;
    BridgeEnd second;
    std::uint64_t along;
    const char* key;
  } cases[] = {
      {"no length", box, top, {.faces = {4}, .edges = {}}, 0, "subdiv.bridge.too_short"},
      {"an empty end", box, none, top, 3, "subdiv.bridge.side_neither_both"},
      {"a face end on the rim", plane, {.faces = {0}, .edges = {}}, {.faces = {3}, .edges = {}}, 3,
       "subdiv.bridge.faces_reach_rim"},
      {"the whole closed surface", box, every, top, 3, "subdiv.bridge.faces_not_one_patch"},
      {"an edge between two faces", box, {.faces = {}, .edges = {inner}}, top, 3, "subdiv.bridge.edge_not_hole"},
      {"a face's diagonal", box, {.faces = {}, .edges = {{0, 6}}}, top, 3, "subdiv.bridge.not_an_edge"},
      {"one rim edge of the hole", opened.cage, {.faces = {}, .edges = {opened.cage.edge_names[opened.rim[0]]}},
       {.faces = {3}, .edges = {}}, 3, "subdiv.bridge.edges_not_loop"},
      {"two faces side by side", box, {.faces = {0}, .edges = {}}, {.faces = {2}, .edges = {}}, 3,
       "subdiv.bridge.sides_share_point"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bridge_cage_ends(c.cage, c.first, c.second, c.along).reason.key, c.key) << c.what;
  }
  // One face of the long box's top against both faces of its bottom: a loop of 4 against one of 6.
  const auto faces_at = [&](double z) {
    std::vector<std::uint64_t> found;
    for (std::uint64_t f = 0; f < long_box.faces.size(); ++f) {
      if (std::all_of(long_box.faces[f].begin(), long_box.faces[f].end(),
                      [&](std::uint64_t p) { return long_box.points[p].z == z; })) {
        found.push_back(f);
      }
    }
    return found;
  };
  const BridgeResult differ =
      bridge_cage_ends(long_box, {.faces = {faces_at(1)[0]}, .edges = {}}, {.faces = faces_at(-1), .edges = {}}, 3);
  EXPECT_EQ(differ.reason.key, "subdiv.bridge.rim_sizes_differ");
  EXPECT_EQ(message_arguments_json(differ.reason.args), (json{{"first", 4}, {"second", 6}}));
}

TEST(CageBridge, ARimLoopIsChainedOnlyWhenTheMapIsExactlyOneClosedLoop) {
  using Map = std::map<std::uint64_t, std::uint64_t>;
  const struct {
    Map next;
    std::vector<std::uint64_t> loop;
  } cases[] = {
      {{}, {}},
      {{{5, 2}, {2, 9}, {9, 5}}, {2, 9, 5}},
      {{{1, 2}, {2, 1}, {3, 4}, {4, 3}}, {}},
      {{{1, 2}, {2, 3}}, {}},
      {{{1, 2}, {2, 3}, {3, 2}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(chain_rim_loop(c.next), c.loop);
}

TEST(CageLoop, ARingRoundABoxClosesAndEveryCrossedEdgeIsRetired) {
  WorkingCage box = unit_box();
  const std::uint64_t named_edge = shared_edge(box, 0, 2);
  const PointPair ends = box.edge_names[named_edge];
  box.creases = {{ends.from, ends.to, 2.0}};
  const LoopInsertion cut = insert_cage_loops(box, {named_edge}, 0.25);
  ASSERT_TRUE(cut.reason.empty()) << cut.reason.text;
  ASSERT_EQ(cut.loops.size(), 1u);
  const CageLoop& loop = cut.loops[0];
  EXPECT_TRUE(loop.closed);
  EXPECT_EQ(loop.points.size(), 4u);
  EXPECT_EQ(loop.faces, (std::vector<std::uint64_t>{6, 7, 8, 9}));
  EXPECT_EQ(loop.split.size(), 4u);
  EXPECT_TRUE(std::count(loop.split.begin(), loop.split.end(), named_edge));
  EXPECT_EQ(cut.loop_edges.size(), 4u);
  EXPECT_EQ(cut.cage.faces.size(), 10u);
  EXPECT_EQ(euler(cut.cage), 2);
  EXPECT_TRUE(cage_is_closed(cut.cage));
  // Every crossed edge is taken apart; each new point lies a quarter of the way from the first point's side.
  for (const NamedCageEdge& edge : named_cage_edges(cut.cage)) {
    EXPECT_FALSE(std::count(loop.split.begin(), loop.split.end(), edge.number)) << edge.number;
  }
  const Vec3& from = box.points[ends.from];
  const Vec3& to = box.points[ends.to];
  // The ring closed on its first walk, so the named edge's point comes first.
  const Vec3& made = cut.cage.points[loop.points[0]];
  EXPECT_NEAR(made.x, 0.75 * from.x + 0.25 * to.x, 1e-15);
  EXPECT_NEAR(made.y, 0.75 * from.y + 0.25 * to.y, 1e-15);
  EXPECT_NEAR(made.z, 0.75 * from.z + 0.25 * to.z, 1e-15);
  // The crease on the named edge stays on both its halves.
  ASSERT_EQ(cut.cage.creases.size(), 2u);
  for (const WorkingCrease& crease : cut.cage.creases) EXPECT_EQ(crease.sharpness, 2.0);
}

TEST(CageLoop, EdgesOnOneRingShareALoopAndCrossingRingsCutAGrid) {
  const WorkingCage box = unit_box();
  // Opposite edges of face 0 lie on one ring; an edge across them on the ring round the other way.
  const std::uint64_t e02 = shared_edge(box, 0, 2);
  const std::uint64_t e03 = shared_edge(box, 0, 3);
  const std::uint64_t e04 = shared_edge(box, 0, 4);
  const LoopInsertion one = insert_cage_loops(box, {e02, e03}, 0.5);
  ASSERT_TRUE(one.reason.empty()) << one.reason.text;
  ASSERT_EQ(one.loops.size(), 1u);
  EXPECT_EQ(one.loops[0].edges, (std::vector<std::uint64_t>{std::min(e02, e03), std::max(e02, e03)}));

  const LoopInsertion grid = insert_cage_loops(box, {e02, e04}, 0.5);
  ASSERT_TRUE(grid.reason.empty()) << grid.reason.text;
  ASSERT_EQ(grid.loops.size(), 2u);
  EXPECT_EQ(grid.cage.faces.size(), 6u + 4u + 6u) << "the second ring crosses two halves of the first";
  EXPECT_EQ(grid.loop_edges.size(), 4u + 2u + 6u);
  EXPECT_EQ(euler(grid.cage), 2);

  // A sheet's strip of three: the ring runs along it and ends on the open rim at both ends.
  const WorkingCage strip = named(make_plane_cage(3, 1, 3, 1));
  const LoopInsertion open = insert_cage_loops(strip, {shared_edge(strip, 0, 1)}, 0.5);
  ASSERT_TRUE(open.reason.empty()) << open.reason.text;
  EXPECT_FALSE(open.loops[0].closed);
  EXPECT_EQ(open.loops[0].points.size(), 4u);
  EXPECT_EQ(open.cage.faces.size(), 6u);
}

TEST(CageLoop, ARingEndingAtATriangleGivesItTheNewCornerAndBadRingsAreRefused) {
  // A quad strip capped by a triangle: the loop across the strip ends in the triangle.
  WorkingCage capped;
  capped.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}};
  capped.faces = {{0, 1, 2, 3}, {3, 2, 4}};
  capped = named(capped);
  const LoopInsertion cut = insert_cage_loops(capped, {edge_number(capped, 0, 1)}, 0.5);
  ASSERT_TRUE(cut.reason.empty()) << cut.reason.text;
  EXPECT_EQ(cut.cage.faces[1].size(), 4u) << "the triangle takes the new point as a corner";

  const WorkingCage box = unit_box();
  const std::uint64_t e = shared_edge(box, 0, 2);
  const struct {
    const char* what;
    const WorkingCage& cage;
    std::vector<std::uint64_t> edges;
    double at;
    const char* key;
  } refusals[] = {
      {"at 0", box, {e}, 0.0, "subdiv.loop.at_out_of_range"},
      {"at 1", box, {e}, 1.0, "subdiv.loop.at_out_of_range"},
      {"at NaN", box, {e}, std::nan(""), "subdiv.loop.at_out_of_range"},
      {"no edges", box, {}, 0.5, "subdiv.no_edges_named"},
      {"past the names", box, {12}, 0.5, "subdiv.no_such_edge"},
      {"a triangle's edge", capped, {edge_number(capped, 2, 4)}, 0.5, "subdiv.loop.no_quad"},
  };
  for (const auto& r : refusals) EXPECT_EQ(insert_cage_loops(r.cage, r.edges, r.at).reason.key, r.key) << r.what;
  EXPECT_TRUE(has_four_sided_face({0, 1}, capped));
  EXPECT_FALSE(has_four_sided_face({1}, capped));
  EXPECT_FALSE(has_four_sided_face({}, capped));
}

}  // namespace topology_edit_test
}  // namespace kelvo::mesh
