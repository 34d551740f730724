// Every registered command called with arguments made from its own schema and with those arguments
// broken, from a fixed seed and a fixed number of calls: each call answers, none by an exception the
// handler let through, a refused call leaves the document as it was, and an accepted one writes a
// number wherever its answer holds one.
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "document/document.hpp"
#include "document_frame/document_file.hpp"
#include "geometry_family.hpp"
#include "kelvo/messages.hpp"
#include "test_support.hpp"

namespace kelvo::bus::test {
namespace command_fuzz_test {

// Commands that reach past the process by design: they stop it, or wait on a client that draws.
const std::set<std::string> kLeftOut = {"core.shutdown", "view.screenshot", "view.render", "export.video"};
// Members that start another program on the desktop with the written file.
const std::set<std::string> kProgramStarters = {"open", "openWith"};
constexpr int kCallsPerCommand = 24;


class Arguments {
public:
  // `names` are the ids of what the document holds, which most texts name.
  Arguments(std::uint64_t seed, std::string folder, std::map<std::string, std::vector<std::string>> names)
      : rng_(seed), folder_(std::move(folder)), names_(std::move(names)) {}

  json make(const json& schema, int depth = 0, const std::string& member = "") {
    if (!schema.is_object() || depth > 6) return nullptr;
    if (schema.contains("const")) return schema["const"];
    if (schema.contains("enum") && schema["enum"].is_array() && !schema["enum"].empty()) return pick(schema["enum"]);
    // Alternatives beside properties only say which of them must be present.
    for (const char* choice : {"oneOf", "anyOf"}) {
      if (!schema.contains("properties") && schema.contains(choice) && schema[choice].is_array() && !schema[choice].empty()) {
        return make(pick(schema[choice]), depth + 1, member);
      }
    }
    std::string type = "object";
    if (schema.contains("type")) type = schema["type"].is_array() ? pick(schema["type"]).get<std::string>() : schema["type"].get<std::string>();
    if (type == "number" || type == "integer") {
      const double least = schema.value("minimum", schema.value("exclusiveMinimum", -50.0));
      const double most = std::min(schema.value("maximum", schema.value("exclusiveMaximum", least + 100.0)), least + 100.0);
      double value = least + (most - least) * unit();
      if (chance(8)) value = chance(2) ? least : most;
      if (type == "integer") return static_cast<std::int64_t>(std::ceil(value));
      return value;
    }
    if (type == "boolean") return chance(2);
    if (type == "string") {
      if (member.find("path") != std::string::npos || chance(12)) {
        return folder_ + "/out-" + std::to_string(calls_++) + (chance(2) ? ".kelvo" : ".stl");
      }
      if (chance(5)) {
        static const char* const words[] = {"x", "", "Part", "mm", "1 + 2", "XY", "bd:999", "fc:1.99"};
        return words[rng_() % std::size(words)];
      }
      // The ids of the kind the member's name speaks of, else of any kind.
      std::string lowered = member;
      for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const auto& [kind, ids] : names_) {
        if (lowered.find(kind) != std::string::npos && !chance(5)) return ids[rng_() % ids.size()];
      }
      auto kind = names_.begin();
      std::advance(kind, static_cast<long>(rng_() % names_.size()));
      return kind->second[rng_() % kind->second.size()];
    }
    if (type == "array") {
      const std::size_t least = schema.value("minItems", 0u);
      const std::size_t most = std::min<std::size_t>(schema.value("maxItems", least + 3u), least + 3u);
      json items = json::array();
      const std::size_t count = least + rng_() % (most - least + 1);
      const json item = schema.value("items", json::object());
      for (std::size_t i = 0; i < count; ++i) items.push_back(make(item, depth + 1, member));
      return items;
    }
    if (type == "null") return nullptr;
    json object = json::object();
    const json required = schema.value("required", json::array());
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, schema_of] : properties.items()) {
      if (kProgramStarters.contains(name) || name == "expressions") continue;
      const bool needed = std::find(required.begin(), required.end(), name) != required.end();
      if (needed || chance(2)) object[name] = make(schema_of, depth + 1, name);
    }
    return object;
  }

  // The call with every number its schema leaves unbounded above as large as a number holds, at any
  // depth: what a command that took the call answers when its arithmetic overflows.
  static json swollen(const json& value, const json& schema) {
    if (!schema.is_object()) return value;
    const json type = schema.value("type", json());
    const bool number = type == "number" || (type.is_array() && std::find(type.begin(), type.end(), "number") != type.end());
    if (value.is_number() && number && !schema.contains("maximum") && !schema.contains("exclusiveMaximum")) return 1e308;
    json out = value;
    if (value.is_object() && schema.contains("properties") && schema["properties"].is_object()) {
      for (auto& [name, member] : out.items()) {
        if (schema["properties"].contains(name)) member = swollen(member, schema["properties"][name]);
      }
    }
    if (value.is_array() && schema.contains("items")) {
      for (json& element : out) element = swollen(element, schema["items"]);
    }
    return out;
  }

  // One member of a well-formed call broken: left out, of another type, emptied or negated, or one
  // more member beside them.
  json broken(json args) {
    if (!args.is_object() || args.empty() || chance(6)) {
      if (args.is_object()) args["unasked"] = 1;
      return args;
    }
    auto member = args.begin();
    std::advance(member, static_cast<long>(rng_() % args.size()));
    static const json others[] = {nullptr, "x", -1, 0, json::array(), json::object(), true, "bd:999", 1.5};
    switch (rng_() % 3) {
      case 0: args.erase(member); break;
      case 1: *member = others[rng_() % std::size(others)]; break;
      default: *member = member->is_number() ? json(-member->get<double>()) : json(nullptr);
    }
    return args;
  }

