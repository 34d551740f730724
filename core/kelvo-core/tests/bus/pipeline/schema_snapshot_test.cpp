// Every registered command's argument schema, as query.commands lists it, against its reviewed copy
// in tests/golden/schemas/<command>.json, so that any change to the wire API shows in review.
//
// After an intended change, write the copies afresh and review their diff:
//   KELVO_UPDATE_GOLDEN=1 ctest --test-dir build -R SchemaSnapshot
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "bus/command/frame_bound.hpp"
#include "bus/schema/registry.hpp"
#include "bus/server_options.hpp"
#include "commands/command_families.hpp"
#include "registry_commands.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

namespace fs = std::filesystem;

bool updating() {
  const char* value = std::getenv("KELVO_UPDATE_GOLDEN");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

TEST(SchemaSnapshot, EveryCommandsSchemaMatchesItsReviewedCopy) {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  const fs::path folder = KELVO_GOLDEN_SCHEMAS;
  const bool update = updating();
  if (update) fs::create_directories(folder);
  ASSERT_TRUE(fs::is_directory(folder)) << folder;

  std::set<std::string> expected;
  for (const auto& [name, command] : registry) {
    const std::string file_name = name + ".json";
    expected.insert(file_name);
    const std::string text = command.schema.dump(2) + "\n";
    if (update) {
      kelvo::test::write_text(folder / file_name, text);
    } else {
      EXPECT_EQ(kelvo::test::read_text(folder / file_name), text)
          << name << ": its schema changed; if that is meant, regenerate the copies (KELVO_UPDATE_GOLDEN=1)";
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file_name = entry.path().filename().string();
    if (expected.contains(file_name)) continue;
    if (update) {
      fs::remove(entry.path());
    } else {
      ADD_FAILURE() << file_name << " is the copy of a command that is no longer registered";
    }
  }
}

// Every text a command takes, at any depth of its schema, states the most characters it may hold,
// save one of a fixed list of words: what a document keeps of a call is bounded by its schema.
TEST(SchemaSnapshot, EveryTextACommandTakesStatesItsBound) {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  std::vector<std::string> unbounded;
  std::function<void(const json&, const std::string&)> walk = [&](const json& schema, const std::string& at) {
    if (!schema.is_object()) return;
    const json type = schema.value("type", json());
    const bool text = type == "string" || (type.is_array() && std::find(type.begin(), type.end(), "string") != type.end());
    if (text && !schema.contains("enum") && !schema.value("maxLength", json()).is_number_integer()) unbounded.push_back(at);
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, property] : properties.items()) walk(property, at + "." + name);
    if (schema.contains("items")) walk(schema["items"], at + "[]");
    const json forms = schema.value("anyOf", json::array());
    for (const json& form : forms) walk(form, at + "|");
    ASSERT_FALSE(schema.contains("additionalProperties") && schema["additionalProperties"].is_object()) << at;
  };
  std::size_t commands = 0;
  for (const auto& [name, command] : registry) {
    walk(command.schema, name);
    ++commands;
  }
  EXPECT_GT(commands, 300u);
  EXPECT_EQ(unbounded, std::vector<std::string>{});
}

// Every text a schema admits, at its most characters, fits one frame the bus takes beside its
// envelope (an id of 64 characters, the command's name), and a frame at the bound fits what one
// connection may hold: a file the schemas let come by content always comes, and nothing past the
// bound gets as far as a schema. The figures have one home, which the bus's options take.
TEST(SchemaSnapshot, EveryTextsBoundFitsOneFrameTheBusTakes) {
  Registry registry;
  register_command_families(registry, {.allow_remote_shutdown = true});
  const ServerOptions options;
  EXPECT_EQ(options.max_message_bytes, kMostFrameBytes);
  EXPECT_LE(2 * kMostFrameBytes, options.max_waiting_bytes);
  EXPECT_LE(2 * kMostFrameBytes, options.own_waiting_bytes + options.max_total_waiting_bytes);
  std::vector<std::string> past;
  std::size_t files = 0;
  for (const auto& [name, command] : registry) {
    std::function<void(const json&, const std::string&, const std::string&)> walk =
        [&](const json& schema, const std::string& at, const std::string& member) {
          if (!schema.is_object()) return;
          if (const json most = schema.value("maxLength", json()); most.is_number_unsigned()) {
            const json envelope = {{"id", std::string(64, 'i')}, {"cmd", name}, {"args", {{member, ""}}}};
            const std::uint64_t frame = dump_json(envelope).size() + most.get<std::uint64_t>();
            if (frame > kMostFrameBytes) past.push_back(at + " (" + std::to_string(frame) + " bytes)");
            if (most.get<std::uint64_t>() == kMostFileCharacters) ++files;
          }
          const json properties = schema.value("properties", json::object());
          for (const auto& [key, property] : properties.items()) walk(property, at + "." + key, key);
          if (schema.contains("items")) walk(schema["items"], at + "[]", member);
          const json forms = schema.value("anyOf", json::array());
          for (const json& form : forms) walk(form, at + "|", member);
        };
    walk(command.schema, name, "");
  }
  EXPECT_EQ(past, std::vector<std::string>{});
  // The imports by content, a paste, a thumbnail, a provider's picture, a component's file.
  EXPECT_GE(files, 16u);
}

}  // namespace
}  // namespace kelvo::bus
