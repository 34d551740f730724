// The two printing settings files are outside input: mutated at random from a fixed seed, each
// loads cleanly or not at all, keeps only entries that meet its rules, and what it keeps reads back
// the same after a rewrite.
#include <gtest/gtest.h>

#include <functional>

#include "print/fit_calibration.hpp"
#include "print/printer_host.hpp"
#include "print/printer_store.hpp"
#include "print/identity_name.hpp"
#include "test_support.hpp"

namespace kelvo::print {
namespace {

// Each round edits the original a few bytes at a time, writes it and hands the path to `check`.
void mutate(const std::string& original, const std::function<bool(const std::filesystem::path&)>& check) {
  kelvo::test::TempDir dir;
  const std::filesystem::path path = dir / "settings.json";
  kelvo::test::SeededChoices choices;
  const auto next = [&choices](std::uint64_t bound) { return choices.below(bound); };
  // Mostly JSON's own marks, digits and the letters of null and false, so that many edits stay
  // close to valid JSON and get past the parser. The two bytes of é are drawn separately, which
  // also produces broken UTF-8.
  const std::string alphabet = "{}[]\":,0123456789-.eE \n\\tnulfase\xC3\xA9";
  int kept = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text = original;
    // One to four edits a round. The loop stops once the text is empty, because no position is
    // left to choose.
    for (std::uint64_t edits = 1 + next(4); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = next(text.size());
      // The four edits are to overwrite a byte, erase up to eight, insert a copy of up to fifteen
      // bytes from elsewhere in the text, or cut off the rest. A copied piece can repeat a member.
      // Erasing or copying past the end just stops at the end.
      switch (next(4)) {
        case 0: text[at] = alphabet[next(alphabet.size())]; break;
        case 1: text.erase(at, 1 + next(8)); break;
        case 2: text.insert(at, text.substr(next(text.size()), next(16))); break;
        default: text.resize(at); break;
      }
    }
    kelvo::test::write_text(path, text);
    // `check` returns true when the mutated file still held an entry. Without this count the rules
    // inside the loops could pass without meeting a single one.
    if (check(path)) ++kept;
  }
  EXPECT_GT(kept, 0) << "some mutations still hold an entry";
}

TEST(SettingsFilesFuzz, FitCalibrationsLoadCleanlyAndKeepOnlyGoodEntries) {
  // The starting text comes from the writer itself, so it is valid before the first edit. One
  // entry has holes and pins, the other pins alone.
  const std::string original =
      fit_calibrations_json_text({.calibrations = {{.printer = "Prusa MK4", .material = "PLA", .nozzle = 0.4,
                                                    .holes = {{5, 4.8}, {10, 9.9}}, .pins = {{5, 5.1}}},
                                                   {.printer = "Ender", .material = "PETG", .nozzle = 0.6,
                                                    .pins = {{3, 3.2}}}}});
  mutate(original, [](const std::filesystem::path& path) {
    const FitCalibrationFile file = load_fit_calibrations(path);
    for (const FitCalibration& calibration : file.calibrations) {
      EXPECT_TRUE(check_identity_name(calibration.printer, "printer").empty());
      EXPECT_TRUE(check_identity_name(calibration.material, "material").empty());
      // A NaN fails both comparisons, so this also shows that no such nozzle is kept.
      EXPECT_TRUE(calibration.nozzle > 0 && calibration.nozzle <= most_nozzle);
      // Holes or pins may be missing, but an entry with neither measures nothing and must not be
      // kept.
      EXPECT_FALSE(calibration.holes.empty() && calibration.pins.empty());
    }
    if (file.calibrations.empty()) return false;
    kelvo::test::write_text(path, fit_calibrations_json_text(file));
    // Saving and loading again must change nothing. The comparison is made on the written text,
    // which covers every member that is saved.
    EXPECT_EQ(fit_calibrations_json_text(load_fit_calibrations(path)), fit_calibrations_json_text(file));
    return true;
  });
}

TEST(SettingsFilesFuzz, PrintersLoadCleanlyAndKeepOnlyGoodEntries) {
  // One printer has a key reference and a port, the other a certificate and an IPv6 host, so the
  // edits fall on every optional member.
  const std::string original = printers_json_text(
      {.printers = {{.name = "Shelf", .kind = "octoprint", .host = "192.168.1.40:5000", .keyRef = std::string(32, 'a')},
                    {.name = "X1", .kind = "bambu", .host = "[fe80::1]",
                     .certificate = PrinterCertificate{std::string(64, 'b'), "01P", "CA"}}}});
  mutate(original, [](const std::filesystem::path& path) {
    const PrinterFile file = load_printers(path);
    for (const PrinterRecord& printer : file.printers) {
      EXPECT_TRUE(check_printer_name(printer.name).empty());
      EXPECT_TRUE(check_printer_host(printer.host).empty());
      // A damaged certificate may be dropped while its printer stays, so the fingerprint is
      // checked only where one is left.
      if (printer.certificate) EXPECT_TRUE(is_sha256_fingerprint(printer.certificate->sha256));
    }
    if (file.printers.empty()) return false;
    kelvo::test::write_text(path, printers_json_text(file));
    // What the first load kept must come through a second load without losing or changing an
    // entry. Otherwise each save would wear the user's list down a little.
    EXPECT_EQ(printers_json_text(load_printers(path)), printers_json_text(file));
    return true;
  });
}

}  // namespace
}  // namespace kelvo::print
