/*
 * Runs small synthetic pictures through the height field, its thickness sampling and the binary
 * STL writer, and compares the results with numbers worked out by hand. The helpers build a
 * parameter set, lay out the field and then sample a picture into it, in that order. Solids are
 * judged from the written bytes: they are read back into an indexed mesh, and an edge count and a
 * signed volume show whether it is closed and faces outward. Other tests pin the step and triangle
 * counts, the triangle limit, the grey interpolation and the byte layout of a facet.
 */
#include "picture/lithophane.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>

namespace kelvo::picture {
namespace {

// A grey gradient: black at the left edge, white at the right, so every thickness differs along x.
DecodedPicture gradient(std::uint32_t width, std::uint32_t height) {
  DecodedPicture picture{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The test for width 1 avoids a division by zero. Integer division rounds down: at width 40,
      // x = 1 gives 255 / 39 = 6 and x = 39 gives exactly 255.
      picture.pixels.push_back(static_cast<std::uint8_t>(width == 1 ? 0 : 255 * x / (width - 1)));
    }
  }
  return picture;
}

DecodedPicture uniform(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
  // Widening the first factor makes the product a size_t, so it cannot wrap at 32 bits before the
  // vector is sized.
  return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height, grey)};
}

LithophaneParams params_of(std::int32_t shape, double width, double height, double resolution, double frame = 0,
                           std::optional<double> angle = std::nullopt) {
  // Fields not assigned here keep their defaults, and the tests count on those: a minimum
  // thickness of 0.8 and a maximum of 3.0.
  LithophaneParams params;
  params.width = width;
  params.height = height;
  params.resolution = resolution;
  params.frame = frame;
  params.shape = shape;
  // Without an explicit angle a dome becomes a hemisphere and a cylinder a closed tube.
  params.angle = angle.value_or(shape == lithophane_dome ? 180.0 : 360.0);
  return params;
}

HeightField sampled(const LithophaneParams& params, const DecodedPicture& picture) {
  HeightField field = build_height_field(params);
  // Sampling writes into the field that was just laid out, so it has to come second.
  sample_thickness(field, params, picture);
  return field;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value;
  // Facets are 50 bytes long, so numbers in them are often not aligned to 4; copying the bytes
  // avoids a misaligned read. The caller must leave four bytes after the offset, and the value
  // comes out in the host's byte order.
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

float float_at(const std::string& bytes, std::size_t at) { return std::bit_cast<float>(u32_at(bytes, at)); }

// What a closed, outward solid must be: each directed edge used once and its reverse once, and a
// positive enclosed volume.
struct Closure {
  // Starts true and is cleared by the first bad edge, so an empty mesh counts as closed. The
  // separate test for a positive volume is what rejects that case.
  bool closed = true;
  double volume = 0;
};
Closure closure_of(const mesh::Triangles& mesh) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
  Closure result;
  const auto& p = mesh.positions;
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
    const std::uint32_t v[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
    // Records v0 to v1, v1 to v2 and v2 to v0. Two neighbours wound the same way cross their
    // shared edge in opposite directions; a flipped neighbour would use one direction twice.
    for (int i = 0; i < 3; ++i) ++directed[{v[i], v[(i + 1) % 3]}];
    const double* a = &p[3 * v[0]];
    const double* b = &p[3 * v[1]];
    const double* c = &p[3 * v[2]];
    // Adds the signed volume of the tetrahedron between the origin and this triangle. Corners
    // (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two of them gives -1/6, so a closed mesh
    // wound inward sums to a negative total.
    result.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  }
  for (const auto& [edge, uses] : directed) {
    const auto reverse = directed.find({edge.second, edge.first});
    if (uses != 1 || reverse == directed.end() || reverse->second != 1) result.closed = false;
  }
  return result;
}

