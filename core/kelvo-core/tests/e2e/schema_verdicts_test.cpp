// The schemas the real core serves, held as an independent JSON Schema validator (Debian's
// python3-jsonschema) holds them: for every command, arguments made from its served schema (valid
// ones, and ones breaking each keyword it states, at any depth) get the same verdict from both, from
// a fixed seed and in a bounded number of calls. The core's verdict is whether it refuses the call by
// its schema (or, for arguments that are no object, its envelope); whatever a handler then answers is
// no verdict on the schema.
#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "bus/schema/schema.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Commands whose valid calls reach past the test: they stop the core, hold AI clients, or wait on a
// client that draws.
const std::set<std::string> kLeftOut = {"core.shutdown", "core.pause", "view.screenshot", "view.render", "export.video"};
// Members that start a program of the desktop with the written file.
const std::set<std::string> kProgramStarters = {"open", "openWith"};
constexpr std::size_t kBreaksPerCommand = 12;
constexpr std::size_t kClients = 16;  // each with a rate limit of its own

class Maker {
public:
  Maker(std::uint64_t seed, std::string folder) : random_(seed), folder_(std::move(folder)) {}

  // Texts whose description shows an id ("e.g. \"eg:1.3\"") are made that id, so that calls reach
  // past the lookup of what they name into the work they do.
  bool examples = false;

