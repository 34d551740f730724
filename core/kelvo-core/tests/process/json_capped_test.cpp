#include <gtest/gtest.h>
#include <limits>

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

namespace kelvo {
namespace {

// dump_json writes replies with a serializer of its own; its bytes must be the library's.
TEST(DumpJson, WritesTheLibrarysBytes) {
  const std::string texts[] = {
      "",
      "plain ascii / with slash",
      "quote \" backslash \\ and every control: \b\f\n\r\t \x01\x1f \x7f",
      "dash \u2014 umlaut \u00fc euro \u20ac emoji \U0001F600 last \U0010FFFF",
      "lone continuation \x80 here",
      "overlong \xc0\xaf and \xe0\x80\xaf",
      "surrogate \xed\xa0\x80 and past the end \xf4\x90\x80\x80",
      "cut short \xe2\x82",
      "\xff\xfe bytes that never start a sequence",
  };
  for (const std::string& text : texts) {
    const json value = {{"a", text}, {text, {1, -2, 3.5, nullptr, true, false, text}}};
    EXPECT_EQ(dump_json(value), value.dump(-1, ' ', false, json::error_handler_t::replace)) << text;
  }
  const json numbers = {0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                        0.1, 1e300, -0.0, 1.0, json::object(), json::array(), json::array({json::object()})};
  EXPECT_EQ(dump_json(numbers), numbers.dump(-1, ' ', false, json::error_handler_t::replace));
  EXPECT_EQ(dump_json(numbers, 2), numbers.dump(2, ' ', false, json::error_handler_t::replace));
}

}  // namespace
}  // namespace kelvo
