// AI-client configuration: the client rows, the launch snippet, and merging Kelvo's entry into a
// client's own file on disk without disturbing anything else in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/files.hpp"
#include "stores/mcp_client_config.hpp"
#include "base/platform.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// The launch that the fixture installs. entry_text is its written form, so the two must change
// together. The layout does not appear in the written entry.
HelperLaunch found_launch() {
  HelperLaunch launch;
  launch.found = true;
  launch.layout = "installed";
  launch.command = "/opt/kelvo/node";
  launch.args = {"/opt/kelvo/kelvo-mcp.cjs"};
  launch.env = {{"KELVO_CORE_PATH", "/opt/kelvo/kelvo-core"}};
  return launch;
}

// Starts without indentation because it follows the kelvo key on the same line, while the rest is
// indented for an entry inside mcpServers. Members are sorted by name: args, command, env.
const std::string entry_text =
    "{\n      \"args\": [\n        \"/opt/kelvo/kelvo-mcp.cjs\"\n      ],\n      \"command\": \"/opt/kelvo/node\",\n"
    "      \"env\": {\n        \"KELVO_CORE_PATH\": \"/opt/kelvo/kelvo-core\"\n      }\n    }";

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_text(path, text);
}

// Permission bits of the path itself: lstat does not follow a link. A path that cannot be looked
// at gives 0, which matches none of the modes expected below.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(McpClients, FourRowsAndWhereClaudeDesktopKeepsItsFile) {
  // APPDATA wins over XDG_CONFIG_HOME, which wins over HOME with .config added. Empty and relative
  // values are passed over: in the third row neither "" nor "relative" counts, so /home/u/.config
  // is used. In the fourth the only value is relative, so there is no path. The slash ending /xdg/
  // is not doubled.
  struct Case {
    EnvSnapshot env;
    const char* config;  // empty: none
  } cases[] = {
      {{{"APPDATA", "/roaming"}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}},
       "/roaming/Claude/claude_desktop_config.json"},
      {{{"XDG_CONFIG_HOME", "/xdg/"}, {"HOME", "/home/u"}}, "/xdg/Claude/claude_desktop_config.json"},
      {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}},
       "/home/u/.config/Claude/claude_desktop_config.json"},
      {{{"HOME", "home/u"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    const std::vector<McpClientRow> rows = list_mcp_clients(c.env);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "claude-desktop");
    EXPECT_EQ(rows[0].transport, "stdio");
    EXPECT_EQ(rows[0].config_path, c.config);
    EXPECT_FALSE(rows[0].config_present);
    // The call is given no launch to write about; build_mcp_snippet makes the stdio text once
    // there is one.
    EXPECT_EQ(rows[0].snippet, "");
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].transport, "http");
      EXPECT_EQ(rows[i].config_path, "");
      EXPECT_FALSE(rows[i].config_present);
    }
  }

  TempDir dir;
  put(dir / "Claude" / "claude_desktop_config.json", "{}");
  // Presence is read from the disk, so this needs APPDATA to name a real folder that holds the
  // file.
  EXPECT_TRUE(list_mcp_clients(EnvSnapshot{{"APPDATA", dir.path().string()}})[0].config_present);
}

TEST(McpClients, HttpSnippetsKeepTheirMemberOrderAndPlaceholders) {
  // The texts are complete even with an empty environment. <url> and <token> are literal and stay
  // in to be filled later. Member order is fixed, url before headers, where the launch snippet
  // sorts its members. The last row is a shell command, not JSON.
  const std::vector<McpClientRow> rows = list_mcp_clients({});
  EXPECT_EQ(rows[1].id, "cursor");
  EXPECT_EQ(rows[1].snippet,
            "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"url\": \"<url>\",\n      \"headers\": {\n"
            "        \"Authorization\": \"Bearer <token>\"\n      }\n    }\n  }\n}\n");
  EXPECT_EQ(rows[2].id, "vscode");
  EXPECT_EQ(rows[2].snippet,
            "{\n  \"servers\": {\n    \"kelvo\": {\n      \"type\": \"http\",\n      \"url\": \"<url>\",\n"
            "      \"headers\": {\n        \"Authorization\": \"Bearer <token>\"\n      }\n    }\n  }\n}\n");
  EXPECT_EQ(rows[3].id, "claude-code");
  EXPECT_EQ(rows[3].snippet,
            "claude mcp add --transport http --scope user kelvo <url> --header \"Authorization: Bearer <token>\"\n");
}

