// The field and lattice commands in process, where the bus is slow to reach: the strut limit met
// exactly and passed by one, and the number texts their refusals write.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "generated_commands.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus::test {
namespace generated_commands_test {

// Two figures are counted from the first non-zero digit: 2.345 lies between 2.3 and 2.4 and `up`
// picks the side, while 0.01234 rounded up moves in steps of 0.001 to 0.013. Zero has no such
// digit and must come back as 0.
TEST(GeneratedNumbers, TwoFiguresAndFourDecimals) {
  const struct {
    double x;
    bool up;
    double rounded;
  } cases[] = {{2.345, false, 2.3}, {2.345, true, 2.4}, {0.01234, true, 0.013}, {1.234, true, 1.3},
               // Already on a two-figure step, however the division by the step rounds.
               {2.3, false, 2.3}, {0.57, false, 0.57}, {5.8, false, 5.8}, {1.2, true, 1.2}, {10, false, 10},
               {0, true, 0}};
  // Steps such as 0.1 have no exact binary form, so the results are compared within a tolerance.
  for (const auto& c : cases) EXPECT_NEAR(two_figures(c.x, c.up), c.rounded, 1e-12) << c.x << (c.up ? " up" : " down");
  EXPECT_EQ(four_decimals(two_figures(2.3, false)), "2.3000");
  EXPECT_EQ(four_decimals(two_figures(0.01234, true)), "0.0130");
  EXPECT_EQ(four_decimals(0.5), "0.5000");
  // Rounding leaves nothing of this number but its sign, and the text must not read "-0.0000".
  EXPECT_EQ(four_decimals(-0.00001), "0.0000");
  // JSON has no way to write infinity, so an unbounded size is sent as null.
  EXPECT_TRUE(size_json(std::numeric_limits<double>::infinity()).is_null());
  EXPECT_EQ(size_json(8), 8);
}

// Puts hand-made meshes straight into the document, so that a test decides exactly how many edges
// the wireframe has to turn into struts.
struct Lattice : GeometryFamily {
  // A band of `quads` squares in a ring of two circles (closed) or in a row (open); its wireframe
  // has four struts a square, and one more when the row is open.
  std::string band(std::size_t quads, bool closed) {
    doc::BodyDraft draft;
    draft.shape_text = "band";
    mesh::Triangles& t = draft.mesh.emplace();
    // A ring's last square ends on its first column; a row needs one more column to end on.
    const std::size_t columns = closed ? quads : quads + 1;
    for (std::size_t i = 0; i < columns; ++i) {
      const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(quads);
      // Each column adds two corners, so column i owns corner 2i on the near edge and 2i + 1 on
      // the far one. The triangles below count on that order.
      for (const double r : {1000.0, 1003.0}) {
        if (closed) {
          t.positions.insert(t.positions.end(), {r * std::cos(angle), r * std::sin(angle), 0});
        } else {
          t.positions.insert(t.positions.end(), {3.0 * static_cast<double>(i), r - 1000, 0});
        }
      }
    }
    for (std::size_t i = 0; i < quads; ++i) {
      const auto a = static_cast<std::uint32_t>(2 * i), b = a + 1;
      // The remainder closes the ring: with 2500 squares the last one takes column 2500 % 2500 =
      // 0. In a row there are 2501 columns, so the index does not wrap.
      const auto c = static_cast<std::uint32_t>(2 * ((i + 1) % columns)), d = c + 1;
      // Two triangles that share the diagonal a-d. Each square thus brings four edges of its own,
      // a-b, a-c, b-d and a-d, and an open row ends with one more, c-d of its last square.
      t.triangles.insert(t.triangles.end(), {a, c, d, a, d, b});
    }
    return document().create_body(std::move(draft)).id;
  }
  // Asks for a preview of the wireframe, which is enough to get the strut count or the refusal.
  Outcome plan(const std::string& body) {
    return run("feature.lattice", {{"body", body}, {"pattern", "wireframe"}, {"strutDiameter", 0.1}, {"preview", true}});
  }
};

// The closed band has 4 x 2500 = 10000 edges and meets the limit exactly; the open one has 10001.
// The ring's rim is its two circles of 2500 edges each, hence 5000.
TEST_F(Lattice, TenThousandStrutsArePlannedAndOneMoreIsRefused) {
  const Outcome most = plan(band(2500, true));
  ASSERT_TRUE(most.ok) << most.error.message;
  EXPECT_EQ(most.result["struts"], 10000);
  EXPECT_EQ(most.result["rimEdges"], 5000);
  const std::string over = band(2500, false);
  const Outcome refused = plan(over);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.messageMark->id, "lattice_body.too_many_struts");
  EXPECT_EQ(refused.error.messageArgs["estimated"], "no");
  EXPECT_EQ(refused.error.messageArgs["struts"], 10001);
  EXPECT_EQ(refused.error.entities, std::vector<std::string>{over});
}

