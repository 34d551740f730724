// The mesh solids and their booleans: welding, the inputs they refuse and whom they blame, pieces
// by enclosed volume (a cavity stays with its shell), plane cuts, and the failure pinning helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

#include "mesh/mesh_boolean.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "solid/solid_input.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"
#include "kelvo/messages.hpp"

namespace kelvo {
namespace {

using mesh::Triangles;
using test::block;
using test::enclosed_volume;

// Returns the "error" argument of a reason, or an empty string when the reason carries none. The
// tests rely on the empty case: the refusal for no volume is expected to compare equal to "".
std::string error_key(const Reason& reason) {
  return message_arguments_json(reason.args).contains("error") ? message_arguments_json(reason.args)["error"].get<std::string>() : std::string();
}

// The bar holds 40 * 10 * 10 = 4000, the number most expected volumes below start from. It lies at
// x 0..40 with y and z at 0..10.
const Triangles kBar = block({0, 0, 0}, {40, 10, 10});
// 2 thick in x at 19..21, reaching past the bar in y and z.
const Triangles kSlab = block({19, -5, -5}, {21, 15, 15});

// Two overlapping blocks in one mesh: every edge is used once each way, but the skin passes
// through itself, also where it crosses the bar's faces.
Triangles crossing_blocks() {
  // The two blocks share x 8..12 and y 4..6 over their full height. Both run from z -2 to 12, so
  // they stick out of the bar by 2 at either end, and their walls cross inside it as well as at
  // its faces.
  Triangles crossing = block({5, 2, -2}, {12, 8, 12});
  mesh::append_triangles(crossing, block({8, 4, -2}, {15, 6, 12}));
  return crossing;
}

// Each case feeds one kind of disorder to the weld and counts what is left, starting from a cube
// of 8 corners and 12 triangles. A clean-up that went too far would lower the triangle count, and
// one that missed a duplicate would raise the vertex count.
TEST(MeshWeld, MergesEqualPositionsAndDropsWhatCannotBeATriangle) {
  struct Case {
    const char* name;
    Triangles input;
    std::size_t vertices;
    std::size_t triangles;
    // Whether the weld had to reverse the winding to make the skin face outward.
    bool turned_over;
  };
  const Triangles cube = test::cube_surface(2);
  // Taken apart, each triangle owns its three corners, so 12 triangles carry 36 positions that
  // must weld back to 8.
  Triangles signed_zero = test::taken_apart(cube);
  for (double& coordinate : signed_zero.positions) {
    // The comparison is true for both zeros, which compare equal but differ in their sign bit. A
    // weld that keyed on raw bits would leave the -0.0 corners separate from the +0.0 ones added
    // below.
    if (coordinate == 0.0) coordinate = -0.0;
  }
  mesh::append_triangles(signed_zero, test::taken_apart(cube));  // the same cube again with +0.0
  Triangles bad_index = cube;
  // The cube's vertices are numbered 0 to 7, so index 8 is the first one out of range. The
  // triangle that uses it must go, while the other 12 stay.
  bad_index.triangles.insert(bad_index.triangles.end(), {0, 1, 8});
  Triangles collapsed = test::taken_apart(cube);
  // The new points get numbers 36, 37 and 38, following the 36 of the cube taken apart. The first
  // two are the same point, so triangle 36, 37, 38 has only two distinct corners once welded. The
  // last two indices, 0 and 1, lack a third and form no triangle.
  collapsed.positions.insert(collapsed.positions.end(), {0, 0, 0, 0, 0, 0, 2, 2, 2});
  collapsed.triangles.insert(collapsed.triangles.end(), {36, 37, 38, 0, 1});  // two corners weld; a stray pair
  // The signed zero case expects 24 triangles on 8 vertices: the weld merges positions, but it
  // does not drop a triangle for repeating another one.
  const std::vector<Case> cases = {
      {"copied positions", test::taken_apart(cube), 8, 12, false},
      {"-0 with +0", signed_zero, 8, 24, false},
      {"an index past the end", bad_index, 8, 12, false},
      {"two corners on one position, and trailing indices", collapsed, 8, 12, false},
      {"wound inward", test::turned_over(cube), 8, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::WeldedTriangles welded = mesh::weld_triangles(c.input);
    EXPECT_EQ(welded.triangles.positions.size() / 3, c.vertices);
    EXPECT_EQ(welded.triangles.triangles.size() / 3, c.triangles);
    EXPECT_EQ(welded.turned_over, c.turned_over);
    // Holds for the inward cube too, because the weld hands back the reversed skin and not just
    // the flag.
    EXPECT_GT(enclosed_volume(welded.triangles), 0.0);
  }
  // Inward or outward, the solid holds the same positive volume.
  EXPECT_NEAR(mesh::Solid::from_triangles(test::turned_over(cube)).volume(), 8.0, 1e-12);
}

// The same closed skins in any order of triangles, corners and vertices: the straight build must
// stay the library's own, down to the order of its elements, which the library breaks ties by.
Triangles shuffled(const Triangles& mesh, std::uint32_t seed) {
  // Seeded by the caller, so a failing order can be run again from the seed in the trace message.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> order(mesh.triangles.size() / 3);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), random);
  // A permutation: old vertex v gets the number renumbered[v]. Positions and triangle indices must
  // both go through it, or the triangles would point at other corners.
  std::vector<std::uint32_t> renumbered(mesh.positions.size() / 3);
  std::iota(renumbered.begin(), renumbered.end(), 0u);
  std::shuffle(renumbered.begin(), renumbered.end(), random);
  Triangles out;
  out.positions.resize(mesh.positions.size());
  for (std::size_t v = 0; v < renumbered.size(); ++v) {
    std::copy_n(mesh.positions.begin() + 3 * v, 3, out.positions.begin() + 3 * renumbered[v]);
  }
  for (const std::uint32_t t : order) {
    // The corners are rotated, not swapped, so the winding survives: with turn 1 the triangle a,
    // b, c becomes b, c, a. Swapping two of them would turn that triangle over and leave the skin
    // no longer consistently oriented.
    const std::uint32_t turn = random() % 3;
    for (std::uint32_t k = 0; k < 3; ++k) out.triangles.push_back(renumbered[mesh.triangles[3 * t + (k + turn) % 3]]);
  }
  return out;
}

// Runs each shape in its given order as seed 0 and in 19 shuffled orders. The status and pinch
// assertions come first because the comparison with the library's conversion is meant for skins
// that passed them.
TEST(MeshSolidBuild, IsTheLibrarysOwnSoupConversionInAnyOrder) {
  // The smallest closed skin here: the second triangle walks each of the three edges the other
  // way. It encloses nothing, yet it still has to pass the weld check and build.
  Triangles pillow;  // two triangles back to back
  pillow.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  pillow.triangles = {0, 1, 2, 0, 2, 1};
  // A gap of 2 in x, from 1 to 3, keeps the blocks from sharing any vertex, so this is one mesh
  // with two separate skins.
  Triangles apart = block({0, 0, 0}, {1, 1, 1});
  mesh::append_triangles(apart, block({3, 0, 0}, {4, 1, 1}));
  const std::vector<std::pair<const char*, Triangles>> shapes = {
      {"block", kBar},
      {"cavity", test::hollow_cube(20, 2)},
      {"sphere", mesh::sphere_triangles(5, 40)},
      {"cone", mesh::cylinder_triangles(4, 2, 0, 7)},
      {"pillow", pillow},
      {"two blocks apart", apart},
  };
  for (const auto& [name, shape] : shapes) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
      SCOPED_TRACE(testing::Message() << name << ", order " << seed);
      const Triangles welded = mesh::weld_triangles(seed == 0 ? shape : shuffled(shape, seed)).triangles;
      // Starts as true so that the assertion below also proves that check_welded wrote its answer.
      bool pinched = true;
      ASSERT_EQ(mesh::check_welded(welded, &pinched), mesh::SolidStatus::ok);
      ASSERT_FALSE(pinched);
      EXPECT_TRUE(mesh::builds_as_soup_conversion(welded));
    }
  }
}

// A solid reads its points back cut to 40 significant bits, halves away from zero, whatever the
// size of the number: ties both ways, a carry into the next power of two, numbers too small to be
// normal, and -0.0.
TEST(MeshSolidReadBack, CutsEachCoordinateToFortyBits) {
  // With 40 significant bits, neighbouring kept values in [1, 2) lie 2^-39 apart, which is 2 *
  // tie.
  const double tie = std::ldexp(1.0, -40);  // half of the last kept place of a number in [1, 2)
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double in, out;
  };
  // In [1, 2), 1 + tie lies midway and goes away from zero to 1 + 2 * tie, while 2^-52 less than
  // that falls back to 1. The value 2 - tie / 2 is a quarter of a place below 2, so it carries up.
  // At 2^-1030 the bits are still counted from the number's own leading bit, and 3 * tiny needs
  // two bits, so it stays as it is.
  const std::vector<Case> cases = {
      {1 + tie, 1 + 2 * tie},
      {-(1 + tie), -(1 + 2 * tie)},
      {1 + tie - std::ldexp(1.0, -52), 1},
      {2 - tie / 2, 2},
      {-(2 - tie / 2), -2},
      {std::ldexp(1 + tie, 1000), std::ldexp(1 + 2 * tie, 1000)},
      {std::ldexp(1 + 2 * tie, 1000), std::ldexp(1 + 2 * tie, 1000)},
      {std::ldexp(1 + tie, -1030), std::ldexp(1 + 2 * tie, -1030)},
      {std::ldexp(1 + tie / 4, -1030), std::ldexp(1.0, -1030)},
      {3 * tiny, 3 * tiny},
      {-0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
    // A tetrahedron whose apex carries the number on its first axis.
    Triangles tetra;
    // The base lies at z 0 and the apex at z 10, so moving the apex along x shears the solid
    // without changing its height or its exact volume. That lets one shape carry values from the
    // smallest subnormal up to about 2^1000.
    tetra.positions = {-10, 0, 0, 10, -10, 0, 10, 10, 0, c.in, 0, 10};
    tetra.triangles = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    const mesh::Solid solid = mesh::Solid::from_triangles(tetra);
    ASSERT_EQ(solid.status(), mesh::SolidStatus::ok);
    const Triangles read = solid.to_triangles();
    ASSERT_EQ(read.positions.size(), 12u);
    bool found = false;
    for (std::size_t at = 0; at < read.positions.size(); at += 3) {
      // The order of the vertices read back is not assumed. The apex is the only corner at z 10,
      // and 10 is short enough to survive the cut unchanged.
      if (read.positions[at + 2] != 10) continue;
      found = true;
      EXPECT_EQ(read.positions[at], c.out);
      // The equality above treats -0.0 and 0.0 as the same, so the sign is compared separately.
      // The last case needs it: -0.0 has to come back as +0.0.
      EXPECT_EQ(std::signbit(read.positions[at]), std::signbit(c.out));
    }
    // Without this the loop could skip all corners and the case would pass having compared
    // nothing.
    EXPECT_TRUE(found);
  }
}

// A refusal must name the input at fault, say why, and hand back no pieces. The cases place the
// bad input at the base, at the first tool and at the second, so a miscounted index shows up.
TEST(MeshBoolean, RefusesAnInputThatIsNoSolidAndNamesIt) {
  Triangles open = kBar;
  // Drops the last triangle, which leaves three edges used by one triangle only.
  open.triangles.resize(open.triangles.size() - 3);
  Triangles infinite = block({0, 0, 0}, {1, 1, 1});
  infinite.positions[0] = std::numeric_limits<double>::infinity();
  const Triangles crossing = crossing_blocks();
  const Triangles fine = block({1, 1, 1}, {2, 2, 2});
  struct Case {
    const char* name;
    Triangles base;
    std::vector<Triangles> tools;
    // Counts the base as 0 and the tools from 1, so the second tool is input 2.
    std::int32_t failed_input;
    const char* key;
    // Empty where the reason carries no "error" argument, as error_key returns it.
    const char* error;
  };
  const std::vector<Case> cases = {
      {"an empty base", Triangles{}, {fine}, 0, "mesh.boolean.no_volume", ""},
      {"an open base", open, {fine}, 0, "mesh.boolean.unreadable", "notManifold"},
      {"an open second tool", kBar, {fine, open}, 2, "mesh.boolean.unreadable", "notManifold"},
      {"a corner at infinity", kBar, {infinite}, 1, "mesh.boolean.unreadable", "nonFiniteVertex"},
      {"a tool through itself", kBar, {fine, crossing}, 2, "mesh.boolean.unreadable", "notManifold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::MeshBooleanResult result = mesh::mesh_boolean(c.base, c.tools, mesh::mesh_cut);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed_input, c.failed_input);
    EXPECT_EQ(result.reason.key, c.key);
    EXPECT_EQ(error_key(result.reason), c.error);
    EXPECT_TRUE(result.pieces.empty());
  }
  // With no tools there is nothing else to blame. The text is a fragment in lower case, to be set
  // inside a longer sentence.
  const mesh::MeshBooleanResult empty = mesh::mesh_boolean(Triangles{}, {}, mesh::mesh_join);
  EXPECT_EQ(empty.reason.text, "it encloses no volume");
}

// The check gives a definite answer only for skins it can judge. Winding makes no difference to
// it, and a cavity inside its shell still counts as clean, but an open skin, a shared corner or a
// coordinate that is no number gives unknown, which must not be read as clean.
TEST(MeshSelfIntersection, TheEntryCheckAnswersForOneClosedSkinOnly) {
  Triangles open = kBar;
  open.triangles.resize(open.triangles.size() - 3);
  Triangles pinched = block({0, 0, 0}, {2, 2, 2});
  // The blocks meet only at the point (2, 2, 2), so they do not overlap.
  mesh::append_triangles(pinched, block({2, 2, 2}, {3, 3, 3}));
  Triangles infinite = kBar;
  infinite.positions[0] = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Triangles mesh;
    mesh::SelfIntersection answer;
  };
  const std::vector<Case> cases = {
      {"a block", kBar, mesh::SelfIntersection::clean},
      {"a cavity inside its shell", test::hollow_cube(20, 2), mesh::SelfIntersection::clean},
      {"wound inward", test::turned_over(kBar), mesh::SelfIntersection::clean},
      {"two blocks crossing", crossing_blocks(), mesh::SelfIntersection::passes_through},
      {"an open skin", open, mesh::SelfIntersection::unknown},
      {"skins touching at a corner", pinched, mesh::SelfIntersection::unknown},
      {"a corner that is no number", infinite, mesh::SelfIntersection::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mesh::self_intersection_of(c.mesh), c.answer);
  }
}

// The caller may pass in what it already knows about each input, and the boolean fills in what was
// unknown. The counter shows that a known answer saves the check, and the list afterwards shows
// what the caller gets to keep for next time.
TEST(MeshSelfIntersection, BooleansReadWhatIsKnownAndHandBackWhatTheyWorkOut) {
  using enum mesh::SelfIntersection;
  const Triangles fine = block({1, 1, 1}, {2, 2, 2});
  const Triangles crossing = crossing_blocks();
  struct Case {
    const char* name;
    std::vector<Triangles> tools;
    // One answer per input in the order of failed_input: the base first, then the tools.
    std::vector<mesh::SelfIntersection> known;
    std::uint64_t checks;  // how many inputs the boolean checks itself
    std::int32_t failed_input;
    std::vector<mesh::SelfIntersection> after;
  };
  // With three inputs, the number of checks is the number of answers that are unknown or absent:
  // clean, unknown, clean costs 1, and a list holding one clean costs 2. In the first case nothing
  // is checked, although the base's neighbour is unknown, since the claim about the second tool
  // already decides the outcome.
  const std::vector<Case> cases = {
      // Claimed, not checked: the second tool is refused before anything is built.
      {"known to pass through", {fine, kSlab}, {clean, unknown, passes_through}, 0, 2, {clean, unknown, passes_through}},
      {"unknown, found to", {fine, crossing}, {unknown, unknown, unknown}, 3, 2, {clean, clean, passes_through}},
      {"known clean", {fine, kSlab}, {clean, clean, clean}, 0, -1, {clean, clean, clean}},
      {"some unknown", {fine, kSlab}, {clean, unknown, clean}, 1, -1, {clean, clean, clean}},
      // Fewer answers than inputs: the rest are worked out and not handed back.
      {"answers missing", {fine, kSlab}, {clean}, 2, -1, {clean}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The boolean writes its answers into the list, so it gets a copy and the case stays as
    // written.
    std::vector<mesh::SelfIntersection> known = c.known;
    // The counter is a running total, so only the difference across the call means anything.
    const std::uint64_t before = mesh::self_intersection_checks();
    const mesh::MeshBooleanResult result = mesh::mesh_boolean(kBar, c.tools, mesh::mesh_cut, known);
    EXPECT_EQ(mesh::self_intersection_checks() - before, c.checks);
    EXPECT_EQ(result.ok, c.failed_input < 0) << result.reason.text;
    EXPECT_EQ(result.failed_input, c.failed_input);
    EXPECT_EQ(error_key(result.reason), c.failed_input >= 0 ? "notManifold" : "");
    EXPECT_EQ(known, c.after);
  }
  // A plane cut reads and keeps its one answer the same way.
  mesh::SelfIntersection crossing_known = unknown;
  const mesh::MeshBooleanResult found = mesh::mesh_split(crossing, {10, 0, 0}, {1, 0, 0}, std::span(&crossing_known, 1));
  EXPECT_EQ(found.failed_input, 0);
  EXPECT_EQ(crossing_known, passes_through);
  const std::uint64_t before = mesh::self_intersection_checks();
  // The bar does not really pass through itself. Being refused without a new check shows that a
  // claimed answer is taken at its word, so a caller must not keep an answer after changing the
  // mesh.
  mesh::SelfIntersection claimed = passes_through;
  const mesh::MeshBooleanResult refused = mesh::mesh_split(kBar, {20, 0, 0}, {1, 0, 0}, std::span(&claimed, 1));
  EXPECT_EQ(refused.failed_input, 0);
  EXPECT_EQ(error_key(refused.reason), "notManifold");
  EXPECT_EQ(mesh::self_intersection_checks(), before);
}

// Expected volumes are listed in the order of the pieces. Cuts and intersections give connected
// bodies separately, whereas a join stays one piece even when its parts do not touch.
TEST(MeshBoolean, GivesPiecesLargestFirstWithTheirVolumes) {
  const Triangles far = block({100, 0, 0}, {101, 1, 1});
  struct Case {
    const char* name;
    Triangles base;
    std::vector<Triangles> tools;
    std::int32_t operation;
    std::vector<double> volumes;
  };
  const Triangles short_bar = block({0, 0, 0}, {30, 10, 10});
  // Two blocks meeting at one corner, in one mesh: two solids sharing a point.
  Triangles pinched = block({0, 0, 0}, {2, 2, 2});
  mesh::append_triangles(pinched, block({2, 2, 2}, {3, 3, 3}));
  // The slab shares 2 * 10 * 10 = 200 with the bar, which leaves 3800 in two halves of 1900.
  // Joined, the bar and the slab's 2 * 20 * 20 = 800 make 4000 + 800 - 200 = 4600. The second tool
  // also takes x 0..1, so the left piece is 18 long and holds 1800. For the pinched pair, the tool
  // removes half of the larger block, leaving 4 beside the small block's 1.
  const std::vector<Case> cases = {
      {"a slab cuts the bar in two", kBar, {kSlab}, mesh::mesh_cut, {1900, 1900}},
      {"off centre, the larger first", short_bar, {kSlab}, mesh::mesh_cut, {1900, 900}},
      {"joined, one piece", kBar, {kSlab}, mesh::mesh_join, {4600}},
      {"intersected", kBar, {kSlab}, mesh::mesh_intersect, {200}},
      {"two tools act as one", kBar, {kSlab, block({-5, -5, -5}, {1, 15, 15})}, mesh::mesh_cut, {1900, 1800}},
      {"a tool that misses leaves the base", kBar, {far}, mesh::mesh_cut, {4000}},
      {"disjoint, nothing in common", kBar, {far}, mesh::mesh_intersect, {}},
      {"no tools: a join keeps the base", kBar, {}, mesh::mesh_join, {4000}},
      {"no tools: a cut keeps the base", kBar, {}, mesh::mesh_cut, {4000}},
      {"no tools: an intersect keeps nothing", kBar, {}, mesh::mesh_intersect, {}},
      {"a join of bodies apart stays one piece", kBar, {far}, mesh::mesh_join, {4001}},
      {"blocks meeting at a corner, joined, stay one piece", pinched, {}, mesh::mesh_join, {9}},
      {"blocks meeting at a corner, cut, come apart", pinched, {block({-1, -1, -1}, {1, 3, 3})}, mesh::mesh_cut, {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::MeshBooleanResult result = mesh::mesh_boolean(c.base, c.tools, c.operation);
    ASSERT_TRUE(result.ok) << result.reason.text;
    // The base's volume is reported as it was before the operation, even when no piece remains.
    EXPECT_NEAR(result.base_volume, enclosed_volume(c.base), 1e-9);
    ASSERT_EQ(result.volumes.size(), c.volumes.size());
    ASSERT_EQ(result.pieces.size(), c.volumes.size());
    for (std::size_t i = 0; i < c.volumes.size(); ++i) {
      EXPECT_NEAR(result.volumes[i], c.volumes[i], 1e-6);
      // Measured again from the returned triangles, so a volume paired with the wrong piece would
      // show.
      EXPECT_NEAR(enclosed_volume(result.pieces[i]), c.volumes[i], 1e-6);
      EXPECT_TRUE(test::count_surface(result.pieces[i].positions, result.pieces[i].triangles).closed_oriented);
    }
  }
  // A hole through the bar leaves one body of genus one.
  const mesh::MeshBooleanResult holed =
      mesh::mesh_boolean(kBar, {block({19, 4, -5}, {21, 6, 15})}, mesh::mesh_cut);
  ASSERT_EQ(holed.pieces.size(), 1u);
  // The hole takes 2 * 2 * 10 = 40 out of 4000.
  EXPECT_NEAR(holed.volumes[0], 3960, 1e-6);
  // The Euler number of a closed surface is 2 - 2 * genus, so a body with one hole through it
  // gives 0, where a plain block gives 2.
  EXPECT_EQ(test::count_surface(holed.pieces[0].positions, holed.pieces[0].triangles).euler(), 0);
}

// Splitting by connected surface alone would turn the cavity's skin into a piece of its own with
// negative volume. The sums below only come out when the inner skin is counted with the shell that
// surrounds it.
TEST(MeshBoolean, KeepsACavityWithTheShellAroundIt) {
  const Triangles hollow = test::hollow_cube(20, 2);  // 8000 - 4096 = 3904
  // A corner cube cut away: one body, the cavity still inside it.
  const mesh::MeshBooleanResult corner = mesh::mesh_boolean(hollow, {block({-1, -1, -1}, {1, 1, 1})}, mesh::mesh_cut);
  ASSERT_TRUE(corner.ok) << corner.reason.text;
  ASSERT_EQ(corner.volumes.size(), 1u);
  // The tool overlaps one unit cube at the corner. The wall is 2 thick, so the cut does not reach
  // the cavity.
  EXPECT_NEAR(corner.volumes[0], 3903, 1e-6);
  // A slab through the cavity: two cups, each with positive volume.
  const mesh::MeshBooleanResult cups = mesh::mesh_boolean(hollow, {block({-1, -1, 9.5}, {21, 21, 10.5})}, mesh::mesh_cut);
  ASSERT_TRUE(cups.ok) << cups.reason.text;
  ASSERT_EQ(cups.volumes.size(), 2u);
  // The slab is 1 thick and spans 20 * 20 = 400, but 16 * 16 = 256 of that was already void. It
  // removes 144, which leaves 3760, or 1880 for each cup.
  for (double volume : cups.volumes) EXPECT_NEAR(volume, (3904 - 400 + 16 * 16) / 2.0, 1e-6);
  // The plane cut keeps each half of the cavity in its half.
  const mesh::MeshBooleanResult halves = mesh::mesh_split(hollow, {0, 0, 10}, {0, 0, 1});
  ASSERT_TRUE(halves.ok) << halves.reason.text;
  ASSERT_EQ(halves.volumes.size(), 2u);
  // The plane removes nothing, so each side holds half of 3904.
  for (double volume : halves.volumes) EXPECT_NEAR(volume, 1952, 1e-6);
}

// The blocks share only the edge at x 1, y 1, where four faces meet. Either outcome is accepted,
// but a result that claims success must be closed, and a failure must carry the error "other" and
// not blame the inputs as unreadable.
TEST(MeshBoolean, BlocksTouchingAlongAnEdgeGiveAClosedResultOrAFailure) {
  const Triangles a = block({0, 0, 0}, {1, 1, 1});
  const Triangles b = block({1, 1, 0}, {2, 2, 1});
  for (const std::int32_t operation : {mesh::mesh_join, mesh::mesh_cut, mesh::mesh_intersect}) {
    SCOPED_TRACE(operation);
    const mesh::MeshBooleanResult result = mesh::mesh_boolean(a, {b}, operation);
    if (!result.ok) {
      EXPECT_EQ(error_key(result.reason), "other");
      continue;
    }
    for (const Triangles& piece : result.pieces) {
      EXPECT_TRUE(test::count_surface(piece.positions, piece.triangles).closed_oriented);
    }
  }
}

// Two cubes that share one corner are read as two skins, each with its own copy of that corner.
TEST(MeshBoolean, SkinsTouchingAtAPointAreReadAsTwoSolids) {
  Triangles pair = block({0, 0, 0}, {10, 10, 10});
  mesh::append_triangles(pair, block({10, 10, 10}, {20, 20, 20}));
  const mesh::Solid read = mesh::Solid::from_triangles(pair);
  ASSERT_EQ(read.status(), mesh::SolidStatus::ok);
  EXPECT_NEAR(read.volume(), 2000, 1e-9);
  EXPECT_EQ(read.decompose().size(), 2u);
  EXPECT_EQ(read.triangle_count(), 24u);
  // Two cubes have 16 corners, and the shared one is written once, which leaves 15 points of three
  // coordinates.
  EXPECT_EQ(read.to_triangles().positions.size(), 3u * 15);  // the corner's copies weld again on the way out
}

// Unlike mesh_cut, which gives the same halves as two pieces of 1900, this keeps what is left
// together: one piece of 3800, even though the slab has parted it.
TEST(MeshBoolean, SubtractsToolsIntoOnePiece) {
  const mesh::MeshBooleanResult result = mesh::mesh_subtract_tools(kBar, {kSlab});
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.pieces.size(), 1u);
  EXPECT_NEAR(result.volumes[0], 3800, 1e-6);
  const mesh::MeshBooleanResult untouched = mesh::mesh_subtract_tools(kBar, {});
  ASSERT_EQ(untouched.volumes.size(), 1u);
  // A tolerance of 0 asks for the very same number: with no tools the body must not pick up any
  // rounding.
  EXPECT_NEAR(untouched.volumes[0], untouched.base_volume, 0);
}

// The same geometry in another order, vertices and triangles alike, reads back as the same bytes:
// what comes out of the library follows where in memory its parts were made, not the geometry.
TEST(MeshBoolean, TheSameGeometryInAnyOrderGivesTheSameBytes) {
  const auto reordered = [](const mesh::Triangles& mesh) {
    const std::size_t count = mesh.positions.size() / 3;
    mesh::Triangles out;
    // Tests before it decrements, so the unsigned counter visits count - 1 down to 0 without
    // wrapping past zero.
    for (std::size_t v = count; v-- > 0;) {
      out.positions.insert(out.positions.end(), mesh.positions.begin() + 3 * v, mesh.positions.begin() + 3 * v + 3);
    }
    for (std::size_t t = mesh.triangles.size(); t >= 3; t -= 3) {
      // Vertices were written in reverse, so old number i is now count - 1 - i: of 8 vertices, 0
      // becomes 7.
      const auto moved = [&](std::size_t at) { return static_cast<std::uint32_t>(count - 1 - mesh.triangles[at]); };
      // Here t is one past the end of a triangle, whose corners sit at t - 3, t - 2 and t - 1.
      // Starting from the second corner rotates the triangle and keeps its winding.
      out.triangles.insert(out.triangles.end(), {moved(t - 2), moved(t - 1), moved(t - 3)});
    }
    return out;
  };
  // A tilted bar through a hollow cube: its corners come out of the cut at new, rounded points.
  mesh::Triangles bar = test::block({-5, 7, 7}, {25, 11, 12});
  // Raises z by a tenth of x, from -0.5 at x -5 to +2.5 at x 25. The bar passes through two walls
  // of the cube and the cavity between them, so the shell keeps its connection around the holes
  // and remains one piece.
  for (std::size_t at = 0; at < bar.positions.size(); at += 3) bar.positions[at + 2] += 0.1 * bar.positions[at];
  struct Case {
    const char* name;
    Triangles base;
    std::vector<Triangles> tools;
    std::size_t pieces;
  };
  const std::vector<Case> cases = {
      {"a tilted bar through a hollow cube", test::hollow_cube(20, 2), {bar}, 1},
      // The two ends enclose the same volume: their order is the geometry's, not the library's.
      {"a bar cut into two equal ends and a middle", kBar,
       {block({9, -5, -5}, {11, 15, 15}), block({29, -5, -5}, {31, 15, 15})}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Triangles> tools;
    for (const Triangles& tool : c.tools) tools.push_back(reordered(tool));
    const mesh::MeshBooleanResult first = mesh::mesh_boolean(c.base, c.tools, mesh::mesh_cut);
    // The same input again, which tells a result that varies from run to run apart from one that
    // depends on the order of the input.
    const mesh::MeshBooleanResult again = mesh::mesh_boolean(c.base, c.tools, mesh::mesh_cut);
    const mesh::MeshBooleanResult second = mesh::mesh_boolean(reordered(c.base), tools, mesh::mesh_cut);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(first.pieces.size(), c.pieces);
    EXPECT_EQ(first.pieces, again.pieces);
    // Exact equality of positions and indices, with no tolerance: callers may compare or cache the
    // result by its bytes.
    EXPECT_EQ(first.pieces, second.pieces);
    EXPECT_EQ(first.volumes, second.volumes);
  }
}

TEST(MeshSplit, DividesByAPlaneIntoPiecesLargestFirst) {
  // A U: two arms 4 wide standing on a base, cut across both arms above the base.
  Triangles u = block({0, 0, 0}, {14, 4, 4});
  // The arms have a 4 * 4 section and end at different heights, 14 and 12, so the parts above the
  // cut differ in volume and their order is settled.
  mesh::MeshBooleanResult arms = mesh::mesh_boolean(u, {block({0, 0, 4}, {4, 4, 14}), block({10, 0, 4}, {14, 4, 12})},
                                                    mesh::mesh_join);
  ASSERT_TRUE(arms.ok);
  u = arms.pieces[0];
  struct Case {
    const char* name;
    Triangles mesh;
    Vec3 point;
    Vec3 normal;
    std::vector<double> volumes;
  };
  // At z 8 the U leaves its base of 224 with 64 of each arm, 352 in all, and above it 16 * 6 = 96
  // and 16 * 4 = 64. A plane that misses, or only lies in a face, has an empty side, and that side
  // gives no piece.
  const std::vector<Case> cases = {
      {"a bar through its middle", kBar, {20, 0, 0}, {1, 0, 0}, {2000, 2000}},
      {"off centre", kBar, {30, 0, 0}, {-1, 0, 0}, {3000, 1000}},
      {"across both arms of a U", u, {0, 0, 8}, {0, 0, 1}, {14 * 4 * 4 + 16 * 4 + 16 * 4, 16 * 6, 16 * 4}},
      {"a plane that misses", kBar, {0, 0, 50}, {0, 0, 1}, {4000}},
      {"a plane in a face", kBar, {0, 0, 10}, {0, 0, 1}, {4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::MeshBooleanResult result = mesh::mesh_split(c.mesh, c.point, c.normal);
    ASSERT_TRUE(result.ok) << result.reason.text;
    ASSERT_EQ(result.volumes.size(), c.volumes.size());
    for (std::size_t i = 0; i < c.volumes.size(); ++i) {
      EXPECT_NEAR(result.volumes[i], c.volumes[i], 1e-6);
      EXPECT_TRUE(test::count_surface(result.pieces[i].positions, result.pieces[i].triangles).closed_oriented);
    }
  }
  // Equal halves: the one on the normal's side comes first.
  const mesh::MeshBooleanResult halves = mesh::mesh_split(kBar, {20, 0, 0}, {1, 0, 0});
  // Volume cannot order equal halves, so the normal decides. It points along +x, and the first
  // piece must lie wholly at x 20 or beyond.
  for (std::size_t at = 0; at < halves.pieces[0].positions.size(); at += 3) EXPECT_GE(halves.pieces[0].positions[at], 20.0);

  const mesh::MeshBooleanResult no_direction = mesh::mesh_split(kBar, {20, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(no_direction.ok);
  EXPECT_EQ(no_direction.reason.key, "mesh.split.no_direction");
  Triangles open = kBar;
  // Leaves two triangles, which cannot close a solid.
  open.triangles.resize(6);
  const mesh::MeshBooleanResult unreadable = mesh::mesh_split(open, {20, 0, 0}, {1, 0, 0});
  EXPECT_EQ(unreadable.failed_input, 0);
  EXPECT_EQ(error_key(unreadable.reason), "notManifold");
}

// The search is given a trial that runs a subset and reports how it failed, if it did. It halves
// the failing set until one item is left, stopping when neither half fails in the same way or the
// budget does not cover the next step.
TEST(FailurePinning, NarrowsToOneItemByHalves) {
  const auto culprit = [](std::uint64_t bad) {
    // Captures the item by value, since the returned trial outlives the parameter of culprit.
    return [bad](const std::vector<std::uint64_t>& items) -> std::optional<std::uint8_t> {
      for (std::uint64_t item : items) {
        if (item == bad) return 3;
      }
      // No value means that the subset ran without failing.
      return std::nullopt;
    };
  };
  struct Case {
    const char* name;
    std::uint64_t n;
    mesh::FailureTrial trial;
    std::uint64_t budget;
    // As the cases use it: 0 is narrowed to one item, 1 is neither half reproducing the failure,
    // and 2 is stopped without an answer, by the budget or because there was nothing to halve.
    std::uint8_t status;
    std::uint64_t index;
    std::uint64_t trials;
  };
  // For item 5 of 8 the count of 5 fits trying the first half, then the second: 0..3 passes, 4..7
  // fails, 4..5 fails, 4 passes, 5 fails. The last item of 256 costs two trials at each of 8
  // halvings, so 16 suffice. A budget of 15 stops at 14, since a lone trial left over cannot
  // settle a halving.
  const std::vector<Case> cases = {
      {"8 items, item 5 at fault", 8, culprit(5), 16, 0, 5, 5},
      {"8 items, item 0 at fault", 8, culprit(0), 16, 0, 0, 3},
      {"one item", 1, culprit(0), 16, 2, 0, 0},
      {"neither half alone fails", 8, [](const std::vector<std::uint64_t>&) { return std::optional<std::uint8_t>(); },
       16, 1, 0, 2},
      {"another kind of failure", 4, [](const std::vector<std::uint64_t>&) { return std::optional<std::uint8_t>(1); },
       16, 1, 0, 2},
      {"a budget too small", 256, culprit(255), 15, 2, 0, 14},
      {"256 items within 16 trials", 256, culprit(255), 16, 0, 255, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 3 is the failure being chased. A trial that fails with another value, such as 1 above,
    // does not count as reproducing it.
    const mesh::ShrinkOutcome outcome = mesh::shrink_failing_subset(c.n, 3, c.trial, c.budget);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.index, c.index);
    EXPECT_EQ(outcome.trials, c.trials);
  }
}

// A primary id is named only when there is a single candidate. Otherwise all the ids are reported
// and the primary stays empty, so nobody is blamed on a guess.
TEST(FailurePinning, SelectsWhatAFailureIsReportedAgainst) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    mesh::ShrinkOutcome outcome;
    std::string primary;
    std::vector<std::string> reported;
  };
  const std::vector<std::string> three{"bd:1", "bd:2", "bd:3"};
  // The index counts from 0, so index 1 picks "bd:2" and index 3 lies one past the last of three
  // ids. A lone id is reported even when the search gave no answer, and an empty list must not be
  // indexed even though its outcome reads as narrowed to 0.
  const std::vector<Case> cases = {
      {"no ids", {}, {0, 0, 1}, "", {}},
      {"one id", {"bd:4"}, {2, 0, 0}, "bd:4", {"bd:4"}},
      {"narrowed", three, {0, 1, 3}, "bd:2", {"bd:2"}},
      {"narrowed past the end", three, {0, 3, 3}, "", three},
      {"not narrowed", three, {1, 0, 2}, "", three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::IdSelection selection = mesh::select_ids(c.ids, c.outcome);
    EXPECT_EQ(selection.primary, c.primary);
    EXPECT_EQ(selection.ids, c.reported);
  }
}

// One Reason is reused throughout, so each call must replace the text left by the one before it.
TEST(MeshBoolean, FailureTextsSitInsideASentence) {
  Reason reason;
  mesh::library_failure_reason(reason, std::runtime_error("Out of memory"));
  EXPECT_EQ(reason.key, "mesh.boolean.library_failed");
  EXPECT_EQ(reason.text, "the boolean library failed: Out of memory");
  mesh::solid_error_reason(reason, mesh::SolidStatus::result_too_large);
  EXPECT_EQ(reason.text, "it is too large for the boolean to hold");
  // A failure without a text of its own falls back to this general wording.
  mesh::solid_error_reason(reason, mesh::SolidStatus::boolean_failed);
  EXPECT_EQ(reason.text, "the boolean library could not read it as a closed solid");
}

}  // namespace
}  // namespace kelvo