private:
  bool chance(unsigned in) { return rng_() % in == 0; }
  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
  json pick(const json& array) { return array[rng_() % array.size()]; }

  std::mt19937_64 rng_;
  std::string folder_;
  std::map<std::string, std::vector<std::string>> names_;  // by the word a member's name holds
  std::uint64_t calls_ = 0;
};

// The places where the written answer holds null though the answer did not: a number the writer
// could not write (`meant` absent: a member written ahead as text, whose nulls are then all suspect).
void nulls_for_numbers(const json& written, const json* meant, const std::string& place, std::vector<std::string>& found) {
  if (written.is_null()) {
    if (meant == nullptr || !meant->is_null()) found.push_back(place.empty() ? "(root)" : place);
    return;
  }
  if (written.is_object()) {
    for (const auto& [name, member] : written.items()) {
      const json* in = meant && meant->is_object() && meant->contains(name) ? &(*meant)[name] : nullptr;
      nulls_for_numbers(member, in, place.empty() ? name : place + "." + name, found);
    }
  } else if (written.is_array()) {
    for (std::size_t i = 0; i < written.size(); ++i) {
      const json* in = meant && meant->is_array() && i < meant->size() ? &(*meant)[i] : nullptr;
      nulls_for_numbers(written[i], in, place + "[" + std::to_string(i) + "]", found);
    }
  }
}

std::vector<std::string> nulls_for_numbers(const Outcome& outcome) {
  std::vector<std::string> found;
  std::string text;
  write_result(text, outcome);
  // A member written ahead through a reply writer may hold nulls of its own, and its numbers were
  // checked as they were written (one not finite sends it back to values): it stands for itself.
  // A member written ahead as an array of numbers holds none.
  json meant = outcome.result;
  for (const auto& [name, written] : outcome.writtenResult) {
    json member = json::parse(written);
    const bool numbers = member.is_array() && std::all_of(member.begin(), member.end(), [](const json& element) {
      return element.is_number() || element.is_null();
    });
    if (!numbers) meant[name] = std::move(member);
  }
  nulls_for_numbers(json::parse(text), &meant, "", found);
  for (std::size_t i = 0; i < outcome.events.size(); ++i) {
    const json& payload = outcome.events[i].payload;
    nulls_for_numbers(json::parse(dump_json(payload)), &payload, "events[" + std::to_string(i) + "]", found);
  }
  return found;
}

struct CommandFuzz : GeometryFamily, ::testing::WithParamInterface<std::uint64_t> {
  // A fresh document holding an exact box, its copy as a mesh, and a sketch of a rectangle; the ids
  // of those and of the box's faces and edges.
  std::map<std::string, std::vector<std::string>> fresh_document() {
    own_slot().put_document(doc::Document("Part", "mm"));
    const std::string box = made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
    const std::string mesh = made("body.to_mesh", {{"body", box}, {"name", "Mesh"}})["bodyId"];
    const std::string sketch = made("sketch.new", {{"plane", "XY"}})["sketchId"];
    made("sketch.draw", {{"sketchId", sketch},
                         {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 4}, {"y", 3}}}}}}});
    const std::string b = box.substr(3), s = sketch.substr(3);
    std::map<std::string, std::vector<std::string>> names = {
        {"body", {box, mesh}}, {"sketch", {sketch}}, {"profile", {"pr:" + s + ".0"}}, {"plane", {"XY", "XZ", "YZ"}}};
    for (int i = 0; i < 6; ++i) names["face"].push_back("fc:" + b + "." + std::to_string(i));
    for (int i = 0; i < 12; i += 3) names["edge"].push_back("eg:" + b + "." + std::to_string(i));
    for (int i = 0; i < 4; ++i) names["curve"].push_back("cu:" + s + "." + std::to_string(i));
    names["target"] = names["body"];
    names["tool"] = names["body"];
    return names;
  }

  // The caller's slot, which a call may have moved to another document.
  DocumentSlot& own_slot() { return session.slot_for(client.client_id()); }
  // What a refused call must leave as it was.
  struct State {
    std::uint64_t revision;
    std::size_t timeline;
    std::string digest;
    bool operator==(const State&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const State& s) {
      return out << "revision " << s.revision << ", " << s.timeline << " steps, digest " << s.digest;
    }
  };
  State state() {
    const DocumentSlot& one = own_slot();
    if (!one.document) return {0, 0, ""};
    return {one.document->revision(), one.timeline.size(), geometry_digest(*one.document)};
  }
};

