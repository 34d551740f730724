#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace kelvo {
namespace {

TEST(Base64, EncodesBothAlphabets) {
  EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64url_encode("abc"), "YWJj");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
  EXPECT_EQ(base64url_encode("a"), "YQ");
  EXPECT_EQ(base64_encode("a"), "YQ==");
  EXPECT_EQ(base64url_encode(""), "");
}

TEST(Base64, DecodesEitherAlphabetAndRejectsBrokenTexts) {
  for (const char* text : {"-_8", "+/8=", "+/8"}) EXPECT_EQ(base64_decode(text), std::string("\xFB\xFF")) << text;
  EXPECT_EQ(base64_decode(""), std::string());
  EXPECT_EQ(base64_decode("YWJj=anything goes"), std::string("abc"));
  for (const char* text : {"Y", "YWJjZ", "YW Jj", "YW\nJj", "YW*j"}) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(Base64, RoundTripsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    std::string piece = bytes.substr(0, length);
    EXPECT_EQ(base64_decode(base64url_encode(piece)), piece);
    EXPECT_EQ(base64_decode(base64_encode(piece)), piece);
  }
}

TEST(JsonHelpers, QuoteAndReadUnsigned) {
  EXPECT_EQ(quote_json_string("a\t\"b\x01"), "\"a\\t\\\"b\\u0001\"");
  std::uint64_t out = 7;
  EXPECT_TRUE(read_unsigned_member(json{{"n", 5}}, "n", out));
  EXPECT_EQ(out, 5u);
  for (const json& bad : {json{{"n", -1}}, json{{"n", 1.5}}, json{{"n", "12"}}, json::array({1})}) {
    EXPECT_FALSE(read_unsigned_member(bad, "n", out)) << bad;
  }
  EXPECT_EQ(out, 5u);
}

}  // namespace
}  // namespace kelvo
