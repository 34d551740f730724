/*
 * Checks where settings files live, how the shortcuts file is written, and how journals left by
 * earlier sessions are counted. The path functions take a snapshot of the environment, so the
 * tests pass in variables without changing the real ones. The saving and counting tests work on
 * real files in a temporary folder and compare the words reported on failure. The last test forks,
 * because it may have to give up superuser rights that the test process itself still needs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core_entry.hpp"
#include "settings_files.hpp"
#include "shortcut_store.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SettingsPlaces, VariableOrDataFolder) {
  struct Case {
    const char* variable;
    fs::path (*place)(const EnvSnapshot&);
    const char* default_name;
  } cases[] = {
      {"KELVO_PREFERENCES_FILE", settings::preferences_file_path, "preferences.json"},
      {"KELVO_SHORTCUTS_FILE", settings::shortcuts_file_path, "shortcuts.json"},
      {"KELVO_RECENT_FILE", settings::recent_file_path, "recent.json"},
      {"KELVO_THUMBNAIL_FILE", settings::thumbnails_file_path, "thumbnails.json"},
      {"KELVO_SHAPE_INDEX", settings::shape_index_path, "shape-index.json"},
      {"KELVO_TEMPLATES_DIR", settings::templates_folder_path, "templates"},
      {"KELVO_FIT_CALIBRATIONS", settings::fit_calibrations_file_path, "fit-calibrations.json"},
      {"KELVO_PRINTERS", settings::printers_file_path, "printers.json"},
  };
  for (const Case& c : cases) {
    EnvSnapshot unset{{"APPDATA", "/data"}};
    EXPECT_EQ(c.place(unset), fs::path("/data/Kelvo") / c.default_name) << c.variable;
    // An empty variable counts as unset and falls back to the data folder.
    EnvSnapshot empty{{"APPDATA", "/data"}, {c.variable, ""}};
    EXPECT_EQ(c.place(empty), fs::path("/data/Kelvo") / c.default_name) << c.variable;
    // A relative value is used as it stands, not joined to /data/Kelvo.
    EnvSnapshot relative{{"APPDATA", "/data"}, {c.variable, "here/it.json"}};
    EXPECT_EQ(c.place(relative), fs::path("here/it.json")) << c.variable;
  }
}

TEST(SettingsStores, ShortcutsSavedInTheirWrittenForm) {
  TempDir dir;
  bus::Shortcuts shortcuts;
  EXPECT_EQ(settings::save_shortcuts(shortcuts, dir / "shortcuts.json"), "");
  EXPECT_EQ(test::read_text(dir / "shortcuts.json"), "{\n  \"shortcuts\": {},\n  \"version\": 1\n}\n");

  // A regular file stands where the parent folder should be, so saving fails whatever the
  // permissions. The reason inside the brackets is not compared, only the words around it.
  test::write_text(dir / "file", "");
  const std::string failure = settings::save_shortcuts(shortcuts, dir / "file" / "shortcuts.json");
  EXPECT_TRUE(failure.starts_with("Your keyboard shortcuts were changed but could not be saved to " +
                                  (dir / "file" / "shortcuts.json").string() + " ("))
      << failure;
  EXPECT_TRUE(failure.ends_with("), so they will be back to their previous keys next time Kelvo starts. Check that "
                                "the folder is writable."));
}

TEST(LeftBehindJournals, CountsEveryJournalButOurOwn) {
  TempDir dir;
  for (const char* name : {"session-1.jsonl", "session-2.jsonl", "ours.jsonl", "notes.txt"}) {
    test::write_text(dir / name, "");
  }
  std::string problem;
  // Three names end in .jsonl and one of them is ours, which leaves 2; notes.txt does not count. A
  // missing folder gives 0 without setting a problem.
  EXPECT_EQ(entry::count_left_behind_journals(dir.path(), dir / "ours.jsonl", problem), 2u);
  EXPECT_EQ(entry::count_left_behind_journals(dir / "missing", dir / "ours.jsonl", problem), 0u);
  EXPECT_EQ(problem, "");
}

// A journal folder the core may write into but not list: counted as none, with the reason.
TEST(LeftBehindJournals, FolderThatCannotBeListed) {
  TempDir dir;
  const fs::path folder = dir / "journal";
  fs::create_directories(folder);
  test::write_text(folder / "session-1.jsonl", "");
  // Mode 0300 lets the owner write and enter the folder but not read its list of names.
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
  // Permissions do not bind the superuser: check as an ordinary user in a child process.
  const uid_t nobody = 65534;
  if (::geteuid() == 0) {
    // The owner bits must apply to the user the child becomes, so the folder changes hands.
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
  }
  // The child also has to pass through the parent folder as that other user.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid the process may no longer change it. Leaving through
    // _exit skips destructors and exit handlers, so the child does not delete the folder its
    // parent still uses. Code 10 means the rights could not be dropped, 11 a wrong count or
    // message.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(10);
    std::string problem;
    const std::size_t count = entry::count_left_behind_journals(folder, folder / "ours.jsonl", problem);
    const std::string expected =
        "could not list the journal folder " + folder.string() +
        " (Permission denied); journals an earlier session may have left behind there were not counted";
    ::_exit(count == 0 && problem == expected ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kelvo
