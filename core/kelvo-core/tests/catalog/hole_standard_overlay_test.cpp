// What hole-standards.json can change, add and is refused, field by field: each record's source,
// the reference text it ends up with, and the one sentence for every value left out.
#include <gtest/gtest.h>

#include "catalog_test_support.hpp"
#include "catalog/hole_standard_catalog.hpp"

namespace kelvo::catalog {
namespace {

// The reference text after an overlay replaces numbers and gives no standardRef. The published
// standard must not stay beside numbers it does not state.
const std::string replaced_ref =
    "Your own hole-standards.json replaced these numbers, so no published standard is claimed for them. Add a "
    "standardRef beside them to name your own source.";
// The text for a part the overlay adds where there was none: nothing was replaced, so the wording
// differs from replaced_ref.
const std::string names_no_ref =
    "Your own hole-standards.json, which names no published standard for these numbers. Add a standardRef beside "
    "them to name your own source.";

// Wraps the JSON text of an array of standards in a version 1 document and applies it without any
// file. The warnings therefore carry no path in front, unlike those of the loaders that read a
// file.
HoleStandardsLoad apply(const std::string& standards) {
  return apply_hole_standards_overlay(json::parse("{\"version\": 1, \"standards\": " + standards + "}"));
}

// `fields` is the inside of an object, without its braces: one or more members separated by
// commas. They go into a single entry for iso_metric, which is entry 0 of the result.
HoleStandardsLoad apply_to_iso(const std::string& fields) {
  return apply("[{\"id\": \"iso_metric\", " + fields + "}]");
}

// The returned reference points into `load`, so it must not be kept after `load` is gone; with a
// temporary it may be used only within the same expression. An unknown id throws, which fails the
// test at once.
const FastenerSize& size_of(const HoleStandardsLoad& load, std::size_t standard, const std::string& id) {
  for (const FastenerSize& size : load.entries.at(standard).sizes) {
    if (size.id == id) return size;
  }
  throw std::out_of_range(id);
}

// Naming a standard without changing anything in it is not an override. Every mark stays built_in,
// from the standard down to each thread, insert, pilot and bearing.
TEST(HoleStandardsOverlay, WithoutAnOverlayEverythingIsBuiltIn) {
  const HoleStandardsLoad load = apply("[{\"id\": \"iso_metric\"}]");
  EXPECT_TRUE(load.warnings.empty());
  ASSERT_EQ(load.entries.size(), 5u);
  for (const HoleStandardEntry& standard : load.entries) {
    EXPECT_EQ(standard.source, EntrySource::built_in) << standard.id;
    for (const FastenerSize& size : standard.sizes) {
      EXPECT_EQ(size.source, EntrySource::built_in);
      for (const ThreadEntry& thread : size.threads) EXPECT_EQ(thread.source, EntrySource::built_in);
    }
    for (const InsertSize& size : standard.inserts) EXPECT_EQ(size.source, EntrySource::built_in);
    for (const PilotSize& size : standard.pilots) EXPECT_EQ(size.source, EntrySource::built_in);
    for (const BearingSize& size : standard.bearings) EXPECT_EQ(size.source, EntrySource::built_in);
  }
}

// A change marks its size and the standard that holds it, but neither the size's threads nor its
// sibling sizes. With `{"close": 3.3}`, M3 ends up with 3.3, 3.4 and 3.6: the two values not sent
// are kept. Sending only a standardRef keeps all three numbers and still counts as a change.
TEST(HoleStandardsOverlay, ClearanceChangesMarkTheSizeAndTheStandard) {
  struct Case {
    std::string clearance;
    double close;
    std::string ref;
  } cases[] = {
      {R"({"close": 3.3})", 3.3, replaced_ref},
      // Every accepted value counts, even the one already there.
      {R"({"close": 3.2})", 3.2, replaced_ref},
      {R"({"standardRef": "my drill chart"})", 3.2, "my drill chart"},
      {R"({"close": 3.3, "standardRef": "my drill chart"})", 3.3, "my drill chart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clearance);
    HoleStandardsLoad load = apply_to_iso(R"("sizes": [{"id": "M3", "clearance": )" + c.clearance + "}]");
    EXPECT_TRUE(load.warnings.empty());
    const FastenerSize& m3 = size_of(load, 0, "M3");
    EXPECT_EQ(m3.clearance.close, c.close);
    EXPECT_EQ(m3.clearance.normal, 3.4);
    EXPECT_EQ(m3.clearance.loose, 3.6);
    EXPECT_EQ(m3.clearance.standardRef, c.ref);
    EXPECT_EQ(m3.source, EntrySource::built_in_overridden);
    EXPECT_EQ(m3.threads[0].source, EntrySource::built_in);
    EXPECT_EQ(load.entries[0].source, EntrySource::built_in_overridden);
    // M4 was not named, so it keeps its mark although its standard is now overridden.
    EXPECT_EQ(size_of(load, 0, "M4").source, EntrySource::built_in);
  }
}

// Each refused value gets its own sentence and the others are still applied. In the case with
// version 1.5 and the label "Metric", the version is refused and the label taken, so the standard
// counts as overridden. Repeating the shipped kind, "fastener", is neither refused nor counted as
// a change.
TEST(HoleStandardsOverlay, RefusedFieldsAreReportedAndTheRestStillApplies) {
  struct Case {
    std::string fields;
    std::vector<std::string> warnings;
    // built_in where nothing in the case was accepted, built_in_overridden as soon as one value
    // was.
    EntrySource standard_source;
  } cases[] = {
      {R"("kind": "insert")", {ignoring("iso_metric.kind", "a standard's kind cannot be changed.")},
       EntrySource::built_in},
      {R"("kind": "fastener", "label": "")", {ignoring("iso_metric.label", "it is not a non-empty string.")},
       EntrySource::built_in},
      {R"("version": 1.5, "label": "Metric")", {ignoring("iso_metric.version", "it is not a whole number.")},
       EntrySource::built_in_overridden},
      {R"("version": 2)", {}, EntrySource::built_in_overridden},
      {R"("sizes": {})", {ignoring("iso_metric.sizes", "it is not an array.")}, EntrySource::built_in},
      {R"("sizes": [3, {"label": "x"}, {"id": "M3", "nominalDiameter": -3, "clearance": [1]}])",
       {ignoring("iso_metric.sizes[0]", "it is not an object."), ignoring("iso_metric.sizes[1]", "it has no `id`."),
        ignoring("iso_metric.M3.nominalDiameter", "it is not greater than zero."),
        ignoring("iso_metric.M3.clearance", "it is not an object.")},
       EntrySource::built_in},
      {R"("sizes": [{"id": "M3", "countersink": {"angle": 180}}])",
       {ignoring("iso_metric.M3.countersink.angle",
                 "it must be more than 0 and less than 180 degrees, which is what feature.hole accepts.")},
       EntrySource::built_in},
      {R"("sizes": [{"id": "M3", "countersink": {"angle": 179.9}}])", {}, EntrySource::built_in_overridden},
      {R"("sizes": [{"id": "M2", "counterbore": {"diameter": 4.4}}])",
       {ignoring("iso_metric.M2.counterbore", "this build ships none for that size, so adding one needs both a "
                                              "diameter and a depth greater than zero.")},
       EntrySource::built_in},
      {R"("sizes": [{"id": "M2", "countersink": {"diameter": 4.4, "angle": 0}}])",
       {ignoring("iso_metric.M2.countersink",
                 "this build ships none for that size, so adding one needs both a diameter greater than zero and an "
                 "angle between 0 and 180 degrees.")},
       EntrySource::built_in},
      {R"("sizes": [{"id": "M3", "threads": [{"id": "M3x0.5", "pitch": "0.5"}, {"id": "M3x0.35", "label": "fine"}]}])",
       {ignoring("iso_metric.M3.M3x0.5.pitch", "it is not a number."),
        ignoring("iso_metric.M3.M3x0.35", "a thread this build does not ship must carry a label, a pitch and a "
                                          "tapDrill, and each number must be greater than zero.")},
       EntrySource::built_in},
      {R"("sizes": [{"id": "M3", "threads": {}, "hardware": []}])",
       {ignoring("iso_metric.M3.threads", "it is not an array."), ignoring("iso_metric.M3.hardware", "it is not an object.")},
       EntrySource::built_in},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    HoleStandardsLoad load = apply_to_iso(c.fields);
    // The whole list is compared, so the order of the sentences is pinned along with their
    // wording.
    EXPECT_EQ(load.warnings, c.warnings);
    EXPECT_EQ(load.entries[0].source, c.standard_source);
    // The kind decides which list of sizes a standard uses, so it must come through every case
    // unchanged.
    EXPECT_EQ(load.entries[0].kind, HoleStandardKind::fastener);
  }
  // The cases above check only marks and warnings. These two lines check that accepted values
  // really arrive: the version becomes 2, and the angle of 179.9, just under the refused 180,
  // takes the shipped reference away.
  EXPECT_EQ(apply_to_iso(R"("version": 2)").entries[0].version, 2);
  EXPECT_EQ(size_of(apply_to_iso(R"("sizes": [{"id": "M3", "countersink": {"angle": 179.9}}])"), 0, "M3")
                .countersink->standardRef,
            replaced_ref);
}

// M2 ships without a counterbore and without a countersink, so each must come complete. The added
// thread is marked user, the shipped thread keeps built_in, and the size that holds both becomes
// built_in_overridden.
TEST(HoleStandardsOverlay, PartsAddedToAShippedSize) {
  HoleStandardsLoad load = apply_to_iso(R"("sizes": [{"id": "M2",
      "counterbore": {"diameter": 4.4, "depth": 2},
      "countersink": {"diameter": 4.5, "angle": 90, "standardRef": "my chart"},
      "threads": [{"id": "M2x0.25", "label": "M2 x 0.25", "pitch": 0.25, "tapDrill": 1.75}]}])");
  EXPECT_TRUE(load.warnings.empty());
  const FastenerSize& m2 = size_of(load, 0, "M2");
  EXPECT_EQ(m2.source, EntrySource::built_in_overridden);
  ASSERT_TRUE(m2.counterbore.has_value());
  EXPECT_EQ(m2.counterbore->diameter, 4.4);
  // No shipped counterbore was replaced, so the text is the one for added parts.
  EXPECT_EQ(m2.counterbore->standardRef, names_no_ref);
  EXPECT_EQ(m2.countersink->standardRef, "my chart");
  ASSERT_EQ(m2.threads.size(), 2u);
  EXPECT_EQ(m2.threads[0].source, EntrySource::built_in);
  EXPECT_EQ(m2.threads[1].id, "M2x0.25");
  EXPECT_EQ(m2.threads[1].source, EntrySource::user);
  EXPECT_EQ(m2.threads[1].standardRef, names_no_ref);
}

// A screw is never merged with the shipped one: its measures belong together, so a single missing
// or bad number refuses the whole part and the shipped screw stays with its own reference.
TEST(HoleStandardsOverlay, HardwarePartsAreReplacedWholeOrNotAtAll) {
  const std::string screw_needs =
      "a socketHeadCapScrew replaces the shipped one whole, so it must carry a headDiameter, a headHeight, a "
      "socketAcrossFlats, a socketDepth and a non-empty list of lengths, every number greater than zero.";
  // Four valid measures shared by the first three cases, so that only the list of lengths decides
  // whether the screw is accepted.
  const std::string screw = R"("headDiameter": 5.5, "headHeight": 3, "socketAcrossFlats": 2.5, "socketDepth": 1.4)";
  struct Case {
    std::string hardware;
    std::vector<double> lengths;  // of M3's screw afterwards
    // Only the start of the reference is compared, so "ISO 4762" also matches a longer text that
    // begins with it.
    std::string screw_ref;
    std::vector<std::string> warnings;
  } cases[] = {
      {"{\"socketHeadCapScrew\": {" + screw + ", \"lengths\": [30, 10, 10, 12]}}", {10, 12, 30}, replaced_ref, {}},
      {"{\"socketHeadCapScrew\": {" + screw + ", \"lengths\": [30, 10, 0]}}", {5, 6, 8, 10, 12, 16, 20, 25, 30},
       "ISO 4762", {ignoring("iso_metric.M3.hardware.socketHeadCapScrew", screw_needs)}},
      {"{\"socketHeadCapScrew\": {" + screw + ", \"lengths\": []}}", {5, 6, 8, 10, 12, 16, 20, 25, 30}, "ISO 4762",
       {ignoring("iso_metric.M3.hardware.socketHeadCapScrew", screw_needs)}},
      {"{\"socketHeadCapScrew\": {\"lengths\": [10], \"headDiameter\": 5}}", {5, 6, 8, 10, 12, 16, 20, 25, 30},
       "ISO 4762", {ignoring("iso_metric.M3.hardware.socketHeadCapScrew", screw_needs)}},
      {R"({"bolt": {}, "washer": {"innerDiameter": 3.2, "outerDiameter": 8, "thickness": 0.8}, "hexNut": 4})",
       {5, 6, 8, 10, 12, 16, 20, 25, 30},
       "ISO 4762",
       {ignoring("iso_metric.M3.hardware.hexNut", "it is not an object."),
        ignoring("iso_metric.M3.hardware.bolt",
                 "it is not a part this table knows - socketHeadCapScrew, hexNut or washer.")}},
  };
  // Accepted lengths are sorted and repeats dropped: 30, 10, 10, 12 becomes 10, 12, 30. A 0 in the
  // list refuses the screw instead of being skipped. In the last case the washer is taken without
  // a word, and hexNut is reported before bolt although bolt comes first in the text: the known
  // parts are read before the unknown names are listed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardware);
    HoleStandardsLoad load = apply_to_iso(R"("sizes": [{"id": "M3", "hardware": )" + c.hardware + "}]");
    EXPECT_EQ(load.warnings, c.warnings);
    const SocketHeadCapScrew& shipped_screw = *size_of(load, 0, "M3").hardware.socketHeadCapScrew;
    EXPECT_EQ(shipped_screw.lengths, c.lengths);
    EXPECT_TRUE(shipped_screw.standardRef.starts_with(c.screw_ref)) << shipped_screw.standardRef;
  }
  // The last case above looks only at the screw, so the washer accepted there is applied again
  // here and its own values checked.
  HoleStandardsLoad washer = apply_to_iso(
      R"("sizes": [{"id": "M3", "hardware": {"washer": {"innerDiameter": 3.2, "outerDiameter": 8, "thickness": 0.8}}}])");
  EXPECT_EQ(size_of(washer, 0, "M3").hardware.washer->outerDiameter, 8);
  EXPECT_EQ(size_of(washer, 0, "M3").hardware.washer->standardRef, replaced_ref);
  EXPECT_EQ(size_of(washer, 0, "M3").source, EntrySource::built_in_overridden);
  // A part the size never had names no standard.
  HoleStandardsLoad nut = apply_to_iso(
      R"("sizes": [{"id": "M16", "hardware": {"hexNut": {"acrossFlats": 24, "thickness": 14.8}}}])");
  EXPECT_EQ(size_of(nut, 0, "M16").hardware.hexNut->standardRef, names_no_ref);
}

