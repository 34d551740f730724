// The diagnostics bundle written from a data folder of the tests' own: what goes in and what stays
// out, the manifest, the redaction of every token, the bundles kept, and each failure.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

#include "build_values.hpp"
#include "commands.hpp"
#include "diagnostics.hpp"
#include "host_log.hpp"
#include "shell_test_support.hpp"
#include "zip_reader.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using Outcome = std::variant<diagnostics::Bundle, bus::BusError>;

// Fills a temporary data folder, collects a bundle from it and reads the zip back, comparing
// names, contents and order with what should have been packed. The clock and the reveal step are
// handed in by the fixture, so the bundle's name and the time in the manifest are fixed and
// nothing opens on the desktop. This moment gives 2026-11-08T09:14:03Z in the manifest and
// 20261108-091403 in the file name. The later tests cover the limits, the failure messages, the
// redaction alone, and the same work reached through the page's command.
constexpr std::int64_t bundle_time_november_8_2026_091403 = 1794129243;
// This and the next value are planted in the data folder and later searched for in the finished
// bundle.
const std::string session_token = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string mcp_token = "mcp-token_0123456789abcdefghijklmnopqrstuvwxyz";

class Diagnostics : public testing::Test {
protected:
  // A missing data folder is a failure of its own, so it has to exist before a test collects.
  Diagnostics() { fs::create_directories(data); }

  Outcome collect() {
    // The clock is read through `this` at the moment of the call, and each revealed path is noted
    // in place of being opened.
    return diagnostics::collect_diagnostics(
        {[this] { return clock; }, [this](const fs::path& bundle) { revealed.push_back(bundle); }});
  }
  // Returns an empty bundle after recording the failure, so the checks that follow fail too but
  // the test goes on.
  diagnostics::Bundle bundle(const Outcome& outcome) {
    if (const auto* error = std::get_if<bus::BusError>(&outcome)) {
      ADD_FAILURE() << error->message;
      return {};
    }
    return std::get<diagnostics::Bundle>(outcome);
  }
  void put(const std::string& name, const std::string& text) {
    // `name` may contain folders, which are made first.
    fs::create_directories((data / name).parent_path());
    test::write_text(data / name, text);
  }
  // What the log gained since the test began.
  std::string log() const { return test::read_text(host_log::process_log()->path()).substr(log_start_); }

  test::TempFolder dir;
  const fs::path data = dir / "data";
  // Points the collector at the test's folder for as long as the fixture lives. It is declared
  // after `data`, whose value it needs.
  test::EnvOverride data_dir{"KELVO_DATA_DIR", data.string()};
  std::int64_t clock = bundle_time_november_8_2026_091403;
  std::vector<fs::path> revealed;

private:
  // The log's length when the fixture is built. log() cuts off that much, so a test sees only
  // lines written since then; this relies on the log only growing.
  std::size_t log_start_ = test::read_text(host_log::process_log()->path()).size();
};

// The manifest a bundle of these files (name and size, in archive order) carries.
std::string expected_manifest(const fs::path& data, const std::vector<std::pair<std::string, std::size_t>>& files) {
  std::string text =
      "Kelvo diagnostics bundle\n"
      "========================\n"
      "\n"
      "collected  2026-11-08T09:14:03Z\n"
      "host       kelvo-host 1.1.0 build=" +
      std::string(build::build_kind()) +
      " os=linux\n"
      "log level  INFO\n"
      "source     " +
      data.string() + "\nfiles      " + std::to_string(files.size()) + "\n\n";
  // The manifest does not list or count itself, so its number of files is one lower than the count
  // in the Bundle.
  for (const auto& [name, size] : files) {
    std::string padded = name;
    // Names are padded to 28 characters but never cut: "core.json" has 9 and gets 19 spaces, while
    // a name of 30 stays as it is.
    padded.resize(std::max<std::size_t>(28, name.size()), ' ');
    text += "  " + padded + " " + std::to_string(size) + " bytes\n";
  }
  return text +
         "\nnotes\n"
         "  - Each process writes its own log in one shared format, correlated by the command\n"
         "    id: grep one `id=` across core.log, host.log, mcp.log and render.log to follow a\n"
         "    single command end to end.\n"
         "  - core.json's session token is replaced with <redacted>. It is a loopback\n"
         "    credential, not a diagnostic.\n"
         "  - Previous bundles are not included, and the newest five are kept in the\n"
         "    diagnostics folder.\n"
         "  - logs/sessions.log is the session ledger: one line per session start and per clean end.\n"
         "    A start with no matching end is a session that did not finish. It records a time,\n"
         "    a session id and the build only.\n"
         "  - Send this file to " +
         std::string(build::support_contact()) + ", with a line about what went wrong.\n";
}

