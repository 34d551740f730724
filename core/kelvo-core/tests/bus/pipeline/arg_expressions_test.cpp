/*
 * Runs argument expressions against a document's parameters without a bus: each test builds a
 * document slot or timeline records by hand and calls the functions directly. An expression is
 * filed under a dotted path; its text is evaluated through a lookup made from the slot, and from a
 * replay when one is given, and the number is put at that path in the arguments. A refusal hands
 * the arguments back unchanged with an error naming the path. The later tests follow names instead
 * of values: through replayed renames, through rewritten expression text, and through timeline
 * records that count as using expressions or parameters.
 */
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/schema/arg_expressions.hpp"

namespace kelvo::bus {
namespace {

// Only the name and the expression text are set. The value is left to the lookup, so "3" here
// reads as the number 3.0 in the tests.
doc::DocumentParameter parameter(std::string name, std::string expression) {
  doc::DocumentParameter made;
  made.name = std::move(name);
  made.expression = std::move(expression);
  return made;
}

// The list replaces the document's whole parameter table, so a test's document holds just the
// parameters it names.
DocumentSlot slot_with(std::vector<doc::DocumentParameter> parameters) {
  DocumentSlot slot;
  slot.document.emplace("Part", "mm");
  slot.document->parameters().assign(std::move(parameters));
  return slot;
}

// With w at 3, "2 * w" gives 6.0, which takes the place of the 10 that was sent.
TEST(ArgumentExpressions, ValuesReplaceSlotsWhileTheRecordKeepsTheText) {
  DocumentSlot slot = slot_with({parameter("w", "3")});
  const json sent = {{"distance", 10}, {"expressions", {{"distance", "2 * w"}}}};
  ArgsResolution resolved = resolve_argument_expressions(sent, slot, "feature.extrude");
  ASSERT_TRUE(resolved.ok);
  // JSON numbers compare equal across integer and float, so the comparison with 6.0 alone would
  // also accept an integer 6.
  EXPECT_TRUE(resolved.args["distance"].is_number_float());
  EXPECT_EQ(resolved.args["distance"], 6.0);
  // The expression text stays beside the computed value, so the same arguments can be evaluated
  // again when w changes.
  EXPECT_EQ(resolved.args["expressions"], sent["expressions"]);

  // Absent slots are filled, also inside a present object and a list element.
  const json nested = {{"extent", {{"end", json::object()}}},
                       {"edges", {{{"radius", 1}}, {{"radius", 2}}}},
                       {"expressions", {{"extent.end.distance", "w"}, {"edges.1.radius", "w + 1"}, {"gap", "w/2"}}}};
  // Positions in a path count from 0: "edges.1.radius" is the second edge, whose 2 becomes 3 + 1 =
  // 4. The last key may be missing from an object that exists, as in the empty "end", and "w/2"
  // gives 1.5, not a whole-number quotient.
  resolved = resolve_argument_expressions(nested, slot, "feature.fillet");
  ASSERT_TRUE(resolved.ok) << resolved.error.message;
  EXPECT_EQ(resolved.args["extent"]["end"]["distance"], 3.0);
  EXPECT_EQ(resolved.args["edges"][1]["radius"], 4.0);
  EXPECT_EQ(resolved.args["gap"], 1.5);
}

TEST(ArgumentExpressions, FailuresNameTheirKindAndPath) {
  DocumentSlot slot = slot_with({parameter("w", "3")});
  // The reason tells which stage refused: "path" for a key or entry that cannot be read, "target"
  // for a place that cannot take a number, "expression" for text that cannot be evaluated. Refused
  // as paths are a leading zero, an empty part, a name of 65 characters, a position of ten digits
  // and a path of 17 parts. With two edges, "edges.2" is a position past the end, while
  // "edges.3.radius" fails on the way to its key. A null target is refused like text, although an
  // absent one would be filled.
  struct Case {
    json args;
    const char* message_id;
    const char* reason;
    std::string path;
  } cases[] = {
      {{{"expressions", json::array()}}, "argument_path.not_an_object", "path", ""},
      {{{"expressions", {{"a", "w"}, {"b", 5}}}}, "argument_path.not_text", "path", "b"},
      {{{"expressions", {{"edges.01.radius", "w"}}}}, "argument_path.not_a_path", "path", "edges.01.radius"},
      {{{"expressions", {{"a..b", "w"}}}}, "argument_path.not_a_path", "path", "a..b"},
      {{{"expressions", {{".a", "w"}}}}, "argument_path.not_a_path", "path", ".a"},
      {{{"expressions", {{"a.", "w"}}}}, "argument_path.not_a_path", "path", "a."},
      {{{"expressions", {{std::string(65, 'a'), "w"}}}}, "argument_path.not_a_path", "path", std::string(65, 'a')},
      {{{"expressions", {{"e.1234567890", "w"}}}}, "argument_path.not_a_path", "path", "e.1234567890"},
      {{{"expressions", {{"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q", "w"}}}}, "argument_path.not_a_path", "path",
       "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q"},
      {{{"expressions", {{"extent.end.distance", "w"}}}}, "argument_path.at_key", "target", "extent.end.distance"},
      {{{"edges", {1, 2}}, {"expressions", {{"edges.3.radius", "w"}}}}, "argument_path.at_key", "target",
       "edges.3.radius"},
      {{{"edges", {1, 2}}, {"expressions", {{"edges.2", "w"}}}}, "argument_path.position_past_end", "target",
       "edges.2"},
      {{{"name", "x"}, {"expressions", {{"name", "w"}}}}, "argument_path.not_a_number", "target", "name"},
      {{{"name", nullptr}, {"expressions", {{"name", "w"}}}}, "argument_path.not_a_number", "target", "name"},
      {{{"d", 1}, {"expressions", {{"d", "w +"}}}}, "argument_path.at_key", "expression", "d"},
  };
  for (const Case& c : cases) {
    ArgsResolution resolved = resolve_argument_expressions(c.args, slot, "feature.extrude");
    ASSERT_FALSE(resolved.ok) << c.args;
    EXPECT_EQ(wire_code(resolved.error.code), "INVALID_ARGUMENT");
    // An error without a mark reads as an empty id, so the case fails on the comparison and no
    // empty mark is dereferenced.
    EXPECT_EQ(resolved.error.messageMark ? resolved.error.messageMark->id : "", c.message_id) << c.args;
    EXPECT_EQ(resolved.error.details["reason"], c.reason) << c.args;
    EXPECT_EQ(resolved.error.details["path"], c.path) << c.args;
    EXPECT_EQ(resolved.error.messageArgs["command"], "feature.extrude");
    // Also holds where another entry was good: in the case with "a" and "b", no value for "a" is
    // left in the arguments.
    EXPECT_EQ(resolved.args, c.args);
  }
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves its ending free.
  ArgsResolution missing = resolve_argument_expressions({{"expressions", {{"extent.end.distance", "w"}}}}, slot, "x.y");
  EXPECT_EQ(missing.error.message.rfind("\"extent.end.distance\": there is no", 0), 0u) << missing.error.message;
  EXPECT_EQ(missing.error.hintMark->id, "argument_path.target.hint");
  // Unlike "w +", this text is complete and fails on an unknown name, so the details carry that
  // name and a position.
  ArgsResolution bad = resolve_argument_expressions({{"d", 1}, {"expressions", {{"d", "w + nope"}}}}, slot, "x.y");
  EXPECT_EQ(bad.error.details["name"], "nope");
  EXPECT_TRUE(bad.error.details.contains("position"));
}

// Keys are taken in sorted order, not as written, so "a" comes before "b" here. "a" could become
// 3, but "b" holds text and fails, and "a" is still 1 in the answer.
TEST(ArgumentExpressions, AllOrNothingInKeyOrder) {
  DocumentSlot slot = slot_with({parameter("w", "3")});
  const json args = {{"a", 1}, {"b", "text"}, {"expressions", {{"b", "w"}, {"a", "w"}}}};
  ExpressionApplication applied = apply_expressions(args, args["expressions"], expression_lookup(slot));
  EXPECT_FALSE(applied.ok);
  EXPECT_EQ(applied.path, "b");
  EXPECT_EQ(applied.args["a"], 1);
  // An empty set of expressions is valid and succeeds, even with no other arguments.
  EXPECT_TRUE(resolve_argument_expressions({{"expressions", json::object()}}, slot, "x.y").ok);
}

// The renames a to b and b to a lead back to their start. The lookup must stop there and answer
// nothing, where following them without end would hang a replay. "old" leads to "c", which the
// replay's own parameters hold as 7.
TEST(ArgumentExpressions, ReplayRenamesEndOnACycle) {
  DocumentSlot slot = slot_with({parameter("old", "1")});
  ReplayContext replay;
  replay.parameters = {parameter("c", "7")};
  replay.renames = {{"a", "b"}, {"b", "a"}, {"old", "c"}};
  // Without a replay the renames play no part, and "old" is the document's 1.
  EXPECT_EQ(expression_lookup(slot)("old"), 1.0);
  expr::Lookup lookup = expression_lookup(slot, &replay);
  EXPECT_FALSE(lookup("a"));
  EXPECT_EQ(lookup("old"), 7.0);
}

// The seed decides; a discarded record naming a parameter deleted since reads the document's own.
TEST(ArgumentExpressions, ASeededReplayReadsOnlyWhatTheSeedLacksFromTheDocument) {
  DocumentSlot slot = slot_with({parameter("q", "3"), parameter("c", "1")});
  ReplayContext replay;
  replay.parameters = {parameter("c", "7")};
  expr::Lookup lookup = expression_lookup(slot, &replay);
  // "c" is in both places, and the seed's 7 wins over the document's 1. "q" is only in the
  // document and reads 3, and "x" is in neither, so it has no value.
  EXPECT_EQ(lookup("c"), 7.0);
  EXPECT_EQ(lookup("q"), 3.0);
  EXPECT_FALSE(lookup("x"));
}

// A rename rewrites every record of the recipe, so one replayed before it asks for the later name
// while the parameter still carries the earlier one.
TEST(ArgumentExpressions, ReplayedRecordsFindAParameterUnderTheNameItTakesLater) {
  DocumentSlot slot = slot_with({parameter("w", "3")});
  ReplayContext replay;
  replay.renames = {{"w", "width"}, {"width", "span"}};
  expr::Lookup lookup = expression_lookup(slot, &replay);
  // Two renames lie between "span" and the document's "w", so the lookup has to go back through
  // the chain, not just one step.
  EXPECT_EQ(lookup("span"), 3.0);
  EXPECT_EQ(lookup("width"), 3.0);
  EXPECT_FALSE(lookup("x"));
  // The same slot without the replay does not know "span", which shows that the renames alone made
  // it readable.
  EXPECT_FALSE(expression_lookup(slot)("span"));
}

TEST(ArgumentExpressions, NamesRenamesAndTimelines) {
  ExpressionNames names = expression_names({{"b", "x + y"}, {"a", "y * z"}});
  ASSERT_TRUE(names.ok);
  // Names come once each, in order of first use over the sorted keys: "a" gives y and z, then "b"
  // adds only x.
  EXPECT_EQ(names.names, (std::vector<std::string>{"y", "z", "x"}));
  EXPECT_FALSE(expression_names({{"a", 3}}).ok);
  // For an entry that is not text, the error's name is the entry's key, here "a", and not a
  // parameter.
  EXPECT_EQ(expression_names({{"a", 3}}).error.name, "a");
  // Every use of the name is replaced, and the spacing around it is kept as written.
  EXPECT_EQ(rename_in_expressions({{"d", "w*2 + w"}}, "w", "width"), json({{"d", "width*2 + width"}}));
  EXPECT_EQ(rename_in_expressions({{"d", "w"}}, "w", "pi"), json({{"d", "w"}}));
  // One entry that is not text leaves the whole set as it was, so "d" keeps "w" although it could
  // have been renamed.
  EXPECT_EQ(rename_in_expressions({{"d", "w"}, {"e", 1}}, "w", "v"), json({{"d", "w"}, {"e", 1}}));

  // An expressions member with nothing in it does not count as use; one record with an entry is
  // enough for the whole timeline.
  journal::Record empty;
  empty.args = {{"expressions", json::object()}};
  journal::Record used;
  used.args = {{"expressions", {{"d", "w"}}}};
  EXPECT_FALSE(timeline_uses_expressions({empty}));
  EXPECT_TRUE(timeline_uses_expressions({empty, used}));
}

TEST(ArgumentExpressions, ConfigurationInputsAreFoundAlsoInsideASuppressedRecord) {
  const auto record = [](std::string command, json args) {
    journal::Record made;
    made.command = std::move(command);
    made.args = std::move(args);
    return made;
  };
  const json inputs = {{{"name", "w"}, {"expression", "1"}}};
  struct Case {
    journal::Record record;
    json found;  // null: none
  };
  // Inputs count only as a list, and only for a configuration, whether recorded directly or
  // wrapped in a suppressed record's arguments. An empty list is still found, which differs from
  // none; an object in place of the list, or arguments that are no object, give none.
  const std::vector<Case> cases = {
      {record("feature.configuration", {{"name", "Small"}, {"inputs", inputs}}), inputs},
      {record("feature.configuration", {{"name", "Small"}}), nullptr},
      {record("feature.configuration", {{"inputs", {{"name", "w"}}}}), nullptr},
      {record("feature.suppressed", {{"command", "feature.configuration"}, {"arguments", {{"inputs", json::array()}}}}),
       json::array()},
      {record("feature.suppressed", {{"command", "body.box"}, {"arguments", {{"inputs", inputs}}}}), nullptr},
      {record("feature.suppressed", {{"command", "feature.configuration"}, {"arguments", json::array()}}), nullptr},
      {record("body.box", {{"inputs", inputs}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.command + " " + c.record.args.dump());
    const json* found = configuration_inputs(c.record);
    // A null pointer is turned into JSON null, so both outcomes can be compared with the expected
    // value in one check.
    EXPECT_EQ(found ? *found : json(nullptr), c.found);
    EXPECT_EQ(timeline_uses_parameters({c.record}), !c.found.is_null());
  }
  // Expressions count as using parameters too, in a command that has no configuration inputs.
  EXPECT_TRUE(timeline_uses_parameters({record("body.box", {{"expressions", {{"width", "w"}}}})}));
}

}  // namespace
}  // namespace kelvo::bus