// A new size must carry every required field, or it is refused whole: M9 lacks `loose` and the
// self-tapping 5 lacks its pilotDiameter. A bad optional field costs only itself: M8 is added
// without its boss of 0. A null for a shipped size's outerDiameter is a bad value, not a request
// to clear it.
TEST(HoleStandardsOverlay, NewSizesOfEveryKind) {
  HoleStandardsLoad load = apply(R"([
      {"id": "iso_metric", "sizes": [
        {"id": "M7", "label": "M7", "nominalDiameter": 7, "clearance": {"close": 7.4, "normal": 7.6, "loose": 8},
         "threads": [{"id": "M7x1", "label": "M7 x 1", "pitch": 1, "tapDrill": 6}]},
        {"id": "M9", "label": "M9", "nominalDiameter": 9, "clearance": {"close": 9.4, "normal": 9.6}}]},
      {"id": "heat_set_metric", "sizes": [
        {"id": "M8", "label": "M8", "thread": "M8", "nominalDiameter": 8, "installDiameter": 10, "insertLength": 12.7,
         "minHoleDepth": 13.7, "boss": 0},
        {"id": "M3", "outerDiameter": null}]},
      {"id": "self_tapping_metric", "sizes": [{"id": "5", "label": "5 mm", "thread": "5 mm", "nominalDiameter": 5}]},
      {"id": "bearing_deep_groove", "sizes": [{"id": "6203", "label": "6203", "bore": 17, "outerDiameter": 40,
         "width": 12}]}
    ])");
  EXPECT_EQ(load.warnings,
            (std::vector<std::string>{
                ignoring("iso_metric.M9", "a size this build does not ship must carry a label, a nominalDiameter and a "
                                          "clearance with all three of close, normal and loose greater than zero."),
                ignoring("heat_set_metric.M8.boss", "it is not greater than zero."),
                ignoring("heat_set_metric.M3.outerDiameter", "it is not a number."),
                ignoring("self_tapping_metric.5", "a pilot size this build does not ship must carry a label, a thread, "
                                                  "a nominalDiameter and a pilotDiameter, and each number must be "
                                                  "greater than zero."),
            }));
  const HoleStandardEntry& iso = load.entries[0];
  // The 14 shipped sizes and M7; the refused M9 leaves no half-filled row behind.
  ASSERT_EQ(iso.sizes.size(), 15u);
  // New sizes go after the shipped ones, so back() is the one just added.
  const FastenerSize& m7 = iso.sizes.back();
  EXPECT_EQ(m7.id, "M7");
  EXPECT_EQ(m7.source, EntrySource::user);
  EXPECT_EQ(m7.clearance.standardRef, names_no_ref);
  EXPECT_EQ(m7.threads.at(0).source, EntrySource::user);
  EXPECT_EQ(iso.source, EntrySource::built_in_overridden);

  const HoleStandardEntry& inserts = load.entries[2];
  EXPECT_EQ(inserts.source, EntrySource::built_in_overridden);
  // The six shipped inserts and M8.
  ASSERT_EQ(inserts.inserts.size(), 7u);
  EXPECT_FALSE(inserts.inserts.back().boss.has_value());
  EXPECT_EQ(inserts.inserts.back().source, EntrySource::user);
  // Index 2 is the shipped M3. Its refused null leaves the 4.6 in place and the row built_in,
  // although the standard around it is overridden by M8.
  EXPECT_EQ(inserts.inserts[2].outerDiameter, 4.6);
  EXPECT_EQ(inserts.inserts[2].source, EntrySource::built_in);
  // The only entry for this standard was refused, so nothing in it changed.
  EXPECT_EQ(load.entries[3].source, EntrySource::built_in);
  EXPECT_EQ(load.entries[4].bearings.back().id, "6203");
  EXPECT_EQ(load.entries[4].bearings.back().standardRef, names_no_ref);
}

