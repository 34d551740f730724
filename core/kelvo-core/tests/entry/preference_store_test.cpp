// The preferences file on disk: what a load applies and reports, line by line, and what a save
// writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "preference_store.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test gets its own folder and a new store. The loads within one test share that store, so a
// test that needs a clean start between two texts assigns a new one itself.
struct PreferenceFile : ::testing::Test {
  std::vector<std::string> load(const std::string& text) {
    test::write_text(path, text);
    return settings::load_preferences(store, path);
  }

  // Compares the whole set of values, so a single entry that slipped through makes it false.
  bool all_defaults() const { return store.values == bus::preference_defaults(); }

  // Declared before path, which is built from it.
  TempDir dir;
  fs::path path = dir / "preferences.json";
  bus::Preferences store;
};

TEST_F(PreferenceFile, EveryGoodEntryAppliesAndEveryBadOneIsReportedAlone) {
  // Seven entries give two warnings. They come in id order, ai.mood before units.length, although
  // the text has them the other way round.
  const std::vector<std::string> warnings = load(R"({"version": 1, "preferences": {
      "ui.theme": "light", "units.length": "parsec", "camera.durationMs": 120.0, "ai.mood": true,
      "files.recentCount": null, "print.profile": "{ \"walls\" : 3 }", "units.precision": 2}})");
  const std::string where = path.string() + ": ";
  ASSERT_EQ(warnings, (std::vector<std::string>{
                          where + "Ignoring the stored ai.mood: There is no preference called ai.mood. Every other "
                                  "stored preference still applies.",
                          where + "Ignoring the stored units.length: units.length takes one of mm, cm, m, in, ft, and "
                                  "was given the string \"parsec\". Every other stored preference still applies."}));
  EXPECT_EQ(store.entry("ui.theme"), "light");
  EXPECT_EQ(store.entry("units.length"), "mm");
  // 120.0 in the file is held as the integer 120. The kind is checked on its own because json
  // compares 120 and 120.0 as equal, so the next line would pass either way.
  EXPECT_TRUE(store.entry("camera.durationMs").is_number_integer());
  EXPECT_EQ(store.entry("camera.durationMs"), 120);
  // A stored null leaves the default in place and is not worth a warning.
  EXPECT_EQ(store.entry("files.recentCount"), 10);
  // This preference is JSON inside a string, and it is kept in compact form: the spaces of the
  // stored text are gone.
  EXPECT_EQ(store.entry("print.profile"), R"({"walls":3})");
}

TEST_F(PreferenceFile, AFileThatCannotBeUsedLeavesEveryDefaultWithOneWarning) {
  const std::string where = path.string();
  const std::string shipped = ", so every preference is at its shipped default.";
  // The version is compared as a number, so 1.0 is as good as 1 while the string "1" is refused.
  // The warning shows a number or a string as it was stored, and says "missing" or "not a number"
  // for the rest. A file of unknown version is to be left alone; one of the wrong shape may be
  // replaced by the next change.
  struct Case {
    const char* text;
    std::string warning;  // empty: accepted without a word
  } cases[] = {
      {R"({"version": 1, "preferences": {}})", ""},
      {R"({"version": 1.0, "preferences": {}})", ""},
      {R"({"version": 2, "preferences": {"ui.theme": "light"}})",
       where + ": The stored preferences are version 2, which this build of Kelvo does not understand" + shipped +
           " The file was left alone: a newer Kelvo probably wrote it."},
      {R"({"version": "1", "preferences": {}})",
       where + ": The stored preferences are version \"1\", which this build of Kelvo does not understand" + shipped +
           " The file was left alone: a newer Kelvo probably wrote it."},
      {R"({"preferences": {}})",
       where + ": The stored preferences are version missing, which this build of Kelvo does not understand" +
           shipped + " The file was left alone: a newer Kelvo probably wrote it."},
      {R"({"version": [1], "preferences": {}})",
       where + ": The stored preferences are version not a number, which this build of Kelvo does not understand" +
           shipped + " The file was left alone: a newer Kelvo probably wrote it."},
      {R"([1])", where + ": The stored preferences are not an object" + shipped +
                     " Change any preference and Kelvo will write a fresh file."},
      {R"({"version": 1, "preferences": ["ui.theme"]})",
       where + ": The stored preferences carry no `preferences` object" + shipped +
           " Change any preference and Kelvo will write a fresh file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new store, so that the check for defaults speaks for this text alone.
    store = bus::Preferences{};
    const std::vector<std::string> warnings = load(c.text);
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    EXPECT_TRUE(all_defaults());
  }

  // An empty file, a trailing comma and a comment are not JSON. 1e400 is written correctly but is
  // beyond the range of a double, about 1.8e308, and is reported the same way. The parser's own
  // words inside the brackets are not compared, only the text around them.
  for (const char* text : {"", "{\"version\": 1,}", "{\"version\": 1} // a note", "{\"version\": 1e400}"}) {
    SCOPED_TRACE(text);
    const std::vector<std::string> warnings = load(text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with(where + " is not valid JSON (")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("), so every preference is at its shipped default. Fix it by hand, or change "
                                      "any preference and Kelvo will write a fresh file."))
        << warnings[0];
  }
  EXPECT_TRUE(all_defaults());
}

// Nothing at the path is the first run; something that is no file is reported, and a FIFO is never
// waited on.
TEST_F(PreferenceFile, NoFileSaysNothingAndAnythingElseCannotBeRead) {
  // A missing file and a missing folder both count as a first run.
  EXPECT_TRUE(settings::load_preferences(store, dir / "missing.json").empty());
  EXPECT_TRUE(settings::load_preferences(store, dir / "missing" / "preferences.json").empty());

  const std::string unreadable = " could not be read, so every preference is at its shipped default. Check its "
                                 "permissions, or delete it and set your preferences again.";
  fs::create_directories(dir / "folder");
  EXPECT_EQ(settings::load_preferences(store, dir / "folder"),
            std::vector<std::string>{(dir / "folder").string() + unreadable});
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a load that
  // simply opened the path would hang the test. The creation is asserted because a missing path
  // would give no warning at all.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(settings::load_preferences(store, dir / "fifo"),
            std::vector<std::string>{(dir / "fifo").string() + unreadable});
  EXPECT_TRUE(all_defaults());
}

