// The shortcuts file on disk: what a load applies and reports, override by override, and what a
// save writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "shortcut_store.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test has its own folder and store. The member order matters: path is built from dir, and
// where from path.
struct ShortcutFile : ::testing::Test {
  std::vector<std::string> load(const std::string& text) {
    test::write_text(path, text);
    return settings::load_shortcuts(store, path);
  }

  TempDir dir;
  fs::path path = dir / "shortcuts.json";
  std::string where = path.string() + ": ";
  bus::Shortcuts store;
};

TEST_F(ShortcutFile, EveryGoodOverrideAppliesAndEveryBadOneIsReportedAlone) {
  // Eight overrides: five are refused, two are kept, and view.home vanishes without a warning
  // because 7 is already its shipped key. Unlike in the preferences file, a null is refused here,
  // as a key that is not text. The warnings come in id order, not in the order of the file.
  const std::vector<std::string> warnings = load(R"({"version": 1, "shortcuts": {
      "view.fit": "ctrl+shift+f", "zz.gone": "G", "view.top": null, "view.iso": 8,
      "view.left": "Ctrl+Esc", "view.home": "7", "tool.hole": "Shift+H", "view.back": "Alt+2"}})");
  const std::string tail = " Every other stored shortcut still applies.";
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                // Shift+H now belongs to a global action, which is answered wherever tool.hole is.
                where + "Ignoring the stored tool.hole: Shift+H is view.showAll's, and the two are answered in the "
                        "same place. This build's shipped keys have moved since the file was written. Set it again "
                        "to a free key." + tail,
                where + "Ignoring the stored view.iso: its key is not text." + tail,
                where + "Ignoring the stored view.left: Esc cannot be bound to an action." + tail,
                where + "Ignoring the stored view.top: its key is not text." + tail,
                where + "Ignoring the stored zz.gone: this build of Kelvo has no such shortcut." + tail,
            }));
  // Kept in their written form; a stored shipped key leaves no override.
  EXPECT_EQ(store.overrides, (bus::BindingMap{{"view.back", "Alt+2"}, {"view.fit", "Ctrl+Shift+F"}}));
}

// Of two overrides that claim one key in the same place, the later id is the one ignored, and the
// warning names the earlier one, whichever of the two the clash lists first.
TEST_F(ShortcutFile, OfTwoOverridesOnOneKeyTheLaterIdLoses) {
  // view.top comes first in the text and still loses, because the ids decide and not the order in
  // the file: edit.copy sorts before view.top.
  EXPECT_EQ(load(R"({"version": 1, "shortcuts": {"view.top": "Alt+T", "edit.copy": "Alt+T"}})"),
            std::vector<std::string>{where + "Ignoring the stored view.top: Alt+T is edit.copy's, and the two are "
                                             "answered in the same place. This build's shipped keys have moved since "
                                             "the file was written. Set it again to a free key. Every other stored "
                                             "shortcut still applies."});
  EXPECT_EQ(store.overrides, (bus::BindingMap{{"edit.copy", "Alt+T"}}));
}

// A swap the shortcut command wrote reads back whole: each half would collide with the other's
// shipped key on its own. When one half cannot be used, the other does meet that key.
TEST_F(ShortcutFile, StoredSwapsAreTriedTogether) {
  // W is the shipped key of sketch.tool.slot and L that of sketch.tool.line. Tried one at a time,
  // the first override would meet a key the other action had not yet given up.
  EXPECT_TRUE(load(R"({"version": 1, "shortcuts": {"sketch.tool.slot": "L", "sketch.tool.line": "W"}})").empty());
  EXPECT_EQ(store.overrides, (bus::BindingMap{{"sketch.tool.line", "W"}, {"sketch.tool.slot", "L"}}));

  // Drops the swap loaded above, so that only the shipped keys and the next text count.
  store = bus::Shortcuts{};
  // The 5 is refused, so sketch.tool.slot stays on W, and the good half now clashes with it. One
  // bad value thus gives two warnings and leaves neither override.
  EXPECT_EQ(load(R"({"version": 1, "shortcuts": {"sketch.tool.slot": 5, "sketch.tool.line": "W"}})"),
            (std::vector<std::string>{
                where + "Ignoring the stored sketch.tool.line: W is sketch.tool.slot's, and the two are answered in "
                        "the same place. This build's shipped keys have moved since the file was written. Set it "
                        "again to a free key. Every other stored shortcut still applies.",
                where + "Ignoring the stored sketch.tool.slot: its key is not text. Every other stored shortcut still "
                        "applies.",
            }));
  EXPECT_TRUE(store.overrides.empty());
}

