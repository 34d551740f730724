// The tables typed into the core, checked against each other and against physics rather than row by
// row: a typo shows as a size out of order, a hole smaller than its screw, an inch text that does
// not convert to its millimetres, or a label that names other numbers than its row.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "catalog/catalogs.hpp"
#include "catalog/design_rules_catalog.hpp"
#include "catalog/sheet_metal_rules_catalog.hpp"

#include "catalog/sheet_sizes.hpp"
#include "kelvo/hole.hpp"

namespace kelvo::catalog {
namespace {

// Every decimal inch value a text quotes ("0.120 in"), in order.
std::vector<double> numbers_in(const std::string& text) {
  // Only numbers with a decimal point directly before " in" match, so a fraction such as "7/32 in"
  // is passed over while "0.112 in" yields 0.112. Callers rely on that when they count how many
  // values a text gives. Being static, the expression is compiled once.
  static const std::regex number("(\\d+\\.\\d+) in\\b");
  std::vector<double> values;
  // The iterator keeps positions inside the text itself, so the string has to outlive the loop.
  // Capture group 1 holds the digits without the unit, which is what std::stod gets.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
    values.push_back(std::stod((*it)[1].str()));
  }
  return values;
}

// A three-decimal inch text converted at 25.4 mm/in lands within half its last digit.
void expect_inches(double inches, double millimetres, const std::string& what) {
  // Half of the third decimal is 0.0005 in, or 0.0127 mm. The extra 1e-9 absorbs floating-point
  // error when a value lies right on that edge.
  EXPECT_NEAR(inches * 25.4, millimetres, 0.0005 * 25.4 + 1e-9) << what;
}

// The cast drops any fraction, so 8.0 becomes "8" and 7.5 would become "7". A label built from it
// can therefore only agree with a table whose labels show whole millimetres.
std::string whole(double value) { return std::to_string(static_cast<long>(value)); }

TEST(ShippedHoleStandards, StandardsKindsAndRowCounts) {
  const std::vector<HoleStandard>& standards = shipped_hole_standards();
  // Equal addresses mean that repeated calls hand out one shared table rather than a fresh copy.
  // The lookup test depends on this when it compares pointers into the table.
  EXPECT_EQ(&standards, &shipped_hole_standards());
  // The rows are in table order, and the order itself is under test: other tests here reach a
  // standard by its position, 0 for ISO metric up to 4 for bearings.
  struct Expected {
    const char* id;
    const char* label;
    HoleStandardKind kind;
    std::size_t rows;
  } expected[] = {{"iso_metric", "ISO metric", HoleStandardKind::fastener, 14},
                  {"ansi_inch", "ANSI inch", HoleStandardKind::fastener, 13},
                  {"heat_set_metric", "Heat-set inserts (metric)", HoleStandardKind::insert, 6},
                  {"self_tapping_metric", "Thread-forming pilot holes (metric)", HoleStandardKind::pilot, 7},
                  {"bearing_deep_groove", "Deep groove ball bearings", HoleStandardKind::bearing, 14}};
  // This has to stop the test on a mismatch, because the loop uses the same index for the expected
  // array, which has five rows.
  ASSERT_EQ(standards.size(), 5u);
  for (std::size_t i = 0; i < standards.size(); ++i) {
    const HoleStandard& standard = standards[i];
    SCOPED_TRACE(standard.id);
    EXPECT_EQ(standard.id, expected[i].id);
    EXPECT_EQ(standard.label, expected[i].label);
    EXPECT_EQ(standard.version, 1);
    EXPECT_EQ(standard.kind, expected[i].kind);
    // The four counts are listed in the numeric order of HoleStandardKind, fastener 0 to bearing
    // 3, so a count's index can be compared with the kind. Reordering either one breaks the check.
    const std::size_t counts[] = {standard.sizes.size(), standard.inserts.size(), standard.pilots.size(),
                                  standard.bearings.size()};
    for (int kind = 0; kind < 4; ++kind) {
      // A standard fills the one list its kind names and leaves the other three empty. The
      // heat-set standard, kind 1, must give the counts 0, 6, 0, 0.
      EXPECT_EQ(counts[kind], kind == static_cast<int>(standard.kind) ? expected[i].rows : 0u);
    }
  }
  EXPECT_EQ(standards.front().sizes.front().id, "M1.6");
  EXPECT_EQ(standards.back().bearings.back().id, "6202");

  // Zero is the fastener's own number, while 4 and -1 lie outside the enum on either side. Such
  // numbers read as "fastener" instead of failing.
  for (std::int32_t kind : {0, 4, -1}) EXPECT_EQ(standard_kind_name(kind), "fastener") << kind;
  EXPECT_EQ(standard_kind_name(1), "insert");
  EXPECT_EQ(standard_kind_name(2), "pilot");
  EXPECT_EQ(standard_kind_name(HoleStandardKind::bearing), "bearing");
}

TEST(ShippedHoleStandards, FoundByTheirExactIdOnly) {
  for (const HoleStandard& standard : shipped_hole_standards()) {
    // The lookup must return the element of the shared table, not an equal copy, so the addresses
    // are compared.
    EXPECT_EQ(find_hole_standard(standard.id), &standard) << standard.id;
  }
  // These differ from a real id by letter case, a trailing or leading space, a cut-off end, or by
  // being the label. The lookup neither trims nor folds case, and a miss, the empty text included,
  // gives a null pointer.
  for (const char* near_miss : {"ISO_metric", "iso_metric ", " iso_metric", "iso", "ISO metric", ""}) {
    EXPECT_EQ(find_hole_standard(near_miss), nullptr) << '"' << near_miss << '"';
  }
}

TEST(ShippedHoleStandards, FastenerSizesHoldTogether) {
  for (const HoleStandard& standard : shipped_hole_standards()) {
    // Both the id set and the previous diameter start afresh for each standard, since ids need to
    // be unique and sizes ascending only within one table. Standards without fastener sizes skip
    // the inner loop.
    std::set<std::string> ids;
    double previous = 0.0;
    for (const FastenerSizeRow& size : standard.sizes) {
      SCOPED_TRACE(standard.id + " " + size.id);
      const double d = size.nominalDiameter;
      EXPECT_TRUE(ids.insert(size.id).second);
      // The strict comparison rejects a repeated diameter as well as one out of order, and
      // starting from 0 makes the first diameter prove positive.
      EXPECT_GT(d, previous);
      previous = d;
      const ClearanceTriple& clearance = size.clearance;
      // The chain is nominal < close < normal < loose. A close hole equal to the nominal diameter
      // would leave the screw no play, so equality fails at every link.
      EXPECT_LT(d, clearance.close);
      EXPECT_LT(clearance.close, clearance.normal);
      EXPECT_LT(clearance.normal, clearance.loose);
      EXPECT_FALSE(clearance.standardRef.empty());

      // The exact count is asserted before the first thread is read, and it also lets the other
      // tests use threads[0] without looking for more.
      ASSERT_EQ(size.threads.size(), 1u);
      // For M8 the drill is 6.8 mm and D - P is 6.75 mm, a difference of 0.05 that fits well
      // inside the 0.2 allowed.
      const ThreadRow& thread = size.threads[0];
      // The tap drill of a published series lies close to D - P; a slipped digit does not.
      EXPECT_NEAR(thread.tapDrill, d - thread.pitch, 0.2);
      // No pitch carries more than six decimals.
      EXPECT_EQ(std::round(thread.pitch * 1e6) / 1e6, thread.pitch);
      EXPECT_FALSE(thread.standardRef.empty());

      if (size.counterbore) {
        EXPECT_GT(size.counterbore->diameter, clearance.loose);
        // A socket head is about as tall as its screw is thick, so a counterbore as deep as the
        // nominal diameter hides it. The 0.02 leaves room for inch depths published to three
        // decimals: 5/16 in is 7.9375 mm, its depth 7.9248 mm, and they differ by 0.0127.
        EXPECT_NEAR(size.counterbore->depth, d, 0.02);
      }
      if (size.countersink) {
        // The head diameter is bounded by ratio because the exact figures vary by size. M3 has
        // 6.72 mm, which lies between 1.8 * 3 = 5.4 and 2.3 * 3 = 6.9.
        EXPECT_GT(size.countersink->diameter, 1.8 * d);
        EXPECT_LT(size.countersink->diameter, 2.3 * d);
        // Metric countersinks are cut at 90 degrees and inch ones at 82. The inch table is the
        // only other one with fastener sizes, so the else branch means inch.
        EXPECT_EQ(size.countersink->angle, standard.id == "iso_metric" ? 90 : 82);
      }
      const HardwareRow& hardware = size.hardware;
      if (hardware.socketHeadCapScrew) {
        const ScrewRow& screw = *hardware.socketHeadCapScrew;
        EXPECT_GT(screw.headDiameter, d);
        EXPECT_NEAR(screw.headHeight, d, 0.02);
        // The hex socket is cut into the head, so it has to be narrower than the head and, below,
        // shallower than its height.
        EXPECT_LT(screw.socketAcrossFlats, screw.headDiameter);
        EXPECT_LT(screw.socketDepth, screw.headHeight);
        ASSERT_FALSE(screw.lengths.empty());
        EXPECT_TRUE(std::is_sorted(screw.lengths.begin(), screw.lengths.end(), std::less_equal<>()));
        // A length listed twice in a row, such as 5, 5, 6, fails here. Together with the ascending
        // order this means no length occurs twice.
        EXPECT_EQ(std::adjacent_find(screw.lengths.begin(), screw.lengths.end()), screw.lengths.end());
        // The head sits in its counterbore.
        if (size.counterbore) {
          EXPECT_LT(screw.headDiameter, size.counterbore->diameter);
        }
      }
      if (hardware.hexNut) {
        EXPECT_GT(hardware.hexNut->acrossFlats, d);
        // The nut must be wider across its flats than the thread it carries, yet thinner than the
        // nominal diameter.
        EXPECT_LT(hardware.hexNut->thickness, d);
      }
      if (hardware.washer) {
        EXPECT_GT(hardware.washer->innerDiameter, d);
        // The washer's hole must clear the screw but may be as wide as the loose clearance hole,
        // hence the inclusive bound on this side only.
        EXPECT_LE(hardware.washer->innerDiameter, clearance.loose);
        EXPECT_GT(hardware.washer->outerDiameter, hardware.washer->innerDiameter);
        EXPECT_GT(hardware.washer->thickness, 0.0);
      }
    }
  }
}

TEST(ShippedHoleStandards, WhichSizesCarryWhichParts) {
  // The ids are gathered into one text per part kind, so a failure prints the whole list and shows
  // which size gained or lost a part. Each id is followed by a space, which is why the expected
  // texts end in one.
  const std::vector<HoleStandard>& standards = shipped_hole_standards();
  std::string counterbores, countersinks, hardware, washers;
  for (const HoleStandard* standard : {&standards[0], &standards[1]}) {
    for (const FastenerSizeRow& size : standard->sizes) {
      if (size.counterbore) counterbores += size.id + " ";
      if (size.countersink) countersinks += size.id + " ";
      // A size is listed only when it has both a cap screw and a nut. If either is dropped, the
      // size disappears from the list.
      if (size.hardware.socketHeadCapScrew && size.hardware.hexNut) hardware += size.id + " ";
      if (size.hardware.washer) washers += size.id + " ";
    }
  }
  // These are all thirteen inch sizes. Every one has a counterbore and a countersink, and the inch
  // reference test dereferences both without asking first.
  const std::string ansi = "#4 #6 #8 #10 1/4 5/16 3/8 7/16 1/2 5/8 3/4 7/8 1 ";
  // M1.6, M2 and M2.5 have no counterbore. The countersink list below also lacks M14 and M24.
  EXPECT_EQ(counterbores, "M3 M4 M5 M6 M8 M10 M12 M14 M16 M20 M24 " + ansi);
  EXPECT_EQ(countersinks, "M3 M4 M5 M6 M8 M10 M12 M16 M20 " + ansi);
  EXPECT_EQ(hardware, "M2 M2.5 M3 M4 M5 M6 M8 M10 M12 #4 #6 #8 #10 1/4 5/16 3/8 7/16 1/2 ");
  // #4 has a screw and a nut but no washer, the one difference between this list and the hardware
  // list.
  EXPECT_EQ(washers, "M2 M2.5 M3 M4 M5 M6 M8 M10 M12 #6 #8 #10 1/4 5/16 3/8 7/16 1/2 ");
}

// The inch texts were typed apart from the millimetres: each must convert to its own row's numbers.
TEST(ShippedHoleStandards, InchReferencesMatchTheirMillimetres) {
  const HoleStandard& ansi = shipped_hole_standards()[1];
  const std::regex tpi("(\\d+) tpi");
  for (const FastenerSizeRow& size : ansi.sizes) {
    SCOPED_TRACE(size.id);
    // The text has to quote the three clearances as close, normal, loose, because they are matched
    // by position. Swapping two of them in the text fails even if all the numbers are right.
    std::vector<double> clearance = numbers_in(size.clearance.standardRef);
    ASSERT_EQ(clearance.size(), 3u) << size.clearance.standardRef;
    expect_inches(clearance[0], size.clearance.close, "close");
    expect_inches(clearance[1], size.clearance.normal, "normal");
    expect_inches(clearance[2], size.clearance.loose, "loose");
    // The text also gives the bore diameter as a fraction, which the number pattern ignores, so a
    // single decimal value remains: the depth. For #4 that is 0.112 in, and 0.112 * 25.4 = 2.8448
    // mm.
    std::vector<double> depth = numbers_in(size.counterbore->standardRef);
    ASSERT_EQ(depth.size(), 1u) << size.counterbore->standardRef;
    expect_inches(depth[0], size.counterbore->depth, "depth");
    std::vector<double> head = numbers_in(size.countersink->standardRef);
    ASSERT_EQ(head.size(), 1u) << size.countersink->standardRef;
    expect_inches(head[0], size.countersink->diameter, "A max");

    const ThreadRow& thread = size.threads[0];
    std::smatch match;
    // The match points into the row's own text, which belongs to the shared table and so stays
    // valid for the lines below.
    ASSERT_TRUE(std::regex_search(thread.standardRef, match, tpi)) << thread.standardRef;
    const double per_inch = std::stod(match[1]);
    // The thread id is rebuilt from the count quoted in the text: size "#10" with "24 tpi" must
    // give "#10-24".
    EXPECT_EQ(thread.id, size.id + "-" + match[1].str());
    EXPECT_EQ(thread.label, thread.id + " UNC");
    // The tolerance is half of the sixth decimal. For 24 threads per inch the quotient is
    // 1.0583333..., the table holds 1.058333, and the error of about 3.3e-7 fits.
    EXPECT_NEAR(thread.pitch, 25.4 / per_inch, 5e-7);
    // The comparison is exact on purpose, since it decides whether the text must admit to
    // rounding. At 40 threads per inch the pitch is 0.635 with nothing lost, so the note must be
    // missing there, while the 24 thread row must carry it.
    const bool rounded = thread.pitch != 25.4 / per_inch;
    EXPECT_EQ(thread.standardRef.find("rounded at the sixth decimal") != std::string::npos, rounded);
    // Numbered sizes keep their id as the label; fractional and whole inch sizes get the unit, so
    // "1/4" becomes "1/4 in".
    EXPECT_EQ(size.label, size.id[0] == '#' ? size.id : size.id + " in");
  }
}

TEST(ShippedHoleStandards, InsertPilotAndBearingRows) {
  const std::vector<HoleStandard>& standards = shipped_hole_standards();
  for (const InsertRow& insert : standards[2].inserts) {
    SCOPED_TRACE(insert.id);
    EXPECT_EQ(insert.label, insert.id);
    EXPECT_EQ(insert.thread, insert.id);
    // The hole leaves 1 mm below the insert: the M2 row has a 4 mm insert and so needs a hole at
    // least 5 mm deep.
    EXPECT_NEAR(insert.minHoleDepth, insert.insertLength + 1.0, 1e-12);
    EXPECT_GT(insert.installDiameter, insert.nominalDiameter);
    ASSERT_TRUE(insert.outerDiameter.has_value());
    // With the check above, the order is nominal < install hole < insert outside. The hole has to
    // be narrower than the knurl, or the insert would find no material to grip.
    EXPECT_GT(*insert.outerDiameter, insert.installDiameter);
    EXPECT_FALSE(insert.boss.has_value());
    // The "x" after the id matters: without it, the reference of an M2.5 row would also pass for
    // M2.
    EXPECT_TRUE(insert.standardRef.starts_with("ruthex RX-" + insert.id + "x")) << insert.standardRef;
  }
  for (const PilotRow& pilot : standards[3].pilots) {
    SCOPED_TRACE(pilot.id);
    EXPECT_EQ(pilot.label, pilot.id + " mm");
    EXPECT_EQ(pilot.thread, pilot.id + " mm thread-forming");
    EXPECT_EQ(std::stod(pilot.id), pilot.nominalDiameter);
    // In doubles 0.8 * 3 is 2.4000000000000004, while the table holds 2.4, so this needs a small
    // tolerance. Doubling is exact in binary, so the two checks below it can use equality.
    EXPECT_NEAR(pilot.pilotDiameter, 0.8 * pilot.nominalDiameter, 1e-12);
    EXPECT_EQ(pilot.boss, 2 * pilot.nominalDiameter);
    EXPECT_EQ(pilot.minEngagement, 2 * pilot.nominalDiameter);
    EXPECT_TRUE(pilot.standardRef.ends_with("for d1 = " + pilot.id + " mm")) << pilot.standardRef;
  }
  std::set<std::string> bearing_ids;
  for (const BearingRow& bearing : standards[4].bearings) {
    EXPECT_TRUE(bearing_ids.insert(bearing.id).second) << bearing.id;
    EXPECT_LT(bearing.bore, bearing.outerDiameter) << bearing.id;
    // The label is rebuilt from the row's dimensions in the order bore, outside, width. Bearing
    // 608 with 8, 22 and 7 must read "608 (8 x 22 x 7)".
    EXPECT_EQ(bearing.label, bearing.id + " (" + whole(bearing.bore) + " x " + whole(bearing.outerDiameter) + " x " +
                                 whole(bearing.width) + ")");
  }
}

// The rows that say most about how the table was typed.
TEST(ShippedHoleStandards, TellingRows) {
  const std::vector<HoleStandard>& standards = shipped_hole_standards();
  // M3 comes fourth, after M1.6, M2 and M2.5. Its id is checked first, so an inserted row fails
  // there before the numbers below can mislead.
  const FastenerSizeRow& m3 = standards[0].sizes[3];
  EXPECT_EQ(m3.id, "M3");
  EXPECT_EQ(m3.clearance.close, 3.2);
  EXPECT_EQ(m3.clearance.standardRef,
            "ISO 273:1979 - fine (close), medium (normal) and coarse (loose) clearance series");
  EXPECT_EQ(m3.counterbore->diameter, 6.5);
  EXPECT_EQ(m3.countersink->diameter, 6.72);
  EXPECT_EQ(m3.threads[0].id, "M3x0.5");
  EXPECT_EQ(m3.threads[0].label, "M3 x 0.5");
  EXPECT_EQ(m3.threads[0].standardRef, "ISO 261 coarse pitch; tap drill from the ISO 2306 drill series");
  EXPECT_EQ(m3.hardware.socketHeadCapScrew->lengths, (std::vector<double>{5, 6, 8, 10, 12, 16, 20, 25, 30}));
  EXPECT_EQ(m3.hardware.washer->outerDiameter, 7.0);
  const ThreadRow& m8 = standards[0].sizes[7].threads[0];
  EXPECT_EQ(m8.tapDrill, 6.8);
  EXPECT_EQ(m8.standardRef,
            "ISO 261 coarse pitch; tap drill from the ISO 2306 drill series - the series lists 6.8 where D - P gives "
            "6.75");

  // #4 is 0.112 in, and 0.112 * 25.4 = 2.8448 exactly, so no tolerance is used.
  const FastenerSizeRow& number4 = standards[1].sizes[0];
  EXPECT_EQ(number4.nominalDiameter, 2.8448);
  EXPECT_EQ(number4.counterbore->standardRef,
            "ASME B18.3 (appendix) counterbore for a socket head cap screw, 7/32 in; depth is the published 0.112 in, "
            "the 1960-series head height H (H = D), so the head finishes flush");
  EXPECT_EQ(number4.threads[0].standardRef,
            "Unified UNC coarse (ASME B1.1), 40 tpi; tap drill #43 (0.089 in) from the published inch tap-drill series");
  const ThreadRow& number10 = standards[1].sizes[3].threads[0];
  EXPECT_EQ(number10.id, "#10-24");
  EXPECT_EQ(number10.pitch, 1.058333);
  // The JSON text is checked as well as the number, because it shows that the rounded pitch is
  // written with its six decimals and no floating-point tail.
  EXPECT_EQ(dump_json(number10.pitch), "1.058333");
  EXPECT_EQ(number10.standardRef,
            "Unified UNC coarse (ASME B1.1), 24 tpi (pitch 25.4/24 mm, rounded at the sixth decimal); tap drill #25 "
            "(0.1495 in) from the published inch tap-drill series");
  // Position 6 is 3/8 in, which has 16 threads per inch in the UNC series: 9.525 - 1.5875 = 7.9375
  // mm, exactly 5/16 in.
  EXPECT_TRUE(standards[1].sizes[6].threads[0].standardRef.ends_with(
      " - D - P lands exactly on a manufactured fractional drill here"));
  // Position 5 is 5/16 in. The depth comes from the three-decimal 0.312 in, giving 7.9248 mm, and
  // not from 0.3125 in, which would give 7.9375.
  EXPECT_EQ(standards[1].sizes[5].counterbore->depth, 7.9248);

  // Computing 0.8 * 3 at run time would leave a tail in the last digits, so this text pins the
  // stored value to a plain 2.4.
  EXPECT_EQ(dump_json(standards[3].pilots[2].pilotDiameter), "2.4");
  EXPECT_EQ(standards[2].inserts[0].standardRef,
            "ruthex RX-M2x4 (the maker's published CAD data, checked 2026-08-29): insert length 4 mm; install hole "
            "3.2 mm from the ruthex HSS drill set (BOH-SET-001) sold for M2; hole depth is the insert length + 1 mm "
            "per ruthex installation guidance; outerDiameter is the knurl's maximum outside diameter from the same "
            "ruthex CAD data");
  EXPECT_EQ(standards[4].bearings[4].label, "608 (8 x 22 x 7)");
}

TEST(ShippedSheetSizes, TenRowsEachSeriesChained) {
  const std::vector<SheetSizeRow>& rows = sheet_sizes();
  EXPECT_EQ(&rows, &sheet_sizes());
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().id, "iso-a4");
  EXPECT_EQ(rows.back().id, "ansi-e");
  std::set<std::string> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_TRUE(ids.insert(rows[i].id).second);
    EXPECT_LT(rows[i].shortEdge, rows[i].longEdge);
    EXPECT_TRUE(rows[i].series == "iso-a" || rows[i].series == "ansi");
    // Folding a sheet in half gives the next smaller size of its series.
    if (i + 1 < rows.size() && rows[i + 1].series == rows[i].series) {
      EXPECT_EQ(rows[i].longEdge, rows[i + 1].shortEdge);
    }
  }
  // This is the 8.5 x 11 in sheet: 8.5 * 25.4 = 215.9 and 11 * 25.4 = 279.4.
  EXPECT_EQ(rows[5].shortEdge, 215.9);
  EXPECT_EQ(rows[5].longEdge, 279.4);
}