TEST_F(PreferenceFile, OnlyWhatDiffersFromTheDefaultIsWritten) {
  // Even with nothing to store the file is complete: sorted members, an indent of two spaces and a
  // newline at the end.
  EXPECT_EQ(settings::serialize_preferences(store), "{\n  \"preferences\": {},\n  \"version\": 1\n}\n");

  store.set("units.length", "mm");  // the default: never written
  store.set("ui.theme", "light");
  store.set("sketch.gridSpacingMm", 25.4);
  // The two escaped bytes are one accented letter in UTF-8. The file holds those bytes as they
  // are, not a JSON escape.
  store.set("slicer.program", "Tranche\xC3\xA9");
  // An empty string means the save succeeded; otherwise the text is the reason to show.
  EXPECT_EQ(settings::save_preferences(store, path), "");
  const std::string written =
      "{\n  \"preferences\": {\n    \"sketch.gridSpacingMm\": 25.4,\n    \"slicer.program\": \"Tranche\xC3\xA9\",\n"
      "    \"ui.theme\": \"light\"\n  },\n  \"version\": 1\n}\n";
  EXPECT_EQ(test::read_text(path), written);

  // What was written reads back as it was; a value set back to its default leaves the file.
  bus::Preferences again;
  EXPECT_TRUE(settings::load_preferences(again, path).empty());
  // Compares all values, the defaults included, so an entry lost or altered on the way through the
  // file would show.
  EXPECT_EQ(again.values, store.values);
  again.set("ui.theme", "dark");
  EXPECT_EQ(settings::serialize_preferences(again).find("ui.theme"), std::string::npos);
}

TEST_F(PreferenceFile, AFailedSaveLeavesTheFileAndSaysWhy) {
  // A plain file stands where the path needs a folder, so nothing can be created below it whatever
  // rights the test runs with. Taking away write permission would not stop a test run as root.
  test::write_text(dir / "file", "");
  store.set("ui.theme", "light");
  const fs::path blocked = dir / "file" / "preferences.json";
  const std::string failure = settings::save_preferences(store, blocked);
  // The reason inside the brackets is left out of the comparison; only the text before and after
  // it is fixed.
  EXPECT_TRUE(failure.starts_with("Your preferences were changed but could not be saved to " + blocked.string() +
                                  " ("))
      << failure;
  EXPECT_TRUE(failure.ends_with("), so they will be back to their previous values next time Kelvo starts. Check "
                                "that the folder is writable."))
      << failure;
}

}  // namespace
}  // namespace kelvo