// Folders are listed as well as files. The names are sorted because a directory iterator has no
// fixed order.
std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Diagnostics, PacksTheDataFolderWithItsManifestFirstAndNoTokenInside) {
  put("core.json", R"({"version": 1, "host": "127.0.0.1", "port": 4711, "token": ")" + session_token +
                       R"(", "pid": 42, "coreVersion": "1.1.0"})");
  put("logs/host.log", "a log line\n");
  // Three folders down is still packed; the next file, four down, is not.
  put("a/b/c/x.txt", "three down");
  put("a/b/c/d/y.txt", "four down");
  // Only the diagnostics folder at the top is skipped. One of the same name deeper down is
  // ordinary data.
  put("a/diagnostics/z.txt", "not the bundles");
  put("mcp/token.txt", mcp_token + "\n");
  // Names the path of the token file but holds no token, so it must be packed unchanged.
  put("mcp-http.json", R"({"pid": 1, "tokenPath": ")" + (data / "mcp" / "token.txt").string() + R"("})");
  // A name that is not valid UTF-8 is left out of the bundle.
  put("bad\xff.txt", "a name that is not UTF-8");
  // With the new bundle there are eight. The newest five are the new one and those of the 4th to
  // the 7th, so the first three must go.
  for (int day = 1; day <= 7; ++day)
    put("diagnostics/kelvo-diagnostics-2020010" + std::to_string(day) + "-000000.zip", "old");
  put("diagnostics/notes.txt", "mine");
  // A folder with a bundle's name and a later date than all others. It must neither be removed nor
  // take one of the five places.
  fs::create_directories(data / "diagnostics" / "kelvo-diagnostics-20991231-000000.zip");
  test::write_text(dir / "outside.txt", "outside");
  fs::create_directories(dir / "outside-folder");
  test::write_text(dir / "outside-folder" / "inside.txt", "inside");
  // Links to a file and to a folder outside: neither may be followed, or the bundle would carry
  // things that are not in the data folder.
  fs::create_symlink(dir / "outside.txt", data / "link.txt");
  fs::create_directory_symlink(dir / "outside-folder", data / "linked-folder");
  // Opening a pipe for reading would wait for a writer that never comes, so the collector has to
  // pass it over.
  ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);

  const diagnostics::Bundle made = bundle(collect());
  const fs::path expected_path = data / "diagnostics" / "kelvo-diagnostics-20261108-091403.zip";
  EXPECT_EQ(made.path, expected_path);
  // Six data files and the manifest.
  EXPECT_EQ(made.files, 7u);
  EXPECT_EQ(made.bytes, fs::file_size(expected_path));
  EXPECT_EQ(made.instruction,
            "Send this file to " + std::string(build::support_contact()) + ", with a line about what went wrong.");
  // The finished bundle was revealed exactly once.
  EXPECT_EQ(revealed, std::vector<fs::path>{expected_path});

  // The file is not copied but written anew from its parsed content: keys sorted, two spaces of
  // indent, no line end at the end, and the token replaced.
  const std::string core_json =
      "{\n  \"coreVersion\": \"1.1.0\",\n  \"host\": \"127.0.0.1\",\n  \"pid\": 42,\n  \"port\": 4711,\n"
      "  \"token\": \"<redacted>\",\n  \"version\": 1\n}";
  const std::string server_file = test::read_text(data / "mcp-http.json");
  // In archive order, which is plain byte order of the whole path: "mcp-http.json" comes before
  // "mcp/token.txt" because "-" sorts before "/".
  const std::vector<std::pair<std::string, std::string>> files{
      {"a/b/c/x.txt", "three down"},  {"a/diagnostics/z.txt", "not the bundles"},
      {"core.json", core_json},       {"logs/host.log", "a log line\n"},
      {"mcp-http.json", server_file}, {"mcp/token.txt", "<redacted>"},
  };
  std::vector<std::pair<std::string, std::size_t>> sizes;
  // The manifest gives sizes as packed, after redaction: the token file counts as the 10 bytes of
  // "<redacted>", not its size on disk.
  for (const auto& [name, content] : files) sizes.emplace_back(name, content.size());

  const test::ZipListing listing = test::read_zip(expected_path);
  ASSERT_EQ(listing.failure, "");
  // One more than the data files, for the manifest, which must come first.
  ASSERT_EQ(listing.items.size(), files.size() + 1);
  EXPECT_EQ(listing.items[0].name, "manifest.txt");
  EXPECT_EQ(listing.items[0].content, expected_manifest(data, sizes));
  for (std::size_t index = 0; index < files.size(); ++index) {
    EXPECT_EQ(listing.items[index + 1].name, files[index].first);
    EXPECT_EQ(listing.items[index + 1].content, files[index].second) << files[index].first;
  }
  EXPECT_TRUE(test::unzip_tests_clean(expected_path));

  const std::string bytes = test::read_text(expected_path);
  // Both searches are needed: the raw bytes show names and anything stored as it is, while
  // compressed content can be searched only after unpacking.
  for (const std::string& secret : {session_token, mcp_token}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos);
    for (const test::ZipItem& item : listing.items) EXPECT_THAT(item.content, Not(HasSubstr(secret))) << item.name;
  }

  // The newest five bundles stay, whatever else lies there.
  EXPECT_EQ(file_names(data / "diagnostics"),
            (std::vector<std::string>{"kelvo-diagnostics-20200104-000000.zip", "kelvo-diagnostics-20200105-000000.zip",
                                      "kelvo-diagnostics-20200106-000000.zip", "kelvo-diagnostics-20200107-000000.zip",
                                      "kelvo-diagnostics-20261108-091403.zip", "kelvo-diagnostics-20991231-000000.zip",
                                      "notes.txt"}));
  EXPECT_THAT(log(), HasSubstr("INFO  host[" + std::to_string(::getpid()) + "] id=- collecting diagnostics from " +
                               data.string()));
  EXPECT_THAT(log(), HasSubstr("INFO  host[" + std::to_string(::getpid()) + "] id=- diagnostics written to " +
                               expected_path.string() + " (7 files, " + std::to_string(made.bytes) + " bytes)"));

  // A second bundle in the same second replaces the first; the earlier bundle is not packed.
  const diagnostics::Bundle again = bundle(collect());
  EXPECT_EQ(again.path, expected_path);
  // Still seven, so the bundles already in the diagnostics folder were not packed.
  EXPECT_EQ(again.files, 7u);
}

