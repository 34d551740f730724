/*
 * Checks how index histories from the kernel become naming steps, and how those histories are
 * sliced and chained. Most cases pass positions into small tables of numbers and ids, so the
 * expected text tells which table and slot was read. The last two cases compare plain histories
 * pair by pair, without naming anything.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "document/naming_builders.hpp"

namespace kelvo::naming {
namespace {

using ::testing::ElementsAre;
using kernel::CombineHistory;
using kernel::CombineOrigins;

// No geometry: every signature is the zero key.
const kernel::Solid kNoShape;

// `first` holds positions in the body being worked on, `second` positions in the tool.
CombineOrigins pair(std::vector<std::uint64_t> first, std::vector<std::uint64_t> second = {}) {
  return {std::move(first), std::move(second)};
}

TEST(NamingBuilders, WithoutGeometryEverySignatureIsZero) {
  EXPECT_EQ(face_signature(kNoShape, 0), OrderKey{});
  EXPECT_EQ(edge_signature(kNoShape, 3), OrderKey{});
  EXPECT_TRUE(vertex_order_keys(kNoShape).empty());
}

TEST(NamingBuilders, PlainIndexListsDropWhatLiesPastTheirTables) {
  // Entry 0 has positions 0, 5, 1 against two old numbers, so 5 is dropped and 10 and 11 remain.
  // Its seeds 1, 9, 1, 0 lose the 9 and the repeated 1. There is one seed list for three elements,
  // so the later entries get no seeds.
  const Step step = name_sub_shapes(4, kNoShape, ElementKind::edge, {{0, 5, 1}, {7}, {}}, {{1, 9, 1, 0}},
                                    {10, 11}, {"eg:2.3", "eg:2.4"});
  EXPECT_EQ(step.feature_id, "ft:4");
  EXPECT_EQ(step.kind, ElementKind::edge);
  ASSERT_EQ(step.entries.size(), 3u);
  EXPECT_THAT(step.entries[0].origins, ElementsAre(10, 11));
  EXPECT_THAT(step.entries[0].seeds, ElementsAre("eg:2.4", "eg:2.3"));  // first place kept, once
  EXPECT_TRUE(step.entries[1].origins.empty());
  EXPECT_TRUE(step.entries[1].seeds.empty());
  ASSERT_TRUE(step.order_key);
  EXPECT_EQ(step.order_key(2), OrderKey{});  // measured when asked, and nothing to measure
}

TEST(NamingBuilders, TheWrappersPickTheirSlots) {
  // Slot 2 alone holds two positions, so two seeds on a face show that they were read from there.
  const SlotHistory blend = {{{0}}, {{1}}, {{0, 1}}, {{2}}};
  const std::vector<std::uint64_t> old_numbers = {20, 21, 22};
  const std::vector<std::string> ids = {"eg:1.20", "eg:1.21"};
  EXPECT_THAT(name_blend_faces(1, kNoShape, blend, old_numbers, ids).entries[0].seeds, ElementsAre("eg:1.20", "eg:1.21"));
  EXPECT_THAT(name_blend_edges(1, kNoShape, blend, old_numbers).entries[0].origins, ElementsAre(21));
  EXPECT_THAT(name_blend_vertices(1, kNoShape, blend, old_numbers).entries[0].origins, ElementsAre(22));
  const SlotHistory draft = {{{0}}, {{1}}, {{2}}};
  EXPECT_THAT(name_draft_vertices(1, kNoShape, draft, old_numbers).entries[0].origins, ElementsAre(22));
  const SlotHistory offset = {{{0}}, {{1}}, {{1}}, {{0}}, {{2}}, {{1}}};
  // Position 1 must reach the origins (21) and position 0 the seeds (eg:1.20); swapped slots would
  // give 20 and eg:1.21.
  const Step edges = name_offset_edges(1, kNoShape, offset, old_numbers, ids);
  EXPECT_THAT(edges.entries[0].origins, ElementsAre(21));
  EXPECT_THAT(edges.entries[0].seeds, ElementsAre("eg:1.20"));
  EXPECT_TRUE(name_offset_vertices(1, kNoShape, {}, old_numbers, ids).entries.empty());  // missing slots
}

TEST(NamingBuilders, CombineHistoriesSeedFromTheirTables) {
  CombineHistory history;
  history.faces = {pair({0}, {1}), pair({}, {0, 1})};
  history.edges = {pair({1}, {0}), pair({}, {}), pair({0})};
  history.edges_from_faces = {pair({0}, {1}), pair({1}, {0})};  // shorter than the edges
  const SeedTable tool_faces = {{"fc:7.0"}, {"fc:7.1", "fc:7.0"}};
  const Step faces = name_faces(3, kNoShape, history, {5, 6}, tool_faces);
  EXPECT_THAT(faces.entries[0].origins, ElementsAre(5));
  EXPECT_THAT(faces.entries[0].seeds, ElementsAre("fc:7.1", "fc:7.0"));
  EXPECT_THAT(faces.entries[1].seeds, ElementsAre("fc:7.0", "fc:7.1"));

  const SeedTable tool_edges = {{"eg:7.0"}};
  const SeedTable own_faces = {{"fc:1.5"}, {"fc:1.6"}};
  // Seeds are gathered from tool edges, then own faces, then tool faces. Edge 0 takes eg:7.0, then
  // fc:1.5 from own face 0, then both ids of tool face 1.
  const Step edges = name_edges(3, kNoShape, history, {8, 9}, tool_edges, own_faces, tool_faces);
  ASSERT_EQ(edges.entries.size(), 3u);
  EXPECT_THAT(edges.entries[0].origins, ElementsAre(9));
  EXPECT_THAT(edges.entries[0].seeds, ElementsAre("eg:7.0", "fc:1.5", "fc:7.1", "fc:7.0"));
  EXPECT_THAT(edges.entries[1].seeds, ElementsAre("fc:1.6", "fc:7.0"));
  EXPECT_TRUE(edges.entries[2].seeds.empty());  // only its own `second` list, which is empty
}

TEST(NamingBuilders, ALumpTakesItsSliceOfTheWholeHistory) {
  CombineHistory whole;
  whole.faces = {pair({0}), pair({1}), pair({2})};
  whole.edges = {pair({0}), pair({1})};
  whole.edges_from_faces = {pair({}, {4})};
  whole.vertices = {pair({3})};
  // The three lists choose faces, edges and vertices of the whole. Face 9 does not exist and gives
  // an empty pair, so the entries still line up with the positions asked for.
  const CombineHistory lump = history_from_combine(whole, {{2, 0, 9}, {1}, {0}});
  EXPECT_THAT(lump.faces, ElementsAre(pair({2}), pair({0}), pair({})));
  EXPECT_THAT(lump.edges, ElementsAre(pair({1})));
  EXPECT_THAT(lump.edges_from_faces, ElementsAre(pair({})));
  EXPECT_THAT(lump.vertices, ElementsAre(pair({3})));
  EXPECT_THAT(lump.vertices_from_edges, ElementsAre(pair({})));
}

TEST(NamingBuilders, TwoCombinesComposeIntoOne) {
  // Step one: the body with tool 1 (2 faces, 3 edges, 1 vertex); step two: that result with tool 2.
  CombineHistory one;
  one.faces = {pair({0}), pair({1}, {0}), pair({}, {1})};
  one.edges = {pair({2}), pair({}, {1})};
  one.edges_from_faces = {pair({}), pair({1}, {0})};
  one.vertices = {pair({0}, {0})};
  one.vertices_from_edges = {pair({4}, {})};
  CombineHistory two;
  two.faces = {pair({2, 1}, {0}), pair({}, {3})};
  two.edges = {pair({1, 0}, {2})};
  two.edges_from_faces = {pair({0}, {1})};
  two.vertices = {pair({0})};
  two.vertices_from_edges = {pair({1}, {0})};
  // The counts shift tool 2's positions past those of tool 1: its face 3 becomes 2 + 3 = 5 and its
  // edge 2 becomes 3 + 2 = 5. Combined face 0 goes back through step one's faces 2 and 1 to own
  // face 1 and tool faces 1 and 0.
  const CombineHistory both = compose_combine_histories(one, two, {2, 3, 1});
  EXPECT_THAT(both.faces, ElementsAre(pair({1}, {0, 1, 2}), pair({}, {5})));
  EXPECT_THAT(both.edges, ElementsAre(pair({2}, {1, 5})));
  // The faces of step one that made it, plus what step one's edges 1 and 0 were made from.
  EXPECT_THAT(both.edges_from_faces, ElementsAre(pair({0, 1}, {3, 0})));
  EXPECT_THAT(both.vertices, ElementsAre(pair({0}, {0})));
  // Step one's edge 1 leads to tool edge 1, tool 2's edge 0 becomes 3, and own edge 4 carries over
  // from step one's vertex 0.
  EXPECT_THAT(both.vertices_from_edges, ElementsAre(pair({4}, {1, 3})));
}

}  // namespace
}  // namespace kelvo::naming
