// The fit calibration file read and written whole, entry by entry, and the lines fitted through a
// coupon's readings with the joint they predict.
#include <gtest/gtest.h>

#include "print/fit_calibration.hpp"
#include "kelvo/messages.hpp"
#include "kept_members.hpp"
#include "test_support.hpp"

namespace kelvo::print {
namespace {

namespace fs = std::filesystem;

// A null list is left out of the entry altogether, while an empty array is written as one, so the
// tests can tell a missing list from an empty one.
json entry(json holes, json pins = nullptr) {
  json value = {{"printer", "Prusa MK4"}, {"material", "PLA"}, {"nozzle", 0.4}};
  if (!holes.is_null()) value["holes"] = std::move(holes);
  if (!pins.is_null()) value["pins"] = std::move(pins);
  return value;
}

json with(const char* key, json value);

// One valid reading, a nominal 5 measured as 4.8. It serves as holes or as pins, wherever a test
// needs a list that passes.
const json five = json::array({{{"nominal", 5}, {"measured", 4.8}}});

// A valid entry with one member replaced, so that a refusal can come from that member alone.
json with(const char* key, json value) {
  json changed = entry(five);
  changed[key] = std::move(value);
  return changed;
}

FitCalibrationFile load_text(const std::string& text) {
  kelvo::test::TempDir dir;
  kelvo::test::write_text(dir / "fit.json", text);
  return load_fit_calibrations(dir / "fit.json");
}

TEST(FitCalibrationFile, WholeFilesLoadAsEmptyUnreadableOrNotUnderstood) {
  // The two flags are separate. A version other than 1 parses but is not understood, and a text
  // that is not valid JSON is unreadable while `understood` stays true. A missing version is
  // accepted, and 1.0 counts as 1, but the text "1" and null do not. 1e400 is too large for a
  // double, and the byte 0xFF cannot occur in UTF-8.
  struct Case {
    const char* text;  // null: no file at all
    bool understood;
    bool readable;
  } cases[] = {
      {nullptr, true, true},
      {"{}", true, true},
      {"[]", true, true},
      {"null", true, true},
      {R"({"version": 1.0, "calibrations": []})", true, true},
      {R"({"version": 2, "calibrations": []})", false, true},
      {R"({"version": "1"})", false, true},
      {R"({"version": null})", false, true},
      // Kept for mending by hand rather than listed as empty and overwritten.
      {R"({"calibrations": [],})", true, false},
      {R"({"version": 1e400})", true, false},
      {"{\"calibrations\": [{\"printer\": \"\xff\"}]}", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    kelvo::test::TempDir dir;
    if (c.text) kelvo::test::write_text(dir / "fit.json", c.text);
    const FitCalibrationFile file = load_fit_calibrations(dir / "fit.json");
    EXPECT_TRUE(file.calibrations.empty());
    EXPECT_EQ(file.understood, c.understood);
    EXPECT_EQ(file.readable, c.readable);
  }
  // The path is that of the temporary folder itself, so something exists there but cannot be read
  // as a file.
  EXPECT_FALSE(load_fit_calibrations(kelvo::test::TempDir().path()).readable) << "a folder at the path";
  EXPECT_EQ(load_text("\xEF\xBB\xBF" + json({{"calibrations", {entry(five)}}}).dump()).calibrations.size(), 1u)
      << "a byte-order mark is skipped";
}

TEST(FitCalibrationFile, EntriesThatBreakARuleAreSkippedOneByOne) {
  const json bad_reading = json::array({{{"nominal", 5}, {"measured", 4.8}}, {{"nominal", 0}, {"measured", 1}}});
  // The limits are tried from both sides: a nominal of 1000 and a nozzle of 5 are still allowed,
  // 1000.5 and 5.0001 are not, and 0 is refused for either. A list of the wrong type drops the
  // entry even when its other list is good, and at least one list must hold a reading.
  struct Case {
    const char* what;
    json value;
    bool kept;
  } cases[] = {
      {"holes only", entry(five), true},
      {"pins only", entry(nullptr, five), true},
      {"both lists empty", entry(json::array(), json::array()), false},
      {"neither list", entry(nullptr), false},
      {"holes not an array", entry(json::object(), five), false},
      {"one reading of 0 drops the whole calibration", entry(bad_reading), false},
      {"a nominal of 1000", entry(json::array({{{"nominal", 1000}, {"measured", 999}}})), true},
      {"a nominal of 1000.5", entry(json::array({{{"nominal", 1000.5}, {"measured", 999}}})), false},
      {"a reading without measured", entry(json::array({{{"nominal", 5}}})), false},
      {"nozzle 5", with("nozzle", 5), true},
      {"nozzle 5.0001", with("nozzle", 5.0001), false},
      {"nozzle 0", with("nozzle", 0), false},
      {"nozzle a text", with("nozzle", "0.4"), false},
      {"printer ending in a space", with("printer", "Prusa MK4 "), false},
      {"material empty", with("material", ""), false},
      {"not an object", json::array(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good entry follows the one under test, so a count of 1 shows that the bad entry went
    // without taking its neighbour along.
    const FitCalibrationFile file = load_text(json({{"calibrations", {c.value, entry(five)}}}).dump());
    EXPECT_EQ(file.calibrations.size(), c.kept ? 2u : 1u);
  }
}

TEST(FitCalibrationFile, ARewriteKeepsUnknownMembersAndWritesNumbersAsFloatingPoint) {
  // Unknown members are placed at three levels. Those of the file and of a calibration come back
  // in the expected text below; the "note" inside a reading does not. The whole numbers 1 and 5
  // are there to come back as 1.0 and 5.0, while the version stays an integer.
  const std::string text = R"({"note": "shop", "version": 1, "calibrations": [
    {"printer": "Prusa MK4", "material": "PLA", "nozzle": 1, "holes": [{"nominal": 5, "measured": 4.8, "note": "x"}],
     "colour": "red"},
    {"printer": "Prusa MK4", "material": "PLA", "nozzle": 1, "pins": [{"nominal": 5, "measured": 5.1}]}]})";
  const FitCalibrationFile file = load_text(text);
  ASSERT_EQ(file.calibrations.size(), 2u) << "two entries of one identity both load";
  // `extra` holds just the members the loader does not know, not a copy of the whole entry.
  EXPECT_EQ(kept_json(file.calibrations[0].extra), json({{"colour", "red"}}));
  // The whole text is compared, which also fixes the two-space indent, the sorted keys, the final
  // newline and the empty array written for a list the entry did not have.
  EXPECT_EQ(fit_calibrations_json_text(file),
            "{\n"
            "  \"calibrations\": [\n"
            "    {\n"
            "      \"colour\": \"red\",\n"
            "      \"holes\": [\n"
            "        {\n"
            "          \"measured\": 4.8,\n"
            "          \"nominal\": 5.0\n"
            "        }\n"
            "      ],\n"
            "      \"material\": \"PLA\",\n"
            "      \"nozzle\": 1.0,\n"
            "      \"pins\": [],\n"
            "      \"printer\": \"Prusa MK4\"\n"
            "    },\n"
            "    {\n"
            "      \"holes\": [],\n"
            "      \"material\": \"PLA\",\n"
            "      \"nozzle\": 1.0,\n"
            "      \"pins\": [\n"
            "        {\n"
            "          \"measured\": 5.1,\n"
            "          \"nominal\": 5.0\n"
            "        }\n"
            "      ],\n"
            "      \"printer\": \"Prusa MK4\"\n"
            "    }\n"
            "  ],\n"
            "  \"note\": \"shop\",\n"
            "  \"version\": 1\n"
            "}\n");
  EXPECT_EQ(fit_calibrations_json_text({}), "{\n  \"calibrations\": [],\n  \"version\": 1\n}\n");
}

TEST(FitCalibrationFile, ASaveThatFailsSaysWhereAndLeavesTheFileAlone) {
  kelvo::test::TempDir dir;
  FitCalibrationFile file;
  file.calibrations.push_back({.printer = "Ender 3 é", .material = "PLA", .nozzle = 0.4, .holes = {{5, 4.8}}});
  // An empty Reason means the save succeeded.
  ASSERT_TRUE(save_fit_calibrations(file, dir / "fit.json").empty());
  EXPECT_EQ(load_fit_calibrations(dir / "fit.json").calibrations[0].printer, "Ender 3 é");
  EXPECT_NE(kelvo::test::read_text(dir / "fit.json").find("\"Ender 3 é\""), std::string::npos) << "UTF-8, not escaped";

  // Folders cannot be created under /proc, even by root, so the save fails whoever runs the test.
  const fs::path nowhere = "/proc/kelvo-no-such-folder/fit.json";
  const Reason failed = save_fit_calibrations(file, nowhere);
  EXPECT_EQ(failed.key, "fit_calibration_store.not_saved");
  // rfind from position 0 tests for a prefix; the system's own reason follows the bracket and is
  // not compared.
  EXPECT_EQ(failed.text.rfind("Your fit calibrations could not be saved to /proc/kelvo-no-such-folder/fit.json (", 0), 0u)
      << failed.text;
  EXPECT_EQ(message_arguments_json(failed.args)["path"], nowhere.string());
  EXPECT_TRUE(message_arguments_json(failed.args)["reason"].contains("message"));
}

TEST(FitLine, ThroughReadingsOfOneSizeOrMany) {
  // The line is measured = offset + scale * nominal. With one nominal size no slope can be found,
  // so the scale stays 1 and the offset is the mean error: 4.8, 4.9 and 5.0 average 4.9, giving
  // -0.1 and a worst residual of 0.1. For two sizes the slope is (9.9 - 4.8) / (10 - 5) = 1.02 and
  // the offset 4.8 - 5 * 1.02 = -0.3.
  struct Case {
    const char* what;
    std::vector<FitReading> readings;
    double offset, scale;
    bool measured;
    double worst;
  } cases[] = {
      {"one reading", {{5, 4.8}}, -0.2, 1, false, 0},
      {"one size three times", {{5, 4.8}, {5, 4.9}, {5, 5.0}}, -0.1, 1, false, 0.1},
      {"two sizes", {{5, 4.8}, {10, 9.9}}, -0.3, 1.02, true, 0},
      {"printed smaller", {{5, 5.0}, {10, 4.9}}, 5.1, -0.02, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<FitLine> line = fit_line(c.readings);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->offset, c.offset, 1e-12);
    EXPECT_NEAR(line->scale, c.scale, 1e-12);
    EXPECT_EQ(line->scaleMeasured, c.measured);
    EXPECT_NEAR(line->worstResidual, c.worst, 1e-12);
  }
  EXPECT_FALSE(fit_line({}));
  EXPECT_FALSE(printed_smaller(std::nullopt));
  EXPECT_TRUE(printed_smaller(fit_line({{5, 5.0}, {10, 5.0}}))) << "a flat line counts";
}

TEST(FitLine, TheClearanceToDrawAndTheTextsThatNameCalibrations) {
  // Holes print 0.2 small and pins 0.1 large. A tongue drawn at 10 is predicted at 10.1, and a gap
  // of 0.2 on both sides asks for a printed socket of 10.5, so it is drawn at 10.7. The clearance
  // to draw is half the difference of the drawn sizes: (10.7 - 10) / 2 = 0.35.
  const FitClearance fit = fit_clearance(*fit_line({{5, 4.8}}), *fit_line({{5, 5.1}}), 10, 0.2);
  EXPECT_NEAR(fit.predictedTongue, 10.1, 1e-12);
  EXPECT_NEAR(fit.drawnSocket, 10.7, 1e-12);
  EXPECT_NEAR(fit.predictedSocket, 10.5, 1e-12);
  EXPECT_NEAR(fit.clearance, 0.35, 1e-12);

  // At most three decimals, rounded, with trailing zeros dropped, so 0.0004 becomes "0". The first
  // element names the pair type that the braced ones take.
  for (const auto& [value, text] : {std::pair{0.4, "0.4"}, {5.0, "5"}, {0.25, "0.25"}, {0.0004, "0"}, {1.23456, "1.235"}}) {
    EXPECT_EQ(format_fixed3(value), text);
  }
  EXPECT_EQ(fit_calibration_label("Prusa MK4", "PLA", 0.4), "Prusa MK4 / PLA / 0.4 mm");
  FitCalibrationFile file;
  EXPECT_EQ(message_arguments_json(fit_roster_args(file)), json({{"any", "none"}, {"roster", "(none)"}}));
  file.calibrations.push_back({.printer = "Prusa MK4", .material = "PLA", .nozzle = 0.4, .holes = {{5, 4.8}}});
  file.calibrations.push_back({.printer = "Prusa MK4", .material = "PETG black", .nozzle = 0.6, .pins = {{5, 5.1}}});
  // The roster keeps the order of the file, and a calibration with pins alone is listed like one
  // with holes.
  EXPECT_EQ(message_arguments_json(fit_roster_args(file)),
            json({{"any", "some"}, {"roster", "Prusa MK4 / PLA / 0.4 mm, Prusa MK4 / PETG black / 0.6 mm"}}));
}

}  // namespace
}  // namespace kelvo::print