TEST(McpSnippet, SortedMembersWhetherOrNotTheServerWasFound) {
  HelperLaunch launch = found_launch();
  launch.env["KELVO_DATA_DIR_NAME"] = "Kelvo Beta";
  EXPECT_EQ(build_mcp_snippet(launch),
            "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"args\": [\n        \"/opt/kelvo/kelvo-mcp.cjs\"\n"
            "      ],\n      \"command\": \"/opt/kelvo/node\",\n      \"env\": {\n"
            "        \"KELVO_CORE_PATH\": \"/opt/kelvo/kelvo-core\",\n        \"KELVO_DATA_DIR_NAME\": \"Kelvo Beta\"\n"
            "      }\n    }\n  }\n}\n");
  // A launch that found nothing still gives the whole shape, with an empty list, string and
  // object, so a reader meets the same members either way.
  EXPECT_EQ(build_mcp_snippet(HelperLaunch{}),
            "{\n  \"mcpServers\": {\n    \"kelvo\": {\n      \"args\": [],\n      \"command\": \"\",\n"
            "      \"env\": {}\n    }\n  }\n}\n");
}

// GoogleTest makes a new fixture for every test, so each has its own temporary folder. Members are
// initialised in the order declared: dir must stay ahead of the paths built from it. The Claude
// folder is not made here, so a test that needs something in it beforehand has to create it, as
// put does.
struct McpInstall : ::testing::Test {
  McpInstallResult install() { return install_mcp_entry(file, found_launch()); }
  std::string backup_text() const { return read_text(backup); }

  TempDir dir;
  fs::path file = dir / "Claude" / "claude_desktop_config.json";
  fs::path backup = dir / "Claude" / "claude_desktop_config.json.kelvo-backup";
};

TEST_F(McpInstall, CreatesTheFileAndItsFolder) {
  const McpInstallResult result = install();
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.action, "created");
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(result.other_servers, 0);
  EXPECT_EQ(result.backup_path, "");
  EXPECT_EQ(read_text(file), "{\n  \"mcpServers\": {\n    \"kelvo\": " + entry_text + "\n  }\n}\n");
  EXPECT_FALSE(fs::exists(backup));
  // Other servers' entries carry their secrets in the same file.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);

  // Again: merged in place, and the first bytes kept beside it.
  const std::string first = read_text(file);
  const McpInstallResult again = install();
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.action, "merged");
  // True because an entry named kelvo was there, even though its text is the same.
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(again.backup_path, backup.string());
  EXPECT_EQ(backup_text(), first);
  EXPECT_EQ(mode_of(backup), 0600u);
  // Installing twice gives the same bytes, so the written form is stable when it is read back and
  // written again.
  EXPECT_EQ(read_text(file), first);
}

TEST_F(McpInstall, KeepsEveryOtherMemberAndServerInTheirOrder) {
  put(file, R"({"theme": "dark", "mcpServers": {"zeta": {"command": "z", "env": {"TOKEN": "s3cr\u00e9t"}},
      "alpha": {"command": "a", "args": [1, 2.5, 1e21]}}, "after": [true, null]})");
  const std::string before = read_text(file);
  const McpInstallResult result = install();
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.action, "merged");
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(result.other_servers, 2);
  EXPECT_EQ(backup_text(), before);
  // Values are kept, not their spelling: the file is parsed and written anew with two-space
  // indentation, the JSON escape in TOKEN becomes the letter itself and 1e21 becomes 1e+21. The
  // original spelling survives in the backup.
  EXPECT_EQ(read_text(file),
            "{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\n    \"zeta\": {\n      \"command\": \"z\",\n"
            "      \"env\": {\n        \"TOKEN\": \"s3cr\u00e9t\"\n      }\n    },\n    \"alpha\": {\n"
            "      \"command\": \"a\",\n      \"args\": [\n        1,\n        2.5,\n        1e+21\n      ]\n    },\n"
            "    \"kelvo\": " + entry_text + "\n  },\n  \"after\": [\n    true,\n    null\n  ]\n}\n");

  // An existing entry is replaced whole where it stands.
  put(file, R"({"mcpServers": {"a": {}, "kelvo": {"command": "old", "cwd": "/x"}, "b": {}}})");
  const McpInstallResult replaced = install();
  ASSERT_TRUE(replaced.ok);
  EXPECT_TRUE(replaced.replaced);
  EXPECT_EQ(replaced.other_servers, 2);
  // The old command and cwd are both gone, as the entry's members are not merged one by one, and
  // the entry keeps its place between a and b.
  EXPECT_EQ(read_text(file), "{\n  \"mcpServers\": {\n    \"a\": {},\n    \"kelvo\": " + entry_text +
                                 ",\n    \"b\": {}\n  }\n}\n");
}

