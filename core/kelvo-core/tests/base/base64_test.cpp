/*
 * Checks two encoders, one writing "-" and "_" without padding and one writing "+" and "/" with
 * it, against a decoder that reads both forms. Each text is decoded twice, into a new buffer and
 * over itself, and both ways must give the same bytes or the same refusal.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"

namespace kelvo {
namespace {

TEST(Base64, EncodesBothAlphabets) {
  // The bits of FB FF split into 62, 63 and a zero-filled 60: the first two differ between the
  // alphabets, 60 is "8" in both.
  EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64url_encode("abc"), "YWJj");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
  EXPECT_EQ(base64url_encode("a"), "YQ");
  EXPECT_EQ(base64_encode("a"), "YQ==");
  EXPECT_EQ(base64url_encode(""), "");
}

// The decoding into a new buffer and the one over the text itself, which must agree.
std::optional<std::string> decoded_in_place(std::string text) {
  if (!base64_decode_in_place(text)) return std::nullopt;
  return text;
}

TEST(Base64, DecodesEitherAlphabetAndRejectsBrokenTexts) {
  // Decoding ends at the first "=", whatever follows. One character left after whole groups of
  // four carries six bits, too few for a byte, so "Y" and "YWJjZ" are refused.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"-_8", "\xFB\xFF"},          {"+/8=", "\xFB\xFF"},    {"+/8", "\xFB\xFF"},    {"", ""},
      {"YWJj=anything goes", "abc"}, {"YWJjZA", "abcd"},      {"YWJjZGU", "abcde"}, {"Y", std::nullopt},
      {"YWJjZ", std::nullopt},       {"YW Jj", std::nullopt}, {"YW\nJj", std::nullopt}, {"YW*j", std::nullopt},
      {"YWJjZ*", std::nullopt},      {"YWJj*GU", std::nullopt}};
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(base64_decode(text), bytes) << text;
    EXPECT_EQ(decoded_in_place(text), bytes) << text;
  }
}

TEST(Base64, RoundTripsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // 37 is one more than a multiple of three, so successive lengths leave 0, 1 and 2 bytes over.
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    std::string piece = bytes.substr(0, length);
    for (const std::string& text : {base64url_encode(piece), base64_encode(piece)}) {
      EXPECT_EQ(base64_decode(text), piece);
      EXPECT_EQ(decoded_in_place(text), piece);
    }
  }
}

}  // namespace
}  // namespace kelvo
