/*
 * Fixes the text form of entity ids and the rules for making them. An id is a prefix, a colon and
 * a number, and a sub-entity puts its owner's number and a dot before its own. Bad input is met in
 * three ways: parsing returns an empty optional, minting throws std::invalid_argument, and
 * formatting writes what the value holds without a check. The round-trip test ties the three
 * together for each row of the prefix table.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kelvo/entity_id.hpp"

namespace kelvo::doc {
namespace {

// 2^53, one above kMaxEntityIndex and so the first index refused. A double still tells each whole
// number below it apart from its neighbours.
constexpr std::uint64_t kTwoTo53 = 9007199254740992ULL;

// Runs the call and returns the message of its exception. Another exception type isn't caught here
// and fails the test, and a call that throws nothing gives a marker that equals none of the
// expected messages.
template <class Mint>
std::string invalid_argument_text(Mint mint) {
  try {
    mint();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "<nothing thrown>";
}

TEST(EntityId, ParsesValidTexts) {
  struct Case {
    const char* text;
    EntityKind kind;
    // Empty for a top-level entity, which keeps a missing owner apart from owner 0, as in fc:0.0.
    std::optional<std::uint64_t> owner;
    std::uint64_t index;
  };
  const Case cases[] = {
      {"doc:1", EntityKind::document, std::nullopt, 1},
      {"bd:0", EntityKind::body, std::nullopt, 0},
      {"bd:999", EntityKind::body, std::nullopt, 999},
      {"dp:9", EntityKind::origin_plane, std::nullopt, 9},
      {"bd:9007199254740991", EntityKind::body, std::nullopt, kMaxEntityIndex},
      {"fc:0.0", EntityKind::face, 0, 0},
      {"fc:3.14", EntityKind::face, 3, 14},
      {"pr:12.0", EntityKind::profile, 12, 0},
      {"cx:7.10", EntityKind::cage_point, 7, 10},
      {"fc:9007199254740991.9007199254740991", EntityKind::face, kMaxEntityIndex,
       kMaxEntityIndex},
  };
  for (const Case& c : cases) {
    const auto id = parse_entity_id(c.text);
    // Stops the test on a failed parse, since the next line reads the value.
    ASSERT_TRUE(id) << c.text;
    EXPECT_EQ(*id, (EntityId{c.kind, c.owner, c.index})) << c.text;
  }
}

TEST(EntityId, RefusesMalformedTexts) {
  // The element type is std::string so that the text with an embedded zero character keeps its
  // length of 5. As a plain C string it would end early and read as the valid bd:1. Among the
  // large numbers, 18446744073709551616 is one above the 64-bit range and would wrap to 0 if the
  // overflow went unnoticed.
  const std::string cases[] = {
      "", "bd", "bd:", ":1", "xx:1", "BD:1", "Bd:1", "bd::1",
      // numbers: leading zeros, signs, spaces, other characters
      "bd:01", "bd:00", "bd:-1", "bd:+1", "bd: 1", " bd:1", "bd:1 ", "bd:1x", "bd:0x1", "bd:1e3",
      "bd:\xd9\xa1", std::string("bd:1\0", 5),
      // the owner rule follows the table, not the text
      "bd:1.2", "fc:3", "fc:.1", "fc:3.", "fc:03.1", "fc:3.01", "fc:1.2.3", "fc:1..2",
      // 2^53 and above, without overflow
      "bd:9007199254740992", "bd:18446744073709551615", "bd:18446744073709551616",
      "bd:99999999999999999999999999999999", "fc:9007199254740992.1", "fc:1.9007199254740992"};
  for (const std::string& text : cases) EXPECT_FALSE(parse_entity_id(text)) << text;
}

TEST(EntityId, RoundTripsEveryKind) {
  for (const EntityKindRow& row : kPrefixes) {
    for (std::uint64_t index : {std::uint64_t{0}, std::uint64_t{42}, kMaxEntityIndex}) {
      // For a sub-entity the varying number is the owner and the index is fixed at 7, so the
      // largest value is tried in the owner's place.
      const EntityId minted = row.sub_entity ? make_sub_entity_id(row.kind, index, 7)
                                             : make_entity_id(row.kind, index);
      const std::string text = format_entity_id(minted);
      // The extra character in the length is the colon after the prefix.
      EXPECT_EQ(text.substr(0, row.prefix.size() + 1), std::string(row.prefix) + ":");
      const auto parsed = parse_entity_id(text);
      ASSERT_TRUE(parsed) << text;
      EXPECT_EQ(*parsed, minted) << text;
      // Formatting the parsed id gives the same text again, so text and value stand for each other
      // one to one.
      EXPECT_EQ(format_entity_id(*parsed), text);
    }
  }
  EXPECT_EQ(format_entity_id(make_sub_entity_id(EntityKind::face, 3, 14)), "fc:3.14");
  EXPECT_EQ(format_entity_id(make_entity_id(EntityKind::document, 1)), "doc:1");
}

TEST(EntityId, FormatsWhatTheValueHolds) {
  // The owner's presence decides, not the table: this is how a caller's mistake stays visible.
  EXPECT_EQ(format_entity_id(EntityId{EntityKind::body, 4, 2}), "bd:4.2");
  // This text can't be parsed back, because a face needs an owner. Kind 99 in the next line has no
  // row in the table and falls back to the doc prefix.
  EXPECT_EQ(format_entity_id(EntityId{EntityKind::face, std::nullopt, 2}), "fc:2");
  EXPECT_EQ(format_entity_id(EntityId{static_cast<EntityKind>(99), std::nullopt, 5}), "doc:5");
}

TEST(EntityId, MintingRefusesBrokenInvariantsWithExactTexts) {
  EXPECT_EQ(invalid_argument_text([] { make_entity_id(EntityKind::face, 1); }),
            "face is a sub-entity and needs an owner index");
  EXPECT_EQ(invalid_argument_text([] { make_sub_entity_id(EntityKind::body, 1, 1); }),
            "body is not a sub-entity");
  EXPECT_EQ(invalid_argument_text([] { make_entity_id(EntityKind::body, kTwoTo53); }),
            "index 9007199254740992 is above the maximum entity index 9007199254740991");
  // The owner is checked first, so its label is the one reported.
  EXPECT_EQ(invalid_argument_text([] { make_sub_entity_id(EntityKind::face, kTwoTo53, ~0ULL); }),
            "owner index 9007199254740992 is above the maximum entity index 9007199254740991");
  // With a valid owner the check goes on to the index, and the message now starts with the plain
  // label.
  EXPECT_EQ(invalid_argument_text([] { make_sub_entity_id(EntityKind::face, 1, ~0ULL); }),
            "index 18446744073709551615 is above the maximum entity index 9007199254740991");
  // The caller's label opens the message, so the error can name the number that was out of range.
  EXPECT_EQ(invalid_argument_text([] { check_entity_index(kTwoTo53, "body number"); }),
            "body number 9007199254740992 is above the maximum entity index 9007199254740991");
  EXPECT_NO_THROW(check_entity_index(kMaxEntityIndex, "index"));
}

TEST(EntityId, OwnerIds) {
  EXPECT_EQ(parse_entity_id("fc:3.14")->owner_id(), make_entity_id(EntityKind::body, 3));
  // The kind of the owner follows from the kind of the id: a profile belongs to a sketch, a face
  // or a cage edge to a body.
  EXPECT_EQ(parse_entity_id("pr:12.0")->owner_id(), make_entity_id(EntityKind::sketch, 12));
  EXPECT_EQ(parse_entity_id("ce:5.1")->owner_id(), make_entity_id(EntityKind::body, 5));
  EXPECT_FALSE(parse_entity_id("bd:3")->owner_id());
}

TEST(EntityId, KindNamesAndUnknownKinds) {
  EXPECT_EQ(entity_kind_name(EntityKind::sketch_curve), "sketch_curve");
  EXPECT_EQ(entity_kind_name(EntityKind::cage_point), "cage_point");
  EXPECT_EQ(entity_owner_kind(EntityKind::sketch_constraint), EntityKind::sketch);
  // A kind that has no owner answers with itself.
  EXPECT_EQ(entity_owner_kind(EntityKind::joint), EntityKind::joint);
  const auto unknown = static_cast<EntityKind>(40);
  EXPECT_EQ(entity_kind_name(unknown), "document");
  EXPECT_EQ(entity_owner_kind(unknown), EntityKind::document);
  for (std::size_t i = 0; i < kPrefixes.size(); ++i) {
    // Row i must describe kind i, so that a kind's value is also its position in the table. A row
    // added out of order fails here.
    EXPECT_EQ(static_cast<std::size_t>(kPrefixes[i].kind), i) << kPrefixes[i].prefix;
  }
}

TEST(EntityId, FeatureIdsAloneGiveAFeatureNumber) {
  EXPECT_EQ(parse_feature_id("ft:3"), 3u);
  // 0 means that the text is no feature id. As ft:0 gives 0 as well, 0 can't serve as a feature
  // number.
  for (const char* text : {"ft:1.3", "sk:3", "ft:", "ft:03", "ft:0", "ft:-1", ""}) {
    EXPECT_EQ(parse_feature_id(text), 0u) << text;
  }
}

TEST(EntityId, WithArticle) {
  EXPECT_EQ(with_article("edge", false), "an edge");
  EXPECT_EQ(with_article("body", true), "A body");
  EXPECT_EQ(with_article("origin_plane", true), "An origin_plane");
  // The first letter is compared as written, so edge takes an but Edge takes a. The flag only
  // capitalises the article.
  EXPECT_EQ(with_article("Edge", false), "a Edge");
  EXPECT_EQ(with_article("", false), "a ");
}

}  // namespace
}  // namespace kelvo::doc