TEST_F(ShortcutFile, AFileThatCannotBeUsedLeavesEveryShippedKeyWithOneWarning) {
  // Each warning ends in two of these parts: shipped is in them all, then newer follows an unknown
  // version and fresh a wrong shape. The table leaves out the path, which the loop puts in front.
  const std::string shipped = ", so every shortcut is at its shipped key.";
  const std::string fresh = " Change any shortcut and Kelvo will write a fresh file.";
  const std::string newer = " The file was left alone: a newer Kelvo probably wrote it.";
  const std::pair<const char*, std::string> cases[] = {
      {R"({"version": 1.0, "shortcuts": {}})", ""},
      {R"({"version": 2, "shortcuts": {"view.fit": "G"}})",
       "The stored keyboard shortcuts are version 2, which this build of Kelvo does not understand" + shipped + newer},
      {R"({"version": "1", "shortcuts": {}})",
       "The stored keyboard shortcuts are version \"1\", which this build of Kelvo does not understand" + shipped +
           newer},
      {R"({"shortcuts": {}})",
       "The stored keyboard shortcuts are version missing, which this build of Kelvo does not understand" + shipped +
           newer},
      {R"({"version": true, "shortcuts": {}})",
       "The stored keyboard shortcuts are version not a number, which this build of Kelvo does not understand" +
           shipped + newer},
      {"[]", "The stored keyboard shortcuts are not an object" + shipped + fresh},
      {R"({"version": 1, "shortcuts": ["view.fit"]})",
       "The stored keyboard shortcuts carry no `shortcuts` object" + shipped + fresh},
  };
  for (const auto& [text, warning] : cases) {
    SCOPED_TRACE(text);
    store = bus::Shortcuts{};
    // An empty warning in the table stands for a load that says nothing, not for a warning with no
    // text.
    EXPECT_EQ(load(text), warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{where + warning});
    // The version 2 text carries an override for view.fit, so this also shows that entries of an
    // unknown version are not applied.
    EXPECT_TRUE(store.overrides.empty());
  }

  // The comma before the last brace makes this invalid JSON. The message runs on from the path
  // without a colon, so where cannot be used to match it.
  const std::vector<std::string> invalid = load("{\"version\": 1, \"shortcuts\": {},}");
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_TRUE(invalid[0].starts_with(path.string() + " is not valid JSON (")) << invalid[0];
  EXPECT_TRUE(invalid[0].ends_with("), so every shortcut is at its shipped key. Fix it by hand, or change any shortcut "
                                   "and Kelvo will write a fresh file."));
  fs::create_directories(dir / "folder");
  // A folder can be found but not read as a file, so it is reported, while the missing file below
  // is a first run and gives no warning.
  EXPECT_EQ(settings::load_shortcuts(store, dir / "folder"),
            std::vector<std::string>{(dir / "folder").string() +
                                     " could not be read, so every shortcut is at its shipped key. Check its "
                                     "permissions, or delete it and set your shortcuts again."});
  EXPECT_TRUE(settings::load_shortcuts(store, dir / "missing.json").empty());
}

TEST_F(ShortcutFile, WhatIsSavedReadsBackTheSame) {
  store.set("view.fit", "Ctrl+Shift+F");
  // The compiler turns this escape into the letter itself, so the store receives one accented
  // capital and no backslash. The same escape in the expected text below therefore means that the
  // letter is saved as it is and not as a JSON escape.
  store.set("sketch.tool.text", "\u00c9");
  EXPECT_EQ(settings::save_shortcuts(store, path), "");
  // The overrides are written in id order, so sketch.tool.text comes first although it was set
  // second.
  EXPECT_EQ(test::read_text(path), "{\n  \"shortcuts\": {\n    \"sketch.tool.text\": \"\u00c9\",\n"
                                   "    \"view.fit\": \"Ctrl+Shift+F\"\n  },\n  \"version\": 1\n}\n");
  bus::Shortcuts again;
  EXPECT_TRUE(settings::load_shortcuts(again, path).empty());
  // Compares the two stores as wholes and not just one override.
  EXPECT_EQ(again, store);
}

}  // namespace
}  // namespace kelvo
