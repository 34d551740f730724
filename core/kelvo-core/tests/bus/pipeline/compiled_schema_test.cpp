// The compiled schema against the walker of the schema's JSON: over every registered command's
// schema, and over schemas that bend each keyword, many argument objects made from the schema
// itself (valid ones, and ones with a fault put in at every depth) must get the same defaults and
// the same violations, in the same order and words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "bus/command/registry.hpp"
#include "bus/command/schema.hpp"
#include "commands/command_families.hpp"
#include "registry_commands.hpp"

namespace kelvo::bus {
namespace {

// Random JSON arguments drawn from one seeded engine. Every helper draws from it, so a value
// depends on all draws before it: adding, dropping or reordering one changes each later argument.
// The recursion runs from make through make_object and make_array back to make, with any_value
// wherever the schema gives nothing to follow.
class ArgumentMaker {
public:
  explicit ArgumentMaker(std::uint32_t seed) : random_(seed) {}

  // A value for `schema`: mostly one it allows, with a fault now and then at any depth.
  json make(const json& schema, int depth = 0) {
    // A non-object schema, such as the null that make_array passes on when "items" is absent, has
    // no keywords to read and gets any value. Past depth 6 any_value gives scalars only, which
    // ends the nesting.
    if (!schema.is_object() || depth > 6 || chance(0.08)) return any_value(depth);
    // An empty or misshapen enum is passed over, since pick cannot choose among none. One draw in
    // five ignores a usable enum and goes on to the type, which usually gives a value outside the
    // list.
    if (auto options = schema.find("enum"); options != schema.end() && options->is_array() && !options->empty()) {
      if (!chance(0.2)) return (*options)[pick(options->size())];
    }
    switch (pick_type(schema)) {
      case 'o': return make_object(schema, depth);
      case 'a': return make_array(schema, depth);
      case 'n': return make_number(schema, false);
      case 'i': return make_number(schema, true);
      case 's': return chance(0.5) ? json("") : json("text" + std::to_string(pick(100)));
      case 'b': return chance(0.5);
      case 'z': return nullptr;
      default: return any_value(depth);
    }
  }

private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  // An index from 0 to n - 1. `n` must be at least 1: for zero the unsigned subtraction wraps and
  // the index would run past the end, so callers check for empty lists first.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // One letter for the type to make. A list of types is drawn from evenly, after its non-strings
  // are dropped: {"number", 5, "wobble", "null"} leaves three names, and "wobble" becomes '?', for
  // which make takes any value. Without a usable type, "properties" suggests an object before
  // "items" suggests an array.
  char pick_type(const json& schema) {
    auto type = schema.find("type");
    std::vector<std::string> names;
    if (type != schema.end() && type->is_string()) names.push_back(type->get<std::string>());
    if (type != schema.end() && type->is_array()) {
      for (const json& name : *type) {
        if (name.is_string()) names.push_back(name.get<std::string>());
      }
    }
    if (names.empty()) {
      if (schema.contains("properties")) return 'o';
      if (schema.contains("items")) return 'a';
      return '?';
    }
    const std::string& name = names[pick(names.size())];
    if (name == "object") return 'o';
    if (name == "array") return 'a';
    if (name == "number") return 'n';
    if (name == "integer") return 'i';
    if (name == "string") return 's';
    if (name == "boolean") return 'b';
    if (name == "null") return 'z';
    return '?';
  }

  json make_number(const json& schema, bool integer) {
    // Values on and just beside each bound, where inclusive and exclusive limits part: a minimum
    // of 10 adds 10, 9, 11 and 10 less or more 1e-9. Bounds that are not numbers, as "9" in
    // quotes, add nothing.
    std::vector<double> near;
    for (const char* keyword : {"minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum"}) {
      auto bound = schema.find(keyword);
      if (bound == schema.end() || !bound->is_number()) continue;
      const double b = bound->get<double>();
      near.insert(near.end(), {b, b - 1, b + 1, b - 1e-9, b + 1e-9});
    }
    if (!near.empty() && chance(0.6)) {
      const double x = near[pick(near.size())];
      return integer && chance(0.7) ? json(static_cast<std::int64_t>(std::floor(x))) : json(x);
    }
    // Whole numbers from -1000 to 999, and one time in five a half such as 3.5, which is never an
    // integer.
    if (integer) return chance(0.8) ? json(static_cast<std::int64_t>(pick(2000)) - 1000) : json(0.5 + pick(10));
    return std::uniform_real_distribution<double>(-1e3, 1e3)(random_);
  }

