// The helpers of hand-written page cursors.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/base64.hpp"
#include "bus/command/page_cursor.hpp"

namespace kelvo {
namespace {

TEST(JsonHelpers, QuoteAndReadUnsigned) {
  EXPECT_EQ(quote_json_string("a\t\"b\x01"), "\"a\\t\\\"b\\u0001\"");
  std::uint64_t out = 7;
  EXPECT_TRUE(read_unsigned_member(json{{"n", 5}}, "n", out));
  EXPECT_EQ(out, 5u);
  for (const json& bad : {json{{"n", -1}}, json{{"n", 1.5}}, json{{"n", "12"}}, json::array({1})}) {
    EXPECT_FALSE(read_unsigned_member(bad, "n", out)) << bad;
  }
  // The 5 from the one successful read still stands, so a refused value leaves the caller's
  // variable untouched.
  EXPECT_EQ(out, 5u);
}

TEST(JsonHelpers, ACursorIsBase64OfAVersionOneObject) {
  EXPECT_EQ(decode_cursor_object(base64url_encode(R"({"v":1,"n":3})")), (json{{"v", 1}, {"n", 3}}));
  EXPECT_EQ(decode_cursor_object(base64_encode(R"({"v":1})")), (json{{"v", 1}}));
  // In turn: a wrong version, no version, JSON that is no object, and text that is no JSON.
  for (const char* bad : {R"({"v":2})", R"({"n":3})", "[1]", "not json"}) {
    EXPECT_EQ(decode_cursor_object(base64url_encode(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(decode_cursor_object("%%%"), std::nullopt);
}

}  // namespace
}  // namespace kelvo