TEST(ShippedCatalogs, KeysUniqueAndValuesPlausible) {
  // A default-constructed Catalogs already holds the shipped tables, with no overlay applied.
  Catalogs shipped;
  EXPECT_EQ(shipped.hole_standards.size(), 5u);
  ASSERT_EQ(shipped.materials.size(), 12u);
  ASSERT_EQ(shipped.sheet_metal_rules.size(), 8u);
  ASSERT_EQ(shipped.design_rules.size(), 9u);

  std::set<std::string> names;
  for (const MaterialEntry& material : shipped.materials) {
    SCOPED_TRACE(material.name);
    EXPECT_TRUE(names.insert(material.name).second);
    // The bounds suit densities in g/cm3, where ABS is 1.04 and steel 7.85. A steel row typed in
    // kg/m3 as 7850 would fail the upper one.
    EXPECT_GT(material.density, 0.5);
    EXPECT_LT(material.density, 25.0);
    ASSERT_TRUE(material.appearance.has_value());
    for (double channel : {material.appearance->r, material.appearance->g, material.appearance->b}) {
      // Colour channels are fractions from 0 to 1, so a value typed on a 0 to 255 scale is caught.
      EXPECT_GE(channel, 0.0);
      EXPECT_LE(channel, 1.0);
    }
    EXPECT_EQ(material.source, EntrySource::built_in);
  }
  std::set<std::string> rule_ids;
  // This loop has to follow the material loop, which fills the set of names that each rule's
  // material is looked up in.
  for (const SheetMetalRuleEntry& rule : shipped.sheet_metal_rules) {
    SCOPED_TRACE(rule.id);
    EXPECT_TRUE(rule_ids.insert(rule.id).second);
    // Rules are written for the materials the catalog ships.
    EXPECT_TRUE(names.contains(rule.material));
    // The k-factor places the neutral layer as a fraction of the thickness, so it must lie
    // strictly between the two faces.
    EXPECT_GT(rule.kFactor, 0.0);
    EXPECT_LT(rule.kFactor, 1.0);
    EXPECT_GE(rule.bendRadius, rule.thickness);
    // A "tear" relief carries neither width nor depth, and any other type carries at least one of
    // them. The equality checks both directions at once.
    EXPECT_EQ(rule.relief.type == "tear", !rule.relief.width && !rule.relief.depth);
  }
  std::set<std::string> design_ids;
  for (const DesignRuleEntry& rule : shipped.design_rules) {
    SCOPED_TRACE(rule.id);
    EXPECT_TRUE(design_ids.insert(rule.id).second);
    // Each has_value() adds 0 or 1, so the sum counts the limits a rule sets. Exactly one is
    // allowed: a rule with none would check nothing, and one with two would be ambiguous.
    const int carried = rule.minThickness.has_value() + rule.maxOverhang.has_value() + rule.maxDof.has_value() +
                        rule.maxFitError.has_value();
    EXPECT_EQ(carried, 1);
    EXPECT_TRUE(rule.id.starts_with(rule.profile + "-")) << rule.profile;
  }
}