  json make_array(const json& schema, int depth) {
    std::size_t low = 0;
    std::size_t high = 4;
    if (auto min = schema.find("minItems"); min != schema.end() && min->is_number()) {
      // A fractional bound is cut to a whole count, so minItems 2.5 gives 2; a negative one
      // becomes 0 before the cast to an unsigned type.
      low = static_cast<std::size_t>(std::max(0.0, min->get<double>()));
    }
    if (auto max = schema.find("maxItems"); max != schema.end() && max->is_number()) {
      high = static_cast<std::size_t>(std::max(0.0, std::min(max->get<double>(), 8.0)));
    }
    // Sizes at both limits and one step beyond them. With minItems 2.5 and maxItems 3 they are 2,
    // 3, 3, 4 and, from the next line, 1; that last is left out at zero, where subtracting would
    // wrap. The cap of 12 holds a large minItems down, as the 8 above does for maxItems.
    std::vector<std::size_t> sizes = {low, high, low + 1, high + 1};
    if (low > 0) sizes.push_back(low - 1);
    const std::size_t size = std::min<std::size_t>(sizes[pick(sizes.size())], 12);
    const json items = schema.value("items", json());
    json array = json::array();
    for (std::size_t i = 0; i < size; ++i) array.push_back(make(items, depth + 1));
    return array;
  }

  json make_object(const json& schema, int depth) {
    json object = json::object();
    const json properties = schema.value("properties", json::object());
    const json required = schema.value("required", json::array());
    if (properties.is_object()) {
      for (const auto& [name, property] : properties.items()) {
        bool needed = false;
        // Comparing as JSON lets a required entry that is no string, such as 3, simply match no
        // name instead of throwing.
        for (const json& r : required) needed = needed || r == name;
        // Required members are left out one time in ten, to be missed; optional ones more often
        // than not, so that defaults have gaps to fill.
        if (chance(needed ? 0.9 : 0.45)) object[name] = make(property, depth + 1);
      }
    }
    if (chance(0.15)) object["unknown" + std::to_string(pick(3))] = any_value(depth + 1);
    if (chance(0.03)) object[""] = any_value(depth + 1);
    return object;
  }

  json any_value(int depth) {
    static const json scalars[] = {
        nullptr,
        true,
        false,
        0,
        -0.0,
        1,
        -1,
        2.5,
        1e300,
        -1e300,
        5e-324,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        "",
        "a",
        "a \"quoted\" \xc3\xa9 text",
    };
    const std::size_t n = std::size(scalars);
    // Two choices beyond the scalars stand for a pair in an array and a pair in an object. From
    // depth 4 on they are not offered, so the recursion ends.
    const std::size_t choice = pick(n + (depth < 4 ? 2 : 0));
    if (choice < n) return scalars[choice];
    if (choice == n) return json::array({any_value(depth + 1), any_value(depth + 1)});
    return json{{"x", any_value(depth + 1)}, {"y", any_value(depth + 1)}};
  }