  // A value the schema allows, as far as one is made from its keywords.
  json valid(const json& schema, const std::string& member = "", int depth = 0) {
    if (!schema.is_object() || depth > 8) return nullptr;
    if (const auto options = schema.find("enum"); options != schema.end() && !options->empty()) {
      return (*options)[below(options->size())];
    }
    std::string type = "object";
    if (const auto named = schema.find("type"); named != schema.end()) {
      type = named->is_array() ? (*named)[below(named->size())].get<std::string>() : named->get<std::string>();
    }
    if (type == "number" || type == "integer") {
      double least = schema.value("minimum", schema.contains("exclusiveMinimum") ? schema["exclusiveMinimum"].get<double>() + 1 : 0.0);
      double most = schema.value("maximum", schema.contains("exclusiveMaximum") ? schema["exclusiveMaximum"].get<double>() - 1 : least + 50);
      if (most < least) most = least;
      const double value = least + (std::min(most, least + 50) - least) * std::uniform_real_distribution<double>(0, 1)(random_);
      if (type == "integer") return static_cast<std::int64_t>(std::max(std::ceil(least), std::min(std::round(value), std::floor(most))));
      return value;
    }
    if (type == "boolean") return below(2) == 0;
    if (type == "null") return nullptr;
    if (type == "string") {
      if (examples) {
        static const std::regex shown(R"re(e\.g\. "([a-z]{2}:[0-9][0-9.]*)")re");
        std::smatch found;
        const std::string description = schema.value("description", std::string());
        if (std::regex_search(description, found, shown)) return found[1].str();
      }
      return text(schema, member);
    }
    if (type == "array") {
      const std::size_t least = schema.value("minItems", 0u);
      const std::size_t most = std::min<std::size_t>(schema.value("maxItems", least + 2u), least + 2u);
      json items = json::array();
      for (std::size_t n = least + below(most - least + 1); n > 0; --n) {
        items.push_back(valid(schema.value("items", json::object()), member, depth + 1));
      }
      return items;
    }
    json object = json::object();
    const json required = schema.value("required", json::array());
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, property] : properties.items()) {
      if (kProgramStarters.contains(name) || name == "expressions") continue;
      const bool needed = std::find(required.begin(), required.end(), name) != required.end();
      if (needed || below(2) == 0) object[name] = valid(property, name, depth + 1);
    }
    // A form anyOf asks for that the choice above left out.
    if (const auto forms = schema.find("anyOf"); forms != schema.end() && !forms->empty()) {
      for (const json& name : (*forms)[below(forms->size())].value("required", json::array())) {
        const std::string wanted = name.get<std::string>();
        if (!object.contains(wanted)) {
          object[wanted] = valid(schema.value("properties", json::object()).value(wanted, json::object()), wanted, depth + 1);
        }
      }
    }
    return object;
  }

  // Every keyword `schema` states that `value` meets, at `at` and below: each one broken, as the
  // whole arguments `root` with that one place changed.
  void breaks(const json& root, const json::json_pointer& at, const json& schema, std::vector<json>& out) {
    if (!schema.is_object()) return;
    const json& value = root[at];
    const auto with = [&](const json& replacement) {
      json changed = root;
      changed[at] = replacement;
      out.push_back(std::move(changed));
    };
    if (const auto named = schema.find("type"); named != schema.end()) {
      const json types = named->is_array() ? *named : json::array({*named});
      for (const json& other : {json("x"), json(7.5), json(true), json(nullptr), json::array(), json::object()}) {
        const bool allowed = std::any_of(types.begin(), types.end(), [&](const json& t) {
          return (t == "string" && other.is_string()) || (t == "number" && other.is_number()) ||
                 (t == "boolean" && other.is_boolean()) || (t == "null" && other.is_null()) ||
                 (t == "array" && other.is_array()) || (t == "object" && other.is_object());
        });
        if (!allowed) {
          with(other);
          break;
        }
      }
    }
    if (schema.contains("enum")) with(value.is_string() ? json("not an option") : json(12345));
    if (value.is_number()) {
      for (const char* bound : {"minimum", "exclusiveMinimum", "maximum", "exclusiveMaximum"}) {
        if (!schema.contains(bound)) continue;
        const double limit = schema[bound].get<double>();
        const double past = std::string(bound).starts_with("exclusive") ? limit : limit + (bound[1] == 'i' ? -1 : 1);
        if (value.is_number_integer() || schema.value("type", json()) == "integer") {
          with(static_cast<std::int64_t>(past));
        } else {
          with(past);
        }
      }
    }
    if (value.is_string()) {
      const std::string& text = value.get_ref<const std::string&>();
      if (schema.contains("minLength") && schema["minLength"].get<std::size_t>() > 0) {
        with(std::string(schema["minLength"].get<std::size_t>() - 1, 'x'));
      }
      // Characters, not bytes: as many as allowed of two bytes each pass, one more does not. The bound
      // every text gets that states none of its own, and the far larger one of a file's bytes, are
      // left to tests of their own: probing each of hundreds of texts at them costs minutes.
      if (schema.contains("maxLength") && schema["maxLength"].get<std::size_t>() < bus::kMostTextCharacters) {
        const std::size_t most = schema["maxLength"].get<std::size_t>();
        std::string accented;
        for (std::size_t i = 0; i < most; ++i) accented += "\xc3\xa9";
        with(accented);
        with(accented + "x");
      }
      if (schema.contains("pattern")) with("#" + text);
    }
    if (value.is_array()) {
      if (schema.contains("minItems") && schema["minItems"].get<std::size_t>() > 0) {
        json fewer = value;
        fewer.erase(fewer.begin() + static_cast<long>(std::min(fewer.size(), schema["minItems"].get<std::size_t>() - 1)), fewer.end());
        with(fewer);
      }
      if (schema.contains("maxItems") && schema["maxItems"].get<std::size_t>() < 200) {
        json more = value;
        while (more.size() <= schema["maxItems"].get<std::size_t>()) more.push_back(valid(schema.value("items", json::object())));
        with(more);
      }
      for (std::size_t i = 0; i < value.size(); ++i) breaks(root, at / i, schema.value("items", json::object()), out);
    }
    if (value.is_object()) {
      for (const json& name : schema.value("required", json::array())) {
        if (!value.contains(name)) continue;
        json fewer = value;
        fewer.erase(name.get<std::string>());
        with(fewer);
      }
      if (schema.value("additionalProperties", true) == false) {
        json more = value;
        more["unasked"] = 1;
        with(more);
      }
      if (const auto forms = schema.find("anyOf"); forms != schema.end()) {
        json none = value;
        for (const json& form : *forms) {
          for (const json& name : form.value("required", json::array())) none.erase(name.get<std::string>());
        }
        with(none);
      }
      const json properties = schema.value("properties", json::object());
      for (const auto& [name, property] : properties.items()) {
        if (value.contains(name)) breaks(root, at / name, property, out);
      }
    }
  }

  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
  json text(const json& schema, const std::string& member) {
    std::string lowered = member;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string made;
    if (const auto pattern = schema.find("pattern"); pattern != schema.end()) {
      made = pattern->get<std::string>().find("ft:") != std::string::npos ? "ft:" + std::to_string(1 + below(40)) : "stl";
    } else if (lowered.find("path") != std::string::npos || lowered.find("folder") != std::string::npos) {
      made = folder_ + "/out-" + std::to_string(below(1000000)) + ".kelvo";
    } else {
      static const char* const words[] = {"x", "Part", "bd:1", "fc:1.2", "XY", "mm", "note"};
      made = words[below(std::size(words))];
    }
    const std::size_t least = schema.value("minLength", 0u), most = schema.value("maxLength", 1000000u);
    while (made.size() < least) made += "x";
    if (made.size() > most) made.resize(most);
    return made;
  }

  std::mt19937_64 random_;
  std::string folder_;
};

