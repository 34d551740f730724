/*
 * Tests the paged list of registered commands at three levels: the cursor that carries a page's
 * position as base64 JSON, the listing that filters and cuts the rows, and the query.commands
 * handler run in process. The cursor holds a filter, a command count, a limit and an index, and
 * decoding refuses values outside their range. The last test builds its own registry, session and
 * connection, and compares the reply written as text with the reply written from json.
 */
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"
#include "registry_commands.hpp"

namespace kelvo::bus {
namespace {

TEST(CommandsCursor, RoundTripAndForgeries) {
  // The quote, backslash and tab need JSON escapes, so the filter survives only if encoding and
  // decoding agree on them.
  const CommandsCursor cursor{"a\"b\\c\t", 120, 50, 100};
  std::optional<CommandsCursor> back = decode_commands_cursor(encode_commands_cursor(cursor));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->filter, cursor.filter);
  EXPECT_EQ(back->index, 100u);
  EXPECT_EQ(*base64_decode(encode_commands_cursor({"x", 1, 2, 3})), R"({"v":1,"f":"x","n":1,"l":2,"i":3})");
  // 200 is the largest limit taken; 201 and 0 are refused below.
  EXPECT_TRUE(decode_commands_cursor(encode_commands_cursor({"", 1, 200, 0})));

  // The forged cursors are empty or undecodable text, a missing filter, a foreign version, an
  // index of 1000001, limits of -2, 0 and 201, and JSON that is no object.
  for (const std::string& forged :
       {std::string(""), std::string("***"), base64url_encode(R"({"v":1,"n":1,"l":2,"i":3})"),
        base64url_encode(R"({"v":2,"f":"","n":1,"l":2,"i":3})"), base64url_encode(R"({"v":1,"f":"","n":1,"l":2,"i":1000001})"),
        base64url_encode(R"({"v":1,"f":"","n":1,"l":-2,"i":3})"), base64url_encode(R"({"v":1,"f":"","n":1,"l":0,"i":3})"),
        base64url_encode(R"({"v":1,"f":"","n":1,"l":201,"i":3})"), base64url_encode("[1]")}) {
    EXPECT_FALSE(decode_commands_cursor(forged)) << forged;
  }
}

TEST(CommandListing, PagesFilterAndCount) {
  Registry registry;
  for (int i = 0; i < 120; ++i) {
    char name[32];
    // Odd numbers go to body and even ones to query, 60 each. Three padded digits make name order
    // follow number order within a group, which puts body.cmd_001 first in the listing.
    std::snprintf(name, sizeof name, "%s.cmd_%03d", i % 2 ? "body" : "query", i);
    registry.add(CommandDef{.name = name, .schema = json::object(), .readOnly = true, .command_class = CommandClass::other});
  }
  CommandListing first = list_commands(registry, "", 50, 0);
  EXPECT_EQ(first.rows.size(), 50u);
  EXPECT_EQ(first.matched, 120u);
  EXPECT_EQ(first.next, 50u);
  CommandListing last = list_commands(registry, "", 50, 100);
  EXPECT_EQ(last.rows.size(), 20u);
  EXPECT_FALSE(last.next);

  EXPECT_EQ(list_commands(registry, "QUERY.", 200, 0).matched, 60u);
  // The filter may match anywhere in the name: md_11 finds cmd_110 to cmd_119, ten rows. The line
  // above shows that case is ignored.
  EXPECT_EQ(list_commands(registry, "md_11", 200, 0).matched, 10u);
  // 60 matches fill a page of 60 exactly. No next index may be given then, or a client would go on
  // to fetch an empty page.
  CommandListing exact = list_commands(registry, "body", 60, 0);
  EXPECT_EQ(exact.rows.size(), 60u);
  EXPECT_FALSE(exact.next);
  EXPECT_EQ(list_commands(registry, "zzz", 50, 0).matched, 0u);
  EXPECT_EQ(command_row(*first.rows[0]),
            json({{"name", "body.cmd_001"}, {"readOnly", true}, {"schema", json::object()}, {"summary", ""}}));
}

// The page a client reads (its rows kept as text once written) is byte for byte the page an
// in-process caller reads as json, also once a command has registered after the rows were kept.
TEST(CommandListing, KeptRowsAnswerAsTheRegistryStandsNow) {
  Registry registry;
  register_registry_commands(registry, false);
  for (const char* name : {"body.a", "query.b"}) {
    registry.add(CommandDef{.name = name,
                            .summary = "\"quoted\" \u00e9",
                            .schema = json{{"type", "object"}, {"properties", {{"x", {{"type", "number"}}}}}},
                            .readOnly = true,
                            .command_class = CommandClass::other});
  }
  Session session;
  test::FakeConnection connection;
  // Goes through argument preparation, the handler and result writing, so what gets compared is
  // the final text and not the json behind it.
  const auto page = [&](const json& args, bool as_text) {
    const CommandDef& command = *registry.find("query.commands");
    PreparedArguments prepared = prepare_arguments(command, args, session.slot_for(connection.client_id()), nullptr);
    Context context;
    context.args = std::move(prepared.args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replyAsText = as_text;
    const Outcome outcome = run_handler(command, context).outcome;
    EXPECT_TRUE(outcome.ok) << args;
    std::string text;
    write_result(text, outcome);
    return text;
  };
  for (int round = 0; round < 2; ++round) {
    // Built anew each round because the last cursor carries the registry's size, which grows by
    // one between the rounds.
    const std::vector<json> asked = {json::object(), {{"limit", 1}}, {{"filter", "b"}}, {{"filter", "zzz"}},
                                     {{"cursor", encode_commands_cursor({"", registry.size(), 1, 2})}}};
    for (const json& args : asked) {
      const std::string as_text = page(args, true);
      EXPECT_EQ(as_text, page(args, false)) << args;
      // Asked a second time as text, when rows may already be kept from the first, the page must
      // not differ.
      EXPECT_EQ(page(args, true), as_text) << args;
    }
    // Listed first, so the first row of every page that began there is another now.
    if (round == 0) {
      registry.add(CommandDef{.name = "a.late", .summary = "late", .schema = json::object(), .command_class = CommandClass::other});
    }
  }
  const json late = json::parse(page({{"limit", 1}}, true));
  EXPECT_EQ(late["commands"][0]["name"], "a.late");
  EXPECT_EQ(late["total"], registry.size());
}

}  // namespace
}  // namespace kelvo::bus