TEST_F(Diagnostics, AnEmptyFolderGivesTheManifestAlone) {
  const diagnostics::Bundle made = bundle(collect());
  // The manifest alone counts as one file, though it reports "files      0" itself.
  EXPECT_EQ(made.files, 1u);
  const test::ZipListing listing = test::read_zip(made.path);
  ASSERT_EQ(listing.items.size(), 1u);
  EXPECT_EQ(listing.items[0].content, expected_manifest(data, {}));
  // With no file lines, the blank line after the count and the one before the notes meet.
  EXPECT_THAT(listing.items[0].content, HasSubstr("\nfiles      0\n\n\nnotes\n"));
}

TEST_F(Diagnostics, TakesAHundredFilesAndNoneLargerThanTheLimit) {
  // The names run from 1000 to 1104, all of four digits, so sorting them as text is the same as by
  // number. Five of the 105 must be left out.
  for (int file = 0; file < 105; ++file) put("many/" + std::to_string(1000 + file) + ".txt", std::to_string(file));
  {
    // A sparse file, one byte past the limit: left out without being read.
    test::write_text(data / "huge.bin", "");
    // Growing the file by its size alone makes it one byte too large without writing its content.
    fs::resize_file(data / "huge.bin", diagnostics::max_file_bytes + 1);
  }
  const diagnostics::Bundle made = bundle(collect());
  EXPECT_EQ(made.files, diagnostics::max_files + 1);
  const test::ZipListing listing = test::read_zip(made.path);
  ASSERT_EQ(listing.items.size(), diagnostics::max_files + 1);
  EXPECT_THAT(listing.items[0].content, HasSubstr("\nfiles      100\n"));
  // "huge.bin" sorts before "many/", so it would be among the first hundred if its size did not
  // rule it out.
  for (const test::ZipItem& item : listing.items) EXPECT_NE(item.name, "huge.bin");
}