TEST(LithophaneCounts, StepsAxesAndClosedFormCounts) {
  // In doubles 2.1 / 0.3 comes out just above 7, so simply rounding up would give 8.
  EXPECT_EQ(count_steps(2.1, 0.3), 7u);
  EXPECT_EQ(count_steps(100, 0.2), 500u);
  EXPECT_EQ(count_steps(0.01, 5), 1u);
  // The true quotient is 1e15; the count stops at a thousand million, and a NaN length gets that
  // same ceiling instead of an undefined conversion.
  EXPECT_EQ(count_steps(1e12, 1e-3), 1'000'000'000u);
  EXPECT_EQ(count_steps(std::nan(""), 1), 1'000'000'000u);

  // Ten picture steps and two frame steps on each side make 14 steps, hence 15 positions from -7
  // to 7, with the picture between indices 2 and 12.
  const AxisSamples axis = axis_samples(10, 2, 1);
  ASSERT_EQ(axis.positions.size(), 15u);
  EXPECT_EQ(axis.firstPicture, 2u);
  EXPECT_EQ(axis.lastPicture, 12u);
  EXPECT_EQ(axis.positions.front(), -7.0);
  EXPECT_EQ(axis.positions[2], -5.0);
  EXPECT_EQ(axis.positions[12], 5.0);
  EXPECT_EQ(axis.positions.back(), 7.0);

  // 2·50·100 + 6·50 + 6·100 = 10,900. The frame of 2 in the next case makes the grid 54 by 104,
  // which gives 12,180.
  EXPECT_EQ(triangle_count(params_of(lithophane_flat, 100, 50, 1)), 10'900u);
  EXPECT_EQ(triangle_count(params_of(lithophane_flat, 100, 50, 1, 2)), 12'180u);
  EXPECT_EQ(triangle_count(params_of(lithophane_flat, 100, 75, 0.2)), 380'250u);
  // Far beyond anything the grid could hold, and no overflow on the way.
  EXPECT_GT(triangle_count(params_of(lithophane_flat, 1e9, 1e9, 1e-3)), max_lithophane_triangles);
  EXPECT_GT(triangle_count(params_of(lithophane_dome, 1e6, 1e6, 1e-3)), max_lithophane_triangles);
}

TEST(LithophaneCounts, TheLimitAndTheResolutionThatFits) {
  // 2·nr·nc + 6·nr + 6·nc with nc = 16526 and nr = 118 is exactly four million.
  EXPECT_EQ(triangle_count(params_of(lithophane_flat, 16526, 118, 1)), max_lithophane_triangles);
  // One more column adds 2·118 + 6 = 242 triangles, the smallest step past the limit in this
  // direction.
  EXPECT_GT(triangle_count(params_of(lithophane_flat, 16527, 118, 1)), max_lithophane_triangles);
  for (const LithophaneParams& params :
       {params_of(lithophane_flat, 300, 200, 0.05), params_of(lithophane_flat, 250, 250, 0.1, 5),
        params_of(lithophane_cylinder, 400, 150, 0.05, 0, 200.0), params_of(lithophane_dome, 200, 200, 0.05),
        params_of(lithophane_dome, 180, 180, 0.05, 3, 90.0)}) {
    SCOPED_TRACE(params.shape);
    // A case already under the limit would prove nothing about coarsening, so each one has to
    // start above it.
    ASSERT_GT(triangle_count(params), max_lithophane_triangles);
    const double fits = fits_resolution(params);
    // The proposed resolution is a whole number of hundredths. Together with the two counts below,
    // this shows it is the finest such value that fits: it passes, and one hundredth finer fails.
    EXPECT_EQ(fits, std::round(fits * 100) / 100);
    LithophaneParams coarser = params;
    coarser.resolution = fits;
    EXPECT_LE(triangle_count(coarser), max_lithophane_triangles);
    coarser.resolution = fits - 0.01;
    EXPECT_GT(triangle_count(coarser), max_lithophane_triangles) << fits;
  }
}

// Every shape, with and without a frame, read back from its own STL bytes: exactly the counted
// triangles, every edge shared by two of them in opposite directions (a closed tube's seam
// included), and wound outward.
TEST(LithophaneSolids, EveryShapeIsClosedAndOutward) {
  struct Case {
    const char* what;
    std::int32_t shape;
    std::optional<double> angle;
  };
  const Case cases[] = {{"flat", lithophane_flat, std::nullopt},
                        {"open cylinder", lithophane_cylinder, 359.9},
                        {"narrow panel", lithophane_cylinder, 1.0},
                        {"closed tube", lithophane_cylinder, 360.0},
                        {"hemisphere", lithophane_dome, 180.0},
                        {"shallow dome", lithophane_dome, 90.0}};
  const DecodedPicture picture = gradient(40, 30);
  for (const Case& c : cases) {
    for (const double frame : {0.0, 2.0}) {
      SCOPED_TRACE(std::string(c.what) + " frame " + std::to_string(frame));
      // Without a frame the flat case has 16 by 12 steps: 2·12·16 + 6·12 + 6·16 = 552 triangles,
      // so 84 + 50·552 = 27,684 bytes.
      const LithophaneParams params = params_of(c.shape, 40, 30, 2.5, frame, c.angle);
      const HeightField field = sampled(params, picture);
      EXPECT_EQ(field.triangles, triangle_count(params));
      const std::string bytes = write_lithophane_stl(field);
      ASSERT_EQ(bytes.size(), 84 + 50 * field.triangles);
      // Reading back joins corners whose coordinates match bit for bit. The edge test therefore
      // also fails if the writer rounds one shared corner in two ways.
      const mesh::Triangles mesh = read_binary_stl(bytes);
      EXPECT_EQ(mesh.triangles.size(), 3 * field.triangles);
      const Closure closure = closure_of(mesh);
      EXPECT_TRUE(closure.closed);
      EXPECT_GT(closure.volume, 0);
    }
  }
}

TEST(LithophaneSolids, ShapesStandWhereTheyShould) {
  const DecodedPicture white = uniform(4, 3, 255);
  // A flat plate: back on z = 0, centred on the origin, minThickness over white, the frame at max.
  {
    const LithophaneParams params = params_of(lithophane_flat, 40, 30, 1, 2);
    const HeightField field = sampled(params, white);
    const PlateSize size = plate_size(field);
    EXPECT_DOUBLE_EQ(size.x, 44);
    EXPECT_DOUBLE_EQ(size.y, 34);
    EXPECT_DOUBLE_EQ(size.z, 3.0);
    const std::size_t columns = field.columnX.size();
    EXPECT_EQ(field.thickness[0], 3.0);
    // Thickness is stored row by row, so an entry is at row · columns + column. Entry 0 is a frame
    // corner, while this one is the first sample inside the picture.
    EXPECT_DOUBLE_EQ(field.thickness[field.firstPictureRow * columns + field.firstPictureColumn], 0.8);
  }
  // A closed tube: the back's circumference is the plate's full width, and it stands on z = 0.
  {
    // The radius follows from the width: 100 / 2π is about 15.92, so the tube over a white picture
    // is about 33.43 across.
    const LithophaneParams params = params_of(lithophane_cylinder, 100, 30, 1, 0, 360.0);
    const HeightField field = sampled(params, white);
    EXPECT_TRUE(field.closed);
    EXPECT_NEAR(2 * 3.141592653589793 * field.radius, 100, 1e-9);
    // The last and first columns of the top row meet at the seam, and unequal thicknesses there
    // would leave a step.
    EXPECT_EQ(field.thickness.back(), field.thickness[(field.rowY.size() - 1) * field.columnX.size()]);
    const PlateSize size = plate_size(field);
    EXPECT_NEAR(size.z, 30, 1e-12);
    EXPECT_NEAR(size.x, 2 * (field.radius + 0.8), 1e-3);
  }
  // A hemisphere: one vertex at the pole, at least eight on ring 1, the rim on z = 0.
  {
    const LithophaneParams params = params_of(lithophane_dome, 60, 40, 1);
    const HeightField field = sampled(params, white);
    EXPECT_EQ(field.ringVertices[0], 1u);
    EXPECT_GE(field.ringVertices[1], 8u);
    // Each ring's count must be a multiple of the one inside it. The loop starts at 2 because the
    // pole's single vertex divides any count.
    for (std::size_t k = 2; k < field.ringVertices.size(); ++k) {
      EXPECT_EQ(field.ringVertices[k] % field.ringVertices[k - 1], 0u) << k;
    }
    const mesh::Triangles mesh = read_binary_stl(write_lithophane_stl(field));
    double lowest = 1e9, highest = -1e9;
    // Positions are x, y, z triples, so starting at 2 and stepping by 3 visits the heights.
    for (std::size_t i = 2; i < mesh.positions.size(); i += 3) {
      lowest = std::min(lowest, mesh.positions[i]);
      highest = std::max(highest, mesh.positions[i]);
    }
    EXPECT_NEAR(lowest, 0, 1e-5);
    EXPECT_NEAR(highest, field.radius + 0.8, 1e-4);
  }
}

TEST(LithophaneSampling, GreyIsBilinearOverPixelCentresAndClamped) {
  DecodedPicture picture{2, 2, {0, 100, 200, 255}};
  EXPECT_DOUBLE_EQ(sample_grey(picture, 0.5, 0.5), 0);
  // Pixel centres lie at half coordinates, so x = 1.0 is midway between the centres of 0 and 100.
  EXPECT_DOUBLE_EQ(sample_grey(picture, 1.0, 0.5), 50);
  EXPECT_DOUBLE_EQ(sample_grey(picture, 1.0, 1.0), (0 + 100 + 200 + 255) / 4.0);
  EXPECT_DOUBLE_EQ(sample_grey(picture, -3, 9), 200);  // clamped to the edge pixels
  EXPECT_DOUBLE_EQ(sample_grey(picture, 2, 2), 255);

  // One pixel gives a uniform thickness; bright-is-thick turns the scale over.
  LithophaneParams params = params_of(lithophane_flat, 10, 10, 1);
  params.minThickness = 2;
  params.maxThickness = 4;
  HeightField field = sampled(params, uniform(1, 1, 51));
  // Grey 51 is 0.2 of 255, giving 3.6 here and 2.4 once the scale is reversed.
  for (const double t : field.thickness) EXPECT_DOUBLE_EQ(t, 4 - 0.2 * 2);
  params.brightIsThick = true;
  field = sampled(params, uniform(1, 1, 51));
  for (const double t : field.thickness) EXPECT_DOUBLE_EQ(t, 4 - 0.8 * 2);

  // The picture's left edge lies at the lowest x and its top at the highest y.
  DecodedPicture corners{2, 2, {0, 255, 255, 255}};
  params.brightIsThick = false;
  field = sampled(params, corners);
  // Field rows run from the lowest y upward while picture rows run downward, so the picture's top
  // row is found in the field's last row.
  const std::size_t columns = field.columnX.size();
  EXPECT_DOUBLE_EQ(field.thickness[(field.rowY.size() - 1) * columns], 4.0);  // top left, black
  EXPECT_DOUBLE_EQ(field.thickness[0], 2.0);                                   // bottom left, white
}

TEST(LithophaneStl, BytesFacetsAndNormals) {
  const HeightField field = sampled(params_of(lithophane_flat, 3, 2, 1), uniform(3, 2, 128));
  const std::string bytes = write_lithophane_stl(field);
  ASSERT_EQ(bytes.size(), 84 + 50 * field.triangles);
  EXPECT_EQ(bytes.substr(0, 48), "Kelvo lithophane - binary STL, millimetres, Z up");
  EXPECT_EQ(bytes.substr(48, 32), std::string(32, '\0'));
  EXPECT_EQ(u32_at(bytes, 80), field.triangles);
  for (std::size_t facet = 0; facet < field.triangles; ++facet) {
    // Twelve bytes of normal and 36 of corners come before the two attribute bytes, which must be
    // zero.
    EXPECT_EQ(bytes.substr(84 + 50 * facet + 48, 2), std::string(2, '\0')) << facet;
  }

  struct Case {
    const char* what;
    FloatPoint a, b, c;
    float normal[3];
  };
  // The normal follows the right-hand rule. Collinear and coincident corners have a cross product
  // of length zero, which must be written as zeros and not divided into NaN.
  const Case cases[] = {{"anticlockwise", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                        {"clockwise", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
                        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
                        {"coincident", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string facet;
    append_stl_facet(facet, c.a, c.b, c.c);
    ASSERT_EQ(facet.size(), 50u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(float_at(facet, 4 * i), c.normal[i]);
    // The second corner begins at byte 24, after the normal and the first corner.
    EXPECT_EQ(float_at(facet, 24), c.b[0]);
  }
}

TEST(LithophaneStl, ReadingMergesExactPatternsOnly) {
  std::string header(80, 'x');
  // The stated count is separate from the facets supplied, so a case can promise more than the
  // file holds.
  const auto file = [&](std::uint32_t count, const std::vector<std::array<FloatPoint, 3>>& facets) {
    std::string bytes = header;
    append_u32_le(bytes, count);
    for (const auto& f : facets) append_stl_facet(bytes, f[0], f[1], f[2]);
    return bytes;
  };
  EXPECT_TRUE(read_binary_stl(header.substr(0, 79) + "\x01\x00\x00").positions.empty());  // 82 bytes
  EXPECT_TRUE(read_binary_stl(file(0, {})).triangles.empty());
  // Promises one facet but ends after the count: the reader must return nothing instead of reading
  // past the end.
  EXPECT_TRUE(read_binary_stl(file(1, {})).triangles.empty());
  EXPECT_TRUE(read_binary_stl(std::string(83, '\0')).triangles.empty());

  const mesh::Triangles shared = read_binary_stl(file(2, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}}));
  // Six corners reduce to four distinct vertices of three coordinates, numbered in the order they
  // first appear.
  EXPECT_EQ(shared.positions.size(), 12u);
  EXPECT_EQ(shared.triangles, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));

  // Trailing bytes are ignored; -0 and 0 stay two vertices; a degenerate facet is kept.
  const mesh::Triangles signed_zero = read_binary_stl(file(1, {{{{-0.0f, 1, 1}, {0.0f, 1, 1}, {0.0f, 1, 1}}}}) + "junk");
  // The two zeros compare equal as floats but differ in their sign bit, so merging by value would
  // leave one vertex here.
  EXPECT_EQ(signed_zero.positions.size(), 6u);
  EXPECT_EQ(signed_zero.triangles, (std::vector<std::uint32_t>{0, 1, 1}));
}

}  // namespace
}  // namespace kelvo::picture
