// The parts list read straight off the tables: item numbers that skip excluded definitions, and a
// placement tree whose parent links loop, which a document read from a damaged file can hold.
#include <gtest/gtest.h>

#include "document/bill_of_materials.hpp"
#include "document/feature_faces.hpp"
#include "document/recipe_json.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

Occurrence placed(std::uint64_t number, std::uint64_t component, std::uint64_t parent) {
  Occurrence occurrence = make_occurrence(number, component);
  occurrence.parent = PlacementNumber{parent};
  return occurrence;
}

TEST(BillOfMaterials, ItemsSkipExcludedDefinitions) {
  Document d("Model", "mm");
  Component b = make_record<Component>(EntityKind::component, 2, "B");
  b.metadata.excludeFromBom = true;
  put_all(d.components(), {make_record<Component>(EntityKind::component, 1, "A"), b,
                           make_record<Component>(EntityKind::component, 3, "C")});
  EXPECT_EQ(bom_item_number(d, 1), 1u);
  EXPECT_EQ(bom_item_number(d, 2), std::nullopt);
  EXPECT_EQ(bom_item_number(d, 3), 2u);
  EXPECT_EQ(bom_item_number(d, 9), std::nullopt);
  d.components().edit(2, [](Component& component) { component.metadata.excludeFromBom = false; });
  EXPECT_EQ(bom_item_number(d, 3), 3u);
}

TEST(BillOfMaterials, LoopingParentsEndTheTree) {
  Document d("Model", "mm");
  put_all(d.components(), {make_record<Component>(EntityKind::component, 1, "S"),
                           make_record<Component>(EntityKind::component, 2, "P")});
  // oc:1 at the top holds oc:2; oc:3 and oc:4 hold each other and hang from nothing.
  put_all(d.occurrences(), {placed(1, 1, 0), placed(2, 2, 1), placed(3, 2, 4), placed(4, 1, 3)});
  const std::vector<BomRow> tree = bom_rows(d, true);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].quantity, 1u);
  ASSERT_EQ(tree[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].quantity, 1u);
  EXPECT_TRUE(tree[0].children[0].children.empty());
  // The flat list counts every entry, looped or not.
  EXPECT_EQ(bom_rows(d, false)[1].quantity, 2u);

  // An excluded definition in a loop passes its placements up without revisiting them.
  d.components().edit(1, [](Component& component) { component.metadata.excludeFromBom = true; });
  d.occurrences().edit(1, [](Occurrence& occurrence) { occurrence.parent = PlacementNumber{2}; });
  d.occurrences().edit(2, [](Occurrence& occurrence) { occurrence.parent = {}; });
  d.occurrences().put(placed(5, 1, 0));
  d.occurrences().put(placed(6, 1, 5));
  d.occurrences().edit(5, [](Occurrence& occurrence) { occurrence.parent = PlacementNumber{6}; });
  EXPECT_EQ(bom_rows(d, true).size(), 1u);
}

TEST(FeatureFaces, FirstUnsuppressedFeatureNamingTheFaceText) {
  Document d("Model", "mm");
  Feature fit = make_feature(2, "feature.fit");
  fit.arguments = recorded({{"faces", {"fc:1.3", 7}}});
  Feature later = make_feature(3, "feature.fit");
  later.arguments = recorded({{"faces", {"fc:1.3"}}});
  Feature thread = make_feature(4, "feature.thread");
  thread.arguments = recorded({{"faces", {"fc:1.4"}}});
  for (const Feature& feature : {make_feature(1), fit, later, thread}) d.features().push_back(feature);
  EXPECT_EQ(fit_feature_of_face(d, "fc:1.3")->number, 2u);
  EXPECT_EQ(fit_feature_of_face(d, "fc:1.4"), nullptr);
  d.features().edit(2, [](Feature& feature) { feature.suppressed = true; });
  EXPECT_EQ(fit_feature_of_face(d, "fc:1.3")->number, 3u);
}

// A member of another kind than its own reads as absent, and only a fit has fit parameters.
TEST(FeatureFaces, FitParametersAreTheMembersOfTheirKind) {
  Feature fit = make_feature(2, "feature.fit");
  fit.arguments = recorded({{"faces", {"fc:1.3", 7}}, {"nominal", 5}, {"designation", "H7"}, {"lower", "-1"}, {"upper", 0.5}});
  const std::optional<FitParameters> read = fit_parameters(fit);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->faces, std::vector<std::string>{"fc:1.3"});
  EXPECT_EQ(read->nominal, 5.0);
  EXPECT_EQ(read->designation, "H7");
  EXPECT_EQ(read->lower, std::nullopt);
  EXPECT_EQ(read->upper, 0.5);
  Feature thread = make_feature(4, "feature.thread");
  thread.arguments = fit.arguments;
  EXPECT_FALSE(fit_parameters(thread));
}

}  // namespace
}  // namespace kelvo::doc
