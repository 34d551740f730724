#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "pipeline/arguments.hpp"
#include "pipeline/schema.hpp"

namespace kelvo::bus {
namespace {

// The default a field writes into the schema is the one its reads fall back on, and the bus's
// filling of defaults gives the handler the same value as a read of arguments that lack it.
TEST(ArgumentFields, ADefaultIsWrittenOnceAndReadBack) {
  const TextField units("units", "Display units.", {.fallback = "mm", .choices = {"mm", "in"}});
  const BoolField keep("keep", "Keep it.", false);
  const IntegerField depth("depth", "How deep.", {.minimum = 1, .maximum = 3, .fallback = 2});
  const TextField cursor("cursor", "Where to go on.");
  const json schema = object_schema({units, keep, depth, cursor});

  EXPECT_EQ(schema, json::parse(R"({
    "type": "object", "additionalProperties": false,
    "properties": {
      "units": {"type": "string", "description": "Display units.", "enum": ["mm", "in"], "default": "mm"},
      "keep": {"type": "boolean", "description": "Keep it.", "default": false},
      "depth": {"type": "integer", "description": "How deep.", "minimum": 1, "maximum": 3, "default": 2},
      "cursor": {"type": "string", "description": "Where to go on."}
    }
  })"));
  const json filled = schema::with_defaults(json::object(), schema);
  for (const json& args : {json::object(), filled}) {
    EXPECT_EQ(units.read(args), "mm");
    EXPECT_FALSE(keep.read(args));
    EXPECT_EQ(depth.read(args), 2);
    EXPECT_FALSE(cursor.find(args));
  }
  const json given = {{"units", "in"}, {"keep", true}, {"depth", 3}, {"cursor", "abc"}};
  EXPECT_EQ(units.read(given), "in");
  EXPECT_TRUE(keep.read(given));
  EXPECT_EQ(depth.read(given), 3);
  EXPECT_EQ(cursor.find(given), "abc");
}

TEST(ArgumentFields, RequiredMembersAndReadsWithoutAValue) {
  const TextField name("name", "The name.", {.required = true});
  const IntegerField count("count", "How many.", {.required = true});
  EXPECT_EQ(object_schema({name, count})["required"], json::array({"name", "count"}));
  EXPECT_FALSE(object_schema({}).contains("required"));
  EXPECT_EQ(object_schema({})["properties"], json::object());
  // Without a value or a default, a read is a mistake of the handler's, not of the client's.
  EXPECT_THROW(name.read(json::object()), std::logic_error);
  EXPECT_THROW(count.read({{"count", "many"}}), std::logic_error);
}

TEST(ArgumentFields, IntegersReadAnyNumberWithoutOverflow) {
  const IntegerField count("count", "How many.", {.fallback = 7});
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
  struct Case {
    json value;
    std::int64_t read;
  } cases[] = {
      {5, 5},
      {-5, -5},
      {4.9, 4},
      {json(std::numeric_limits<std::uint64_t>::max()), largest},
      {1e300, largest},
      {-1e300, smallest},
      {"5", 7},
      {nullptr, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(count.read({{"count", c.value}}), c.read) << c.value.dump();
  EXPECT_EQ(count.read(json::array({1})), 7);
}

TEST(ArgumentFields, NumbersWithTheirOwnSchemaOrASharedFragment) {
  const NumberField turns("turns", "How many.", {.minimum = 0.001, .maximum = 1000.0, .fallback = 1.0});
  EXPECT_EQ(turns.schema(), json::parse(R"({"type": "number", "description": "How many.", "minimum": 0.001,
                                            "maximum": 1000.0, "default": 1.0})"));
  EXPECT_EQ(turns.read({{"turns", 2.5}}), 2.5);
  EXPECT_EQ(turns.read({{"turns", 3}}), 3.0);
  EXPECT_EQ(turns.read({{"turns", "2"}}), 1.0);
  EXPECT_FALSE(turns.find(json::object()));

  const NumberField width("width", json{{"type", "number"}, {"minimum", 1e-6}}, true);
  EXPECT_EQ(object_schema({width})["required"], json::array({"width"}));
  EXPECT_EQ(width.read({{"width", 4}}), 4.0);
  EXPECT_THROW(width.read(json::object()), std::logic_error);
}

}  // namespace
}  // namespace kelvo::bus
