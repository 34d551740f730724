// Connecting AI clients on the real kelvo-core over its WebSocket: what query.mcp_setup finds
// beside the program, and core.install_mcp_config merging Kelvo into Claude Desktop's file under
// the core's APPDATA, refusing rather than guessing. The program runs as a copy in a folder of the
// test's own, so what lies beside it (and above it) is known.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Expected twice in the first test, as the query's server problem and as the message of the
// refused install, so a change of wording in the core has to reach both replies.
const std::string not_shipped =
    "This build of Kelvo does not ship its MCP server, so there is nothing on this machine for an AI client to launch. "
    "Build it with npm --prefix packages/kelvo-mcp run build in a Kelvo checkout, or install a build that includes it.";

// The constructor only lays the program down and does not start it. That gives a test the chance
// to put a kelvo-mcp beside it before calling start.
class McpSetupCommands : public CoreSession {
protected:
  McpSetupCommands() {
    // The folder has to exist first, because copy_file does not create missing parents. The
    // members below are already initialised when this body runs, so bin and program hold their
    // paths.
    fs::create_directories(bin);
    fs::copy_file(core_binary(), program);
  }

  // Returns only the result, and checks on each call that asking succeeds and raises no events.
  // The checks are EXPECTs, so a failed reply is reported and the test goes on.
  json setup() {
    const json reply = ask("query.mcp_setup");
    EXPECT_EQ(reply["ok"], true) << reply;
    EXPECT_FALSE(reply.contains("events"));
    return reply["result"];
  }
  // Hands back the whole reply, since some callers read the error, others the result or the
  // events.
  json install(const std::string& client_id) { return ask("core.install_mcp_config", {{"client", client_id}}); }

  // Goes through core, so it may be called only once a core is there; the tests call start before
  // they use it.
  fs::path config() const { return core->dir / "appdata" / "Claude" / "claude_desktop_config.json"; }
  // One fixed name, not a numbered series: a later install that writes a backup replaces the
  // earlier one.
  fs::path backup() const { return core->dir / "appdata" / "Claude" / "claude_desktop_config.json.kelvo-backup"; }
  std::string where(const fs::path& path) const { return path.string(); }

  // The order of these three members matters. They are initialised from top to bottom, and bin is
  // built from install_dir, program from bin.
  TempDir install_dir;
  fs::path bin = install_dir / "bin";
  fs::path program = bin / "kelvo-core";
};

