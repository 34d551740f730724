/*
 * Exercises the mass report from bodies in a document to measured rows and one combined row. The
 * fixture owns the document: helpers add solids or meshes to it, then a report is made from the
 * bodies it holds at that moment, so bodies must be added first. Expected figures are worked out
 * by hand from boxes and a tetrahedron whose volume, centre and inertia have closed forms. The
 * last test leaves weighing aside and checks which bodies belong to a placement and how a body
 * listed twice is found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/mass_report.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

// Gtest builds a fresh fixture per test, so body numbers start again and the tests can name bodies
// as bd:1, bd:2 and so on in the order they were added.
struct MassReports : ::testing::Test {
  // A body of the shape, with the material's density when one is given; its number.
  std::uint64_t add(TopoDS_Shape shape, std::optional<double> density = std::nullopt, std::uint64_t placement = 0) {
    doc::BodyDraft draft;
    draft.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(std::move(shape)));
    return finish(document.create_body(std::move(draft)).number, density, placement);
  }
  std::uint64_t add_mesh(mesh::Triangles triangles) {
    doc::BodyDraft draft;
    draft.mesh = std::move(triangles);
    return document.create_body(std::move(draft)).number;
  }
  std::uint64_t finish(std::uint64_t number, std::optional<double> density, std::uint64_t placement) {
    // Material and placement are set through the collection's edit call after the body exists,
    // because its number is handed out by create_body. Without a density the material stays unset,
    // which is the case the density-free tests rely on.
    document.bodies().edit(number, [&](doc::Body& body) {
      if (density) body.material = doc::Material{"m", *density, std::nullopt};
      body.occurrence = placement;
    });
    return number;
  }
  // The entries hold pointers to the document's own bodies, not copies. The list is therefore
  // built anew for each report instead of being kept while bodies are added.
  std::vector<WeighedEntry> every_body() const {
    std::vector<WeighedEntry> entries;
    for (const doc::Body& body : document.bodies()) entries.push_back({body.id, &body});
    return entries;
  }
  MassReport report(std::optional<double> density, const InertiaFrame& frame = centre_of_mass_frame()) {
    kernel::KernelError error;
    MassReport made = mass_report(every_body(), density, frame, error);
    // A failure here is recorded without stopping, so the report is still returned and the
    // caller's own checks run on it.
    EXPECT_FALSE(error.reports_failure()) << error.message;
    return made;
  }

  doc::Document document{"Part", "mm"};
};

void expect_inertia(const std::optional<kernel::InertiaTensor>& inertia, std::array<double, 6> expected) {
  // A fatal assertion leaves this helper alone, not the calling test. It has to come first, since
  // the next line reads through the optional.
  ASSERT_TRUE(inertia);
  const double got[] = {inertia->ixx, inertia->iyy, inertia->izz, inertia->ixy, inertia->ixz, inertia->iyz};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
}

// The figures of a row that encloses material.
const MassFigures& solid(const MassRow& row) {
  EXPECT_TRUE(row.solid) << row.id;
  // The fallback is static because the function returns a reference; a local would be gone by the
  // time the caller reads it. Its empty figures then fail the caller's checks too.
  static const MassFigures none;
  return row.solid ? *row.solid : none;
}

TEST_F(MassReports, ABoxInEachFrame) {
  add(kernel::test::box_shape(10, 20, 30));
  // The figures are copied here on purpose: solid() returns a reference into the temporary report,
  // which dies at the end of this statement.
  const MassFigures com = solid(report(1.0).bodies.at(0));
  EXPECT_NEAR(com.volume, 6000, 1e-6);
  // Lengths are in mm while density counts per 1000 cubic mm: 6000 x 1.0 / 1000 = 6.
  EXPECT_NEAR(com.mass.value_or(0), 6, 1e-9);
  EXPECT_NEAR(com.centre.x, 5, 1e-9);
  EXPECT_NEAR(com.centre.y, 10, 1e-9);
  EXPECT_NEAR(com.centre.z, 15, 1e-9);
  EXPECT_EQ(com.density, 1.0);
  // For a box about its centre ixx = m/12 (b² + c²): 6/12 x (400 + 900) = 650, then 6/12 x (100 +
  // 900) = 500 and 6/12 x (100 + 400) = 250.
  expect_inertia(com.inertia, {650, 500, 250, 0, 0, 0});
  // Moving to the document's origin adds the parallel-axis terms for the centre (5, 10, 15): ixx =
  // 650 + 6 x (100 + 225) = 2600. The products are the plain positive sums, not negated: ixy = 6 x
  // 5 x 10 = 300.
  expect_inertia(solid(report(1.0, world_frame()).bodies.at(0)).inertia, {2600, 2000, 1000, 300, 450, 900});
  // x along the document's y and y along its x: z points down, and the moments swap.
  const InertiaFrame swapped = coordinate_system_frame("cs:1", {5, 10, 15}, {0, 1, 0}, {1, 0, 0});
  expect_inertia(solid(report(1.0, swapped).bodies.at(0)).inertia, {500, 650, 250, 0, 0, 0});
}

TEST_F(MassReports, WithoutADensityOnlyTheDensityFreeHalfIsAnswered) {
  add(kernel::test::box_shape(10, 20, 30));
  const MassFigures row = solid(report(std::nullopt).bodies.at(0));
  EXPECT_FALSE(row.density || row.mass || row.inertia || row.principal_moments);
  std::vector<double> radii(row.radii_of_gyration.begin(), row.radii_of_gyration.end());
  // Sorted first, so the test does not depend on which principal axis comes first.
  std::sort(radii.begin(), radii.end());
  // A radius of gyration is sqrt(I / m), in which density cancels, so it can be given without one.
  // The 250 and 6 are the values at density 1.0, but any density gives the same ratio.
  EXPECT_NEAR(radii[0], std::sqrt(250.0 / 6), 1e-9);
  EXPECT_NEAR(radii[1], std::sqrt(500.0 / 6), 1e-9);
  EXPECT_NEAR(radii[2], std::sqrt(650.0 / 6), 1e-9);
}

TEST_F(MassReports, TheRollupWeighsEachRowAtItsOwnDensity) {
  struct Case {
    std::optional<double> first, second, sent;
    std::optional<double> density;  // the combined row's
    bool weighed;  // combined mass present
  };
  // The cases in turn: two different densities give a mass but no single density; equal ones give
  // both; one missing density withholds the combined mass; a density sent with the request
  // replaces the bodies' own, so 2.7 is reported.
  for (const Case& c : {Case{7.85, 1.04, std::nullopt, std::nullopt, true}, Case{1.04, 1.04, std::nullopt, 1.04, true},
                        Case{7.85, std::nullopt, std::nullopt, std::nullopt, false}, Case{7.85, 1.04, 2.7, 2.7, true}}) {
    // Starting over keeps the boxes of the previous case out of the count of 2 and out of the
    // indices 0 and 1 below.
    document = doc::Document("Part", "mm");
    add(kernel::test::box_shape(10, 10, 10), c.first);
    add(kernel::test::box_shape(10, 10, 10, gp_Pnt(20, 0, 0)), c.second);
    const MassReport made = report(c.sent);
    ASSERT_TRUE(made.combined);
    const MassFigures& combined = made.combined->figures;
    EXPECT_EQ(made.combined->count, 2u);
    EXPECT_EQ(made.combined->measured, 2u);
    EXPECT_EQ(combined.density, c.density);
    if (!c.weighed) {
      EXPECT_FALSE(combined.mass);
      EXPECT_FALSE(combined.inertia);
      // The boxes have equal volumes and centres at x = 5 and 25, so weighting by volume gives 15.
      EXPECT_NEAR(combined.centre.x, 15, 1e-9);  // by volume
      continue;
    }
    const double a = solid(made.bodies.at(0)).mass.value_or(0);
    const double b = solid(made.bodies.at(1)).mass.value_or(0);
    EXPECT_NEAR(combined.mass.value_or(0), a + b, 1e-9);
    // With 7.85 and 1.04 this is (39.25 + 26) / 8.89, about 7.34, well away from the 15 that
    // volume alone would give.
    EXPECT_NEAR(combined.centre.x, (5 * a + 25 * b) / (a + b), 1e-9);
  }
}

TEST_F(MassReports, OnlySolidsFeedTheRollup) {
  // The sheet has a density, so what keeps it from being weighed is that it encloses nothing.
  add(kernel::test::sheet_shape(10), 1.0);
  MassReport made = report(std::nullopt);
  ASSERT_EQ(made.bodies.size(), 1u);
  EXPECT_EQ(made.bodies[0].id, "bd:1");
  EXPECT_FALSE(made.bodies[0].solid);
  EXPECT_FALSE(made.combined);
  add(kernel::test::box_shape(10, 10, 10));
  made = report(std::nullopt);
  ASSERT_TRUE(made.combined);
  // The sheet still counts among the bodies asked about; the gap between count and measured shows
  // that a body was left out of the sums.
  EXPECT_EQ(made.combined->count, 2u);
  EXPECT_EQ(made.combined->measured, 1u);
}

TEST_F(MassReports, AClosedMeshIsWeighedAndAnOpenOneIsNot) {
  // A tetrahedron wound outwards, then the same without its last face.
  mesh::Triangles closed{{0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 6}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  mesh::Triangles open = closed;
  // Three indices make a triangle, so nine keep the first three of the four faces.
  open.triangles.resize(9);
  add_mesh(closed);
  add_mesh(open);
  const MassReport made = report(1.0);
  // The three edges from the origin are 6 long and at right angles, so the volume is 6 x 6 x 6 / 6
  // = 36, and at density 1.0 the mass is 0.036.
  EXPECT_NEAR(solid(made.bodies.at(0)).volume, 36, 1e-9);
  EXPECT_FALSE(made.bodies.at(1).solid);
  ASSERT_TRUE(made.combined);
  EXPECT_EQ(made.combined->measured, 1u);
  EXPECT_NEAR(made.combined->figures.mass.value_or(0), 0.036, 1e-12);
}

TEST_F(MassReports, APlacementOwnsTheBodiesOfItsNestedPlacements) {
  document.occurrences().put(doc::Occurrence{1});
  doc::Occurrence nested{2};
  nested.parent = doc::PlacementNumber{1};
  document.occurrences().put(nested);
  doc::Occurrence looped{3};
  looped.parent = doc::PlacementNumber{3};
  document.occurrences().put(looped);
  // Bodies bd:1 to bd:4 go into placements 1, 0, 2 and 3. Placement 0 is the helper's default and
  // stands for no placement, so bd:2 must not turn up under placement 1.
  add(kernel::test::box_shape(1, 1, 1), std::nullopt, 1);
  add(kernel::test::box_shape(1, 1, 1), std::nullopt, 0);
  add(kernel::test::box_shape(1, 1, 1), std::nullopt, 2);
  add(kernel::test::box_shape(1, 1, 1), std::nullopt, 3);
  const std::vector<WeighedEntry> owned = placement_entries(document, 1, "oc:1");
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(owned[0].body->id, "bd:1");
  EXPECT_EQ(owned[1].body->id, "bd:3");
  EXPECT_EQ(owned[1].name, "oc:1");
  // A placement that is its own parent ends the walk rather than the thread.
  EXPECT_FALSE(placement_owns_body(document, 1, *document.find(doc::BodyNumber{4})));
  // The body's own placement is compared before any parent is followed, so a looped placement
  // still owns what lies directly in it.
  EXPECT_TRUE(placement_owns_body(document, 3, *document.find(doc::BodyNumber{4})));
  std::vector<WeighedEntry> entries = owned;
  // The list is now bd:1, bd:3, bd:3. The two last entries carry different names, oc:1 and bd:3,
  // so the repeat has to be recognised by the body; the answer is the pair of positions 1 and 2.
  entries.push_back({"bd:3", document.find(doc::BodyNumber{3})});
  const std::optional<RepeatedBody> repeated = first_repeated_body(entries);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->first, 1u);
  EXPECT_EQ(repeated->second, 2u);
}

}  // namespace
}  // namespace kelvo::analysis