TEST_F(Diagnostics, EachFailureSaysWhatHappenedAndWhatToDo) {
  {
    // Taken before the environment is stripped, to compare with afterwards.
    const std::string before = log();
    test::EnvOverride no_data("KELVO_DATA_DIR", std::nullopt);
    test::EnvOverride no_appdata("APPDATA", std::nullopt);
    test::EnvOverride no_config("XDG_CONFIG_HOME", std::nullopt);
    test::EnvOverride no_home("HOME", std::nullopt);
    const Outcome outcome = collect();
    const auto* error = std::get_if<bus::BusError>(&outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message,
              "Kelvo could not work out where its files live: none of KELVO_DATA_DIR, APPDATA, XDG_CONFIG_HOME and "
              "HOME is set.");
    EXPECT_EQ(error->hint, "Start Kelvo normally rather than from a stripped environment, then try again.");
    // With no data folder known, the failure is only returned and not logged, unlike the cases
    // below.
    EXPECT_EQ(log(), before);
  }
  // `arrange` runs just before its case is collected. The cases share one folder and their order
  // matters: the second puts a file where the diagnostics folder belongs, and the third removes it
  // and makes a folder at the exact path of the new bundle.
  struct Case {
    std::function<void()> arrange;
    fs::path data_folder;
    std::string message;
    std::string hint;
  } cases[] = {
      {[] {}, dir / "nowhere",
       "Kelvo has not written a diagnostics directory yet (" + (dir / "nowhere").string() + ").",
       "Start Kelvo, reproduce the problem, then try again — the logs are written as the app runs."},
      {[this] { put("diagnostics", "a file where the folder goes"); }, data,
       "Kelvo could not create " + (data / "diagnostics").string() + ": Not a directory",
       "Check that the folder is not read-only, then try again."},
      {[this] {
         fs::remove(data / "diagnostics");
         fs::create_directories(data / "diagnostics" / "kelvo-diagnostics-20261108-091403.zip");
       },
       data,
       "Kelvo could not write " + (data / "diagnostics" / "kelvo-diagnostics-20261108-091403.zip").string() +
           ": Is a directory",
       "Check for free disk space, then try again."},
  };
  for (const Case& c : cases) {
    c.arrange();
    // Overrides the fixture's value for one pass; the first case points it at a folder that does
    // not exist.
    test::EnvOverride folder("KELVO_DATA_DIR", c.data_folder.string());
    const Outcome outcome = collect();
    const auto* error = std::get_if<bus::BusError>(&outcome);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->hint, c.hint);
    // The log line carries the same message that the caller gets.
    EXPECT_THAT(log(),
                HasSubstr("WARN  host[" + std::to_string(::getpid()) + "] id=- diagnostics failed: " + c.message));
  }
  // No failure may lead to a bundle being shown.
  EXPECT_TRUE(revealed.empty());
  // The one name left is the folder the third case made itself.
  EXPECT_EQ(file_names(data / "diagnostics"), std::vector<std::string>{"kelvo-diagnostics-20261108-091403.zip"})
      << "a failed write leaves nothing behind";
}

TEST(RedactCoreJson, ReplacesTheTokenOrTheWholeFile) {
  const std::string not_json =
      "core.json was not valid JSON when this bundle was made, so it was left out: Kelvo could not prove the session "
      "token had been removed from it.\n";
  // Keys are sorted at every depth while arrays keep their order, a repeated token leaves a single
  // redacted one, letters such as é are not escaped, and a file without a token gains none. Text
  // that is cut off, not UTF-8 or empty cannot be parsed, so the notice replaces all of it.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"token": "secret", "b": [1, {"z": 2, "a": true}], "a": null})",
       "{\n  \"a\": null,\n  \"b\": [\n    1,\n    {\n      \"a\": true,\n      \"z\": 2\n    }\n  ],\n"
       "  \"token\": \"<redacted>\"\n}"},
      {R"({"token": "first", "token": "second"})", "{\n  \"token\": \"<redacted>\"\n}"},
      {R"({"host": "é"})", "{\n  \"host\": \"é\"\n}"},
      {"{}", "{}"},
      {"[1, 2]", "[\n  1,\n  2\n]"},
      {R"({"token": "secret")", not_json},
      {"{\"token\": \"s\xff\"}", not_json},
      {"", not_json},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(diagnostics::redact_core_json(content), expected) << content;
}

