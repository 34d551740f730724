#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "kelvo/json.hpp"
#include "test_support.hpp"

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
    EXPECT_EQ(parse_ordered_json_capped(c.text, c.max_depth).has_value(), c.parses)
        << "ordered: " << c.text.substr(0, 40) << " at most " << c.max_depth;
    JsonFault fault;
    EXPECT_EQ(parse_json_strict(c.text, fault, c.max_depth).has_value(), c.parses)
        << "strict: " << c.text.substr(0, 40) << " at most " << c.max_depth;
  }
}

// The strict reader says why it refused, and where: a member given twice and a number past a
// double by their paths from the top, deeper nesting than the cap, anything else as syntax.
TEST(ParseJsonStrict, NamesEachFaultWhereItStands) {
  using Kind = JsonFault::Kind;
  const struct {
    std::string text;
    Kind kind;
    const char* where;
    const char* number;
  } cases[] = {
      {R"({"id":"a","id":"b","cmd":"q"})", Kind::member_twice, "id", ""},
      {R"({"args":{"w":1,"w":-5}})", Kind::member_twice, "args.w", ""},
      {R"({"a":[0,{"p":[{"x":1},{"x":1,"x":2}]}]})", Kind::member_twice, "a[1].p[1].x", ""},
      {R"({"a":1e400})", Kind::number_too_large, "a", "1e400"},
      {R"({"a":{"b":[1,2,-2.5E+309]}})", Kind::number_too_large, "a.b[2]", "-2.5E+309"},
      {"1e999", Kind::number_too_large, "(root)", "1e999"},
      {nested_arrays(513), Kind::too_deep, "", ""},
      {R"({"a":1,})", Kind::syntax, "", ""},
      {R"({"a":1)", Kind::syntax, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    JsonFault fault;
    EXPECT_FALSE(parse_json_strict(c.text, fault).has_value());
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.where, c.where);
    EXPECT_EQ(fault.number, c.number);
  }
  // The same name in two objects is no repetition; a tiny number is no overflow.
  JsonFault fault;
  const std::optional<json> read = parse_json_strict(R"({"a":{"k":1},"b":{"k":2e-400},"c":1e308})", fault);
  ASSERT_TRUE(read) << static_cast<int>(fault.kind);
  EXPECT_EQ(fault.kind, Kind::none);
  EXPECT_EQ(*read, json::parse(R"({"a":{"k":1},"b":{"k":0.0},"c":1e308})"));
}

TEST(ParseOrderedJsonCapped, KeepsTheOrderOfEveryObject) {
  std::optional<ordered_json> value =
      parse_ordered_json_capped(R"({"z": 1, "a": {"y": [true, {"c": null, "b": 2.5}], "x": "t"}, "m": -3})");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->dump(), R"({"z":1,"a":{"y":[true,{"c":null,"b":2.5}],"x":"t"},"m":-3})");
  // A name given twice anywhere, comments and trailing commas: refused. The same name in two
  // objects is no repetition.
  EXPECT_TRUE(parse_ordered_json_capped(R"({"a": {"k": 1}, "b": {"k": 2}})").has_value());
  for (const char* text : {R"({"k": 1, "j": 2, "k": {"n": 3}})", R"([{"a": {"k": 1, "k": 1}}])", R"({"a": 1,})",
                           "{\"a\": 1 // note\n}", "/* x */ {}", "[1e400]"}) {
    EXPECT_FALSE(parse_ordered_json_capped(text).has_value()) << text;
  }
}