TEST_F(Lattice, ATriangleNamingAMissingCornerIsLeftOutUnlessTheSurfaceIsRemeshed) {
  doc::BodyDraft draft;
  draft.shape_text = "scan";
  // Positions run x, y, z, so nine numbers make corners 0 to 2, and the second triangle's corner 9
  // does not exist.
  draft.mesh = mesh::Triangles{{0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2, 0, 1, 9}};
  const std::string body = document().create_body(std::move(draft)).id;
  const Outcome skipped = plan(body);
  ASSERT_TRUE(skipped.ok) << skipped.error.message;
  // The three edges of the sound triangle; the other adds none, though it still counts among the
  // triangles before.
  EXPECT_EQ(skipped.result["struts"], 3);
  EXPECT_EQ(skipped.result["trianglesBefore"], 2);
  const Outcome remeshed =
      run("feature.lattice", {{"body", body}, {"pattern", "voronoi"}, {"strutDiameter", 0.1}, {"cellSize", 2}});
  ASSERT_FALSE(remeshed.ok);
  EXPECT_EQ(remeshed.error.code, ErrorCode::kernel_op_failed);
  EXPECT_EQ(remeshed.error.messageMark->id, "lattice.body_triangles_name_corner");
  EXPECT_EQ(remeshed.error.message,
            "Body " + body + "'s triangles name a corner its own corner list does not have, so there is no surface to "
                             "make a lattice of.");
}

// A closed cylinder of radius 10 and height 20 standing on the origin, `sides` facets round.
std::string cylinder(doc::Document& document, std::uint32_t sides) {
  doc::BodyDraft draft;
  draft.shape_text = "cylinder";
  mesh::Triangles& t = draft.mesh.emplace();
  for (std::uint32_t i = 0; i < sides; ++i) {
    const double angle = 2 * std::numbers::pi * i / sides;
    // Corner 2i is on the bottom circle and 2i + 1 above it on the top one.
    for (const double z : {0.0, 20.0}) t.positions.insert(t.positions.end(), {10 * std::cos(angle), 10 * std::sin(angle), z});
  }
  // The centres of the two ends come after all the rim corners, which puts them at 2 x sides and
  // the index after it.
  t.positions.insert(t.positions.end(), {0, 0, 0, 0, 0, 20});
  const std::uint32_t bottom = 2 * sides, top = bottom + 1;
  for (std::uint32_t i = 0; i < sides; ++i) {
    const std::uint32_t a = 2 * i, b = a + 1, c = 2 * ((i + 1) % sides), d = c + 1;
    // Two triangles of wall, then one of each end's fan. All are wound to face outwards: the
    // bottom one runs c to a, against the direction of the top one.
    t.triangles.insert(t.triangles.end(), {a, c, d, a, d, b, bottom, c, a, top, b, d});
  }
  return document.create_body(std::move(draft)).id;
}

TEST_F(Lattice, StrutsTooThinForTheMeshsSizeAreRefusedBeforeAnythingIsBuilt) {
  const std::string body = cylinder(document(), 12);
  // The last size lies just under the least one of 0.0002, so the limit is tried closely from
  // below.
  const double sizes[] = {1e-5, 1e-6, 0.00019};
  for (const double strut : sizes) {
    const Outcome refused = run("feature.lattice", {{"body", body}, {"pattern", "voronoi"}, {"strutDiameter", strut}});
    ASSERT_FALSE(refused.ok) << strut;
    EXPECT_EQ(refused.error.code, ErrorCode::invalid_argument) << strut;
    EXPECT_EQ(refused.error.messageMark->id, "lattice_body.struts_too_thin") << strut;
    EXPECT_EQ(refused.error.messageArgs["least"], "0.0002") << strut;
  }
  const Outcome refused = run("feature.lattice", {{"body", body}, {"pattern", "voronoi"}, {"strutDiameter", 1e-5}});
  EXPECT_EQ(refused.error.message,
            "Struts 1e-05 mm thick are too thin for " + body + ", whose corners lie up to 20 mm from the origin: "
            "below 0.0002 mm a strut's sides are lost in the rounding of its coordinates.");
  // The least size itself is allowed. No preview is asked for, so the lattice really is built at
  // that size.
  const Outcome thinnest = run("feature.lattice", {{"body", body}, {"pattern", "voronoi"}, {"strutDiameter", 0.0002}});
  EXPECT_TRUE(thinnest.ok) << thinnest.error.message;
}

}  // namespace generated_commands_test
}  // namespace kelvo::bus::test