TEST(CollectDiagnosticsSwitch, OnlyTheExactWholeArgument) {
  // The switch counts at any position among the arguments.
  EXPECT_TRUE(diagnostics::has_collect_diagnostics_switch({"x", "--collect-diagnostics"}));
  // Other capitals, an attached value or a part of the name do not count.
  EXPECT_FALSE(
      diagnostics::has_collect_diagnostics_switch({"--Collect-Diagnostics", "--collect-diagnostics=1", "collect"}));
  EXPECT_FALSE(diagnostics::has_collect_diagnostics_switch({}));
}

// Runs every task at once on the calling thread.
class InlineTasks final : public ipc::AsyncRuntime {
public:
  // The task has finished when spawn returns, so nothing is left pending when a test looks at the
  // answer.
  void spawn(std::function<void()> task) override { task(); }
};

TEST_F(Diagnostics, ThePageGetsTheBundleAndTheFolderOpensInTheFileManager) {
  // The desktop's opener, played by a script that notes what it was asked to open.
  fs::create_directories(dir / "bin");
  // Writes its arguments one to a line, so a second argument or a different path would show in the
  // file.
  test::write_text(dir / "bin" / "xdg-open",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "opened").string() + "'\n");
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  // Only this folder is searched, so no real opener can be found. The script still runs, because
  // its shell is named by a full path.
  test::EnvOverride path("PATH", (dir / "bin").string());

  AppState state(host_options::HostOptions{}, "s-1-1");
  const ipc::CommandTable table = shell_commands(state);
  // The command is declared synchronous, and the test reads its answer straight after the call.
  ASSERT_EQ(table.find("collect_diagnostics")->runs, ipc::Runs::sync);
  InlineTasks tasks;
  // Empty until the callback has run, which keeps "no answer" apart from an answer that reports
  // failure.
  std::optional<ipc::Answer> answer;
  ipc::handle_call(
      table, "collect_diagnostics", json::object(), [&](ipc::Answer given) { answer = std::move(given); }, tasks);
  ASSERT_TRUE(answer && answer->ok);
  const json& value = answer->value;
  ASSERT_TRUE(value.is_object());
  std::vector<std::string> members;
  for (const auto& [name, member] : value.items()) members.push_back(name);
  // The order is checked too, since `json` lists members as they were inserted.
  EXPECT_EQ(members, (std::vector<std::string>{"path", "files", "bytes", "instruction"}));
  const fs::path made = value["path"].get<std::string>();
  // Only the folder is compared: the command does not go through the fixture's clock, so the file
  // name is not known here.
  EXPECT_EQ(made.parent_path(), data / "diagnostics");
  EXPECT_EQ(value["files"], 1);
  EXPECT_EQ(value["bytes"], fs::file_size(made));
  // The opener is a separate process, so its file may appear a little later. It is given the
  // folder, not the bundle.
  EXPECT_TRUE(test::wait_for_text(dir / "opened", (data / "diagnostics").string() + "\n"));

  test::EnvOverride missing("KELVO_DATA_DIR", (dir / "nowhere").string());
  // Cleared so that the first answer cannot pass for the second.
  answer.reset();
  ipc::handle_call(
      table, "collect_diagnostics", json::object(), [&](ipc::Answer given) { answer = std::move(given); }, tasks);
  ASSERT_TRUE(answer);
  // The failure comes back as an answer that is not ok, with the collector's message in its value.
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value["message"],
            "Kelvo has not written a diagnostics directory yet (" + (dir / "nowhere").string() + ").");
}

}  // namespace
}  // namespace kelvo::shell
