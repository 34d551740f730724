/*
 * Checks how a message template becomes text and JSON, and then the update messages themselves.
 * The first two tests call render directly. The JSON test goes through HostMessage::declared,
 * which fills message and hint from one argument map, and to_json, which writes the filled text
 * beside the ids and arguments. The last test compares the ids, text and argument names of the
 * update messages, so renaming an id or an argument in one place fails here.
 */
#include "messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_values.hpp"
#include "update_messages.hpp"

namespace kelvo::shell {
namespace {

using messages::HostMessage;
using messages::MessageArgs;
using messages::NestedMessage;
using messages::render;

// Blanks, tabs and newlines around a placeholder's name are ignored, while an unknown name keeps
// its braces and spacing. An opening brace inside an open one does not start a new placeholder, so
// "{{detail}}" stays as written although detail is a known argument.
TEST(MessageRender, FillsPlaceholdersAndLeavesEverythingElseAsWritten) {
  const MessageArgs arguments{{"detail", std::string("timed out")}, {"x", std::string("{detail}")}};
  struct Case {
    const char* text;
    const char* rendered;
  } cases[] = {
      {"checking ({detail}).", "checking (timed out)."},
      {"checking ({ detail }).", "checking (timed out)."},
      {"{\tdetail\n}", "timed out"},
      {"{unknown} and { unknown }", "{unknown} and { unknown }"},
      {"a lone { with {detail} behind", "a lone { with {detail} behind"},
      {"ends open {detail", "ends open {detail"},
      {"{{detail}}", "{{detail}}"},
      {"{x}", "{detail}"},  // an argument's own text is not rendered again
      {"{}", "{}"},
      {"", ""},
      {"no placeholders at all}", "no placeholders at all}"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.text, arguments), c.rendered) << c.text;
  EXPECT_EQ(render("({detail})", {}), "({detail})");
}

TEST(MessageRender, NestedSentencesFillInTheirEnglishText) {
  const MessageArgs arguments{{"error", NestedMessage{"Kelvo is already up to date.", "app.updater.host.up_to_date"}}};
  EXPECT_EQ(render("could not: {error}", arguments), "could not: Kelvo is already up to date.");
}

TEST(HostMessageJson, WritesIdsAndArgumentsInNameOrderAndOmitsAnEmptyMap) {
  const messages::Template message{"app.test.host.one", "{b} then {a}"};
  const messages::Template hint{"app.test.host.one.hint", "hint {a}"};
  MessageArgs arguments;
  arguments.emplace("b", std::string("B"));
  arguments.emplace("a", NestedMessage{"nested.", "app.test.host.two"});
  // Names sort by byte value, A (65) before a (97) before b (98), so inserting b, a, A must still
  // print A, a, b.
  arguments.emplace("A", std::string("upper case sorts first"));
  // The nested message appears in two forms: as its plain text "nested." inside both sentences,
  // and as an object with its own id under messageArgs.
  const json value = messages::to_json(HostMessage::declared(message, hint, arguments));
  EXPECT_EQ(dump_json(value),
            R"({"message":"B then nested.","hint":"hint nested.","messageId":"app.test.host.one",)"
            R"("hintId":"app.test.host.one.hint","messageArgs":{"A":"upper case sorts first",)"
            R"("a":{"message":"nested.","messageId":"app.test.host.two"},"b":"B"}})");

  const json bare = messages::to_json(HostMessage::declared(message, hint));
  EXPECT_FALSE(bare.contains("messageArgs"));
  EXPECT_EQ(bare["message"], "{b} then {a}");
}

TEST(UpdateCatalogue, EverySentenceHasItsIdsAndArguments) {
  struct Case {
    HostMessage message;
    const char* message_id;
    const char* hint_id;
    const char* rendered;
    std::vector<std::string> argument_names;
  } cases[] = {
      {updater::not_configured_message(), "app.updater.host.not_configured", "app.updater.host.not_configured.hint",
       "This build of Kelvo does not check for updates.", {}},
      {updater::endpoint_malformed_message("empty host"), "app.updater.host.endpoint_malformed",
       "app.updater.host.endpoint_malformed.hint", "Kelvo's update endpoint is not a usable URL: empty host", {"error"}},
      {updater::check_not_started_message("bad key"), "app.updater.host.check_not_started",
       "app.updater.host.check_not_started.hint", "Kelvo could not start an update check: bad key", {"error"}},
      {updater::check_unavailable_message("timed out"), "app.settings.updates.fallback",
       "app.updater.host.check_unavailable.hint", "Update check unavailable.", {"detail"}},
      {updater::region_refused_message(), "app.settings.updates.fallback", "app.updater.host.region_refused.hint",
       "Update check unavailable.", {}},
      {updater::up_to_date_message(), "app.updater.host.up_to_date", "app.updater.host.up_to_date.hint",
       "Kelvo is already up to date.", {}},
      {updater::install_failed_message("no space"), "app.updater.host.install_failed",
       "app.updater.host.install_failed.hint", "Kelvo could not install the update: no space", {"error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    EXPECT_EQ(c.message.message_id, c.message_id);
    EXPECT_EQ(c.message.hint_id, c.hint_id);
    EXPECT_EQ(c.message.message, c.rendered);
    std::vector<std::string> names;
    for (const auto& [name, value] : c.message.message_args) names.push_back(name);
    EXPECT_EQ(names, c.argument_names);
    // render leaves an unknown placeholder in the text, so a brace left in a hint means that its
    // template names an argument the message does not supply.
    EXPECT_THAT(c.message.hint, testing::Not(testing::HasSubstr("{")));
  }
  // The detail shows only in the hint here. The sentence and its id are the same as for a refused
  // region, so the hint id is what tells the two apart.
  EXPECT_THAT(updater::check_unavailable_message("timed out").hint,
              testing::StartsWith("Kelvo could not finish checking for updates (timed out). Check that"));
  // The contact is read from the build values, so the test holds for whatever contact a build
  // sets.
  EXPECT_THAT(updater::region_refused_message().hint,
              testing::EndsWith("If you think this is a mistake, write to " + std::string(build::support_contact()) + "."));
}

}  // namespace
}  // namespace kelvo::shell
