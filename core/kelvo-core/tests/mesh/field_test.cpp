// Field definitions: distances, bounds, finest sizes and skeleton skins; the level-set mesher; and
// the display skin of a field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "mesh/clean_triangles.hpp"
#include "mesh/field.hpp"
#include "mesh/level_set.hpp"
#include "surface_checks.hpp"

namespace kelvo::field {
namespace {

// Short builders turn plain numbers into nodes, and lists of those nodes go through evaluation,
// bounds, smallest size, skeleton skins, meshing and the display skin. A node names its inputs by
// their position in the same list, and in the lists here the last node is the shape being asked
// about. Where a closed form exists the expected value is worked by hand. Elsewhere two routes to
// one answer are compared: the skin's hierarchy with a loop over its segments, and the mesher that
// works in runs with the one that does not. Refusals are compared by key.
constexpr double kInf = std::numeric_limits<double>::infinity();

// `inputs` are positions in whatever list the node ends up in, so a node with inputs has a meaning
// only there. The last member, the skin, starts null.
Node node(FieldNodeKind kind, std::vector<double> parameters, std::vector<std::uint32_t> inputs = {}) {
  return {kind, std::move(parameters), std::move(inputs), nullptr};
}
Node sphere(double x, double y, double z, double r) { return node(FieldNodeKind::sphere, {x, y, z, r}); }
// Sizes are full edge lengths about the origin: box(40, 40, 40) spans -20 to 20 on each axis.
Node box(double size_x, double size_y, double size_z, double rounding = 0) {
  return node(FieldNodeKind::box, {0, 0, 0, size_x, size_y, size_z, rounding});
}
// The ring lies flat around the z axis: torus(20, 5) reaches 20 + 5 = 25 in x and y, but only 5 in
// z.
Node torus(double major, double minor) { return node(FieldNodeKind::torus, {0, 0, 0, 0, 0, 1, major, minor}); }
Node gyroid(double cell, double thickness) {
  return node(FieldNodeKind::gyroid, {cell, thickness, thickness, 0, 0, 0, 0, 0, 0});
}
// Values are signed distances: negative in the material, zero on the skin, positive outside.
TEST(FieldValues, DistancesOfShapesAndOperations) {
  const std::vector<Node> ball{sphere(0, 0, 0, 10)};
  // At the origin both spheres read 5 - 10 = -5, and the blend of 6 deepens that by a quarter of
  // itself, 1.5. At x = -15 they read 0 and 10; that difference is more than 6, so the blend adds
  // nothing there.
  const std::vector<Node> blended{sphere(-5, 0, 0, 10), sphere(5, 0, 0, 10), node(FieldNodeKind::union_of, {6}, {0, 1})};
  // The wall lies wholly inside the sphere's skin, from radius 8 to 10, so the value is |d + 1| -
  // 1 for a sphere distance d. Radius 9 has d = -1 and reads -1; radius 7 has d = -3 and reads 1.
  const std::vector<Node> walled{sphere(0, 0, 0, 10), node(FieldNodeKind::shell, {2}, {0})};
  // Struts of radius 1 run along the edges of 10 mm cells. The middle of a cell face is 5 from the
  // nearest axis and reads 4; the cell's centre is sqrt(50) away.
  const std::vector<Node> lattice{node(FieldNodeKind::cubic_lattice, {10, 1, 1, 0, 0, 0, 0, 0, 0})};
  // The ends are 1 apart with radii 5 and 2, so the small sphere lies within the large one and no
  // cone touches both. The answer must fall back to the large sphere alone: 8 - 5 = 3.
  const std::vector<Node> swallowed{node(FieldNodeKind::capsule, {0, 0, 0, 1, 0, 0, 5, 2})};
  // The tube is thicker than its ring, so it overlaps itself across the middle; only a finite
  // answer is asked for.
  const std::vector<Node> fat_torus{torus(2, 5)};
  const std::vector<Node> cylinder{node(FieldNodeKind::cylinder, {0, 0, 0, 0, 0, 10, 2})};
  const std::vector<Node> rounded{box(40, 40, 20, 2)};
  // At the origin the box reads -20 and the sphere -10. Subtracting takes the larger of the box
  // and the negated sphere, which is 10.
  const std::vector<Node> cut{box(40, 40, 40), sphere(0, 0, 0, 10), node(FieldNodeKind::subtract, {0}, {0, 1})};
  const struct {
    const char* name;
    const std::vector<Node>& nodes;
    Vec3 at;
    double value;
  } cases[] = {
      {"sphere centre", ball, {0, 0, 0}, -10},
      {"sphere surface", ball, {0, 10, 0}, 0},
      {"beyond the sphere", ball, {0, 0, 15}, 5},
      {"rounded box centre", rounded, {0, 0, 0}, -10},
      {"blended union where equal", blended, {0, 0, 0}, -5 - 1.5},
      {"blended union far from the seam", blended, {-15, 0, 0}, -0.0},
      {"shell inside its wall", walled, {9, 0, 0}, -1},
      {"shell outside", walled, {11, 0, 0}, 1},
      {"shell's hollow", walled, {7, 0, 0}, 1},
      {"lattice on a strut", lattice, {0, 0, 3}, -1},
      {"lattice between struts", lattice, {5, 5, 0}, 4},
      {"lattice cell centre", lattice, {5, 5, 5}, std::sqrt(50.0) - 1},
      {"capsule whose end sphere lies inside", swallowed, {-8, 0, 0}, 3},
      {"cylinder side", cylinder, {5, 0, 5}, 3},
      {"cylinder cap", cylinder, {0, 0, 12}, 2},
      {"subtracted hollow", cut, {0, 0, 0}, 10},
  };
  for (const auto& c : cases) EXPECT_NEAR(evaluate(c.nodes, c.at), c.value, 1e-12) << c.name;
  EXPECT_TRUE(std::isfinite(evaluate(fat_torus, {1, 1, 1})));
  // A skeleton without a skin gets one for the evaluation.
  EXPECT_NEAR(evaluate({node(FieldNodeKind::skeleton, {0, 0, 0, 1, 10, 0, 0, 1})}, {5, 3, 0}), 2, 1e-9);
}

TEST(FieldValues, BoundsAndFinestSizes) {
  // The solid lies behind the plane, against its normal: z <= 5 here. A normal along an axis
  // therefore bounds one side of the box, while the slanted one below bounds none.
  const std::vector<Node> floor{node(FieldNodeKind::half_space, {0, 0, 5, 0, 0, 1})};
  EXPECT_EQ(bounds(floor), (FieldBox{-kInf, -kInf, -kInf, kInf, kInf, 5}));
  const std::vector<Node> slanted{node(FieldNodeKind::half_space, {0, 0, 5, 0, 0.6, 0.8})};
  EXPECT_EQ(bounds(slanted), (FieldBox{-kInf, -kInf, -kInf, kInf, kInf, kInf}));
  EXPECT_FALSE(is_bounded(bounds({gyroid(10, 1)})));
  // The gyroid has no end, so every finite side of the intersection's bounds comes from the box.
  const std::vector<Node> boxed_gyroid{gyroid(10, 1), box(40, 40, 40), node(FieldNodeKind::intersect, {0}, {0, 1})};
  EXPECT_EQ(bounds(boxed_gyroid), (FieldBox{-20, -20, -20, 20, 20, 20}));
  // Together the spheres span 15 in x and 10 in y and z. The blend can push the skin out by up to
  // 6 / 4 = 1.5, so the bounds must grow by that much or they would cut the seam off.
  const std::vector<Node> blended{sphere(-5, 0, 0, 10), sphere(5, 0, 0, 10), node(FieldNodeKind::union_of, {6}, {0, 1})};
  EXPECT_EQ(bounds(blended), (FieldBox{-16.5, -11.5, -11.5, 16.5, 11.5, 11.5}));
  const std::vector<Node> apart{sphere(-50, 0, 0, 10), sphere(50, 0, 0, 10), node(FieldNodeKind::intersect, {0}, {0, 1})};
  const FieldBox none = bounds(apart);
  // Intersecting -60 to -40 with 40 to 60 leaves a low end above the high end, which is how an
  // empty box shows itself.
  EXPECT_GT(none[0], none[3]);
  const std::vector<Node> grown{sphere(0, 0, 0, 10), node(FieldNodeKind::offset, {2}, {0})};
  EXPECT_EQ(bounds(grown), (FieldBox{-12, -12, -12, 12, 12, 12}));
  EXPECT_EQ(bounds({torus(20, 5)}), (FieldBox{-25, -25, -5, 25, 25, 5}));

  EXPECT_EQ(smallest_size({sphere(0, 0, 0, 10)}), 10);
  // The size is half the shortest edge, 20 / 2; the rounding of 2 does not lower it.
  EXPECT_EQ(smallest_size({box(40, 40, 20, 2)}), 10);
  EXPECT_EQ(smallest_size(floor), kInf);
  // Half the 0.2 wall decides, however large the box around it is.
  EXPECT_EQ(smallest_size({box(1000, 1000, 1000), node(FieldNodeKind::shell, {0.2}, {0})}), 0.1);
  EXPECT_NEAR(smallest_size({gyroid(10, 1)}), 0.5, 1e-15);
  // Struts of radius 4 in a 10 mm cell leave a gap of 10 - 2 * 4 = 2. Half of that gap is finer
  // than the strut itself, so the gap sets the size.
  EXPECT_NEAR(smallest_size({node(FieldNodeKind::cubic_lattice, {10, 4, 4, 0, 0, 0, 0, 0, 0})}), 1, 1e-15);
}

// Every list goes in through `display_skin`, so these refusals are the ones its callers see. In
// "an input ahead" the union stands at position 1 and names position 2; an input has to stand
// earlier in the list than the node using it.
TEST(FieldValues, DefinitionsTheEvaluatorCannotTakeAreRefused) {
  const struct {
    const char* name;
    std::vector<Node> nodes;
    const char* key;
  } cases[] = {
      {"no nodes", {}, "field.display.node_count"},
      {"too many nodes", std::vector<Node>(257, sphere(0, 0, 0, 1)), "field.display.node_count"},
      {"a short sphere", {node(FieldNodeKind::sphere, {0, 0, 0})}, "field.display.malformed_node"},
      {"an input ahead", {sphere(0, 0, 0, 1), node(FieldNodeKind::union_of, {0}, {0, 2})},
       "field.display.malformed_node"},
      {"a union of one", {sphere(0, 0, 0, 1), node(FieldNodeKind::union_of, {0}, {0})}, "field.display.malformed_node"},
      {"a number that is none", {sphere(0, 0, std::nan(""), 1)}, "field.display.malformed_node"},
      {"a skeleton point on the one before", {node(FieldNodeKind::skeleton, {0, 0, 0, 1, 0, 0, 0, 1})},
       "field.display.malformed_node"},
      {"a lattice of no cell", {node(FieldNodeKind::cubic_lattice, {0, 1, 1, 0, 0, 0, 0, 0, 0})},
       "field.display.malformed_node"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_skin(c.nodes, 64).failure.key, c.key) << c.name;
  EXPECT_EQ(kind_of_name("halfSpace"), FieldNodeKind::half_space);
  // Names are matched by exact case, and a name that does not match comes back as sphere. A caller
  // cannot tell an unknown name from a real sphere by this result alone.
  EXPECT_EQ(kind_of_name("HalfSpace"), FieldNodeKind::sphere);
  // Converting a list also builds the skeleton's skin. Two points make one segment of eight
  // numbers: two ends of three coordinates, then their two radii.
  EXPECT_EQ(to_field_nodes({{"skeleton", {0, 0, 0, 1, 5, 0, 0, 1}, {}}})[0].skin->segments.size(), 8u);
}

TEST(SkeletonSkins, SpansRefineWhereTheyTurnAndTaperWithoutOvershoot) {
  EXPECT_EQ(make_skin({0, 0, 0, 2, 10, 0, 0, 1})->segments.size(), 8u);  // a straight tapered capsule

  // A right-angled corner at (10, 0, 0) with an even radius, so refinement can only come from the
  // turn.
  const std::vector<Sample> bend = skeleton_samples({0, 0, 0, 1, 10, 0, 0, 1, 10, 10, 0, 1});
  ASSERT_GT(bend.size(), 3u);
  double sharpest = 0;
  for (std::size_t i = 1; i + 1 < bend.size(); ++i) {
    const Vec3 a{bend[i].position.x - bend[i - 1].position.x, bend[i].position.y - bend[i - 1].position.y, 0};
    const Vec3 b{bend[i + 1].position.x - bend[i].position.x, bend[i + 1].position.y - bend[i].position.y, 0};
    // Rounding can carry the cosine of two parallel steps just past 1, where acos gives NaN.
    // `std::max` would then keep the old value, and that step would go unmeasured.
    sharpest = std::max(sharpest, std::acos(std::clamp(dot3(a, b) / std::sqrt(dot3(a, a) * dot3(b, b)), -1.0, 1.0)));
  }
  // Each refined span turns by at most 6 degrees at its middle, so neighbours by at most twice that.
  EXPECT_GT(bend.size(), 8u);
  EXPECT_LT(sharpest, 12 * std::numbers::pi / 180);

  // The radius holds at 4 up to x = 10 and then falls to 2. A smooth curve through 4, 4, 2 could
  // swell above 4 before the middle point, so the first half must stay flat and the rest may not
  // grow.
  const std::vector<Sample> taper = skeleton_samples({0, 0, 0, 4, 10, 0, 0, 4, 20, 0, 0, 2});
  for (std::size_t i = 1; i < taper.size(); ++i) {
    if (taper[i].position.x <= 10) {
      EXPECT_NEAR(taper[i].radius, 4, 1e-12);
    }
    EXPECT_LE(taper[i].radius, taper[i - 1].radius + 1e-12);
  }

  // A single point makes no segment, so there is nothing to be near: the distance is infinite and
  // the bounds are empty.
  const std::shared_ptr<const Skin> lone = make_skin({1, 2, 3, 4});
  EXPECT_EQ(lone->distance({0, 0, 0}), kInf);
  const FieldBox empty = bounds({node(FieldNodeKind::skeleton, {1, 2, 3, 4})});
  EXPECT_GT(empty[0], empty[3]);

  // A long chain: the hierarchy's answer is the plain minimum over every segment.
  std::vector<double> chain;
  // Points stand 10 apart along a wave with radii cycling 1, 2, 3, so the nearest centre line need
  // not belong to the nearest skin.
  for (int i = 0; i < 40; ++i) chain.insert(chain.end(), {10.0 * i, 5.0 * std::sin(i * 0.7), 0.0, 1.0 + (i % 3)});
  const std::shared_ptr<const Skin> skin = make_skin(chain);
  // Guards the comparison below: with a root and only a couple of leaves there would be little to
  // skip.
  EXPECT_GT(skin->nodes.size(), 3u);
  const SkinNode& root = skin->nodes[0];
  // Within a node's box the gap to the box is zero, so the bound drops to minus the largest
  // radius. A higher bound could skip a segment whose skin is the nearest.
  EXPECT_EQ(root.lower_bound({root.min_x + 1, root.min_y + 1, 0}), -root.largest_radius);
  for (const Vec3 p : {Vec3{55, 2, 1}, Vec3{-30, 0, 0}, Vec3{200, 40, -7}, Vec3{391, 0, 0}}) {
    double plain = kInf;
    for (std::size_t s = 0; s < skin->segments.size(); s += 8) {
      const double* g = &skin->segments[s];
      plain = std::min(plain, round_cone_distance(p, {g[0], g[1], g[2]}, {g[3], g[4], g[5]}, g[6], g[7]));
    }
    // Equality is exact because both sides take the minimum of the same per-segment distances.
    // Skipping the nearest segment would show here.
    EXPECT_EQ(skin->distance(p), plain);
  }
}

using mesh::field_surface;

TEST(LevelSet, ClosedSurfacesOfTheRightSize) {
  const struct {
    const char* name;
    std::vector<Node> nodes;
    double volume;
    // Vertices minus edges plus faces: 2 for a surface like a ball, 0 for one with a hole through
    // it.
    long euler;
  } cases[] = {
      {"sphere", {sphere(0, 0, 0, 10)}, 4.0 / 3 * std::numbers::pi * 1000, 2},
      {"torus", {torus(20, 5)}, 2 * std::numbers::pi * std::numbers::pi * 20 * 25, 0},
      {"box cut by the grid", {box(40, 40, 40)}, 30.0 * 30 * 30, 2},
  };
  for (const auto& c : cases) {
    const FieldBox b = bounds(c.nodes);
    // The box's grid is narrower than the box, so the solid is capped where the grid ends.
    const double inset = c.name[0] == 'b' ? 5 : -2;
    // An inset of 5 takes the box's grid from 40 to 30 a side, which gives the expected volume.
    // The inset of -2 leaves the other solids four cells of 0.5 all round, so their surfaces close
    // inside the grid.
    const Grid grid{b[0] + inset, b[1] + inset, b[2] + inset, b[3] - inset, b[4] - inset, b[5] - inset, 0.5};
    const mesh::FieldSurface surface = field_surface(c.nodes, grid, 0.005);
    ASSERT_TRUE(surface.ok) << c.name;
    const test::SurfaceCount count = test::count_surface(surface.triangles.positions, surface.triangles.triangles);
    EXPECT_TRUE(count.closed_oriented) << c.name;
    EXPECT_EQ(count.euler(), c.euler) << c.name;
    // The first letter of the name picks the box case here and for the inset, so another case
    // starting with b would be treated as the box.
    if (c.name[0] == 'b') {
      // Capped within a cell beyond the grid's box.
      EXPECT_GT(surface.volume, c.volume) << c.name;
      // Each side may gain at most one cell of 0.5, so the capped solid stays under 31 a side.
      EXPECT_LT(surface.volume, 31.0 * 31 * 31) << c.name;
    } else {
      EXPECT_NEAR(surface.volume, c.volume, c.volume * 0.01) << c.name;
    }
    EXPECT_GT(surface.area, 0) << c.name;
  }
}

// The same field through the one-run march of a plain sampler: the slabs marched in runs on every
// core and joined give the same surface to the bit, and past a limit the same count.
TEST(LevelSet, SlabsMarchedInRunsJoinToTheOneRunSurface) {
  // Feeds a node list to the general mesher one point at a time. It holds the list by reference,
  // so the list must outlive the sampler; below, the sampler lives only for the call and the list
  // for the whole loop.
  class Plain final : public mesh::LevelSetSampler {
   public:
    explicit Plain(const std::vector<Node>& nodes) : nodes_(nodes) {}
    double value(const Vec3& p) const override { return field::evaluate(nodes_, p); }

   private:
    const std::vector<Node>& nodes_;
  };
  // The sphere bounds the endless gyroid. With the two-cell margin the grid is 19 wide, or 76
  // cells of 0.25 a side.
  const std::vector<Node> gyroid_ball{node(FieldNodeKind::gyroid, {6, 1, 1, 0, 0, 0, 0, 0, 0}), sphere(0, 0, 0, 9),
                                      node(FieldNodeKind::intersect, {0}, {0, 1})};
  const struct {
    const char* name;
    std::vector<Node> nodes;
    double cell;
    std::uint64_t limit;
  } cases[] = {
      {"gyroid ball over many runs", gyroid_ball, 0.25, mesh::kMaxLevelSetTriangles},
      {"sphere in one run", {sphere(0, 0, 0, 1)}, 0.4, mesh::kMaxLevelSetTriangles},
      {"gyroid ball past its limit", gyroid_ball, 0.25, 20000},
  };
  for (const auto& c : cases) {
    const FieldBox b = bounds(c.nodes);
    const Grid grid{b[0] - 2 * c.cell, b[1] - 2 * c.cell, b[2] - 2 * c.cell, b[3] + 2 * c.cell,
                    b[4] + 2 * c.cell, b[5] + 2 * c.cell, c.cell};
    // Cell, tolerance and limit must match the call below exactly, or the two surfaces could not
    // agree to the bit.
    const mesh::FieldSurface runs = field_surface(c.nodes, grid, 0.01 * c.cell, c.limit);
    const mesh::FieldSurface one = mesh::mesh_level_set(Plain(c.nodes), {grid.min_x, grid.min_y, grid.min_z},
                                                        {grid.max_x, grid.max_y, grid.max_z}, c.cell, 0.01 * c.cell,
                                                        c.limit);
    EXPECT_EQ(runs.ok, one.ok) << c.name;
    EXPECT_EQ(runs.triangles_needed, one.triangles_needed) << c.name;
    // Equal vectors mean equal order as well as equal shape, so joining the runs has to number the
    // vertices as a single run would.
    EXPECT_EQ(runs.triangles.positions, one.triangles.positions) << c.name;
    EXPECT_EQ(runs.triangles.triangles, one.triangles.triangles) << c.name;
    EXPECT_EQ(runs.volume, one.volume) << c.name;
  }
}

TEST(LevelSet, NothingToSampleEmptySolidsAndSamplesOnTheLevel) {
  const Grid unit{-1, -1, -1, 1, 1, 1, 0.25};
  // An empty list and a cell of zero are refused with the same reason.
  for (const auto& [nodes, cell] : {std::pair{std::vector<Node>{}, 0.25}, std::pair{std::vector<Node>{sphere(0, 0, 0, 1)}, 0.0}}) {
    Grid grid = unit;
    grid.cell = cell;
    const mesh::FieldSurface surface = field_surface(nodes, grid, 0.01);
    EXPECT_FALSE(surface.ok);
    EXPECT_EQ(surface.reason.key, "mesh.level_set.nothing_to_sample");
    EXPECT_EQ(surface.reason.text, "there is nothing to sample");
  }
  // A solid wholly outside the grid is a success with no triangles and no volume; `ok` alone does
  // not promise a surface.
  const mesh::FieldSurface nothing = field_surface({sphere(50, 0, 0, 1)}, unit, 0.01);
  EXPECT_TRUE(nothing.ok);
  EXPECT_TRUE(nothing.triangles.triangles.empty());
  EXPECT_EQ(nothing.volume, 0);

  // The half space z <= 0 meets grid points exactly on its surface: they are read as outside, and the
  // crossings just below them are put on them, so the top is the level itself, one vertex a point.
  const std::vector<Node> lower_half{node(FieldNodeKind::half_space, {0, 0, 0, 0, 0, 1})};
  // With cells of 0.25 starting at -1, the fourth step up lands exactly on z = 0, so a whole layer
  // of grid points has the value zero.
  const mesh::FieldSurface half = field_surface(lower_half, unit, 0.0025);
  ASSERT_TRUE(half.ok);
  double top = -kInf;
  for (std::size_t i = 2; i < half.triangles.positions.size(); i += 3) top = std::max(top, half.triangles.positions[i]);
  EXPECT_EQ(top, 0.0);
  // Triangles between crossings put on the same point would have no area, so none of them may be
  // left in.
  EXPECT_EQ(mesh::count_degenerate_triangles(half.triangles), 0u);

  // The grid asks for about 2e9 cells in both x and y, so it has to be refused from its count and
  // not by trying to sample it.
  const mesh::FieldSurface huge = field_surface({sphere(0, 0, 0, 1)}, {-1e9, -1e9, -1, 1e9, 1e9, 1, 1}, 0.01);
  EXPECT_EQ(huge.reason.key, "mesh.level_set.grid_too_large");
}

TEST(DisplaySkin, SpacingFollowsTheFinestSizeWithinTheBudget) {
  const FieldBox ball{-10, -10, -10, 10, 10, 10};
  // The count is steps around a circle of the finest size: a radius of 10 gives 62.8 / 64, or
  // about 0.98. Zero and negative counts fall back to 64.
  EXPECT_DOUBLE_EQ(display_spacing(ball, 10, 64), 2 * std::numbers::pi * 10 / 64);
  EXPECT_EQ(display_spacing(ball, 10, 0), display_spacing(ball, 10, 64));
  EXPECT_EQ(display_spacing(ball, 10, -5), display_spacing(ball, 10, 64));
  EXPECT_EQ(display_spacing(ball, kInf, 64), 20.0 / 64);  // naming no size: the largest extent over n

  const FieldBox big{-500, -500, -500, 500, 500, 500};
  const double grown = display_spacing(big, 0.1, 64);
  // Left alone, a finest size of 0.1 asks for a spacing near 0.0098, or about 100,000 steps along
  // each 1000 mm side. The budget then forces a spacing over a hundred times coarser.
  const double first = 0.1 * 2 * std::numbers::pi / 64;
  EXPECT_GT(grown, first * 100);
  // Widens the box by two spacings on every side before counting, so the margin itself changes as
  // the spacing does.
  const auto estimate_at = [&](double s) {
    return grid_node_estimate({-500 - 2 * s, -500 - 2 * s, -500 - 2 * s, 500 + 2 * s, 500 + 2 * s, 500 + 2 * s, s});
  };
  EXPECT_LE(estimate_at(grown), kDisplaySampleBudget);
  // A spacing 2 percent finer would go over the budget, so the grown one is hardly coarser than it
  // has to be.
  EXPECT_GT(estimate_at(grown / 1.02), kDisplaySampleBudget);
  EXPECT_EQ(fit_grid_cell_size(big, first, kDisplaySampleBudget), grown);
  EXPECT_EQ(grid_node_estimate({0, 0, 0, 1, 1, 1, 1}), 128.0 * 4 + 16 * 4 + 2 * 4 + 1);

  EXPECT_TRUE(display_skin({torus(20, 5)}, 8).failure.empty());
  const DisplaySkin skin = display_skin({sphere(0, 0, 0, 10)}, 64);
  ASSERT_TRUE(skin.failure.empty()) << skin.failure.text;
  EXPECT_EQ(skin.smallest, 10);
  // The spacing is about 0.98, and two of them past the radius of 10 come to 11.96.
  EXPECT_NEAR(10 + 2 * skin.spacing, 11.96, 0.005);
  EXPECT_TRUE(skin.mesh.faceTriangleCounts.empty());
  EXPECT_EQ(skin.mesh.normals.size(), skin.mesh.positions.size());
  const test::SurfaceCount count = test::count_surface(skin.mesh.positions, skin.mesh.indices);
  EXPECT_TRUE(count.closed_oriented);
  EXPECT_EQ(count.euler(), 2);
  for (std::size_t i = 0; i < skin.mesh.positions.size(); i += 3) {
    const Vec3 p{skin.mesh.positions[i], skin.mesh.positions[i + 1], skin.mesh.positions[i + 2]};
    const Vec3 n{skin.mesh.normals[i], skin.mesh.normals[i + 1], skin.mesh.normals[i + 2]};
    // On a sphere about the origin the outward normal is the point divided by its length, so this
    // comes to 1. An inward normal would give -1.
    EXPECT_NEAR(dot3(n, p) / std::sqrt(dot3(p, p)), 1.0, 1e-6);
  }

  // The last case keeps x <= 0 and x >= 10, which leaves nothing, while y and z run on without
  // end. Emptiness has to be looked for before unboundedness, or the wrong key would come back.
  const struct {
    const char* name;
    std::vector<Node> nodes;
    const char* key;
  } refused[] = {
      {"disjoint spheres intersected",
       {sphere(-50, 0, 0, 10), sphere(50, 0, 0, 10), node(FieldNodeKind::intersect, {0}, {0, 1})},
       "field.display.no_material"},
      {"a lone gyroid", {gyroid(10, 1)}, "field.display.unbounded"},
      {"empty on one axis and unbounded on the others",
       {node(FieldNodeKind::half_space, {0, 0, 0, 1, 0, 0}), node(FieldNodeKind::half_space, {10, 0, 0, -1, 0, 0}),
        node(FieldNodeKind::intersect, {0}, {0, 1})},
       "field.display.no_material"},
  };
  for (const auto& r : refused) {
    const DisplaySkin failed = display_skin(r.nodes, 64);
    EXPECT_EQ(failed.failure.key, r.key) << r.name;
    EXPECT_TRUE(failed.mesh.positions.empty()) << r.name;
  }
}

}  // namespace
}  // namespace kelvo::field