TEST_F(McpSetupCommands, WithNoServerAnywhereItSaysWhereItLookedAndInstallsNothing) {
  start(program.string());
  // KELVO_CORE_PATH is expected with symbolic links resolved, while the searched paths below are
  // built from the folder as it was passed to start. In a temporary folder reached through a link
  // the two spellings differ.
  const std::string self = fs::canonical(program).string();
  const json result = setup();
  EXPECT_EQ(result["serverKey"], "kelvo");

  // The arrays are compared element by element, so this also fixes the order of the search: the
  // three names beside the program first, then the checkout paths from the nearest folder upwards.
  json searched = json::array({where(bin / "kelvo-mcp"), where(bin / "kelvo-mcp.cjs"), where(bin / "node")});
  fs::path folder = bin;
  // Looks at six folders at the most, counting bin itself. With bin at /tmp/t/bin the folders are
  // /tmp/t/bin, /tmp/t, /tmp and /, so four paths are added and the loop ends early.
  for (int climbed = 0; climbed < 6 && !folder.empty(); ++climbed) {
    searched.push_back(where(folder / "packages" / "kelvo-mcp" / "dist" / "cli.js"));
    // The parent of the root is the root again. The test comes after the push, so the root is
    // searched once and not repeated until the count runs out.
    if (folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  // Compares the whole object, so a member added to the server report fails here too. The
  // environment is filled in even though there is no command to launch.
  EXPECT_EQ(result["server"], (json{{"found", false},
                                    {"layout", nullptr},
                                    {"command", nullptr},
                                    {"args", json::array()},
                                    {"env", {{"KELVO_CORE_PATH", self}}},
                                    {"problem", not_shipped},
                                    {"searched", searched}}));
  // The snippet is compared as text, indentation and final newline included. Where the server
  // report has a null command, the snippet has an empty string. The path goes through dump so that
  // it is quoted and escaped as JSON.
  EXPECT_EQ(result["snippet"], "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"args\": [],\n      \"command\": \"\",\n"
                               "      \"env\": {\n        \"KELVO_CORE_PATH\": " + json(self).dump() + "\n      }\n"
                               "    }\n  }\n}\n");

  const json& clients = result["clients"];
  // Fatal on purpose: the lines below index up to clients[3], and reading past the end of a const
  // array is undefined.
  ASSERT_EQ(clients.size(), 4u);
  // Its own snippet is null because the note refers to the one snippet at the top of the result,
  // which is the form for clients that launch the server.
  EXPECT_EQ(clients[0], (json{{"id", "claude-desktop"},
                              {"name", "Claude Desktop"},
                              {"configPath", config().string()},
                              {"configPresent", false},
                              {"note", "Settings -> Developer -> Edit Config opens this file. Merge the snippet into it "
                                       "and restart Claude Desktop."},
                              {"transport", "stdio"},
                              {"snippet", nullptr}}));
  EXPECT_EQ(clients[1]["id"], "cursor");
  EXPECT_EQ(clients[1]["configPath"], nullptr);
  // An HTTP client gets a url and a header in place of a command. The query leaves the address and
  // the token as placeholders.
  EXPECT_EQ(clients[1]["snippet"], "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"url\": \"<url>\",\n      \"headers\": {\n"
                                   "        \"Authorization\": \"Bearer <token>\"\n      }\n    }\n  }\n}\n");
  EXPECT_EQ(clients[2]["id"], "vscode");
  EXPECT_EQ(clients[3]["id"], "claude-code");
  EXPECT_EQ(clients[3]["transport"], "http");

  const json refusal = install("claude-desktop");
  EXPECT_FALSE(refusal.contains("events"));
  // The details repeat the same list of paths as the query, so the caller learns where the core
  // looked without asking again.
  EXPECT_EQ(refusal["error"], (json{{"code", "NO_MCP_SERVER"},
                                    {"message", not_shipped},
                                    {"messageId", "mcp_server.not_shipped"},
                                    {"hint", "Nothing has been written. Build the server with npm --prefix "
                                             "packages/kelvo-mcp run build in a Kelvo checkout, or install a build that "
                                             "ships one; query.mcp_setup lists every path that was looked at."},
                                    {"hintId", "mcp_install.no_server.hint"},
                                    {"details", {{"mcpServer", {{"searched", searched}}}}}}));
  // Checks the folder and not just the file: a refused install must not leave an empty Claude
  // folder behind.
  EXPECT_FALSE(fs::exists(config().parent_path()));

  const json commands = ask("query.commands", {{"filter", "mcp"}})["result"]["commands"];
  ASSERT_EQ(commands.size(), 2u) << commands;
  EXPECT_EQ(commands[0]["name"], "core.install_mcp_config");
  EXPECT_EQ(commands[0]["readOnly"], false);
  EXPECT_EQ(commands[0]["schema"]["required"], json::array({"client"}));
  EXPECT_EQ(commands[1]["name"], "query.mcp_setup");
  EXPECT_EQ(commands[1]["readOnly"], true);
}

// Only a client of the list, launched by the client itself and with a known place, is ever written;
// there is no way to name a file.
TEST_F(McpSetupCommands, OnlyAListedClientThatLaunchesKelvoIsWritten) {
  // An empty file of this name is enough for the server to be found. Without it the installs could
  // be refused with NO_MCP_SERVER, and the refusals about the client would not be reached.
  test::write_text(bin / "kelvo-mcp", "");
  start(program.string());
  for (const char* http : {"cursor", "vscode", "claude-code"}) {
    SCOPED_TRACE(http);
    const json error = install(http)["error"];
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], "mcp_install.http_client");
  }
  EXPECT_EQ(install("cursor")["error"], json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "Cursor connects to Kelvo over HTTP, and Install only writes clients that launch Kelvo themselves.",
    "messageId": "mcp_install.http_client",
    "hint": "Turn on Serve Kelvo over HTTP in Connect AI, then press Copy on the Cursor row and paste it - the address and token are filled in.",
    "hintId": "mcp_install.http_client.hint",
    "messageArgs": {"name": "Cursor"}})"));
  EXPECT_EQ(install("foo")["error"], json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "This build does not know a client called \"foo\".",
    "messageId": "mcp_install.unknown_client",
    "hint": "Call query.mcp_setup and pass one of the ids it reports: claude-desktop, cursor, vscode, claude-code.",
    "hintId": "mcp_install.unknown_client.hint",
    "messageArgs": {"any": "some", "client": "foo", "known": "claude-desktop, cursor, vscode, claude-code"}})"));
  // Three shapes the schema turns away: no client at all, a client that is a number, and a valid
  // client with an extra path. The last one shows that an unknown member is refused, not ignored.
  for (const json& args : {json::object(), json{{"client", 5}},
                           json{{"client", "claude-desktop"}, {"path", (install_dir / "x.json").string()}}}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(ask("core.install_mcp_config", args)["error"]["code"], "SCHEMA_VALIDATION_FAILED");
  }
  // Checked once at the end, so it covers all the refused calls above.
  EXPECT_FALSE(fs::exists(config().parent_path()));
  EXPECT_FALSE(fs::exists(install_dir / "x.json"));
}

