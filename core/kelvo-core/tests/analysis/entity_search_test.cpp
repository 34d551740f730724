/*
 * Checks the entity search at two levels. The small predicate functions are tested first on plain
 * numbers and vectors, covering inclusive bounds, tolerances, missing values and signed against
 * sign-free directions. Then a fixture fills a document with boxes, cylinders and sheets and runs
 * whole queries, checking both the matches and the count of entities examined. That count is taken
 * before filters such as surface or volume apply, but after the choice of kind and bodies. A final
 * table fixes the words used for surface kinds.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>

#include <cmath>
#include <memory>

#include "analysis/entity_search.hpp"
#include "document/document.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

TEST(EntityPredicates, RangesRadiiAndWordsHoldAsBounded) {
  // The flag switches the predicate on, then come the lower and upper bounds. An absent bound
  // leaves that side open.
  const RangePredicate exactly_ten{true, 10.0, 10.0};
  const RangePredicate at_most_ten{true, std::nullopt, 10.0};
  const RangePredicate at_least_zero{true, 0.0, std::nullopt};
  EXPECT_TRUE(range_holds(exactly_ten, true, 10.0));
  EXPECT_TRUE(range_holds(at_most_ten, true, 10.0));
  // Both bounds are inclusive, yet no slack is added: a millionth over the limit fails.
  EXPECT_FALSE(range_holds(at_most_ten, true, 10.000001));
  // The second argument tells whether the entity has the value. Without one an active range fails,
  // even though the 0.0 passed would lie inside it.
  EXPECT_FALSE(range_holds(at_least_zero, false, 0.0));
  // An inactive predicate holds even when the value is missing, so it never narrows a search.
  EXPECT_TRUE(range_holds(RangePredicate{}, false, 0.0));

  const RadiusPredicate five{true, 5.0, tolerance::kLinear};
  EXPECT_TRUE(radius_holds(five, 5.0));
  // Off by 5e-8 this passes, and the next line, off by 2e-7, fails, so the default tolerance must
  // stay between the two.
  EXPECT_TRUE(radius_holds(five, 5.00000005));
  EXPECT_FALSE(radius_holds(five, 5.0000002));
  EXPECT_TRUE(radius_holds({true, 5.0, 0.01}, 5.009));
  // The tolerance would easily reach zero, but a radius of zero is refused whatever the tolerance.
  EXPECT_FALSE(radius_holds({true, 5.0, 1e9}, 0.0));

  EXPECT_TRUE(word_holds("", "plane"));
  // Words compare exactly, case included.
  EXPECT_FALSE(word_holds("Plane", "plane"));
}

TEST(EntityPredicates, DirectionsCompareSignedOrSignFree) {
  // A minimum cosine of 1 asks for an exact direction, and the last flag makes the sign count.
  const DirectionPredicate up{true, {0, 0, 1}, 1.0, true};
  DirectionPredicate axis = up;
  axis.is_signed = false;
  EXPECT_TRUE(direction_holds(up, true, {0, 0, 1}));
  EXPECT_FALSE(direction_holds(up, true, {0, 0, -1}));
  // Sign-free comparison accepts the opposite vector, as suits an axis.
  EXPECT_TRUE(direction_holds(axis, true, {0, 0, -1}));
  EXPECT_FALSE(direction_holds(axis, false, {0, 0, 1}));
  // A thousandth of a degree lowers the cosine by only about 1.5e-10. The exact predicate must
  // still reject it, so any rounding allowance has to be finer than that.
  const double off = 0.001 * M_PI / 180.0;
  const Vec3 tilted{std::sin(off), 0, std::cos(off)};
  EXPECT_FALSE(direction_holds(up, true, tilted));
  DirectionPredicate within_one = up;
  // The cosine of one degree is about 0.99985, which the tilted vector clears easily.
  within_one.min_cosine = std::cos(M_PI / 180.0);
  EXPECT_TRUE(direction_holds(within_one, true, tilted));
}

TEST(EntityPredicates, TheFirstPredicateOutsideTheKindIsNamed) {
  EXPECT_EQ(first_out_of_scope({"normal"}, SearchKind::edge)->applies_to, "face");
  // The answer is curve although volume is listed before it, so the order of the argument alone
  // must not be taken to decide which key is named.
  EXPECT_EQ(first_out_of_scope({"volume", "curve"}, SearchKind::face)->key, "curve");
  EXPECT_EQ(first_out_of_scope({"radius"}, SearchKind::body)->applies_to, "face_edge");
  // A null result means that each key fits the kind. The lines above dereference the result, so
  // they depend on a misfit being found.
  EXPECT_EQ(first_out_of_scope({"axis", "length"}, SearchKind::edge), nullptr);
}

// Each test gets a fresh document, and bodies are numbered from 1 in the order they are added. The
// queries rely on that order when they filter by body number.
struct EntitySearchTest : ::testing::Test {
  void add(TopoDS_Shape shape) {
    doc::BodyDraft draft;
    draft.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(std::move(shape)));
    document.create_body(std::move(draft));
  }
  EntitySearch search(const EntityQuery& query) {
    kernel::KernelError error;
    EntitySearch found = find_entities(document, query, error);
    // A search that finds nothing is not an error; this check separates an empty result from a
    // failed one.
    EXPECT_FALSE(error.reports_failure()) << error.message;
    return found;
  }
  doc::Document document{"Part", "mm"};
};

TEST_F(EntitySearchTest, EveryEntityExaminedIsCountedButSeamsAreNot) {
  add(kernel::test::box_shape(10, 20, 30));
  add(kernel::test::cylinder_shape(5, 10));
  EntityQuery edges;
  edges.kind = SearchKind::edge;
  edges.bodies = std::set<std::uint64_t>{1};
  EXPECT_EQ(search(edges).searched, 12u);
  edges.bodies = std::set<std::uint64_t>{2};
  const EntitySearch circles = search(edges);
  // A cylinder has two circles and a seam where its side closes on itself. The seam is not
  // counted.
  EXPECT_EQ(circles.searched, 2u);
  for (const EntityMatch& row : circles.matches) EXPECT_EQ(std::get<EdgeMatch>(row).radius, 5.0);
  EntityQuery faces;
  // No kind is set, so this relies on faces being the default kind of a query.
  faces.bodies = std::set<std::uint64_t>{2};
  EXPECT_EQ(search(faces).searched, 3u);
  faces.surface = "cylinder";
  faces.bodies = std::set<std::uint64_t>{1};
  const EntitySearch none = search(faces);
  // The box's six faces were examined and rejected by the surface filter, so the count stays 6
  // with no match.
  EXPECT_EQ(none.searched, 6u);
  EXPECT_TRUE(none.matches.empty());
}

TEST_F(EntitySearchTest, NormalsAreSignedAndAxesAreNot) {
  add(kernel::test::box_shape(10, 20, 30));
  add(kernel::test::cylinder_shape(5, 10));
  EntityQuery up;
  up.bodies = std::set<std::uint64_t>{1};
  up.normal = {true, {0, 0, 1}, 1.0, true};
  const EntitySearch top = search(up);
  ASSERT_EQ(top.matches.size(), 1u);
  // The top of the box measures 10 by 20.
  EXPECT_NEAR(std::get<FaceMatch>(top.matches[0]).area, 200, 1e-9);
  up.normal.direction = {0, 0, -1};
  ASSERT_EQ(search(up).matches.size(), 1u);
  // Flipping the direction must pick the opposite face, not the same one again.
  EXPECT_NE(std::get<FaceMatch>(search(up).matches[0]).id, std::get<FaceMatch>(top.matches[0]).id);

  EntityQuery axis;
  // No body filter is set, so both bodies are searched. The flat faces do not match, which leaves
  // the cylinder's side for either sign of the axis.
  axis.axis = {true, {0, 0, -1}, 1.0, false};
  const EntitySearch down = search(axis);
  axis.axis.direction = {0, 0, 1};
  const EntitySearch up_axis = search(axis);
  ASSERT_EQ(down.matches.size(), 1u);
  ASSERT_EQ(up_axis.matches.size(), 1u);
  const FaceMatch& wall = std::get<FaceMatch>(down.matches[0]);
  EXPECT_EQ(std::get<FaceMatch>(up_axis.matches[0]).id, wall.id);
  EXPECT_EQ(wall.surface, "cylinder");
  EXPECT_EQ(wall.radius, 5.0);
}

TEST_F(EntitySearchTest, BodiesReportTheFactsOfTheirClass) {
  add(kernel::test::box_shape(10, 10, 10));
  add(kernel::test::sheet_shape(10));
  EntityQuery bodies;
  bodies.kind = SearchKind::body;
  EntitySearch found = search(bodies);
  EXPECT_EQ(found.searched, 2u);
  ASSERT_EQ(found.matches.size(), 2u);
  // Matches come in the order the bodies were added, solid first. std::get throws if a match is
  // not a body.
  const BodyMatch& solid = std::get<BodyMatch>(found.matches[0]);
  EXPECT_EQ(solid.body_kind, "solid");
  EXPECT_NEAR(solid.volume.value_or(0), 1000, 1e-6);
  EXPECT_FALSE(solid.length);
  const BodyMatch& sheet = std::get<BodyMatch>(found.matches[1]);
  EXPECT_EQ(sheet.body_kind, "sheet");
  EXPECT_NEAR(sheet.area.value_or(0), 100, 1e-6);
  EXPECT_FALSE(sheet.volume);
  // A range from zero up looks harmless, but the sheet has no volume at all and drops out. It
  // still counts as examined.
  bodies.volume = {true, 0.0, std::nullopt};
  found = search(bodies);
  EXPECT_EQ(found.searched, 2u);
  EXPECT_EQ(found.matches.size(), 1u);
  // Clears the volume range first, since it would reject the sheet that the next query looks for.
  bodies.volume = {};
  bodies.body_kind = "sheet";
  EXPECT_EQ(search(bodies).matches.size(), 1u);
}

TEST(SurfaceKindWords, KernelSurfaceNamesBecomeOneWord) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"plane", "plane"},          {"cylinder", "cylinder"},          {"cone", "cone"},
      {"sphere", "sphere"},        {"torus", "torus"},                {"spline surface", "bspline"},
      {"surface of revolution", "revolution"}, {"surface of extrusion", "extrusion"},
      {"offset surface", "offset"}, {"other", "other"},               {"", "other"}};
  // The name in the message tells which row failed.
  for (const auto& [name, word] : cases) EXPECT_EQ(surface_kind_word(name), word) << name;
}

}  // namespace
}  // namespace kelvo::analysis
