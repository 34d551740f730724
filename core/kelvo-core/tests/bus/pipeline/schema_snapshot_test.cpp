// Every registered command's argument schema, as query.commands lists it, against its reviewed copy
// in tests/golden/schemas/<command>.json, so that any change to the wire API shows in review.
//
// After an intended change, write the copies afresh and review their diff:
//   KELVO_UPDATE_GOLDEN=1 ctest --test-dir build -R SchemaSnapshot
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "bus/schema/registry.hpp"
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

}  // namespace
}  // namespace kelvo::bus