// The steps build on each other: each install meets the file that the step before it left or
// wrote.
TEST_F(McpSetupCommands, InstallCreatesThenMergesKeepingEverythingElse) {
  test::write_text(bin / "kelvo-mcp", "");
  start(program.string());
  // Connected before the install, so that it is there when the event goes out.
  std::unique_ptr<test::WsClient> other = core->connect();
  const json found = setup();
  EXPECT_EQ(found["server"]["found"], true);
  EXPECT_EQ(found["server"]["layout"], "installed");
  EXPECT_EQ(found["server"]["command"], where(bin / "kelvo-mcp"));
  EXPECT_EQ(found["server"]["problem"], nullptr);
  // The search stops at the first hit, so only one path is listed and not the whole climb of the
  // first test.
  EXPECT_EQ(found["server"]["searched"], json::array({where(bin / "kelvo-mcp")}));

  const json created = install("claude-desktop");
  ASSERT_EQ(created["ok"], true) << created;
  EXPECT_EQ(created["result"], (json{{"client", "claude-desktop"},
                                     {"serverKey", "kelvo"},
                                     {"path", config().string()},
                                     {"action", "created"},
                                     {"replaced", false},
                                     {"otherServers", 0},
                                     {"backupPath", nullptr}}));
  // The same event is expected in the reply to the installing client and on the other connection.
  const json event = {{"type", "mcp.config_changed"},
                      {"payload", {{"clientId", "claude-desktop"}, {"path", config().string()}, {"action", "created"}}}};
  EXPECT_EQ(created["events"], json::array({event}));
  const std::optional<json> seen = other->next_event("mcp.config_changed");
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(seen) << "the other client was not told";
  EXPECT_EQ(*seen, event);
  // A new file holds exactly the snippet the query shows.
  const std::string first = test::read_text(config());
  EXPECT_EQ(first, found["snippet"]);
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_EQ(setup()["clients"][0]["configPresent"], true);

  // Installing again over Kelvo's own entry: "merged" says that a file was there, "replaced" that
  // it already had a kelvo server. The backup holds the bytes from before this install, which here
  // equal the first file.
  const json again = install("claude-desktop")["result"];
  EXPECT_EQ(again["action"], "merged");
  EXPECT_EQ(again["replaced"], true);
  EXPECT_EQ(again["backupPath"], backup().string());
  EXPECT_EQ(test::read_text(backup()), first);

  // Every other member and server keeps its value and its place; Kelvo joins last.
  test::write_text(config(), R"({"theme": "dark", "mcpServers": {"zeta": {"command": "z"}, "alpha": {"command": "a"}},
      "globalShortcut": ""})");
  const json merged = install("claude-desktop")["result"];
  EXPECT_EQ(merged["action"], "merged");
  EXPECT_EQ(merged["replaced"], false);
  // Counts the servers besides Kelvo, here zeta and alpha.
  EXPECT_EQ(merged["otherServers"], 2);
  const std::string text = test::read_text(config());
  // The input has theme first and zeta before alpha, so an output sorted by key would fail here.
  // The layout is not kept: the one-line input comes back indented by two spaces.
  EXPECT_TRUE(text.starts_with("{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\n    \"zeta\": {\n      \"command\": "
                               "\"z\"\n    },\n    \"alpha\": {\n      \"command\": \"a\"\n    },\n    \"kelvo\": {\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n  },\n  \"globalShortcut\": \"\"\n}\n")) << text;

  // A blank file is an empty object, and its bytes are the backup.
  test::write_text(config(), "\n\n");
  // Merged, not created, because the file exists even though it holds only newlines. Adding Kelvo
  // to an empty object must then give the same bytes as a new file.
  EXPECT_EQ(install("claude-desktop")["result"]["action"], "merged");
  EXPECT_EQ(test::read_text(backup()), "\n\n");
  EXPECT_EQ(test::read_text(config()), first);
}