// A shipped row restated whole in an overlay must read back as itself, or the readers and the
// table disagree about what a valid row is.
TEST(ShippedCatalogs, EveryShippedRuleRestatedReadsBackUnchanged) {
  json design = {{"version", 1}, {"rules", json::array()}};
  for (const DesignRuleEntry& rule : builtin_design_rules()) {
    json entry = {{"id", rule.id},       {"label", rule.label},       {"profile", rule.profile},
                  {"category", rule.category}, {"severity", rule.severity}, {"ref", rule.ref}};
    // An unset limit is left out of the object rather than written as null, so the overlay has the
    // same fields as the shipped row.
    if (rule.minThickness) entry["minThickness"] = *rule.minThickness;
    if (rule.maxOverhang) entry["maxOverhang"] = *rule.maxOverhang;
    if (rule.maxDof) entry["maxDof"] = *rule.maxDof;
    if (rule.maxFitError) entry["maxFitError"] = *rule.maxFitError;
    design["rules"].push_back(entry);
  }
  DesignRulesLoad designs = apply_design_rules_overlay(design);
  EXPECT_EQ(designs.warnings, std::vector<std::string>{});
  // Nine entries after restating nine rows means that each one was matched by id and not appended
  // as a second copy.
  ASSERT_EQ(designs.entries.size(), 9u);
  // A row restated with the same values keeps its built_in source, so a changed source here would
  // mean that some field did not survive the round trip.
  for (const DesignRuleEntry& rule : designs.entries) EXPECT_EQ(rule.source, EntrySource::built_in) << rule.id;

  json sheet = {{"version", 1}, {"rules", json::array()}};
  for (const SheetMetalRuleEntry& rule : builtin_sheet_metal_rules()) {
    // The relief is built separately so that a missing width or depth stays absent, which is how a
    // "tear" relief must read back.
    json relief = {{"type", rule.relief.type}};
    if (rule.relief.width) relief["width"] = *rule.relief.width;
    if (rule.relief.depth) relief["depth"] = *rule.relief.depth;
    sheet["rules"].push_back({{"id", rule.id},
                              {"label", rule.label},
                              {"material", rule.material},
                              {"thickness", rule.thickness},
                              {"bendRadius", rule.bendRadius},
                              {"kFactor", rule.kFactor},
                              {"relief", relief},
                              {"ref", rule.ref}});
  }
  SheetMetalRulesLoad sheets = apply_sheet_metal_rules_overlay(sheet);
  EXPECT_EQ(sheets.warnings, std::vector<std::string>{});
  for (const SheetMetalRuleEntry& rule : sheets.entries) EXPECT_EQ(rule.source, EntrySource::built_in) << rule.id;
}

}  // namespace
}  // namespace kelvo::catalog
