// The small helpers body edits share: the refusal about one entity, the box of points, the edges'
// starting provenance on a real box, and the text helpers of refusal templates.
#include <gtest/gtest.h>

#include <memory>

#include "document/body.hpp"
#include "kernel/primitives.hpp"
#include "kernel/lineage.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace {

// Runs the helpers on small literal inputs and compares exact results, so a change in wording,
// order or duplicate handling shows up as a failure. The text, bounds and list-merging tests need
// no document. The edge id test builds a real box and then changes that one body step by step, so
// its statements depend on their order.
TEST(BodyEditSupport, PhrasesBecomeSelectKeys) {
  // A leading "a " or "an " is dropped as a whole word with text after it: "an extend" gives
  // "extend", while "another go" keeps its start and a bare "a" survives. Spaces and hyphens both
  // become underscores.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"a press-pull", "press_pull"}, {"a face removal", "face_removal"}, {"an untrim", "untrim"},
      {"a face split", "face_split"}, {"an extend", "extend"},           {"a", "a"},
      {"an", "an"},                   {"another go", "another_go"},      {"", ""}};
  for (const auto& [phrase, key] : cases) EXPECT_EQ(phrase_select_key(phrase), key) << phrase;
}

TEST(BodyEditSupport, AdviceIsSplitFromTheReasonAtUse) {
  const ReasonAndRemedy split = split_reason_remedy(
      "One of those wall thicknesses is too large for the geometry \u2014 the wall would eat through the far side of "
      "the body. Use thinner walls, or open a different face.");
  EXPECT_EQ(split.reason,
            "One of those wall thicknesses is too large for the geometry \u2014 the wall would eat through the far "
            "side of the body.");
  EXPECT_EQ(split.remedy, "Use thinner walls, or open a different face.");
  // Two sentences alone do not cause a split: "Try 2 mm." stays in the reason and the remedy is
  // empty.
  const ReasonAndRemedy plain = split_reason_remedy("The wall is too thin. Try 2 mm.");
  EXPECT_EQ(plain.reason, "The wall is too thin. Try 2 mm.");
  EXPECT_EQ(plain.remedy, "");
}

TEST(BodyEditSupport, BoundsOfPoints) {
  EXPECT_EQ(points_bounds({}), Box{});
  EXPECT_EQ(points_bounds({{1, -2, 3}}), (Box{{1, -2, 3}, {1, -2, 3}}));
  // The extremes are taken per axis, so a corner need not be one of the points: the lowest x is
  // -4, the lowest y is -2 and the lowest z is 0, from three different points.
  EXPECT_EQ(points_bounds({{1, -2, 3}, {-4, 5, 0}, {2, 0, 9}}), (Box{{-4, -2, 0}, {2, 5, 9}}));
}

TEST(BodyEditSupport, ARefusalAboutOneEntityNamesIt) {
  const Outcome outcome = invalid_argument_for_entity(
      "bd:4", {"wire_body.shell", "{id} is a wire body, so there is nothing to shell."},
      {"wire_body_hint.sweep", "Sweep a profile along {id}."}, {{"extra", 1}});
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(wire_code(outcome.error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(outcome.error.message, "bd:4 is a wire body, so there is nothing to shell.");
  EXPECT_EQ(outcome.error.hint, "Sweep a profile along bd:4.");
  // The id joins the caller's own arguments, which therefore pass just the extras.
  EXPECT_EQ(outcome.error.messageArgs, json({{"extra", 1}, {"id", "bd:4"}}));
  EXPECT_EQ(outcome.error.entities, std::vector<std::string>{"bd:4"});
}

TEST(BodyEditSupport, EdgesStartFromTheirOwnIds) {
  kernel::KernelError error;
  doc::Body body;
  body.number = 3;
  body.set_brep(std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 1, 2, 3, error)));
  // The numbers run backwards so that an id built from an edge's position, eg:3.0 for the first,
  // would fail.
  body.edge_numbers = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const std::vector<std::vector<std::string>> lists = per_edge_id_lists(body);
  ASSERT_EQ(lists.size(), 12u);
  EXPECT_EQ(lists.front(), std::vector<std::string>{"eg:3.11"});
  EXPECT_EQ(lists.back(), std::vector<std::string>{"eg:3.0"});

  // Two entries on a six-faced box: the face ids follow these arrays, not the solid's face count.
  body.face_names.assign(2, "Face");
  body.face_numbers = {5, 1};
  EXPECT_EQ(body.face_ids(), (std::vector<std::vector<std::string>>{{"fc:3.5"}, {"fc:3.1"}}));

  body.set_mesh({});
  EXPECT_TRUE(per_edge_id_lists(body).empty());
}

}  // namespace
}  // namespace kelvo::bus

namespace kelvo::bus {
namespace {

// Tools fused one after another: each result element lists the first operand's ids, then the
// second's, each once; positions past an operand's lists name nothing.
TEST(BodyEditSupport, SourceIdListsMergeFirstThenSecondEachOnce) {
  const std::vector<std::vector<std::string>> first = {{"fc:2.0"}, {"fc:2.1", "fc:3.4"}};
  const std::vector<std::vector<std::string>> second = {{"fc:3.4"}, {"fc:3.5"}};
  // Each entry holds positions in the first operand's lists, then in the second's. {{1}, {0, 1}}
  // collects fc:2.1 and fc:3.4, skips the repeated fc:3.4, then adds fc:3.5. Positions 7 and 9 are
  // past the two lists. An entry with no origins still yields an empty list, which keeps results
  // aligned with elements.
  const std::vector<kernel::CombineOrigins> history = {
      {{0}, {}}, {{}, {1}}, {{1}, {0, 1}}, {{0, 7}, {9}}, {{}, {}}};
  const std::vector<std::vector<std::string>> expected = {
      {"fc:2.0"}, {"fc:3.5"}, {"fc:2.1", "fc:3.4", "fc:3.5"}, {"fc:2.0"}, {}};
  EXPECT_EQ(merge_source_id_lists(history, first, second), expected);
}

}  // namespace
}  // namespace kelvo::bus