TEST_F(McpSetupCommands, AFileThatIsNoJsonObjectIsLeftByteForByte) {
  test::write_text(bin / "kelvo-mcp", "");
  start(program.string());
  fs::create_directories(config().parent_path());
  // Planted so that the loop can show a refusal leaves the backup alone as well; a backup taken
  // before the parse would overwrite this text.
  test::write_text(backup(), "an earlier backup");
  // The comma after the inner object is what makes this invalid. The second text of the loop fails
  // on its comment instead.
  const std::string commented = "{\"mcpServers\": {\"a\": {}},}\n";
  for (const std::string& text : {commented, std::string("{\"a\": 1 // mine\n}")}) {
    SCOPED_TRACE(text);
    test::write_text(config(), text);
    const json reply = install("claude-desktop");
    EXPECT_FALSE(reply.contains("events"));
    EXPECT_EQ(reply["error"], (json{{"code", "CONFIG_UNREADABLE"},
                                    {"message", config().string() + " is not a JSON object, so Kelvo cannot merge into "
                                                                    "it without guessing at what is in it."},
                                    {"messageId", "mcp_install.not_an_object"},
                                    {"hint", "Nothing has been changed and the file is exactly as it was. Open it and "
                                             "fix the JSON - a trailing comma or a comment is the usual cause - or move "
                                             "it aside and click Install again to have Kelvo write a new one."},
                                    {"hintId", "mcp_install.not_an_object.hint"},
                                    {"messageArgs", {{"path", config().string()}}}}));
    EXPECT_EQ(test::read_text(config()), text);
    EXPECT_EQ(test::read_text(backup()), "an earlier backup");
  }

  // This one parses and is an object, but its mcpServers is a number. It gets the same code with a
  // messageId of its own, and the 5 is not replaced by an object.
  test::write_text(config(), R"({"mcpServers": 5})");
  const json servers = install("claude-desktop")["error"];
  EXPECT_EQ(servers["code"], "CONFIG_UNREADABLE");
  EXPECT_EQ(servers["messageId"], "mcp_install.servers_not_an_object");
  EXPECT_EQ(test::read_text(config()), R"({"mcpServers": 5})");
}

}  // namespace
}  // namespace kelvo
