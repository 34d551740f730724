// The names a new tool's faces and edges carry: from its build's record, or numbered defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature/tool_origins.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::feature {
namespace {

using Names = std::vector<std::string>;

// An entry's indices pick from the curve names in the order recorded, and cap names follow. With
// three names the valid indices are 0 to 2, so index 3 is skipped while the cap flag beside it
// still counts.
TEST(GenerationNames, IndicesInOrderThenTheCaps) {
  struct Case {
    const char* what;
    kernel::ElementOrigins entry;
    Names expected;
  };
  const Names curves{"cu:1.0", "cu:1.1", "cu:1.2"};
  const Case cases[] = {
      {"a side face", {{1}, false, false}, {"cu:1.1"}},
      {"indices keep their order", {{2, 0}, false, false}, {"cu:1.2", "cu:1.0"}},
      {"an index equal to the name count adds nothing", {{3}, true, false}, {"cap:start"}},
      {"start before end", {{}, true, true}, {"cap:start", "cap:end"}},
      {"nothing recorded", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(generation_names(curves, c.entry), c.expected) << c.what;
}

// The number is the element's index, zero-padded to six digits but never cut: index 999999 just
// fills the width and 1000000 takes seven digits.
TEST(DefaultOriginList, SixDigitsAtLeastAndAllDigitsPastAMillion) {
  EXPECT_TRUE(default_origin_list(0).empty());
  const std::vector<Names> three = default_origin_list(3);
  EXPECT_EQ(three, (std::vector<Names>{{"sweep:000000"}, {"sweep:000001"}, {"sweep:000002"}}));
  const std::vector<Names> many = default_origin_list(1000001);
  EXPECT_EQ(many[999999], Names{"sweep:999999"});
  EXPECT_EQ(many.back(), Names{"sweep:1000000"});
}

// The record must match both counts. If either differs, faces and edges both fall back to numbered
// names, so a tool never mixes recorded names with defaults.
TEST(NameCapFaces, ARecordThatFitsNamesEveryElementAndOneThatDoesNotGivesDefaultsForBoth) {
  kernel::NamingHistory record;
  record.faces = {{{0}, false, false}, {{}, true, false}, {{}, false, true}};
  // Each edge here carries two names, the curve it came from and the cap it borders, which is how
  // the two edges of one curve are told apart.
  record.edges = {{{0}, true, false}, {{0}, false, true}};
  const Names curves{"cu:4.7"};

  const ToolOriginLists named = name_cap_faces(3, 2, &record, curves);
  EXPECT_EQ(named.faces, (std::vector<Names>{{"cu:4.7"}, {"cap:start"}, {"cap:end"}}));
  EXPECT_EQ(named.edges, (std::vector<Names>{{"cu:4.7", "cap:start"}, {"cu:4.7", "cap:end"}}));

  const ToolOriginLists defaults = make_default_origin_lists(3, 2);
  EXPECT_EQ(defaults.faces.back(), Names{"sweep:000002"});
  EXPECT_EQ(defaults.edges.back(), Names{"sweep:000001"});
  // The three faces would fit the record; the edge count alone, 3 against 2, discards their names
  // too.
  EXPECT_EQ(name_cap_faces(3, 3, &record, curves), make_default_origin_lists(3, 3)) << "edge count differs";
  EXPECT_EQ(name_cap_faces(4, 2, &record, curves), make_default_origin_lists(4, 2)) << "face count differs";
  EXPECT_EQ(name_cap_faces(3, 2, nullptr, curves), defaults) << "no record";
}

// This overload takes its counts from the solid. A box gives 12 edges, each counted once although
// two faces share it.
TEST(NameCapFaces, CountsTheToolAsTheKernelDoes) {
  kernel::KernelError error;
  const kernel::Solid box = kernel::make_box({0, 0, 0}, 1, 2, 3, error);
  ASSERT_FALSE(box.empty());
  const ToolOriginLists lists = name_cap_faces(box, nullptr, {});
  EXPECT_EQ(lists.faces.size(), 6u);
  EXPECT_EQ(lists.edges.size(), 12u);
  EXPECT_EQ(origin_lists_fitting(lists, 6, 12), lists);
  // One face name against six faces and no edge names against twelve: nothing of the given list
  // survives, not even "x".
  EXPECT_EQ(origin_lists_fitting({{{"x"}}, {}}, 6, 12), lists) << "a list that does not fit is replaced whole";
}

}  // namespace
}  // namespace kelvo::feature
