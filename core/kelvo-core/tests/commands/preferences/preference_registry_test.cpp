// The preference registry as the window and the checks read it, and the store's two operations.
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "bus/settings/preference_registry.hpp"

namespace kelvo::bus {
namespace {

// The description id every row follows: camel-case words lowered and joined by "_".
std::string expected_description_id(const std::string& key) {
  // Worked through, "sketch.gridSpacingMm" gives "preferences.sketch.grid_spacing_mm": dots and
  // lower-case letters are copied, and each capital becomes "_" and its small letter.
  std::string id = "preferences.";
  for (char letter : key) {
    // The cast matters because isupper and tolower are undefined for a negative value, which a
    // plain char can hold.
    if (std::isupper(static_cast<unsigned char>(letter))) {
      id += '_';
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    } else {
      id += letter;
    }
  }
  return id;
}

TEST(PreferenceRegistry, RowsInKeyOrderWithTheirOwnDescriptionIds) {
  const std::vector<PreferenceSpec>& rows = preference_specs();
  // The number of rows is fixed here and again in the store test below, so adding or removing a
  // preference means changing both.
  ASSERT_EQ(rows.size(), 58u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PreferenceSpec& row = rows[i];
    SCOPED_TRACE(row.key);
    // The first row has no predecessor. The strict comparison rules out a repeated key as well as
    // a wrong order.
    if (i > 0) {
      EXPECT_LT(rows[i - 1].key, row.key);
    }
    EXPECT_EQ(row.description_id, expected_description_id(row.key));
    EXPECT_FALSE(row.description.empty());
    // Compares addresses: the lookup must return the registry's own row and not a copy. The
    // pointer comparisons after the loop depend on this, since within one vector a lower address
    // means an earlier row.
    EXPECT_EQ(find_preference(row.key), &row);
    // There is no default branch, so a kind added later passes through unchecked until it gets a
    // case here.
    switch (row.kind) {
      case PreferenceKind::enumeration:
        EXPECT_NE(std::find(row.options.begin(), row.options.end(), row.default_value), row.options.end());
        break;
      case PreferenceKind::text: EXPECT_EQ(row.default_value, ""); break;
      case PreferenceKind::integer:
      case PreferenceKind::number:
        // Number rows need a whole default too, even where the range has fractions: the grid
        // spacing defaults to 10 in a range that starts at 0.1.
        EXPECT_TRUE(row.default_value.is_number_integer());
        EXPECT_LE(row.minimum, row.default_value.get<double>());
        EXPECT_GE(row.maximum, row.default_value.get<double>());
        break;
      case PreferenceKind::boolean: EXPECT_TRUE(row.default_value.is_boolean()); break;
    }
  }
  // Byte order, not the order a person would sort in.
  EXPECT_LT(find_preference("sketch.snap.vertical"), find_preference("sketch.snapRadiusPx"));
  EXPECT_LT(find_preference("ui.finish"), find_preference("ui.finishTint"));
  // The keys first differ at "D" against "a", and in byte order capitals come before small
  // letters.
  EXPECT_LT(find_preference("units.fractionDenominator"), find_preference("units.fractionalInches"));
  // Lookup is exact: neither case nor a trailing space is forgiven.
  EXPECT_EQ(find_preference("Units.length"), nullptr);
  EXPECT_EQ(find_preference("units.length "), nullptr);
  EXPECT_TRUE(join_preference_keys().starts_with("ai.followDocument, ai.mcpHttp, browser.showEmptyFolders, "));
  EXPECT_TRUE(join_preference_keys().ends_with(", units.length, units.precision"));
}

TEST(PreferenceRegistry, RowsAsClientsSeeThem) {
  EXPECT_EQ(describe_preference(*find_preference("sketch.gridSpacingMm")).dump(),
            R"({"default":10,"description":"The sketch grid spacing at part scale, in millimetres. It matches the )"
            R"(document grid; the drawn spacing climbs and falls from it in decades as the camera zooms. 25.4 gives )"
            R"(an inch lattice.","descriptionId":"preferences.sketch.grid_spacing_mm","key":"sketch.gridSpacingMm",)"
            R"("maximum":1000,"minimum":0.1,"type":"number"})");
  const json backups = describe_preference(*find_preference("files.backupCount"));
  EXPECT_EQ(backups["type"], "integer");
  // The text form shows that whole bounds are sent as 0 and 50, not as 0.0 and 50.0.
  EXPECT_EQ(backups["minimum"].dump() + " " + backups["maximum"].dump(), "0 50");
  const json profiles = describe_preference(*find_preference("slicer.profiles"));
  EXPECT_EQ(profiles["type"], "text");
  EXPECT_EQ(profiles["maxLength"], 4000);
  EXPECT_FALSE(profiles.contains("minimum") || profiles.contains("options"));
  const json scale = describe_preference(*find_preference("ui.scale"));
  EXPECT_EQ(scale["type"], "enum");
  EXPECT_EQ(scale["options"], json::parse(R"(["100", "125", "150", "175", "200"])"));
  EXPECT_EQ(scale["default"], "100");
  const json welcome = describe_preference(*find_preference("startup.welcome"));
  // The seven members of the grid spacing row above, less minimum and maximum, leave five.
  EXPECT_EQ(welcome.size(), 5u) << welcome;
  EXPECT_EQ(welcome["type"], "boolean");
  // The profiles of the built-in design rules, each once, after "all".
  EXPECT_EQ(describe_preference(*find_preference("design.profile"))["options"],
            json::parse(R"(["all", "general", "fdm-0.4mm", "fdm-0.6mm", "resin-msla", "cnc-3axis"])"));
}

TEST(PreferenceStore, StartsAtTheDefaultsAndChangesOnlyForADifferentValue) {
  Preferences store;
  EXPECT_EQ(preference_values_json(store.values), preference_defaults_json());
  EXPECT_EQ(store.entry("files.recentCount"), 10);

  EXPECT_FALSE(store.set("camera.durationMs", 300));
  // 300.0 equals the stored 300, so it does not count as a change.
  EXPECT_FALSE(store.set("camera.durationMs", 300.0));
  // An unknown key is turned down with false and adds no entry, as the size below confirms;
  // entry() throws for one instead.
  EXPECT_FALSE(store.set("camera.mood", 1));
  EXPECT_EQ(store.values.size(), 58u);
  EXPECT_TRUE(store.set("camera.durationMs", 0));
  EXPECT_EQ(store.entry("camera.durationMs"), 0);
  // Nothing but the registry's keys may be asked for: a typo is a mistake of the program.
  try {
    // Reaching the next line means nothing was thrown. The try block is used so that the text of
    // the exception can be checked too.
    store.entry("camera.duration");
    ADD_FAILURE() << "an unknown key was answered";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "no preference called camera.duration");
  }
  // A store that has lost a key cannot be written out: it throws instead of leaving the key out
  // silently.
  store.values.erase("ui.theme");
  EXPECT_THROW(preference_values_json(store.values), std::logic_error);
}

}  // namespace
}  // namespace kelvo::bus
