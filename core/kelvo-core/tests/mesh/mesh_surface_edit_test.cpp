// Brush strokes and surface textures on triangle meshes: which corners move, how far, and what is
// never touched.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mesh/sculpt.hpp"
#include "mesh/texture.hpp"
#include "surface_checks.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace {

using mesh::Triangles;

Vec3 vertex(const std::vector<double>& positions, std::size_t v) {
  return {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
}
double distance(const Vec3& a, const Vec3& b) { return std::sqrt(dot3({a.x - b.x, a.y - b.y, a.z - b.z}, {a.x - b.x, a.y - b.y, a.z - b.z})); }

TEST(Sculpt, EachBrushMovesTheCornersItReaches) {
  const Triangles sphere = test::sphere_surface(10, 32, 16);
  mesh::SculptStats stats;

  // An inflate dab at the north pole: the pole moves outward by nearly s r, nothing farther.
  ASSERT_TRUE(mesh::sculpt(sphere, {mesh::SculptBrush::inflate, {{0, 0, 10}}, 4, 0.5}, stats));
  EXPECT_GE(stats.reached, 4u);
  EXPECT_EQ(stats.moved, stats.reached);
  EXPECT_LE(stats.farthest, 0.5 * 4 + 1e-12);
  EXPECT_NEAR(vertex(stats.positions, 0).z, 12, 1e-9);
  EXPECT_EQ(vertex(stats.positions, 31 * 14 + 2), vertex(sphere.positions, 31 * 14 + 2));  // far away

  // A grab of 10 along x at full strength moves the corner under the start by all of it.
  ASSERT_TRUE(mesh::sculpt(sphere, {mesh::SculptBrush::grab, {{0, 0, 10}, {10, 0, 10}}, 3, 1}, stats));
  EXPECT_NEAR(distance(vertex(stats.positions, 0), {10, 0, 10}), 0, 1e-12);
  EXPECT_NEAR(stats.farthest, 10, 1e-12);

  // A crease along a line pushes the corner under it in by s r w^2, drawing nothing sideways
  // where the line is straight above it.
  ASSERT_TRUE(mesh::sculpt(sphere, {mesh::SculptBrush::crease, {{-3, 0, 9.5}, {3, 0, 9.5}}, 3, 0.5}, stats));
  EXPECT_GT(stats.moved, 0u);
  const double w = std::pow(1 - (0.5 / 3) * (0.5 / 3), 2);
  EXPECT_NEAR(vertex(stats.positions, 0).z, 10 - 0.5 * 3 * w * w, 1e-12);
  EXPECT_EQ(vertex(stats.positions, 0).x, 0);

  // A smooth over an open sheet's edge leaves the rim where it is.
  Triangles sheet = test::flat_sheet(8, 1);
  for (std::size_t v = 0; v < sheet.positions.size() / 3; ++v) sheet.positions[3 * v + 2] = (v % 3) * 0.2;
  ASSERT_TRUE(mesh::sculpt(sheet, {mesh::SculptBrush::smooth, {{0, 4, 0}, {8, 4, 0}}, 3, 0.04}, stats));
  EXPECT_GT(stats.moved, 0u);
  for (std::size_t v = 0; v < sheet.positions.size() / 3; ++v) {
    const Vec3 p = vertex(sheet.positions, v);
    if (p.x == 0 || p.x == 8 || p.y == 0 || p.y == 8) EXPECT_EQ(vertex(stats.positions, v), p);
  }
}

TEST(Sculpt, ReachLimitsAndRefusedStrokes) {
  const Triangles sphere = test::sphere_surface(10, 32, 16);
  mesh::SculptStats stats;
  // Missing the surface, or reaching three corners, moves nothing.
  ASSERT_TRUE(mesh::sculpt(sphere, {mesh::SculptBrush::inflate, {{100, 0, 0}}, 2, 0.5}, stats));
  EXPECT_EQ(stats.reached, 0u);
  EXPECT_EQ(stats.positions, sphere.positions);
  const Triangles three{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
  ASSERT_TRUE(mesh::sculpt(three, {mesh::SculptBrush::inflate, {{0, 0, 0}}, 2, 0.5}, stats));
  EXPECT_EQ(stats.reached, 3u);
  EXPECT_EQ(stats.moved, 0u);

  EXPECT_FALSE(mesh::sculpt(sphere, {mesh::SculptBrush::grab, {{0, 0, 10}}, 2, 1}, stats));
  EXPECT_FALSE(mesh::sculpt(sphere, {mesh::SculptBrush::inflate, {}, 2, 1}, stats));
  EXPECT_FALSE(mesh::sculpt(sphere, {mesh::SculptBrush::inflate, {{0, 0, 10}}, 0, 1}, stats));
  Triangles past_end = sphere;
  past_end.triangles.back() = static_cast<std::uint32_t>(sphere.positions.size() / 3);
  EXPECT_FALSE(mesh::sculpt(past_end, {mesh::SculptBrush::inflate, {{0, 0, 10}}, 2, 1}, stats));

  // Vertices at one position (one at -0) end at one position, and the surface stays closed.
  const Triangles apart = test::taken_apart(test::cube_surface(10));
  Triangles signed_zero = apart;
  for (double& c : signed_zero.positions) c = c == 0 ? -0.0 : c;
  signed_zero.positions[0] = 0.0;
  ASSERT_TRUE(mesh::sculpt(signed_zero, {mesh::SculptBrush::inflate, {{0, 0, 0}}, 12, 0.5}, stats));
  for (std::size_t a = 0; a < apart.positions.size() / 3; ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      if (vertex(apart.positions, a) == vertex(apart.positions, b)) {
        EXPECT_EQ(vertex(stats.positions, a), vertex(stats.positions, b));
      }
    }
  }
  EXPECT_TRUE(test::count_surface(stats.positions, apart.triangles).closed_oriented);
  EXPECT_EQ(mesh::brush_label(mesh::SculptBrush::inflate), "Inflate");
  EXPECT_EQ(mesh::brush_label(static_cast<mesh::SculptBrush>(9)), "Sculpt");
  EXPECT_EQ(mesh::closest_point_on_path({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {12, 5, 3}), (Vec3{10, 5, 0}));
}

TEST(TexturePatterns, HeightsAtKnownPoints) {
  using mesh::TexturePattern;
  const struct {
    TexturePattern pattern;
    double U, V, height;
  } table[] = {
      {TexturePattern::knurl, 0.3, 0.3, 0}, {TexturePattern::knurl, 0.7, 0.3, 0}, {TexturePattern::knurl, 0.5, 0, 1},
      {TexturePattern::knurl, 2.5, -3, 1},  {TexturePattern::ribs, 4, 0.2, 0},    {TexturePattern::ribs, 4.5, 7, 1},
  };
  for (const auto& row : table) {
    EXPECT_NEAR(mesh::pattern_height(row.pattern, row.U, row.V, 0, nullptr), row.height, 1e-12) << row.U << " " << row.V;
  }
  for (double U = -3; U < 3; U += 0.173) {
    for (double V = -2; V < 2; V += 0.131) {
      for (TexturePattern p : {TexturePattern::scales, TexturePattern::leather}) {
        const double h = mesh::pattern_height(p, U, V, 0, nullptr);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 1);
      }
      // Leather round a cylinder of 7 repeats meets itself across the seam.
      EXPECT_NEAR(mesh::leather_height(U, V, 7), mesh::leather_height(U + 7, V, 7), 1e-9);
    }
  }
  // Pictures: a 1 x 1 reads its grey everywhere; one W wide and 2W high repeats every 2 along V.
  const mesh::GreyImage grey{1, 1, {51}};
  EXPECT_NEAR(mesh::image_height(grey, 0.37, -12.5), 0.2, 1e-12);
  mesh::GreyImage tall{2, 4, {0, 40, 80, 120, 160, 200, 240, 255}};
  for (double V : {0.1, 0.7, 1.3}) EXPECT_NEAR(mesh::image_height(tall, 0.3, V), mesh::image_height(tall, 0.3, V + 2), 1e-12);
  EXPECT_NE(mesh::image_height(tall, 0.3, 0.3), mesh::image_height(tall, 0.3, 1.3));
  tall.pixels.pop_back();
  EXPECT_EQ(mesh::image_height(tall, 0.3, 0.3), 0);
  EXPECT_EQ(mesh::pattern_height(TexturePattern::image, 0.3, 0.3, 0, nullptr), 0);

  const mesh::AxisVectors z = mesh::axis_frame({0, 0, 5});
  EXPECT_EQ(z.u, (Vec3{1, 0, 0}));
  EXPECT_EQ(z.v, (Vec3{0, 1, 0}));
  const mesh::AxisVectors x = mesh::axis_frame({1, 0, 0});
  EXPECT_EQ(x.v, (Vec3{0, 0, 1}));
  EXPECT_EQ(x.u, (Vec3{0, 1, 0}));
}

TEST(ApplyTexture, WhatMovesAndWhatIsLeft) {
  const Triangles sheet = test::flat_sheet(8, 0.25);  // 2 mm square of 0.25 mm edges
  mesh::TextureSettings ribs;
  ribs.pattern = mesh::TexturePattern::ribs;
  ribs.size = 2;
  ribs.depth = 0.1;
  mesh::TextureResult result;

  // Mean edges of exactly a quarter of size pass; one above is too coarse.
  mesh::TextureSettings coarse = ribs;
  coarse.size = 0.5;
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, coarse, result));
  EXPECT_TRUE(result.too_coarse);
  EXPECT_EQ(result.positions, sheet.positions);
  coarse.size = 4 * result.mean_edge;
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, coarse, result));
  EXPECT_FALSE(result.too_coarse);

  // Raised ribs: heights 0 stay, the rest rise along +z by depth x height.
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, ribs, result));
  EXPECT_EQ(result.textured, 81u);
  EXPECT_NEAR(result.farthest, 0.1, 1e-12);
  for (std::size_t v = 0; v < 81; ++v) {
    const Vec3 p = vertex(sheet.positions, v), q = vertex(result.positions, v);
    EXPECT_EQ(q.x, p.x);
    EXPECT_NEAR(q.z, 0.1 * (1 - std::abs(2 * (p.x / 2 - std::floor(p.x / 2)) - 1)), 1e-12);
  }
  // Cut, the surface is the top: the same corners sink by depth x (1 - height).
  mesh::TextureSettings cut = ribs;
  cut.cut = true;
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, cut, result));
  for (std::size_t v = 0; v < 81; ++v) EXPECT_LE(vertex(result.positions, v).z, 0);

  // A region box is closed: the corners on its faces are textured, the others never move.
  mesh::TextureSettings banded = ribs;
  banded.region_given = true;
  banded.region_min = {0.5, -1, -1};
  banded.region_max = {1.0, 5, 5};
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, banded, result));
  EXPECT_EQ(result.textured, 27u);
  for (std::size_t v = 0; v < 81; ++v) {
    const Vec3 p = vertex(sheet.positions, v);
    if (p.x < 0.5 || p.x > 1) EXPECT_EQ(vertex(result.positions, v), p);
  }
  EXPECT_GT(result.positions[3 * 2 + 2], 0);  // x = 0.5 lies on the box's face
  banded.region_min = {5, 5, 5};
  banded.region_max = {6, 6, 6};
  ASSERT_TRUE(mesh::apply_texture(sheet.positions, sheet.triangles, banded, result));
  EXPECT_EQ(result.textured, 0u);

  // Unusable input.
  mesh::TextureSettings no_axis = ribs;
  no_axis.mapping = mesh::TextureMapping::plane;
  no_axis.axis = {};
  EXPECT_FALSE(mesh::apply_texture(sheet.positions, sheet.triangles, no_axis, result));
  mesh::TextureSettings no_picture = ribs;
  no_picture.pattern = mesh::TexturePattern::image;
  EXPECT_FALSE(mesh::apply_texture(sheet.positions, sheet.triangles, no_picture, result));
  EXPECT_FALSE(mesh::apply_texture(sheet.positions, {0, 1, 81}, ribs, result));
  EXPECT_TRUE(result.positions.empty());
}

