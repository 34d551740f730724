/*
 * Checks that secret values in command arguments are replaced by a marker, first by calling
 * redact_secrets directly and then by sending commands through a bus and reading its log and
 * journal. Some member names count as secret without being declared, while others do so only when
 * the caller or the command lists them. In the bus test the commands are registered before the
 * start, and the log and journal are read after the stop.
 */
#include <gtest/gtest.h>

#include "base/redaction.hpp"
#include "bus/command/context.hpp"
#include "bus_fixture.hpp"

namespace kelvo {
namespace {

TEST(Redaction, SecretMembersAtAnyDepth) {
  json args = {{"name", "Shop printer"},
               {"token", "abc"},
               {"send", {{"accessCode", "12345678"}, {"host", "10.0.0.7"}}},
               {"printers", {{{"apiKey", "k1"}}, {{"password", json::array({1, 2})}}}},
               {"key", "printer-key"}};
  // The whole value is replaced whatever its type, so the password array becomes one string.
  // Objects inside arrays are searched too.
  json redacted = redact_secrets(args, {"key"});
  EXPECT_EQ(redacted, (json{{"name", "Shop printer"},
                            {"token", "<redacted>"},
                            {"send", {{"accessCode", "<redacted>"}, {"host", "10.0.0.7"}}},
                            {"printers", {{{"apiKey", "<redacted>"}}, {{"password", "<redacted>"}}}},
                            {"key", "<redacted>"}}));
  // "key" is a secret only where a command declares it one.
  EXPECT_EQ(redact_secrets({{"key", "units"}}), (json{{"key", "units"}}));
  // Only member names are matched. Here "token" is a value in an array, so it stays.
  EXPECT_EQ(redact_secrets(json::array({"token"})), json::array({"token"}));
}

// The bus's debug line of a command's arguments and its journal record go through the same step,
// with the secrets the command declares.
TEST(Redaction, DebugLogAndJournalOfArguments) {
  bus::test::BusFixture bus;
  bus.registry.add(bus::test::reading_command(
      "query.test_echo", [](bus::Context& context) { return bus::Outcome::success({{"args", context.args}}); }));
  bus.registry.add(bus::CommandDef{.name = "doc.test_link",
                                   .schema = json::object(),
                                   .handler = [](bus::Context&) { return bus::Outcome::success({}); },
                                   .command_class = bus::CommandClass::journaled,
                                   .secret_members = {"key"}});
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  json reply = bus::test::call(*client, "e1", "query.test_echo", {{"token", "s3cret"}, {"size", 5}});
  // The handler got the real value and could return it: the redaction does not alter the arguments
  // a command works with.
  EXPECT_EQ(reply["result"]["args"]["token"], "s3cret");
  EXPECT_TRUE(bus::test::call(*client, "l1", "doc.test_link", {{"key", "k"}, {"host", "h"}})["ok"]);
  bus.stop();
  std::vector<std::string> lines = bus.log_lines();
  // Members are printed in name order, so size comes before token although it was sent after it.
  for (const char* line : {R"(query.test_echo args={"size":5,"token":"<redacted>"})",
                           R"(doc.test_link args={"host":"h","key":"<redacted>"})"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // Two commands ran, but only the one declared as journaled left a record.
  ASSERT_EQ(bus.journaled().size(), 1u);
  EXPECT_EQ(bus.journaled()[0].args, json({{"host", "h"}, {"key", "<redacted>"}}));
}

}  // namespace
}  // namespace kelvo