// Covers what a standard needs to be added, and what happens when a later entry names one that an
// earlier entry has just added.
TEST(HoleStandardsOverlay, NewStandards) {
  const std::string must_carry =
      "a standard this build does not ship must carry a label, a whole-number version and at least one size.";
  // unc_fine has a bad version and also an incomplete size, but only the standard is reported: its
  // sizes are not looked at until its own fields pass. In "broken" they do pass, so each bad size
  // gets a sentence first and then the standard gets one, because none was left.
  HoleStandardsLoad load = apply(R"([
      {"id": "unc_fine", "label": "UNF", "version": 1.5, "sizes": [{"id": "#10"}]},
      {"id": "no_sizes", "label": "Empty", "version": 1, "sizes": []},
      {"id": "studs", "label": "Studs", "version": 1, "kind": "stud", "sizes": [{"id": "a"}]},
      {"id": "broken", "label": "Broken", "version": 1, "sizes": [{"id": "a"}, 4]},
      {"id": "unf", "label": "UNF", "version": 1, "sizes": [
        {"id": "#10", "label": "#10", "nominalDiameter": 4.826, "clearance": {"close": 5.2, "normal": 5.6, "loose": 6}}]},
      {"id": "ball", "label": "Balls", "version": 3, "kind": "bearing", "sizes": [
        {"id": "688", "label": "688", "bore": 8, "outerDiameter": 16, "width": 5}]},
      {"id": "unf", "sizes": [
        {"id": "#10", "clearance": {"close": 5.1}},
        {"id": "1/4", "label": "1/4 in", "nominalDiameter": 6.35, "clearance": {"close": 6.6, "normal": 7, "loose": 7.4}}]}
    ])");
  EXPECT_EQ(load.warnings,
            (std::vector<std::string>{
                ignoring("unc_fine", must_carry),
                ignoring("no_sizes", must_carry),
                ignoring("studs", "its kind must be fastener, insert, pilot or bearing."),
                ignoring("broken.a", "a size this build does not ship must carry a label, a nominalDiameter and a "
                                     "clearance with all three of close, normal and loose greater than zero."),
                ignoring("broken.sizes[1]", "it is not an object."),
                ignoring("broken", "none of its sizes could be read."),
            }));
  // The five shipped standards, then unf and ball in the order they were sent. The second unf
  // entry adds no eighth row; it is applied to the first.
  ASSERT_EQ(load.entries.size(), 7u);
  const HoleStandardEntry& unf = load.entries[5];
  EXPECT_EQ(unf.id, "unf");
  // Its entry names no kind, and fastener is what it gets.
  EXPECT_EQ(unf.kind, HoleStandardKind::fastener);
  // Still user after the second entry changed it: built_in_overridden is kept for rows the build
  // ships.
  EXPECT_EQ(unf.source, EntrySource::user);
  ASSERT_EQ(unf.sizes.size(), 2u);
  // The first entry set 5.2 and the second replaced it with 5.1, so entries take effect in file
  // order.
  EXPECT_EQ(unf.sizes[0].clearance.close, 5.1);
  // Replacing numbers without a standardRef gives this text even where the earlier numbers were
  // the user's own.
  EXPECT_EQ(unf.sizes[0].clearance.standardRef, replaced_ref);
  // Both the changed #10 and the 1/4 added by the second entry are the user's.
  for (const FastenerSize& size : unf.sizes) EXPECT_EQ(size.source, EntrySource::user);
  const HoleStandardEntry& balls = load.entries[6];
  EXPECT_EQ(balls.kind, HoleStandardKind::bearing);
  EXPECT_EQ(balls.version, 3);
  // The sizes of a new standard go into the list its kind calls for, here the bearings.
  EXPECT_EQ(balls.bearings.at(0).source, EntrySource::user);
}

}  // namespace
}  // namespace kelvo::catalog