// Whether some object of a valid text gives one name twice, told by the library's own events.
bool names_a_member_twice(const std::string& text) {
  struct Names : nlohmann::json_sax<json> {
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { open.emplace_back(); return true; }
    bool key(string_t& name) override { repeated |= !open.back().insert(name).second; return true; }
    bool end_object() override { open.pop_back(); return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } names;
  return json::sax_parse(text, &names) && names.repeated;
}

// Random edits of a configuration-like text, from a fixed seed: the ordered and the strict readers
// never fail in any other way than refusing, and accept what the sorted reader accepts, with the
// same values, unless a name is given twice.
TEST(ParseOrderedJsonCapped, AgreesWithTheSortedReaderOnMutatedInput) {
  const std::string seed =
      R"({"mcpServers": {"b": {"command": "x", "args": ["-v", 2, 3.5e2], "env": {"K": "\u00fc\n"}}}, "theme": null,)"
      R"( "list": [[], {}, [true, false]], "n": -0.25})";
  const std::string alphabet = "{}[]\\\":,0123456789.eE+-truefalsnl \t\n\x80\xc3\xbc";
  kelvo::test::SeededChoices choices;
  const auto next = [&choices](std::uint64_t bound) { return choices.below(bound); };
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = seed;
    for (std::uint64_t edits = 1 + next(4); edits > 0; --edits) {
      const std::size_t at = next(text.size() + 1);
      switch (next(3)) {
        case 0: text.insert(at, 1, alphabet[next(alphabet.size())]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = alphabet[next(alphabet.size())];
      }
    }
    const std::optional<json> sorted = parse_json_capped(text);
    const std::optional<ordered_json> ordered = parse_ordered_json_capped(text);
    ASSERT_EQ(ordered.has_value(), sorted.has_value() && !names_a_member_twice(text)) << text;
    JsonFault fault;
    const std::optional<json> strict = parse_json_strict(text, fault);
    ASSERT_EQ(strict.has_value(), ordered.has_value()) << text;
    if (ordered) {
      ++accepted;
      EXPECT_EQ(json::parse(ordered->dump()), *sorted) << text;
      EXPECT_EQ(*strict, *sorted) << text;
    }
  }
  // The edits leave enough texts valid for the comparison of values to mean something.
  EXPECT_GT(accepted, 100);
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

// Numbers are written with the library's digits, not merely digits that read back the same: the
// shortest round-trip digits of another algorithm differ for a few in a hundred of the doubles a
// float widens to, and a mesh is mostly such numbers.
TEST(DumpJson, WritesTheLibrarysDigitsForEveryDouble) {
  json values = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                 std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 1e21, 1e-5, 1e15,
                 1e16, 123456789012345678.0, static_cast<double>(0.1f), -2.5e-7};
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double any = 0.0;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(coordinate(random));
    values.push_back(static_cast<double>(static_cast<float>(coordinate(random))));
  }
  EXPECT_EQ(dump_json(values), values.dump(-1, ' ', false, json::error_handler_t::replace));
}

// A mesh's arrays are written without a json value per number; the text must still be the library's,
// for every kind of double a mesh or anything else may hold, and whatever the text already holds.
TEST(DumpJson, NumberArraysAreWrittenAsTheLibraryWritesThem) {
  std::mt19937_64 random(20261229);
  const auto generated = [&](auto make) {
    std::vector<double> numbers;
    for (int i = 0; i < 20000; ++i) numbers.push_back(make());
    return numbers;
  };
  const auto from_bits = [](std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  std::uniform_int_distribution<std::int64_t> whole(-(std::int64_t{1} << 53), std::int64_t{1} << 53);
  using limits = std::numeric_limits<double>;
  const std::pair<const char*, std::vector<double>> families[] = {
      {"any bit pattern", generated([&] { return from_bits(random()); })},
      {"coordinates", generated([&] { return coordinate(random); })},
      {"floats widened", generated([&] { return static_cast<double>(static_cast<float>(coordinate(random))); })},
      {"integers", generated([&] { return static_cast<double>(whole(random) >> (random() % 54)); })},
      {"subnormals", generated([&] { return from_bits(random() & 0x800fffffffffffffull); })},
      {"near the plain and exponent forms' borders",
       generated([&] { return std::pow(10.0, static_cast<double>(random() % 50) - 25.0) * (1.0 + coordinate(random) * 1e-3); })},
      {"extremes and signs",
       {0.0, -0.0, limits::min(), -limits::min(), limits::denorm_min(), -limits::denorm_min(), limits::max(),
        limits::lowest(), limits::epsilon(), 1e15, 1e16, 1e-4, 1e-5, 9007199254740993.0, 0.1, 1.0 / 3.0}},
      {"not finite",
       {limits::quiet_NaN(), -limits::quiet_NaN(), limits::signaling_NaN(), limits::infinity(), -limits::infinity()}},
      {"none", {}},
  };
  for (const auto& [family, numbers] : families) {
    std::string text = "prefix";
    append_json_numbers(text, numbers);
    const std::string library = json(numbers).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(text, "prefix" + library) << family;
    // The same numbers held as json values, as a reply built for an in-process caller holds them.
    EXPECT_EQ(dump_json(json(numbers)), library) << family;
  }
  const json whole_and_signed = {0, -1, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::uint64_t>::max(), 0.1, -0.0, limits::quiet_NaN()};
  EXPECT_EQ(dump_json(whole_and_signed), whole_and_signed.dump(-1, ' ', false, json::error_handler_t::replace));
  std::vector<std::uint32_t> indices = {0, 1, 9, 10, 99, 100, std::numeric_limits<std::uint32_t>::max()};
  for (int i = 0; i < 20000; ++i) indices.push_back(static_cast<std::uint32_t>(random() >> (random() % 64)));
  for (const std::vector<std::uint32_t>& list : {indices, std::vector<std::uint32_t>{}}) {
    std::string text = "[";
    append_json_numbers(text, list);
    EXPECT_EQ(text, "[" + json(list).dump());
  }
}

}  // namespace
}  // namespace kelvo