TEST_F(McpInstall, ABlankFileCountsAsAnEmptyObject) {
  for (const std::string blank : {"\n\n", "", " \t\r\n"}) {
    SCOPED_TRACE(blank.size());
    // Each round overwrites the result of the one before, and the backup follows: it holds the
    // text found by the latest install, not the oldest.
    put(file, blank);
    const McpInstallResult result = install();
    ASSERT_TRUE(result.ok) << result.message;
    // Merged, not created: the file was there, even with no bytes in it, and is backed up like any
    // other.
    EXPECT_EQ(result.action, "merged");
    EXPECT_EQ(backup_text(), blank);
    EXPECT_EQ(read_text(file), "{\n  \"mcpServers\": {\n    \"kelvo\": " + entry_text + "\n  }\n}\n");
  }
}

TEST_F(McpInstall, RefusesRatherThanGuessingAndLeavesTheFileAsItWas) {
  const std::string path = file.string();
  // Text that does not parse and valid JSON of the wrong kind get the same id. Strict JSON is
  // required, so a trailing comma or a // comment is enough to be refused. An empty message means
  // that the wording is not compared for that row.
  struct Case {
    std::string text;
    const char* id;
    std::string message;
  } cases[] = {
      {"[]", "mcp_install.not_an_object",
       path + " is not a JSON object, so Kelvo cannot merge into it without guessing at what is in it."},
      {R"({"mcpServers": {"a": {}},})", "mcp_install.not_an_object", ""},
      {"{\"mcpServers\": {} // mine\n}", "mcp_install.not_an_object", ""},
      {"\"text\"", "mcp_install.not_an_object", ""},
      // Which of the two the client reads is its own affair; writing back either would lose the other.
      {R"({"mcpServers": {"a": {"command": "1"}, "a": {"command": "2"}}})", "mcp_install.not_an_object", ""},
      {std::string(600, '[') + std::string(600, ']'), "mcp_install.not_an_object", ""},
      {R"({"mcpServers": 5})", "mcp_install.servers_not_an_object",
       path + " has an \"mcpServers\" entry that is not an object, so Kelvo cannot tell what is already configured in "
              "it."},
      {R"({"mcpServers": ["kelvo"]})", "mcp_install.servers_not_an_object", ""},
  };
  for (const Case& c : cases) {
    // Cut short because one row is 1200 characters of brackets.
    SCOPED_TRACE(c.text.substr(0, 40));
    put(file, c.text);
    const McpInstallResult result = install();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.action, "");
    EXPECT_EQ(wire_code(result.code), "CONFIG_UNREADABLE");
    EXPECT_EQ(result.message_id, c.id);
    EXPECT_EQ(result.hint_id, std::string(c.id) + ".hint");
    EXPECT_EQ(message_arguments_json(result.message_args), json({{"path", path}}));
    if (!c.message.empty()) {
      EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(read_text(file), c.text);
    // The refusal comes before any backup is made. No row may leave one behind, or the check would
    // fail for the rows after it as well.
    EXPECT_FALSE(fs::exists(backup));
  }

  // Nothing to launch, or nowhere to write: refused before anything is looked at.
  const McpInstallResult nothing = install_mcp_entry(file, HelperLaunch{});
  EXPECT_EQ(wire_code(nothing.code), "INVALID_ARGUMENT");
  EXPECT_EQ(nothing.message_id, "mcp_install.nothing_to_install");
  EXPECT_EQ(nothing.message, "There is no MCP server to install, or nowhere to install it.");
  EXPECT_EQ(nothing.hint, "Call query.mcp_setup first and install only a client it reports a configPath for.");
  EXPECT_EQ(install_mcp_entry({}, found_launch()).message_id, "mcp_install.nothing_to_install");
  // The loop left its last text in the file, and neither refused call has touched it.
  EXPECT_EQ(read_text(file), cases[std::size(cases) - 1].text);
}

// Whatever lies at the path that is no regular file is refused at once: a FIFO is never waited on.
TEST_F(McpInstall, SomethingThatIsNoFileCannotBeRead) {
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  McpInstallResult result = install();
  EXPECT_EQ(wire_code(result.code), "CONFIG_UNREADABLE");
  EXPECT_EQ(result.message_id, "mcp_install.not_opened");
  EXPECT_EQ(result.message, "Kelvo could not open " + file.string() + " to read it.");
  EXPECT_EQ(result.hint,
            "Nothing has been changed. Close whatever has the file open, or check the permissions on it, and try again.");
  fs::remove(file);
  // A folder with something in it, which neither a plain remove nor the rename of a file onto it
  // can take away.
  fs::create_directories(file / "inside");
  EXPECT_EQ(install().message_id, "mcp_install.not_opened");
  EXPECT_TRUE(fs::is_directory(file / "inside"));
}

