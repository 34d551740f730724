#include <gtest/gtest.h>

#include "kelvo/json.hpp"

namespace kelvo {
namespace {

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJsonCapped, AcceptsUpToTheDepthAndRefusesBeyond) {
  struct Case {
    std::string text;
    int max_depth;
    bool parses;
  } cases[] = {
      {nested_arrays(512), 512, true},
      {nested_arrays(513), 512, false},
      {nested_arrays(100000), 512, false},
      {"{\"a\":{\"b\":[1]}}", 3, true},
      {"{\"a\":{\"b\":[1]}}", 2, false},
      {"7", 0, true},
      // Brackets inside strings, escaped quotes included, are text, not nesting.
      {"[\"" + std::string(1000, '[') + "\"]", 512, true},
      {R"(["\"[[[", {"k": "]]]\\"}])", 2, true},
      {"[1,", 512, false},
      {"{} x", 512, false},
      {"", 512, false},
      {"[\"\xff\"]", 512, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_json_capped(c.text, c.max_depth).has_value(), c.parses)
        << c.text.substr(0, 40) << " at most " << c.max_depth;
  }
}

TEST(ParseJsonCapped, GivesTheValue) {
  std::optional<json> value = parse_json_capped(R"({"b":[1,"x"],"a":null})");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, json({{"a", nullptr}, {"b", {1, "x"}}}));
}

}  // namespace
}  // namespace kelvo