class SchemaVerdicts : public CoreSession {
protected:
  void SetUp() override { start(); }

  std::map<std::string, json> served() {
    std::map<std::string, json> schemas;
    json args = json::object();
    while (true) {
      const json page = result_of("query.commands", args);
      for (const json& row : page["commands"]) schemas[row["name"]] = row["schema"];
      if (!page.contains("nextCursor") || page["nextCursor"].is_null()) return schemas;
      args = {{"cursor", page["nextCursor"]}};
    }
  }
};

TEST_F(SchemaVerdicts, TheCoreAndAnIndependentValidatorAgreeOnEveryCommandsArguments) {
  test::TempDir scratch;
  const std::map<std::string, json> schemas = served();
  ASSERT_GT(schemas.size(), 300u);
  Maker maker(20261230, scratch.path().string());
  std::vector<std::pair<std::string, json>> cases;
  for (const auto& [name, schema] : schemas) {
    if (kLeftOut.contains(name)) continue;
    std::vector<json> broken;
    for (int k = 0; k < 2; ++k) {
      const json args = maker.valid(schema);
      cases.emplace_back(name, args);
      maker.breaks(args, json::json_pointer(), schema, broken);
    }
    std::shuffle(broken.begin(), broken.end(), std::mt19937_64(maker.below(1u << 30)));
    if (broken.size() > kBreaksPerCommand) broken.resize(kBreaksPerCommand);
    for (json& args : broken) cases.emplace_back(name, std::move(args));
    // Expressions are read before the rest is checked; one that is no object breaks the schema first.
    if (schema.value("properties", json::object()).contains("expressions")) {
      for (const json& other : {json::array({1, 2}), json("w"), json(3)}) {
        json args = maker.valid(schema);
        args["expressions"] = other;
        cases.emplace_back(name, std::move(args));
      }
    }
  }

  // The independent verdicts, all at once.
  json file = {{"schemas", json::object()}, {"cases", json::array()}};
  for (const auto& [name, args] : cases) {
    file["schemas"][name] = schemas.at(name);
    file["cases"].push_back({name, args});
  }
  test::write_text(scratch / "cases.json", file.dump());
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.path().string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  const pid_t pid = spawn("/usr/bin/python3", {KELVO_SCHEMA_VERDICTS, (scratch / "cases.json").string()}, env.data(),
                          scratch / "verdicts", scratch / "stderr");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << test::read_text(scratch / "stderr");
  std::istringstream lines(test::read_text(scratch / "verdicts"));
  std::string line, last;
  while (std::getline(lines, line)) {
    if (!line.empty()) last = line;
  }
  const json independent = json::parse(last, nullptr, false);
  ASSERT_TRUE(independent.is_array() && independent.size() == cases.size()) << last;

  // The core's, over clients of their own so that no rate limit holds them back.
  std::vector<std::unique_ptr<test::WsClient>> clients;
  for (std::size_t k = 0; k < kClients; ++k) clients.push_back(core->connect());
  std::size_t valid = 0, disagreements = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, args] = cases[i];
    const json reply = ask(*clients[i % kClients], name, args);
    ASSERT_FALSE(reply.contains("missing")) << name << " " << args.dump() << " was not answered";
    ASSERT_NE(reply.value("error", json::object()).value("code", ""), "RATE_LIMITED");
    // Arguments that are no object at all are the envelope's to refuse, before the schema.
    const json code = reply["ok"] == true ? json() : reply["error"]["code"];
    const bool held = code != "SCHEMA_VALIDATION_FAILED" && code != "BAD_REQUEST";
    valid += held ? 1 : 0;
    if (held == independent[i].get<bool>()) continue;
    ++disagreements;
    ADD_FAILURE() << name << " " << args.dump() << ": the core " << (held ? "took" : "refused") << " it ("
                  << (reply["ok"] == true ? "ok" : reply["error"]["message"].get<std::string>())
                  << "), the independent validator " << (held ? "refuses" : "takes") << " it";
  }
  RecordProperty("cases", static_cast<int>(cases.size()));
  RecordProperty("valid", static_cast<int>(valid));
  // Both verdicts were met, in numbers.
  EXPECT_GT(valid, cases.size() / 10);
  EXPECT_GT(cases.size() - valid, cases.size() / 3);
  EXPECT_EQ(disagreements, 0u);
}

