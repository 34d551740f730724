#include <gtest/gtest.h>

#include "bus/context.hpp"
#include "bus_fixture.hpp"
#include "redaction.hpp"

namespace kelvo {
namespace {

TEST(Redaction, SecretMembersAtAnyDepth) {
  json args = {{"name", "Shop printer"},
               {"token", "abc"},
               {"send", {{"accessCode", "12345678"}, {"host", "10.0.0.7"}}},
               {"printers", {{{"apiKey", "k1"}}, {{"password", json::array({1, 2})}}}},
               {"key", "printer-key"}};
  json redacted = redact_secrets("core.set_printer", args);
  EXPECT_EQ(redacted, (json{{"name", "Shop printer"},
                            {"token", "<redacted>"},
                            {"send", {{"accessCode", "<redacted>"}, {"host", "10.0.0.7"}}},
                            {"printers", {{{"apiKey", "<redacted>"}}, {{"password", "<redacted>"}}}},
                            {"key", "<redacted>"}}));
  // "key" is a secret only where a printer key is meant.
  EXPECT_EQ(redact_secrets("core.set_preferences", {{"key", "units"}}), (json{{"key", "units"}}));
  EXPECT_EQ(redact_secrets("body.box", json::array({"token"})), json::array({"token"}));
}

// The bus's debug line of a command's arguments goes through the same step.
TEST(Redaction, DebugLogOfArguments) {
  bus::test::BusFixture bus;
  bus.registry.add(bus::CommandSpec{"query.test_echo", "", json::object(), true, [](bus::Context& context) {
                                      return bus::Outcome::success({{"args", context.args}});
                                    }});
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  json reply = bus::test::call(*client, "e1", "query.test_echo", {{"token", "s3cret"}, {"size", 5}});
  EXPECT_EQ(reply["result"]["args"]["token"], "s3cret");
  bus.stop();
  std::vector<std::string> lines = bus.log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"(query.test_echo args={"size":5,"token":"<redacted>"})"),
            lines.end());
}

}  // namespace
}  // namespace kelvo