TEST_F(McpInstall, ABackupThatCannotBeWrittenStopsTheInstall) {
  put(file, "{}");
  // The backup is written before the file, so blocking its path with a folder that is not empty
  // must leave the file untouched.
  fs::create_directories(backup / "inside");
  const McpInstallResult result = install();
  EXPECT_EQ(wire_code(result.code), "FILE_LOCKED");
  EXPECT_EQ(result.message_id, "mcp_install.no_backup");
  EXPECT_EQ(result.message,
            "Kelvo could not write a backup of " + file.string() + " beside it, so it has not changed the file.");
  EXPECT_EQ(message_arguments_json(result.message_args), json({{"path", file.string()}}));
  EXPECT_EQ(read_text(file), "{}");
}

// The file cannot be replaced: the hint says whether a copy was made and where it is. Every
// temporary name this process can give the file is taken by a folder, while its backup's are free.
TEST_F(McpInstall, AFileThatCannotBeWrittenIsLeftWithItsBackup) {
  // Repeats the naming scheme of the temporary files: path, marker, process id, a dash and a
  // number. It has to follow any change to that scheme, or the folders block nothing.
  const std::string prefix =
      file.string() + std::string(files::temporary_marker) + std::to_string(platform::current_pid()) + "-";
  // Also creates the Claude folder, so write_text is enough below without put.
  for (int n = 0; n < 256; ++n) fs::create_directories(prefix + std::to_string(n));
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "a file" : "no file");
    if (existed) write_text(file, "{}");
    const McpInstallResult result = install();
    EXPECT_EQ(wire_code(result.code), "FILE_LOCKED");
    EXPECT_EQ(result.message_id, "mcp_install.not_written");
    EXPECT_EQ(result.message, "Kelvo could not write " + file.string() + ".");
    // The same three arguments are present in both rounds; without a file the backup is the empty
    // string, and the hint changes to match.
    EXPECT_EQ(message_arguments_json(result.message_args), json({{"path", file.string()},
                                         {"hasBackup", existed ? "yes" : "no"},
                                         {"backup", existed ? backup.string() : ""}}));
    if (existed) {
      EXPECT_EQ(result.hint, "The file is unchanged and a copy of it is at " + backup.string() +
                                 ". Close the AI client if it is running and try again.");
      EXPECT_EQ(read_text(file), "{}");
      // The backup was made before the write failed and is kept, since the hint sends the user to
      // it.
      EXPECT_EQ(backup_text(), "{}");
      // Cleared for the second round, which must find neither file nor backup.
      fs::remove(file);
      fs::remove(backup);
    } else {
      EXPECT_EQ(result.hint, "Nothing has been changed. Close the AI client if it is running and try again, or copy "
                             "the snippet and edit the file yourself.");
      EXPECT_FALSE(fs::exists(file));
      EXPECT_FALSE(fs::exists(backup));
    }
  }
}

// A link at the file or at its backup, as a user who keeps the client's settings elsewhere has
// one, is written through to the file it names and stays a link; one to something that is no
// regular file is refused before anything is written.
TEST_F(McpInstall, WritesThroughALinkAndStopsAtOneToNoFile) {
  put(dir / "kept/settings.json", R"({"keep": 1})");
  put(dir / "kept/copy.json", "old copy");
  fs::create_directories(file.parent_path());
  fs::create_symlink(dir / "kept/settings.json", file);
  fs::create_symlink(dir / "kept/copy.json", backup);
  const McpInstallResult result = install();
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_TRUE(fs::is_symlink(backup));
  // The old copy was overwritten through the link with the bytes the settings had before the
  // install.
  EXPECT_EQ(read_text(dir / "kept/copy.json"), R"({"keep": 1})");
  // The keep member stays first; mcpServers, missing until now, is added after it.
  EXPECT_TRUE(read_text(dir / "kept/settings.json").starts_with("{\n  \"keep\": 1,\n  \"mcpServers\": {"));

  // Removes the link, not the file it names, and frees the path for a link to the pipe.
  fs::remove(backup);
  ASSERT_EQ(::mkfifo((dir / "kept/pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "kept/pipe", backup);
  const std::string before = read_text(file);
  EXPECT_EQ(wire_code(install().code), "FILE_LOCKED");
  EXPECT_EQ(read_text(file), before);
  // status follows the link, so this sees the pipe itself: it has not been replaced by a regular
  // file.
  EXPECT_EQ(fs::status(backup).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace kelvo
