#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/mass_report.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

struct MassReport : ::testing::Test {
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
    document.bodies().edit(number, [&](doc::Body& body) {
      if (density) body.material = doc::Material{"m", *density, std::nullopt};
      body.occurrence = placement;
    });
    return number;
  }
  std::vector<WeighedEntry> every_body() const {
    std::vector<WeighedEntry> entries;
    for (const doc::Body& body : document.bodies()) entries.push_back({body.id, &body});
    return entries;
  }
  json report(std::optional<double> density, const InertiaFrame& frame = centre_of_mass_frame()) {
    kernel::KernelError error;
    json made = mass_report(every_body(), density, frame, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    return made;
  }

  doc::Document document{"Part", "mm"};
};

void expect_inertia(const json& inertia, std::array<double, 6> expected) {
  const char* keys[] = {"ixx", "iyy", "izz", "ixy", "ixz", "iyz"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(inertia[keys[i]].get<double>(), expected[i], 1e-6) << keys[i];
}

TEST_F(MassReport, ABoxInEachFrame) {
  add(kernel::test::box_shape(10, 20, 30));
  const json com = report(1.0)["bodies"][0];
  EXPECT_EQ(com["solid"], true);
  EXPECT_NEAR(com["volume"].get<double>(), 6000, 1e-6);
  EXPECT_NEAR(com["mass"].get<double>(), 6, 1e-9);
  EXPECT_NEAR(com["cog"]["x"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(com["cog"]["y"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(com["cog"]["z"].get<double>(), 15, 1e-9);
  EXPECT_EQ(com["density"], 1.0);
  expect_inertia(com["inertia"], {650, 500, 250, 0, 0, 0});
  expect_inertia(report(1.0, world_frame())["bodies"][0]["inertia"], {2600, 2000, 1000, 300, 450, 900});
  // x along the document's y and y along its x: z points down, and the moments swap.
  const InertiaFrame swapped = coordinate_system_frame("cs:1", {5, 10, 15}, {0, 1, 0}, {1, 0, 0});
  expect_inertia(report(1.0, swapped)["bodies"][0]["inertia"], {500, 650, 250, 0, 0, 0});
}

TEST_F(MassReport, WithoutADensityOnlyTheDensityFreeHalfIsAnswered) {
  add(kernel::test::box_shape(10, 20, 30));
  const json row = report(std::nullopt)["bodies"][0];
  for (const char* key : {"density", "mass", "inertia"}) EXPECT_TRUE(row[key].is_null()) << key;
  EXPECT_TRUE(row["principal"]["moments"].is_null());
  std::vector<double> radii;
  for (const json& radius : row["principal"]["radiiOfGyration"]) radii.push_back(radius.get<double>());
  std::sort(radii.begin(), radii.end());
  EXPECT_NEAR(radii[0], std::sqrt(250.0 / 6), 1e-9);
  EXPECT_NEAR(radii[1], std::sqrt(500.0 / 6), 1e-9);
  EXPECT_NEAR(radii[2], std::sqrt(650.0 / 6), 1e-9);
}

TEST_F(MassReport, TheRollupWeighsEachRowAtItsOwnDensity) {
  struct Case {
    std::optional<double> first, second, sent;
    json density;  // the combined row's
    bool weighed;  // combined mass present
  };
  for (const Case& c : {Case{7.85, 1.04, std::nullopt, nullptr, true}, Case{1.04, 1.04, std::nullopt, 1.04, true},
                        Case{7.85, std::nullopt, std::nullopt, nullptr, false}, Case{7.85, 1.04, 2.7, 2.7, true}}) {
    document = doc::Document("Part", "mm");
    add(kernel::test::box_shape(10, 10, 10), c.first);
    add(kernel::test::box_shape(10, 10, 10, gp_Pnt(20, 0, 0)), c.second);
    const json made = report(c.sent);
    const json& combined = made["combined"];
    EXPECT_EQ(combined["count"], 2);
    EXPECT_EQ(combined["measured"], 2);
    EXPECT_EQ(combined["density"], c.density);
    EXPECT_FALSE(combined.contains("solid"));
    EXPECT_FALSE(combined.contains("id"));
    if (!c.weighed) {
      EXPECT_TRUE(combined["mass"].is_null());
      EXPECT_TRUE(combined["inertia"].is_null());
      EXPECT_NEAR(combined["cog"]["x"].get<double>(), 15, 1e-9);  // by volume
      continue;
    }
    const double a = made["bodies"][0]["mass"].get<double>();
    const double b = made["bodies"][1]["mass"].get<double>();
    EXPECT_NEAR(combined["mass"].get<double>(), a + b, 1e-9);
    EXPECT_NEAR(combined["cog"]["x"].get<double>(), (5 * a + 25 * b) / (a + b), 1e-9);
  }
}

TEST_F(MassReport, OnlySolidsFeedTheRollup) {
  add(kernel::test::sheet_shape(10), 1.0);
  json made = report(std::nullopt);
  EXPECT_EQ(made["bodies"][0], json({{"id", "bd:1"}, {"solid", false}, {"volume", nullptr}, {"area", nullptr},
                                     {"cog", nullptr}, {"density", nullptr}, {"mass", nullptr}, {"inertia", nullptr},
                                     {"principal", nullptr}}));
  EXPECT_TRUE(made["combined"].is_null());
  add(kernel::test::box_shape(10, 10, 10));
  made = report(std::nullopt);
  EXPECT_EQ(made["combined"]["count"], 2);
  EXPECT_EQ(made["combined"]["measured"], 1);
}

TEST_F(MassReport, AClosedMeshIsWeighedAndAnOpenOneIsNot) {
  // A tetrahedron wound outwards, then the same without its last face.
  mesh::Triangles closed{{0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 6}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  mesh::Triangles open = closed;
  open.triangles.resize(9);
  add_mesh(closed);
  add_mesh(open);
  const json made = report(1.0);
  EXPECT_EQ(made["bodies"][0]["solid"], true);
  EXPECT_NEAR(made["bodies"][0]["volume"].get<double>(), 36, 1e-9);
  EXPECT_EQ(made["bodies"][1]["solid"], false);
  EXPECT_EQ(made["combined"]["measured"], 1);
  EXPECT_NEAR(made["combined"]["mass"].get<double>(), 0.036, 1e-12);
}

TEST_F(MassReport, APlacementOwnsTheBodiesOfItsNestedPlacements) {
  document.occurrences().put(doc::Occurrence{"oc:1", 1});
  doc::Occurrence nested{"oc:2", 2};
  nested.parent = doc::PlacementNumber{1};
  document.occurrences().put(nested);
  doc::Occurrence looped{"oc:3", 3};
  looped.parent = doc::PlacementNumber{3};
  document.occurrences().put(looped);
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
  EXPECT_FALSE(placement_owns_body(document, 1, *document.find_body("bd:4")));
  EXPECT_TRUE(placement_owns_body(document, 3, *document.find_body("bd:4")));
  std::vector<WeighedEntry> entries = owned;
  entries.push_back({"bd:3", document.find_body("bd:3")});
  const std::optional<RepeatedBody> repeated = first_repeated_body(entries);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->first, 1u);
  EXPECT_EQ(repeated->second, 2u);
}

}  // namespace
}  // namespace kelvo::analysis
