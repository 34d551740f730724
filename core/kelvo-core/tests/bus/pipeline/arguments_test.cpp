/*
 * Checks the typed argument fields, each of which writes its part of a command's schema and also
 * reads its value from the arguments. The tests compare the schema with literal JSON, then read
 * from arguments that are complete, empty or of the wrong type. A read falls back on the field's
 * default and throws when there is none, while a find answers empty for a missing member. Reads do
 * not rely on the schema check having run, so values it would refuse are passed in directly.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"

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

  // The cursor has no default, so its schema shows none, and as no field is required the
  // "required" member is left out altogether.
  EXPECT_EQ(schema, json::parse(R"({
    "type": "object", "additionalProperties": false,
    "properties": {
      "units": {"type": "string", "description": "Display units.", "enum": ["mm", "in"], "default": "mm"},
      "keep": {"type": "boolean", "description": "Keep it.", "default": false},
      "depth": {"type": "integer", "description": "How deep.", "minimum": 1, "maximum": 3, "default": 2},
      "cursor": {"type": "string", "description": "Where to go on."}
    }
  })"));
  // Filling adds units, keep and depth but not the cursor, so a find of the cursor is empty for
  // both sets of arguments.
  const json filled = schema::with_defaults(json::object(), schema);
  for (const json& args : {json::object(), filled}) {
    EXPECT_EQ(units.read(args), "mm");
    EXPECT_FALSE(keep.read(args));
    EXPECT_EQ(depth.read(args), 2);
    EXPECT_FALSE(cursor.find(args));
  }
  // Each value sent differs from its field's default, so a read that ignored the arguments would
  // be noticed.
  const json given = {{"units", "in"}, {"keep", true}, {"depth", 3}, {"cursor", "abc"}};
  EXPECT_EQ(units.read(given), "in");
  EXPECT_TRUE(keep.read(given));
  EXPECT_EQ(depth.read(given), 3);
  EXPECT_EQ(cursor.find(given), "abc");
}

TEST(ArgumentFields, RequiredMembersAndReadsWithoutAValue) {
  const TextField name("name", "The name.", {.required = true});
  const IntegerField count("count", "How many.", {.required = true});
  // Required names are listed in the order the fields are given. With no fields the list is
  // absent, while "properties" stays as an empty object.
  EXPECT_EQ(object_schema({name, count})["required"], json::array({"name", "count"}));
  EXPECT_FALSE(object_schema({}).contains("required"));
  EXPECT_EQ(object_schema({})["properties"], json::object());
  // Without a value or a default, a read is a mistake of the handler's, not of the client's.
  EXPECT_THROW(name.read(json::object()), std::logic_error);
  // A value of the wrong type counts as no value, so without a default it throws just as an absent
  // one does.
  EXPECT_THROW(count.read({{"count", "many"}}), std::logic_error);
}

// A number outside the 64-bit signed range is held to the nearest end: 1e300 reads as the largest
// value and -1e300 as the smallest. Converting such a double directly would be undefined behaviour
// in C++. A fraction is cut, so 4.9 reads as 4, and the text "5" is not parsed but gives the
// default 7, as null does.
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
  // Arguments that are not an object at all also read as the default and do not throw.
  EXPECT_EQ(count.read(json::array({1})), 7);
}

TEST(ArgumentFields, NumbersWithTheirOwnSchemaOrASharedFragment) {
  const NumberField turns("turns", "How many.", {.minimum = 0.001, .maximum = 1000.0, .fallback = 1.0});
  EXPECT_EQ(turns.schema(), json::parse(R"({"type": "number", "description": "How many.", "minimum": 0.001,
                                            "maximum": 1000.0, "default": 1.0})"));
  EXPECT_EQ(turns.read({{"turns", 2.5}}), 2.5);
  // A whole number sent as a JSON integer is accepted for a number field, while the text "2" below
  // falls back on 1.0.
  EXPECT_EQ(turns.read({{"turns", 3}}), 3.0);
  EXPECT_EQ(turns.read({{"turns", "2"}}), 1.0);
  // A find does not use the default: it is empty here although a read of the same arguments would
  // give 1.0.
  EXPECT_FALSE(turns.find(json::object()));

  // This form takes a ready-made schema and a required flag. It is given no fallback, so a read of
  // empty arguments throws.
  const NumberField width("width", json{{"type", "number"}, {"minimum", 1e-6}}, true);
  EXPECT_EQ(object_schema({width})["required"], json::array({"width"}));
  EXPECT_EQ(width.read({{"width", 4}}), 4.0);
  EXPECT_THROW(width.read(json::object()), std::logic_error);
}

// The default used below is matte, so reading gloss or satin proves that the word sent was looked
// up.
enum class Finish { matte, gloss, satin };

// A choice is read as its value, whatever the bus did or did not fill in; a word the schema would
// have kept out, or a member that is no text, reads as the default like an absent one.
TEST(ArgumentFields, ChoicesAreReadAsTheirValues) {
  // The table is the one source for both directions: its words, in this order, become the schema's
  // "enum", and the default value is written as its word.
  const ChoiceField<Finish> finish("finish", "The finish.",
                                   {{"matte", Finish::matte}, {"gloss", Finish::gloss}, {"satin", Finish::satin}},
                                   Finish::matte);
  EXPECT_EQ(finish.schema(), json::parse(R"({"type": "string", "description": "The finish.",
                                             "enum": ["matte", "gloss", "satin"], "default": "matte"})"));
  struct Case {
    json args;
    Finish read;
  } cases[] = {
      {{{"finish", "gloss"}}, Finish::gloss},
      {{{"finish", "satin"}}, Finish::satin},
      {json::object(), Finish::matte},
      {schema::with_defaults(json::object(), object_schema({finish})), Finish::matte},
      {{{"finish", "shiny"}}, Finish::matte},
      {{{"finish", 1}}, Finish::matte},
  };
  for (const Case& c : cases) EXPECT_EQ(finish.read(c.args), c.read) << c.args.dump();
  // The way back from value to word uses the same table as the reads.
  EXPECT_STREQ(finish.word(Finish::satin), "satin");

  // The values need not be an enum: here two words stand for false and true. With no default
  // given, the schema shows none and a read without the member throws.
  const ChoiceField<bool> side("side", "Which side.", {{"front", false}, {"back", true}}, std::nullopt, true);
  EXPECT_FALSE(side.schema().contains("default"));
  EXPECT_EQ(object_schema({side})["required"], json::array({"side"}));
  EXPECT_TRUE(side.read({{"side", "back"}}));
  EXPECT_THROW(side.read(json::object()), std::logic_error);
}

// A flag writes no default, so that filling defaults leaves a recorded call as its caller sent it.
TEST(ArgumentFields, FlagsAndIdListsReadWhatWasSent) {
  const FlagField preview("preview", "Only look.");
  EXPECT_EQ(preview.schema(), json::parse(R"({"type": "boolean", "description": "Only look."})"));
  EXPECT_EQ(schema::with_defaults(json::object(), object_schema({preview})), json::object());
  EXPECT_TRUE(preview.read({{"preview", true}}));
  // Only a JSON true sets the flag; absent, false and the text "yes" all read as false.
  for (const json& args : {json::object(), json{{"preview", false}}, json{{"preview", "yes"}}}) {
    EXPECT_FALSE(preview.read(args)) << args.dump();
  }

  // The least count becomes "minItems", and "maxItems" is 1000 without being asked for. Being
  // required does not show in the field's own schema, since that belongs to the enclosing object's
  // "required" list.
  const IdListField bodies("bodies", "The bodies.", "Body entity ID.", {.least = 2, .required = true});
  EXPECT_EQ(bodies.schema(), json::parse(R"({"type": "array", "description": "The bodies.", "minItems": 2,
                                             "maxItems": 1000,
                                             "items": {"type": "string", "description": "Body entity ID."}})"));
  EXPECT_FALSE(bodies.present(json::object()));
  // Even for a required field, an absent list is answered as an empty one and does not throw, so a
  // caller that must tell the two apart has to ask whether it is present.
  EXPECT_EQ(bodies.list(json::object()), json::array());
  const json given = {{"bodies", {"bd:1", 7, "bd:2"}}};
  EXPECT_TRUE(bodies.present(given));
  // The list gives the elements as sent, all three, while the read keeps only the text ones and
  // passes over the 7. The ids read can therefore be fewer than the elements sent.
  EXPECT_EQ(bodies.list(given).size(), 3u);
  EXPECT_EQ(bodies.read(given), (std::vector<std::string>{"bd:1", "bd:2"}));
}

}  // namespace
}  // namespace kelvo::bus