  std::mt19937 random_;
};

// Everything a violation carries, so that a difference shows as text.
std::vector<std::string> described(const ViolationList& violations) {
  std::vector<std::string> lines;
  for (const SchemaViolation& v : violations.kept) {
    lines.push_back(v.path + "|" + v.text + "|" + v.messageId + "|" + v.message_template + "|" + v.args.dump());
  }
  // The count is compared too, or two lists that keep the same violations but drop different
  // numbers of them would look equal.
  lines.push_back("omitted " + std::to_string(violations.omitted));
  return lines;
}

// Counts in `refused` the arguments the schema refused, so a caller can tell both kinds were tried.
void expect_same_walks(const std::string& name, const json& schema, ArgumentMaker& maker, int count,
                       std::size_t& refused, const std::string& path = {}) {
  // The walker's answer is the expectation. Both validators get the same arguments, already filled
  // with defaults, so a difference in the defaults is caught on its own first. A failed ASSERT
  // leaves only this function; the caller's loop goes on with its next schema.
  const std::shared_ptr<const schema::CompiledSchema> compiled = schema::compile(schema);
  for (int i = 0; i < count; ++i) {
    const json args = maker.make(schema);
    const json filled = schema::with_defaults(args, schema);
    ASSERT_EQ(filled, schema::with_compiled_defaults(args, *compiled)) << name << " " << args.dump();
    const ViolationList expected = schema::validate(filled, schema, path);
    ASSERT_EQ(described(expected), described(schema::validate_compiled(filled, *compiled, path)))
        << name << " " << filled.dump();
    // Counts argument objects, not violations: one with five faults adds 1.
    refused += expected.empty() ? 0 : 1;
  }
}

TEST(CompiledSchema, EveryCommandGetsTheWalkersDefaultsAndViolations) {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  // One maker serves all commands, so a command added to the registry shifts the arguments of
  // those after it.
  ArgumentMaker maker(20261229);
  std::size_t refused = 0;
  std::size_t tried = 0;
  for (const auto& [name, command] : registry) {
    // Checks only that registration left a compiled schema; the comparison below compiles its own
    // from the command's JSON.
    ASSERT_TRUE(command.compiled_schema) << name;
    expect_same_walks(name, command.schema, maker, 60, refused);
    tried += 60;
  }
  // Both kinds of arguments were tried, in numbers.
  EXPECT_GT(refused, tried / 10);
  EXPECT_LT(refused, tried - tried / 10);
}

TEST(CompiledSchema, KeywordsBentOutOfShapeAreReadAsTheWalkerReadsThem) {
  const json schemas[] = {
      json::array(),
      "object",
      json::object(),
      {{"type", json::array()}},
      {{"type", {"number", 5, "wobble", "null"}}},
      {{"type", 7}},
      {{"type", "wobble"}},
      {{"type", {"integer", "string"}}, {"minimum", 0}, {"maximum", "9"}, {"exclusiveMaximum", 1e20}},
      {{"enum", "a"}},
      {{"enum", json::array()}},
      {{"enum", {1, 2.0, "x", nullptr, json::array({1}), {{"k", true}}}}},
      {{"type", "array"}, {"minItems", 2.5}, {"maxItems", 3}, {"items", "number"}},
      {{"type", "array"}, {"minItems", "2"}, {"items", {{"type", "array"}, {"items", {{"enum", {0, 1}}}}}}},
      {{"required", {"a", 3, "a", ""}}, {"additionalProperties", false}},
      {{"properties", 5}, {"additionalProperties", false}},
      {{"properties", {{"", {{"type", "integer"}}}, {"a", 3}, {"b", {{"default", {1, 2}}}}}},
       {"additionalProperties", "no"}},
      {{"properties", {{"", {{"type", "integer"}, {"default", 1.5}}}, {"z", {{"type", "string"}, {"default", 0}}}}},
       {"required", {"", "q"}},
       {"additionalProperties", false}},
      {{"type", "object"},
       {"properties",
        {{"deep",
          {{"type", "object"},
           {"properties", {{"list", {{"type", "array"}, {"maxItems", 0}, {"items", {{"type", "object"}, {"required", {"n"}}}}}}}},
           {"additionalProperties", false}}}}}},
  };
  ArgumentMaker maker(7);
  std::size_t refused = 0;
  for (std::size_t i = 0; i < std::size(schemas); ++i) {
    // The starting path goes to both validators, so the places they name are compared at the root,
    // under a plain name and under a nested one: 900 objects for each schema.
    for (const std::string path : {"", "args", "a.b[2]"}) {
      expect_same_walks("schema " + std::to_string(i) + " at '" + path + "'", schemas[i], maker, 300, refused, path);
    }
  }
}

// A flood of faults keeps the first hundred and counts the rest, in both.
TEST(CompiledSchema, AFloodIsCutWhereTheWalkerCutsIt) {
  const json schema = {{"type", "array"}, {"items", {{"type", "integer"}, {"minimum", 10}}}};
  json values = json::array();
  // A hundred strings, a hundred integers below 10 and a hundred that fit, mixed: 0 gives "x", 1
  // is too small, 10 passes. That is well over the hundred violations kept, so the cut falls amid
  // both kinds of fault.
  for (int i = 0; i < 300; ++i) values.push_back(i % 3 == 0 ? json("x") : json(i % 20));
  const ViolationList walked = schema::validate(values, schema);
  EXPECT_EQ(walked.omitted, walked.total() - ViolationList::max_kept);
  EXPECT_EQ(described(walked), described(schema::validate_compiled(values, *schema::compile(schema))));
}

}  // namespace
}  // namespace kelvo::bus