// Every number bound a served schema states is a value its command takes: called at each inclusive
// minimum and maximum, in arguments otherwise valid and naming what a small document holds, a command
// succeeds or refuses as the caller's fault, never as the core's own (KERNEL_OP_FAILED).
TEST_F(SchemaVerdicts, EveryPublishedBoundIsTheCallersToBeRefusedNeverTheCoresFailure) {
  test::TempDir scratch;
  const std::map<std::string, json> schemas = served();
  Maker maker(20261231, scratch.path().string());
  maker.examples = true;
  // A client of its own for each command in turn, so that no rate limit holds the calls back; the
  // current document is the client's.
  std::vector<std::unique_ptr<test::WsClient>> clients;
  for (std::size_t k = 0; k < kClients; ++k) clients.push_back(core->connect());
  const auto fixture = [&](test::WsClient& on) {
    const std::string document = ok(on, "doc.new")["result"]["documentId"];
    ok(on, "body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
    const std::string sketch = ok(on, "sketch.new", {{"plane", "XY"}})["result"]["sketchId"];
    ok(on, "sketch.draw", {{"sketchId", sketch},
                           {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 10}, {"y", 0}}}}}}});
    return document;
  };
  // Each number of `args` at `at` and below whose schema states an inclusive bound, set to it.
  std::function<void(const json&, const json::json_pointer&, const json&, std::vector<json>&)> at_bounds =
      [&](const json& root, const json::json_pointer& at, const json& schema, std::vector<json>& out) {
        if (!schema.is_object() || !root.contains(at)) return;
        const json& value = root[at];
        if (value.is_number()) {
          for (const char* bound : {"minimum", "maximum"}) {
            if (!schema.contains(bound)) continue;
            json changed = root;
            changed[at] = schema[bound];
            out.push_back(std::move(changed));
          }
        } else if (value.is_array()) {
          const json items = schema.value("items", json::object());
          for (std::size_t i = 0; i < value.size(); ++i) at_bounds(root, at / i, items, out);
        } else if (value.is_object()) {
          const json properties = schema.value("properties", json::object());
          for (const auto& [name, property] : properties.items()) at_bounds(root, at / name, property, out);
        }
      };
  std::size_t calls = 0, answered_ok = 0, commands = 0;
  for (const auto& [name, schema] : schemas) {
    if (kLeftOut.contains(name)) continue;
    std::vector<json> bounded;
    at_bounds(maker.valid(schema), json::json_pointer(), schema, bounded);
    if (bounded.empty()) continue;
    test::WsClient& on = *clients[commands++ % kClients];
    const std::string document = fixture(on);
    for (const json& args : bounded) {
      const json reply = ask(on, name, args);
      ASSERT_NE(reply.value("error", json::object()).value("code", ""), "RATE_LIMITED");
      ++calls;
      if (reply["ok"] == true) {
        ++answered_ok;
        continue;
      }
      EXPECT_NE(reply["error"]["code"], "KERNEL_OP_FAILED")
          << name << " " << args.dump() << ": " << reply["error"]["message"].get<std::string>();
    }
    ok(on, "doc.close", {{"document", document}});
  }
  RecordProperty("calls", static_cast<int>(calls));
  RecordProperty("succeeded", static_cast<int>(answered_ok));
  EXPECT_GT(calls, 200u);
}