TEST(ApplyTexture, OneCornerStoredTwiceMovesAsOneAndACylinderClosesItsRepeats) {
  // A closed cube taken apart, with -0 on some copies: it still closes after a knurl.
  const Triangles cube = test::taken_apart(test::cube_surface(1));
  Triangles signed_zero = cube;
  for (std::size_t i = 0; i < signed_zero.positions.size(); i += 2) {
    if (signed_zero.positions[i] == 0) signed_zero.positions[i] = -0.0;
  }
  mesh::TextureSettings knurl;
  knurl.size = 8;
  knurl.depth = 0.05;
  mesh::TextureResult result;
  ASSERT_TRUE(mesh::apply_texture(signed_zero.positions, signed_zero.triangles, knurl, result));
  EXPECT_EQ(result.textured, 8u);
  EXPECT_TRUE(test::count_surface(result.positions, cube.triangles).closed_oriented);

  // A cylinder round z of radius 10: a whole number of repeats, the axis through its middle.
  const Triangles drum = test::sphere_surface(10, 64, 32);
  mesh::TextureSettings wrapped;
  wrapped.pattern = mesh::TexturePattern::leather;
  wrapped.mapping = mesh::TextureMapping::cylinder;
  wrapped.size = 8;
  wrapped.depth = 0.2;
  wrapped.axis = {0, 0, 2};
  ASSERT_TRUE(mesh::apply_texture(drum.positions, drum.triangles, wrapped, result));
  EXPECT_FALSE(result.too_coarse);
  EXPECT_GE(result.repeats, 1u);
  EXPECT_NEAR(result.origin.z, 0, 1e-12);
  EXPECT_GT(result.moved, 0u);
  EXPECT_TRUE(test::count_surface(result.positions, drum.triangles).closed_oriented);

  // A corner whose normals cancel never moves: a two-sided sheet.
  const Triangles folded{{0, 0, 0, 0.1, 0, 0, 0, 0.1, 0}, {0, 1, 2, 0, 2, 1}};
  mesh::TextureSettings raised = knurl;
  raised.size = 1;
  ASSERT_TRUE(mesh::apply_texture(folded.positions, folded.triangles, raised, result));
  EXPECT_EQ(result.moved, 0u);

  // Far from the origin at a tiny size the box-mapped leather reads cells past 32-bit numbers.
  Triangles far = test::flat_sheet(4, 1e-9);
  for (std::size_t v = 0; v < far.positions.size(); v += 3) far.positions[v] += 1e6;
  mesh::TextureSettings grain;
  grain.pattern = mesh::TexturePattern::leather;
  grain.size = 1e-8;
  grain.depth = 1e-9;
  ASSERT_TRUE(mesh::apply_texture(far.positions, far.triangles, grain, result));
  EXPECT_FALSE(result.too_coarse);
  EXPECT_GT(result.moved, 0u);
}

}  // namespace
}  // namespace kelvo