TEST_P(CommandFuzz, EveryCommandAnswersMadeAndBrokenCallsAndARefusalChangesNothing) {
  const kelvo::test::TempDir home;
  const kelvo::test::ScopedEnv env_home{"HOME", home.path().string()};
  const kelvo::test::ScopedEnv env_config{"XDG_CONFIG_HOME", (home / "config").string()};
  const kelvo::test::ScopedEnv env_data{"XDG_DATA_HOME", (home / "data").string()};
  const kelvo::test::ScopedEnv env_temporary{"TMPDIR", home.path().string()};
  const kelvo::test::ScopedEnv env_desktop{"XDG_DATA_DIRS", (home / "none").string()};
  const std::map<std::string, std::vector<std::string>> names = fresh_document();
  Arguments arguments(20261228 + GetParam(), home.path().string(), names);
  std::size_t calls = 0, prepared_count = 0, done = 0;
  const State fixture = state();
  // The document's state as last taken, while nothing has run since: taking it again would digest
  // the same geometry again.
  std::optional<State> known = fixture;
  const auto after = [&] {
    known = state();
    return *known;
  };
  // One call on the fixture's document, checked; whether the command took it.
  const auto call = [&](const std::string& name, const CommandDef& definition, const json& args) {
    // Every call meets the same document: made again after any call that changed it.
    if ((known ? *known : after()) != fixture) {
      fresh_document();
      after();
    }
    const State before = *known;
    known.reset();
    const std::uint64_t unfilled = unfilled_placeholders_rendered();
    PreparedArguments prepared = prepare_arguments(definition, args, session.slot_for(client.client_id()), nullptr);
    ++calls;
    if (!prepared.ok) {
      EXPECT_EQ(after(), before) << name << " " << args;
      EXPECT_EQ(unfilled_placeholders_rendered(), unfilled) << name << " " << args << ": " << prepared.error.message;
      return false;
    }
    ++prepared_count;
    Context prepared_context = context(std::move(prepared.args));
    prepared_context.replyAsText = true;  // as the bus answers a client
    const HandlerRun run = run_handler(definition, prepared_context);
    EXPECT_FALSE(run.thrown.has_value()) << name << " " << args << ": " << run.thrown.value_or("");
    if (run.outcome.ok) {
      ++done;
      EXPECT_EQ(nulls_for_numbers(run.outcome), std::vector<std::string>{}) << name << " " << args;
    }
    EXPECT_EQ(unfilled_placeholders_rendered(), unfilled)
        << name << " " << args << ": " << (run.outcome.ok ? run.outcome.result.dump() : run.outcome.error.message);
    // A command that only reads leaves the document as it was whatever it answers.
    if (run.outcome.ok && definition.readOnly) {
      EXPECT_EQ(after(), before) << name << " " << args;
    }
    if (!run.outcome.ok) {
      EXPECT_FALSE(run.outcome.error.message.empty()) << name << " " << args;
      EXPECT_EQ(after(), before) << name << " " << args << ": " << run.outcome.error.message;
    }
    return run.outcome.ok;
  };
  for (const auto& [name, definition] : registry) {
    if (kLeftOut.contains(name)) continue;
    for (int i = 0; i < kCallsPerCommand; ++i) {
      json args = arguments.make(definition.schema);
      if (i % 2 == 1) args = arguments.broken(std::move(args));
      // A call the command took is made again with its open-ended numbers swollen.
      if (call(name, definition, args) && i % 2 == 0) {
        json swollen = Arguments::swollen(args, definition.schema);
        if (swollen != args) call(name, definition, swollen);
      }
    }
  }
  RecordProperty("calls", static_cast<int>(calls));
  RecordProperty("handled", static_cast<int>(prepared_count));
  RecordProperty("accepted", static_cast<int>(done));
  EXPECT_GT(calls, 200u * kCallsPerCommand);
}

// Seeds apart, so that the runner may take them side by side.
INSTANTIATE_TEST_SUITE_P(Seeds, CommandFuzz, ::testing::Range<std::uint64_t>(0, 8));

}  // namespace command_fuzz_test
}  // namespace kelvo::bus::test