// A text the core keeps, a body's name among them, is held to the bound its schema states: one
// character past it is refused naming the member and the bound, nothing made; at it, it is kept.
TEST_F(SchemaVerdicts, AKeptTextPastItsBoundIsRefusedNamingItAndOneAtItIsKept) {
  const json schema = served()["body.box"]["properties"]["name"];
  ASSERT_TRUE(schema["maxLength"].is_number_integer()) << schema;
  const std::size_t most = schema["maxLength"];
  ok("doc.new");
  const json refused = error_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"name", std::string(most + 1, 'n')}});
  EXPECT_EQ(refused["code"], "SCHEMA_VALIDATION_FAILED") << refused;
  EXPECT_EQ(refused["details"]["violations"][0]["path"], "name") << refused;
  EXPECT_NE(refused["message"].get<std::string>().find("at most " + std::to_string(most)), std::string::npos) << refused;
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 0);
  const std::string longest(most, 'n');
  EXPECT_EQ(result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"name", longest}})["name"], longest);
}

// A frame that gives a member twice, at any depth, a number past a double's range or a member no
// envelope has runs nothing:
// it is refused as a bad request naming the member, under the first id it gives, and the
// connection's document stays as it was; one nested past the depth the core reads is refused naming
// that depth, not as text that is no JSON.
TEST_F(SchemaVerdicts, AFrameGivingAMemberTwiceOrANumberPastADoubleRunsNothing) {
  ok("doc.new");
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const struct {
    std::string frame;
    const char* id;
    const char* message_id;
    const char* member;  // none where the refusal names a depth
  } cases[] = {
      {R"({"id":"a","id":"b","cmd":"query.version","args":{}})", "a", "bus.envelope.member_twice", "id"},
      {R"({"id":"c","cmd":"query.version","cmd":"doc.new","args":{}})", "c", "bus.envelope.member_twice", "cmd"},
      {R"({"id":"d","cmd":"body.box","args":{"width":1,"width":-5,"depth":1,"height":1}})", "d",
       "bus.envelope.member_twice", "args.width"},
      {R"({"id":"e","cmd":"body.box","args":{"width":1e400,"depth":1,"height":1}})", "e",
       "bus.envelope.number_too_large", "args.width"},
      {R"({"id":"f","cmd":"body.box","args":{"width":1,"depth":1,"height":1,"name":)" + std::string(600, '[') +
           std::string(600, ']') + "}}",
       "f", "bus.envelope.too_deep", nullptr},
      {R"({"id":"g","cmd":"body.box","args":{"width":1,"depth":1,"height":1},"extra":1})", "g",
       "bus.envelope.unknown_member", "extra"},
      {R"({"ID":"x","id":"h","cmd":"body.box","args":{"width":1,"depth":1,"height":1}})", "h",
       "bus.envelope.unknown_member", "ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.substr(0, 80));
    client->send_text(c.frame);
    const json reply = client->reply_to(c.id).value_or(json());
    ASSERT_EQ(reply["ok"], false) << reply;
    const json& error = reply["error"];
    EXPECT_EQ(error["code"], "BAD_REQUEST") << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    if (c.member) {
      EXPECT_EQ(error["details"]["member"], c.member) << error;
      EXPECT_NE(error["message"].get<std::string>().find(c.member), std::string::npos) << error;
    } else {
      EXPECT_NE(error["message"].get<std::string>().find("512"), std::string::npos) << error;
    }
  }
  // Neither a new document in its place nor a box more.
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
}

// A file's content one character past what the schema admits still comes in one frame the bus
// takes, and is refused by the schema naming the member, nothing run; the same connection is
// answered after it. (A frame past the bus's bound never gets this far: frame_bounds_test.cpp.)
TEST_F(SchemaVerdicts, AContentOnePastItsBoundComesInOneFrameAndIsRefusedNamingIt) {
  const std::uint64_t most = served()["import.step"]["properties"]["content"]["maxLength"];
  ok("doc.new");
  const std::string head = R"({"args":{"content":")", tail = R"("},"cmd":"import.step","id":"big"})";
  std::string frame;
  frame.reserve(head.size() + most + 1 + tail.size());
  frame.append(head).append(most + 1, 'A').append(tail);
  ASSERT_LE(frame.size(), 33'554'432u);
  client->send_text(std::move(frame));
  const json reply = client->reply_to("big").value_or(json());
  ASSERT_EQ(reply["ok"], false) << reply.dump().substr(0, 400);
  EXPECT_EQ(reply["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(reply["error"]["details"]["violations"][0]["path"], "content") << reply["error"];
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 0);
}

}  // namespace
}  // namespace kelvo::e2e
