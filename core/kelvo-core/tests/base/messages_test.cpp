/*
 * Checks message templates, number wording and the conversion between message arguments and JSON.
 * Rendering chooses plural or select branches, fills placeholders and leaves visible whatever it
 * can't fill; a template that doesn't parse comes back untouched. The number tests separate three
 * spellings that differ in precision and in when they turn to an exponent. The last tests carry
 * arguments as typed data and compare the resulting JSON, including its dumped text, because
 * number kinds matter there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <variant>

#include "kelvo/messages.hpp"

namespace kelvo {
namespace {

struct RenderCase {
  const char* text;
  json args;
  const char* expected;
};

// Prints the template and its arguments on a mismatch, since the shared assertion line can't tell
// which case failed.
void expect_renders(const std::vector<RenderCase>& cases) {
  for (const RenderCase& c : cases) {
    EXPECT_EQ(render_message(c.text, c.args), c.expected) << c.text << " with " << c.args.dump();
  }
}

TEST(RenderMessage, PluralForms) {
  const char* faces = "{faces, plural, one {# face} other {# faces}}";
  const char* choice = "{count, plural, one {{last}} =2 {{first} or {last}} other {{rest} or {last}}}";
  const json names = {{"first", "a"}, {"last", "c"}, {"rest", "a, b"}};
  // Copies the shared names before adding the count, so one case can't affect another.
  auto with = [&](int count) {
    json args = names;
    args["count"] = count;
    return args;
  };
  // Both 1 and -1 take the "one" branch, and 2.0 counts as the whole number 2. A fraction, a text
  // or a missing value takes "other", and "#" then shows the unfilled placeholder. An exact "=2"
  // branch wins over "other". Within a select, "#" still means the surrounding plural's number,
  // while a nested plural gives it its own, hence "4 9".
  expect_renders({
      {faces, {{"faces", 1}}, "1 face"},
      {faces, {{"faces", -1}}, "-1 face"},
      {faces, {{"faces", 0}}, "0 faces"},
      {faces, {{"faces", 2}}, "2 faces"},
      {faces, {{"faces", 2.0}}, "2 faces"},
      {faces, {{"faces", 2.5}}, "{faces} faces"},
      {faces, {{"faces", "2"}}, "{faces} faces"},
      {faces, json::object(), "{faces} faces"},
      {faces, json::array(), "{faces} faces"},
      {choice, with(2), "a or c"},
      {choice, with(1), "c"},
      {choice, with(0), "a, b or c"},
      {choice, with(3), "a, b or c"},
      {"{n, plural, other {# {k, select, a {is #} other {no}}}}", {{"n", 4}, {"k", "a"}}, "4 is 4"},
      {"{n, plural, other {# {m, plural, other {#}}}}", {{"n", 4}, {"m", 9}}, "4 9"},
  });
}

TEST(RenderMessage, SelectAndArguments) {
  const char* end = "{end, select, start {start} other {end}}";
  // A select value that is no text, such as 1, takes "other", and spaces inside a branch are kept.
  // Booleans, null, arrays and objects without a "message" leave the placeholder standing; an
  // object with one contributes that text. Inserted text isn't rendered again, so a value of "{x}"
  // stays "{x}".
  expect_renders({
      {end, {{"end", "middle"}}, "end"},
      {end, {{"end", 1}}, "end"},
      {end, {{"end", "start"}}, "start"},
      {"{shared, select, yes { or meet more than one other} other {}}", {{"shared", "yes"}}, " or meet more than one other"},
      {"{shared, select, yes { or more} other {}}", {{"shared", "no"}}, ""},
      {"[{v}]", {{"v", true}}, "[{v}]"},
      {"[{v}]", {{"v", nullptr}}, "[{v}]"},
      {"[{v}]", {{"v", json::array()}}, "[{v}]"},
      {"[{v}]", {{"v", 1.5}}, "[1.5]"},
      {"[{v}]", {{"v", 9007199254740992.0}}, "[9007199254740992]"},
      {"[{v}]", {{"v", 18446744073709551615ull}}, "[18446744073709551615]"},
      {"[{v}]", {{"v", 1e20}}, "[1e+20]"},
      {"[{v}]", {{"v", -0.0}}, "[0]"},
      {"[{v}]", {{"v", {{"message", "nested"}}}}, "[nested]"},
      {"[{v}]", {{"v", {{"text", "no message"}}}}, "[{v}]"},
      {"[{v}]", {{"v", "{x}"}}, "[{x}]"},
      {"[{ v }]", {{"v", "spaced"}}, "[spaced]"},
      {"[{v}]", "not an object", "[{v}]"},
  });
}

TEST(RenderMessage, NamesThePlaceholdersItLeftUnfilled) {
  // Names are reported just for the branch that was chosen: with k as "x", "inner" is listed and
  // "outer" isn't. A quoted '{min}' is literal text and so isn't unfilled.
  const struct {
    const char* text;
    json args;
    std::vector<std::string> unfilled;
  } cases[] = {
      {"{a} and {b}", {{"a", 1}}, {"b"}},
      {"Send '{min}' or {max}", {{"max", 2}}, {}},
      {"{k, select, x {{inner}} other {{outer}}}", {{"k", "x"}}, {"inner"}},
      {"{n, plural, one {# {what}} other {# {whats}}}", {{"n", 2}, {"whats", "boxes"}}, {}},
      {"{v}", {{"v", json::array()}}, {"v"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> unfilled;
    // The counter is shared and keeps growing, so the test compares the rise, not the total. Both
    // renderings below fall inside the measured span, yet the rise equals the names of one: "{a}
    // and {b}" without b adds 1, not 2.
    const std::uint64_t before = unfilled_placeholders_rendered();
    EXPECT_EQ(render_checked(c.text, c.args, unfilled), render_message(c.text, c.args)) << c.text;
    EXPECT_EQ(unfilled, c.unfilled) << c.text;
    EXPECT_EQ(unfilled_placeholders_rendered() - before, c.unfilled.size()) << c.text;
  }
}

TEST(RenderMessage, Quoting) {
  // Two apostrophes make one, inside a quoted stretch as well as outside. A single one opens a
  // quote only before a special character, so "it's" and a trailing apostrophe stay as they are.
  // "#" is special just inside a plural, which is why the quote before it survives at top level.
  expect_renders({
      {"''{name}''", {{"name", "x"}}, "'x'"},
      {"Send '{ id, cmd, args }'. Call query.commands to see the available commands.", json::object(),
       "Send { id, cmd, args }. Call query.commands to see the available commands."},
      {"it's {name}", {{"name", "x"}}, "it's x"},
      {"{n, plural, other {'#' is #}}", {{"n", 3}}, "# is 3"},
      {"top '# and #", json::object(), "top '# and #"},
      {"'{a ''b'' c}'", json::object(), "{a 'b' c}"},
      {"ends with '", json::object(), "ends with '"},
  });
}

TEST(RenderMessage, BrokenTemplatesComeBackUnchanged) {
  // One fault rejects the whole template: in "{name} then {n, date}" even the valid name stays
  // unfilled. The faults include a missing "other", a repeated select key, an exact number in a
  // select, a stray brace and an unclosed quote.
  for (const char* broken : {"{n, number}", "{n, plural, one {x}}", "{k, select, a {x} a {y} other {z}}",
                             "{k, select, =2 {x} other {y}}", "a } b", "{1bad}", "{}", "'{unclosed",
                             "{n, plural, other {x}", "{name} then {n, date}", "{n, plural, other x}"}) {
    EXPECT_EQ(render_message(broken, {{"name", "v"}, {"n", 1}, {"k", "a"}}), broken);
  }
}

TEST(FormatNumber, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    // Enough digits are written to read back the same double, so 0.1 stays short while 0.1 + 0.2
    // needs seventeen. Whole numbers switch to an exponent at 1e15, and negative zero loses its
    // sign.
    const char* text;
  } cases[] = {{0.1, "0.1"},
               {25.4, "25.4"},
               {1234567.5, "1234567.5"},
               {999999999999999.0, "999999999999999"},
               {1e15, "1e+15"},
               {0.000001, "1e-06"},
               {1.0 / 3.0, "0.3333333333333333"},
               {0.1 + 0.2, "0.30000000000000004"},
               {-12, "-12"},
               {-0.0, "0"},
               {1e-7, "1e-07"},
               {-1e20, "-1e+20"},
               {5000, "5000"},
               {2.5, "2.5"},
               {INFINITY, "inf"}};
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
}

TEST(FormatNumber, PlainNumberTextAndJsonNumber) {
  EXPECT_EQ(plain_number_text(40), "40");
  EXPECT_EQ(plain_number_text(-3), "-3");
  EXPECT_EQ(plain_number_text(0.0125), "0.0125");
  // This spelling keeps six significant digits, so unlike format_number it doesn't read back as
  // the same value.
  EXPECT_EQ(plain_number_text(1234567.5), "1.23457e+06");
  EXPECT_EQ(plain_number_text(1e-7), "1e-07");
  EXPECT_EQ(plain_number_text(-0.0), "0");

  // A whole double becomes a JSON integer, so it is written without ".0"; from 1e15 it stays a
  // float. Negative zero becomes the integer 0, which drops the sign.
  EXPECT_TRUE(json_number(10.0).is_number_integer());
  EXPECT_EQ(json_number(10.0), 10);
  EXPECT_TRUE(json_number(1e15).is_number_float());
  EXPECT_TRUE(json_number(0.4).is_number_float());
  EXPECT_TRUE(json_number(-0.0).is_number_integer());
  EXPECT_EQ(json_number(-0.0).dump(), "0");
}

TEST(DescribeJsonValue, PhrasesForEveryType) {
  json text = describe_json_value("abc");
  EXPECT_EQ(text, (json{{"message", "the string \"abc\""},
                        {"messageId", "json_value.string"},
                        {"messageArgs", {{"text", "abc"}}}}));
  EXPECT_EQ(describe_json_value("ABC")["message"], "the string \"ABC\"");
  EXPECT_EQ(describe_json_value(false), (json{{"message", "false"}, {"messageId", "json_value.false"}}));
  // The argument carries the number as text, "7", while false, whose wording never varies, has no
  // arguments at all.
  EXPECT_EQ(describe_json_value(7), (json{{"message", "7"}, {"messageId", "json_value.number"}, {"messageArgs", {{"number", "7"}}}}));
  EXPECT_EQ(describe_json_value(json::array())["message"], "an array");
  EXPECT_EQ(describe_json_value(json::object())["message"], "an object");
  EXPECT_EQ(describe_json_value(nullptr)["message"], "nothing");
  EXPECT_EQ(join_options({"dark", "light", "system"}), "dark, light, system");
  EXPECT_EQ(join_options({}), "");
}

TEST(MessagePayload, IdAndArgumentsOnlyWhenThereAreAny) {
  // Without an id the arguments are dropped too, even though one was passed.
  EXPECT_EQ(message_payload("t", "", {{"a", 1}}), (json{{"message", "t"}}));
  EXPECT_EQ(message_payload("t", "x.y", json::object()), (json{{"message", "t"}, {"messageId", "x.y"}}));
  EXPECT_EQ(message_payload("t", "x.y", {{"a", 1}}), (json{{"message", "t"}, {"messageId", "x.y"}, {"messageArgs", {{"a", 1}}}}));
}


// Arguments carried as plain data must reach the reply spelled as if they had been put in JSON
// directly: a text literal as a text (not the bool a pointer converts to), a whole double as the
// integer json_number writes, a later set over an earlier one of the same name.
TEST(MessageArguments, WrittenAsTheJsonTheyStandFor) {
  const std::string id = "vw:3";
  MessageArguments args{{"id", id}, {"word", "front"}, {"count", std::int64_t{2}}, {"flag", true}};
  // The second "count" replaces the 2 given at construction instead of adding an entry, and set
  // returns the arguments so that calls can be chained.
  args.set("length", message_number(40.0)).set("ratio", message_number(0.25)).set("count", std::uint64_t{7});
  args.set("names", std::vector<std::string>{"a", "b"});
  const json expected = {{"id", "vw:3"},  {"word", "front"}, {"count", 7u},
                         {"flag", true},  {"length", 40},    {"ratio", 0.25},
                         {"names", {"a", "b"}}};
  EXPECT_EQ(message_arguments_json(args), expected);
  // JSON equality treats 40 and 40.0 as equal, so the dumped text is compared as well to catch a
  // number of the wrong kind.
  EXPECT_EQ(dump_json(message_arguments_json(args)), dump_json(expected));
  ASSERT_NE(args.find("word"), nullptr);
  EXPECT_EQ(std::get<std::string>(args.find("word")->value), "front");
  EXPECT_EQ(args.find("missing"), nullptr);
  // A whole value too large for json_number's integer form stays a double here as well.
  EXPECT_TRUE(std::holds_alternative<double>(message_number(1e15)));
  EXPECT_TRUE(MessageArguments{}.empty());
}

// Arguments worded as JSON come back as the same JSON once carried as data, a nested message object
// as a record; a value no argument stands for is a broken invariant.
TEST(MessageArguments, ReadFromTheJsonTheyAreWrittenAs) {
  const json nested = {{"message", "the kernel refused"}, {"messageId", "kernel.refused"}, {"messageArgs", {{"face", 3u}}}};
  // Covers the kinds an argument can hold: bool, unsigned and signed integers, double, text, lists
  // of texts and of doubles, and a nested message.
  const json args = {{"flag", false},         {"count", 7u},        {"offset", -2},
                     {"ratio", 0.25},         {"word", "front"},    {"names", {"a", "b"}},
                     {"point", {1.5, 2.5}},   {"reason", nested}};
  const MessageArguments read = message_arguments_from_json(args);
  EXPECT_EQ(dump_json(message_arguments_json(read)), dump_json(args));
  ASSERT_NE(read.find("reason"), nullptr);
  const MessageRecord reason = std::get<MessageRecord>(read.find("reason")->value);
  EXPECT_EQ(reason, (MessageRecord{"the kernel refused", "kernel.refused", {{"face", 3u}}}));
  EXPECT_EQ(dump_json(message_record_json(reason)), dump_json(nested));
  EXPECT_EQ(message_record_from_json(nested), reason);
  // JSON that isn't a message object gives an empty record rather than an exception.
  EXPECT_EQ(message_record_from_json(json("text")), MessageRecord{});
  // Null has no matching kind, and neither does a list of integers, although the list of fractions
  // above was accepted.
  for (const json& unheld : {json{{"none", nullptr}}, json{{"whole", {1, 2}}}}) {
    EXPECT_THROW(message_arguments_from_json(unheld), std::invalid_argument) << unheld;
  }
}

}  // namespace
}  // namespace kelvo
