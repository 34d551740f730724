// The shipped hole standards. Every number is typed as the published decimal, never computed:
// 0.8 x 3 is 2.4000000000000004 in binary and 25.4/24 is not the stored 1.058333, and either would
// show in the listing. Texts are assembled from literal pieces once, when the table is built.
#include <optional>
#include <string>
#include <vector>

#include "kelvo/hole.hpp"

namespace kelvo::catalog {

namespace {

// ---- ISO metric ---------------------------------------------------------------------------------

const char* const iso_clearance_ref =
    "ISO 273:1979 - fine (close), medium (normal) and coarse (loose) clearance series";
// DIN 974-1 supplies the diameter only. The depth comes from a different rule, k = d, so M6 gets
// an 11 mm counterbore that is 6 mm deep.
const char* const iso_counterbore_ref =
    "DIN 974-1 row 1 counterbore diameter; depth is the head height k of an ISO 4762 socket head cap screw (k = d), "
    "so the head finishes flush";
const char* const iso_countersink_ref =
    "ISO 10642 (DIN 7991) hexagon socket countersunk head screw, 90 degrees included; diameter is the theoretical "
    "sharp head diameter dk";
// This is the stem of the text, not the whole of it. iso_size_row appends the size's thread_note,
// so a note has to begin with its own separator, as " - the series lists 6.8 ..." does for M8.
const char* const iso_thread_ref = "ISO 261 coarse pitch; tap drill from the ISO 2306 drill series";
const char* const iso_screw_ref =
    "ISO 4762 hexagon socket head cap screw: dk is the maximum head diameter, k the head height (k = d), s the "
    "nominal socket size across flats and t the minimum key engagement; lengths are the ISO 888 preferred lengths "
    "inside ISO 4762's range for this size";
const char* const iso_nut_ref = "ISO 4032 hexagon regular nut (style 1): s across flats, m the maximum thickness";
const char* const iso_washer_ref =
    "ISO 7089 plain washer, normal series, product grade A: d1 the minimum inside diameter, d2 the maximum outside "
    "diameter, h the nominal thickness";

// Metric screw, nut and washer dimensions in millimetres, grouped because a size has all three
// parts or none. The members are filled by position and nearly all are doubles, so two swapped
// numbers still compile. Keep the order dk, k, s, t, then lengths, nut and washer.
struct IsoHardware {
  double dk, k, s, t;
  std::vector<double> lengths;
  double nut_s, nut_m;
  double d1, d2, h;
};

// One typed row of the metric table, in millimetres. Numbers that also appear in text are stored
// twice, once as a double and once as a literal, and the two must be edited together.
struct IsoSize {
  const char* id;
  double d;
  double close, normal, loose;
  // Empty means that the size offers no counterbore, as for M1.6. It is independent of the
  // countersink, so M14 and M24 have the first and not the second.
  std::optional<double> counterbore_diameter;  // the depth is d
  std::optional<double> countersink_diameter;
  // Kept as text because formatting the double could change its look: std::to_string turns 0.5
  // into "0.500000", which would then become part of the thread id.
  const char* pitch_text;
  double pitch;
  double tap_drill;
  // A size without a note still needs a string here, since appending a null pointer to a
  // std::string is undefined behaviour.
  const char* thread_note;  // appended to the thread reference where the drill series departs from D - P
  std::optional<IsoHardware> hardware;
};

// Expands one table row into the general row type. Optional parts are copied only when present, so
// what is absent in the table stays at the default in the result. For M3 this gives a 6.5 mm
// counterbore 3 mm deep, a 6.72 mm countersink and one thread.
FastenerSizeRow iso_size_row(const IsoSize& size) {
  FastenerSizeRow row;
  row.id = size.id;
  row.label = size.id;
  row.nominalDiameter = size.d;
  row.clearance = {size.close, size.normal, size.loose, iso_clearance_ref};
  if (size.counterbore_diameter) {
    // The nominal diameter is passed as the depth because the head of this screw is as high as the
    // thread is wide.
    row.counterbore = CounterboreRow{*size.counterbore_diameter, size.d, iso_counterbore_ref};
  }
  // The second value is the included angle in degrees. Metric countersunk heads use 90 where the
  // inch rows below use 82, so the two cannot share a constant.
  if (size.countersink_diameter) row.countersink = CountersinkRow{*size.countersink_diameter, 90, iso_countersink_ref};
  // M3 yields the id "M3x0.5" and the spaced label "M3 x 0.5". The explicit std::string starts
  // each concatenation, because two const char pointers cannot be added.
  row.threads.push_back(ThreadRow{std::string(size.id) + "x" + size.pitch_text,
                                  std::string(size.id) + " x " + size.pitch_text, size.pitch, size.tap_drill,
                                  std::string(iso_thread_ref) + size.thread_note});
  if (size.hardware) {
    const IsoHardware& parts = *size.hardware;
    row.hardware.socketHeadCapScrew = ScrewRow{parts.dk, parts.k, parts.s, parts.t, parts.lengths, iso_screw_ref};
    row.hardware.hexNut = NutRow{parts.nut_s, parts.nut_m, iso_nut_ref};
    row.hardware.washer = WasherRow{parts.d1, parts.d2, parts.h, iso_washer_ref};
  }
  return row;
}

HoleStandard iso_metric() {
  // Rows run in ascending diameter, and the loop below keeps that order in the finished standard.
  // Values are matched to IsoSize by position, with std::nullopt holding the place of a missing
  // counterbore, countersink or hardware set.
  const IsoSize sizes[] = {
      {"M1.6", 1.6, 1.7, 1.8, 2, std::nullopt, std::nullopt, "0.35", 0.35, 1.25, "", std::nullopt},
      {"M2", 2, 2.2, 2.4, 2.6, std::nullopt, std::nullopt, "0.4", 0.4, 1.6, "",
       IsoHardware{3.8, 2, 1.5, 1, {3, 4, 5, 6, 8, 10, 12, 16, 20}, 4, 1.6, 2.2, 5, 0.3}},
      {"M2.5", 2.5, 2.7, 2.9, 3.1, std::nullopt, std::nullopt, "0.45", 0.45, 2.05, "",
       IsoHardware{4.5, 2.5, 2, 1.1, {4, 5, 6, 8, 10, 12, 16, 20, 25}, 5, 2, 2.7, 6, 0.5}},
      {"M3", 3, 3.2, 3.4, 3.6, 6.5, 6.72, "0.5", 0.5, 2.5, "",
       IsoHardware{5.5, 3, 2.5, 1.3, {5, 6, 8, 10, 12, 16, 20, 25, 30}, 5.5, 2.4, 3.2, 7, 0.5}},
      {"M4", 4, 4.3, 4.5, 4.8, 8, 8.96, "0.7", 0.7, 3.3, "",
       IsoHardware{7, 4, 3, 2, {6, 8, 10, 12, 16, 20, 25, 30, 35, 40}, 7, 3.2, 4.3, 9, 0.8}},
      {"M5", 5, 5.3, 5.5, 5.8, 10, 11.2, "0.8", 0.8, 4.2, "",
       IsoHardware{8.5, 5, 4, 2.5, {8, 10, 12, 16, 20, 25, 30, 35, 40, 45, 50}, 8, 4.7, 5.3, 10, 1}},
      {"M6", 6, 6.4, 6.6, 7, 11, 13.44, "1", 1, 5, "",
       IsoHardware{10, 6, 5, 3, {10, 12, 16, 20, 25, 30, 35, 40, 45, 50, 55, 60}, 10, 5.2, 6.4, 12, 1.6}},
      {"M8", 8, 8.4, 9, 10, 15, 17.92, "1.25", 1.25, 6.8, " - the series lists 6.8 where D - P gives 6.75",
       IsoHardware{13, 8, 6, 4, {12, 16, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 80}, 13, 6.8, 8.4, 16, 1.6}},
      {"M10", 10, 10.5, 11, 12, 18, 22.4, "1.5", 1.5, 8.5, "",
       IsoHardware{16, 10, 8, 5, {16, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 80, 90, 100}, 16, 8.4, 10.5, 20, 2}},
      {"M12", 12, 13, 13.5, 14.5, 20, 26.88, "1.75", 1.75, 10.2, " - the series lists 10.2 where D - P gives 10.25",
       IsoHardware{18, 12, 10, 6, {20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 80, 90, 100, 110, 120}, 18, 10.8, 13, 24,
                   2.5}},
      {"M14", 14, 15, 15.5, 16.5, 24, std::nullopt, "2", 2, 12, "", std::nullopt},
      {"M16", 16, 17, 17.5, 18.5, 26, 33.6, "2", 2, 14, "", std::nullopt},
      {"M20", 20, 21, 22, 24, 33, 40.32, "2.5", 2.5, 17.5, "", std::nullopt},
      {"M24", 24, 25, 26, 28, 40, std::nullopt, "3", 3, 21, "", std::nullopt},
  };
  // The four trailing members start out empty, and the kind says which list a standard uses. A
  // fastener standard fills sizes and leaves the insert, pilot and bearing lists alone.
  HoleStandard standard{"iso_metric", "ISO metric", 1, HoleStandardKind::fastener, {}, {}, {}, {}};
  for (const IsoSize& size : sizes) standard.sizes.push_back(iso_size_row(size));
  return standard;
}

// ---- ANSI inch ----------------------------------------------------------------------------------

const char* const ansi_screw_ref =
    "ASME B18.3 hexagon socket head cap screw: A the maximum head diameter, H the head height (H = D), J the nominal "
    "hexagon socket size and T the minimum key engagement, converted from inches once at authoring; lengths are "
    "commonly stocked inch lengths inside the standard's range";
// Used for the numbered sizes #4 to #10. From 1/4 in upward the rows point to the hex nut text
// instead, because those nuts follow another standard.
const char* const ansi_machine_nut_ref =
    "ASME B18.6.3 hexagon machine screw nut: F the basic width across flats, H the basic thickness, converted from "
    "inches once at authoring";
const char* const ansi_hex_nut_ref =
    "ASME B18.2.2 hex nut: F the basic width across flats, H the basic thickness, converted from inches once at "
    "authoring";
// The #4 row has no washer, so this text is not attached to it.
const char* const ansi_washer_ref =
    "ASME B18.22.1 type A plain washer, narrow (N) series where the size has two: inside diameter, outside diameter "
    "and basic thickness, converted from inches once at authoring";

// The inch values the reference texts quote, as published; never derived from the millimetres.
struct AnsiInchTexts {
  // Inches as decimal strings, so trailing zeros survive: "0.170" would come out as 0.17 from a
  // double. Each must agree with its millimetre partner in AnsiSize, for example 0.120 x 25.4 =
  // 3.048 for the close fit of #4.
  const char* close;
  const char* normal;
  const char* loose;
  const char* counterbore;
  // The published head height, which may differ slightly from the nominal diameter. For 5/16 it is
  // 0.312 in, or 7.9248 mm, while the size itself is 7.9375 mm.
  const char* depth;
  const char* head;  // A max
  // Threads per inch, from which the pitch follows as 25.4 divided by this number: 20 gives 1.27
  // mm.
  const char* tpi;
  const char* tap_drill;
  // True where 25.4/tpi does not end within six decimals, as with 24, 18 or 13 threads. It is
  // false for 40, where the pitch is exactly 0.635.
  bool rounded_pitch;
  // True for 3/8 and 1 in. For 3/8, 9.525 - 1.5875 = 7.9375 mm, which is exactly 5/16 in.
  bool drill_is_d_minus_p;
};

// Inch hardware already converted to millimetres. As in the metric struct, the order of the
// doubles is the only thing that tells them apart.
struct AnsiHardware {
  double a, h, j, t;
  std::vector<double> lengths;
  double nut_f, nut_h;
  const char* nut_ref;
  // These three are set or left empty together. ansi_size_row tests washer_id alone and then reads
  // the other two, so a row with an id and no outside diameter or thickness would read an empty
  // optional.
  std::optional<double> washer_id, washer_od, washer_thickness;
};

struct AnsiSize {
  const char* id;
  const char* label;
  double d;
  double close, normal, loose;
  // The depth has its own column, unlike the metric table, because it is the converted published
  // head height and not the nominal diameter. The two differ for 5/16 and 7/16.
  double counterbore_diameter, counterbore_depth;
  double countersink_diameter;
  const char* thread_id;
  double pitch;
  double tap_drill;
  AnsiInchTexts inches;
  std::optional<AnsiHardware> hardware;
};

// Builds the thread text from the inch strings and the two flags. For #10-24 it reads "24 tpi
// (pitch 25.4/24 mm, rounded at the sixth decimal); tap drill #25 (0.1495 in) ...". For #4-40 the
// bracketed pitch clause is left out.
std::string ansi_thread_ref(const AnsiInchTexts& inches) {
  std::string text = std::string("Unified UNC coarse (ASME B1.1), ") + inches.tpi + " tpi";
  if (inches.rounded_pitch) text += std::string(" (pitch 25.4/") + inches.tpi + " mm, rounded at the sixth decimal)";
  text += std::string("; tap drill ") + inches.tap_drill + " from the published inch tap-drill series";
  if (inches.drill_is_d_minus_p) text += " - D - P lands exactly on a manufactured fractional drill here";
  return text;
}

// Inch counterpart of iso_size_row. Counterbore and countersink are plain members of AnsiSize, so
// each inch size gets both, and their reference texts are assembled per size because they quote
// that size's inch values.
FastenerSizeRow ansi_size_row(const AnsiSize& size) {
  const AnsiInchTexts& inches = size.inches;
  FastenerSizeRow row;
  row.id = size.id;
  row.label = size.label;
  row.nominalDiameter = size.d;
  row.clearance = {size.close, size.normal, size.loose,
                   std::string("ASME B18.2.8 close (") + inches.close + " in), normal (" + inches.normal +
                       " in) and loose (" + inches.loose + " in) fit recommended holes, converted at 25.4 mm/in"};
  // The text claims a flush head, which holds as long as counterbore_depth equals the screw's head
  // height h in the same row. Both are 7.9248 for 5/16.
  row.counterbore = CounterboreRow{
      size.counterbore_diameter, size.counterbore_depth,
      std::string("ASME B18.3 (appendix) counterbore for a socket head cap screw, ") + inches.counterbore +
          " in; depth is the published " + inches.depth +
          " in, the 1960-series head height H (H = D), so the head finishes flush"};
  row.countersink = CountersinkRow{
      size.countersink_diameter, 82,
      std::string("ASME B18.3 hexagon socket flat countersunk head cap screw, 82 degrees included; diameter is the "
                  "theoretical sharp head diameter A max (") +
          inches.head + " in)"};
  // The id is the bare designation, such as "1/4-20", and the label adds the series, "1/4-20 UNC".
  row.threads.push_back(ThreadRow{size.thread_id, std::string(size.thread_id) + " UNC", size.pitch, size.tap_drill,
                                  ansi_thread_ref(inches)});
  // Sizes from 5/8 in upward carry no hardware, so their rows have holes and threads only.
  if (size.hardware) {
    const AnsiHardware& parts = *size.hardware;
    row.hardware.socketHeadCapScrew = ScrewRow{parts.a, parts.h, parts.j, parts.t, parts.lengths, ansi_screw_ref};
    row.hardware.hexNut = NutRow{parts.nut_f, parts.nut_h, parts.nut_ref};
    // A screw and nut may exist without a washer, as for #4, so the washer needs its own test
    // inside the hardware block.
    if (parts.washer_id) {
      row.hardware.washer = WasherRow{*parts.washer_id, *parts.washer_od, *parts.washer_thickness, ansi_washer_ref};
    }
  }
  return row;
}

HoleStandard ansi_inch() {
  // Each row pairs millimetres with the inch texts they were converted from. In the #4 row, 7/32
  // in is 5.55625 mm for the counterbore and 0.089 in is 2.2606 mm for the tap drill. Changing one
  // side alone makes the listing contradict its own reference.
  const AnsiSize sizes[] = {
      {"#4", "#4", 2.8448, 3.048, 3.2512, 3.6576, 5.55625, 2.8448, 6.477, "#4-40", 0.635, 2.2606,
       {"0.120", "0.128", "0.144", "7/32", "0.112", "0.255", "40", "#43 (0.089 in)", false, false},
       AnsiHardware{4.6482, 2.8448, 2.38125, 1.6256, {6.35, 9.525, 12.7, 15.875, 19.05, 25.4}, 6.35, 2.38125,
                    ansi_machine_nut_ref, std::nullopt, std::nullopt, std::nullopt}},
      {"#6", "#6", 3.5052, 3.9116, 4.318, 4.699, 7.14375, 3.5052, 7.7978, "#6-32", 0.79375, 2.7051,
       {"0.154", "0.170", "0.185", "9/32", "0.138", "0.307", "32", "#36 (0.1065 in)", false, false},
       AnsiHardware{5.7404, 3.5052, 2.778125, 1.9558, {6.35, 9.525, 12.7, 15.875, 19.05, 25.4, 31.75}, 7.9375,
                    2.778125, ansi_machine_nut_ref, 3.9624, 9.525, 1.2446}},
      {"#8", "#8", 4.1656, 4.572, 4.9784, 5.4102, 7.9375, 4.1656, 9.1186, "#8-32", 0.79375, 3.4544,
       {"0.180", "0.196", "0.213", "5/16", "0.164", "0.359", "32", "#29 (0.136 in)", false, false},
       AnsiHardware{6.858, 4.1656, 3.571875, 2.286, {6.35, 9.525, 12.7, 15.875, 19.05, 25.4, 31.75, 38.1}, 8.73125,
                    3.175, ansi_machine_nut_ref, 4.7752, 11.1252, 1.2446}},
      {"#10", "#10", 4.826, 5.2324, 5.6134, 6.0452, 9.525, 4.826, 10.4394, "#10-24", 1.058333, 3.7973,
       {"0.206", "0.221", "0.238", "3/8", "0.190", "0.411", "24", "#25 (0.1495 in)", true, false},
       AnsiHardware{7.9248, 4.826, 3.96875, 2.6162, {9.525, 12.7, 15.875, 19.05, 25.4, 31.75, 38.1, 50.8}, 9.525, 3.175,
                    ansi_machine_nut_ref, 5.5626, 12.7, 1.2446}},
      {"1/4", "1/4 in", 6.35, 6.7564, 7.1374, 7.5438, 11.1125, 6.35, 13.4874, "1/4-20", 1.27, 5.1054,
       {"0.266", "0.281", "0.297", "7/16", "0.250", "0.531", "20", "#7 (0.201 in)", false, false},
       AnsiHardware{9.525, 6.35, 4.7625, 3.048, {12.7, 15.875, 19.05, 25.4, 31.75, 38.1, 50.8, 63.5}, 11.1125, 5.55625,
                    ansi_hex_nut_ref, 7.1374, 15.875, 1.651}},
      {"5/16", "5/16 in", 7.9375, 8.3312, 8.7376, 9.1186, 13.49375, 7.9248, 16.6624, "5/16-18", 1.411111, 6.5278,
       {"0.328", "0.344", "0.359", "17/32", "0.312", "0.656", "18", "F (0.257 in)", true, false},
       AnsiHardware{11.9126, 7.9248, 6.35, 3.8354, {12.7, 19.05, 25.4, 31.75, 38.1, 50.8, 63.5, 76.2}, 12.7, 6.746875,
                    ansi_hex_nut_ref, 8.7376, 17.4752, 1.651}},
      {"3/8", "3/8 in", 9.525, 9.9314, 10.3124, 10.7188, 15.875, 9.525, 19.8374, "3/8-16", 1.5875, 7.9375,
       {"0.391", "0.406", "0.422", "5/8", "0.375", "0.781", "16", "5/16 in", false, true},
       AnsiHardware{14.2748, 9.525, 7.9375, 4.6228, {19.05, 25.4, 31.75, 38.1, 50.8, 63.5, 76.2}, 14.2875, 8.334375,
                    ansi_hex_nut_ref, 10.3124, 20.6248, 1.651}},
      {"7/16", "7/16 in", 11.1125, 11.5062, 11.9126, 12.2936, 18.25625, 11.1252, 21.4376, "7/16-14", 1.814286, 9.3472,
       {"0.453", "0.469", "0.484", "23/32", "0.438", "0.844", "14", "U (0.368 in)", true, false},
       AnsiHardware{16.6624, 11.1252, 9.525, 5.4102, {25.4, 31.75, 38.1, 50.8, 63.5, 76.2}, 17.4625, 9.525,
                    ansi_hex_nut_ref, 11.9126, 23.4188, 1.651}},
      {"1/2", "1/2 in", 12.7, 13.4874, 14.2748, 15.4686, 20.6375, 12.7, 23.8252, "1/2-13", 1.953846, 10.715625,
       {"0.531", "0.562", "0.609", "13/16", "0.500", "0.938", "13", "27/64 in", true, false},
       AnsiHardware{19.05, 12.7, 9.525, 6.223, {25.4, 31.75, 38.1, 50.8, 63.5, 76.2, 101.6}, 19.05, 11.1125,
                    ansi_hex_nut_ref, 13.4874, 26.9748, 2.413}},
      {"5/8", "5/8 in", 15.875, 16.6624, 17.4752, 18.6436, 25.4, 15.875, 30.1752, "5/8-11", 2.309091, 13.49375,
       {"0.656", "0.688", "0.734", "1", "0.625", "1.188", "11", "17/32 in", true, false}, std::nullopt},
      {"3/4", "3/4 in", 19.05, 19.8374, 20.6248, 23.0124, 30.1625, 19.05, 36.5252, "3/4-10", 2.54, 16.66875,
       {"0.781", "0.812", "0.906", "1-3/16", "0.750", "1.438", "10", "21/32 in", false, false}, std::nullopt},
      {"7/8", "7/8 in", 22.225, 23.0124, 23.8252, 26.1874, 34.925, 22.225, 42.8752, "7/8-9", 2.822222, 19.446875,
       {"0.906", "0.938", "1.031", "1-3/8", "0.875", "1.688", "9", "49/64 in", true, false}, std::nullopt},
      {"1", "1 in", 25.4, 26.1874, 27.7876, 29.3624, 41.275, 25.4, 49.2252, "1-8", 3.175, 22.225,
       {"1.031", "1.094", "1.156", "1-5/8", "1.000", "1.938", "8", "7/8 in", false, true}, std::nullopt},
  };
  HoleStandard standard{"ansi_inch", "ANSI inch", 1, HoleStandardKind::fastener, {}, {}, {}, {}};
  for (const AnsiSize& size : sizes) standard.sizes.push_back(ansi_size_row(size));
  return standard;
}

// ---- Heat-set inserts ---------------------------------------------------------------------------

struct InsertSource {
  // The id does triple duty below, filling the first three values of the InsertRow.
  const char* id;
  // Millimetres. hole_depth is typed and not calculated, but must stay at length + 1, as the
  // reference text says: 5.7 gives 6.7.
  double nominal, install, length, hole_depth, outer;
  const char* part;
  const char* length_text;
  // Keeps the published form, so "4.0" stays "4.0" where the number beside it is simply 4.
  const char* install_text;
  const char* drill_set_for;
  // Lands inside the bracket of the reference, directly after "CAD data", so a non-empty entry
  // must start with a space and a joining word, as the M3 row does.
  const char* source_extra;  // what the row's numbers were read from besides the CAD data
};

HoleStandard heat_set_metric() {
  // M2.5 and M3 share their hole, length and outer diameter and differ in thread and part name, so
  // an insert cannot be identified from its hole size.
  const InsertSource rows[] = {
      {"M2", 2, 3.2, 4, 5, 3.6, "RX-M2x4", "4", "3.2", "M2", ""},
      {"M2.5", 2.5, 4, 5.7, 6.7, 4.6, "RX-M2.5x5.7", "5.7", "4.0", "M2.5 and M3", ""},
      {"M3", 3, 4, 5.7, 6.7, 4.6, "RX-M3x5.7", "5.7", "4.0", "M2.5 and M3", " and product datasheet D3 column"},
      {"M4", 4, 5.6, 8.1, 9.1, 6.3, "RX-M4x8.1", "8.1", "5.6", "M4", ""},
      {"M5", 5, 6.4, 9.5, 10.5, 7.1, "RX-M5x9.5", "9.5", "6.4", "M5", ""},
      {"M6", 6, 8, 12.7, 13.7, 8.7, "RX-M6x12.7", "12.7", "8.0", "M6 and 1/4 in", ""},
  };
  HoleStandard standard{"heat_set_metric", "Heat-set inserts (metric)", 1, HoleStandardKind::insert, {}, {}, {}, {}};
  for (const InsertSource& row : rows) {
    // Built anew for each row and then moved into the InsertRow, so the string must not be read
    // after the push_back.
    std::string ref = std::string("ruthex ") + row.part + " (the maker's published CAD data" + row.source_extra +
                      ", checked 2026-08-29): insert length " + row.length_text + " mm; install hole " +
                      row.install_text + " mm from the ruthex HSS drill set (BOH-SET-001) sold for " +
                      row.drill_set_for +
                      "; hole depth is the insert length + 1 mm per ruthex installation guidance; outerDiameter is "
                      "the knurl's maximum outside diameter from the same ruthex CAD data";
    standard.inserts.push_back(InsertRow{row.id, row.id, row.id, row.nominal, row.install, row.length, row.hole_depth,
                                         std::nullopt, std::move(ref), row.outer});
  }
  return standard;
}

// ---- Thread-forming pilot holes -----------------------------------------------------------------

HoleStandard self_tapping_metric() {
  struct Row {
    const char* d_text;
    double d, pilot, boss, engagement;
  };
  // Each row is the rule already worked out: for 2.5 mm, pilot 0.8 x 2.5 = 2, boss 2 x 2.5 = 5 and
  // depth 5. A new size has to satisfy the same three products, because its reference text will
  // claim them.
  const Row rows[] = {
      {"2", 2, 1.6, 4, 4},       {"2.5", 2.5, 2, 5, 5}, {"3", 3, 2.4, 6, 6},   {"3.5", 3.5, 2.8, 7, 7},
      {"4", 4, 3.2, 8, 8},       {"4.5", 4.5, 3.6, 9, 9}, {"6", 6, 4.8, 12, 12},
  };
  HoleStandard standard{
      "self_tapping_metric", "Thread-forming pilot holes (metric)", 1, HoleStandardKind::pilot, {}, {}, {}, {}};
  for (const Row& row : rows) {
    // A std::string copy lets the lines below join it with literals using +. It also serves
    // unchanged as the pilot's id, such as "2.5".
    const std::string d = row.d_text;
    standard.pilots.push_back(PilotRow{
        d, d + " mm", d + " mm thread-forming", row.d, row.pilot, row.boss, row.engagement,
        "EJOT DELTA PT flyer 08.23 (the screw maker's published flyer, checked 2026-08-29): pilot dh = 0.8 x d1 for "
        "unfilled thermoplastics, boss outer diameter 2 x d1, screw-in depth 2 x d1; authored as the rule's output for "
        "d1 = " + d + " mm"});
  }
  return standard;
}

// ---- Deep groove ball bearings ------------------------------------------------------------------

HoleStandard bearing_deep_groove() {
  struct Row {
    const char* id;
    const char* bore_text;
    const char* outer_text;
    const char* width_text;
    double bore, outer, width;
  };
  // Rows are grouped by designation and not sorted by bore: 6200 goes back to 10 mm after 6005 at
  // 25 mm. Bores repeat, as 6000 and 6200 both have 10 mm with outside diameters of 26 and 30, so
  // the designation is the key.
  const Row rows[] = {
      {"623", "3", "10", "4", 3, 10, 4},       {"624", "4", "13", "5", 4, 13, 5},
      {"625", "5", "16", "5", 5, 16, 5},       {"626", "6", "19", "6", 6, 19, 6},
      {"608", "8", "22", "7", 8, 22, 7},       {"6000", "10", "26", "8", 10, 26, 8},
      {"6001", "12", "28", "8", 12, 28, 8},    {"6002", "15", "32", "9", 15, 32, 9},
      {"6003", "17", "35", "10", 17, 35, 10},  {"6004", "20", "42", "12", 20, 42, 12},
      {"6005", "25", "47", "12", 25, 47, 12},  {"6200", "10", "30", "9", 10, 30, 9},
      {"6201", "12", "32", "10", 12, 32, 10},  {"6202", "15", "35", "11", 15, 35, 11},
  };
  HoleStandard standard{
      "bearing_deep_groove", "Deep groove ball bearings", 1, HoleStandardKind::bearing, {}, {}, {}, {}};
  for (const Row& row : rows) {
    // The label puts the dimensions after the designation, as in "608 (8 x 22 x 7)". It uses the
    // text columns, while the doubles carry the same values for geometry.
    standard.bearings.push_back(BearingRow{
        row.id,
        std::string(row.id) + " (" + row.bore_text + " x " + row.outer_text + " x " + row.width_text + ")",
        row.bore, row.outer, row.width,
        "ISO 15 radial bearings, boundary dimensions: d the bore, D the outside diameter, B the width"});
  }
  return standard;
}

}  // namespace

// Maps a stored kind number to its name. Whatever is not 1, 2 or 3, including negative or unknown
// numbers, reads as "fastener". The cases are plain integers, so they must be kept in step with
// HoleStandardKind by hand. The returned view points at a literal and never expires.
std::string_view standard_kind_name(std::int32_t kind) {
  switch (kind) {
    case 1: return "insert";
    case 2: return "pilot";
    case 3: return "bearing";
    default: return "fastener";
  }
}

const std::vector<HoleStandard>& shipped_hole_standards() {
  // Built on the first call and kept until the program ends. C++ guarantees that a local static is
  // initialised once even if several threads arrive together. The order here is the order in which
  // callers see the standards.
  static const std::vector<HoleStandard> standards{iso_metric(), ansi_inch(), heat_set_metric(),
                                                   self_tapping_metric(), bearing_deep_groove()};
  return standards;
}

// A flat list with one entry per diameter and pitch, separate from the sizes in iso_metric. Coarse
// pitches for shared sizes, such as 0.5 for M3, are typed in both tables, and a change to one does
// not reach the other.
const std::vector<MetricThread>& iso_metric_threads() {
  struct Size {
    double nominal;
    double coarse;  // 0 where the size has only fine pitches
    // Listed from the largest pitch down, and the flattened list keeps that order.
    std::vector<double> fine;
  };
  // ISO 261:1998, first, second and third choices.
  static const std::vector<Size> sizes{
      {1, 0.25, {0.2}},       {1.1, 0.25, {0.2}},      {1.2, 0.25, {0.2}},           {1.4, 0.3, {0.2}},
      {1.6, 0.35, {0.2}},     {1.8, 0.35, {0.2}},      {2, 0.4, {0.25}},             {2.2, 0.45, {0.25}},
      {2.5, 0.45, {0.35}},    {3, 0.5, {0.35}},        {3.5, 0.6, {0.35}},           {4, 0.7, {0.5}},
      {4.5, 0.75, {0.5}},     {5, 0.8, {0.5}},         {5.5, 0, {0.5}},              {6, 1, {0.75}},
      {7, 1, {0.75}},         {8, 1.25, {1, 0.75}},    {9, 1.25, {1, 0.75}},         {10, 1.5, {1.25, 1, 0.75}},
      {11, 1.5, {1, 0.75}},   {12, 1.75, {1.5, 1.25, 1}}, {14, 2, {1.5, 1.25, 1}},   {15, 0, {1.5, 1}},
      {16, 2, {1.5, 1}},      {17, 0, {1.5, 1}},       {18, 2.5, {2, 1.5, 1}},       {20, 2.5, {2, 1.5, 1}},
      {22, 2.5, {2, 1.5, 1}}, {24, 3, {2, 1.5, 1}},    {25, 0, {2, 1.5, 1}},         {26, 0, {1.5}},
      {27, 3, {2, 1.5, 1}},   {28, 0, {2, 1.5, 1}},    {30, 3.5, {3, 2, 1.5, 1}},    {32, 0, {2, 1.5}},
      {33, 3.5, {3, 2, 1.5}}, {35, 0, {1.5}},          {36, 4, {3, 2, 1.5}},         {38, 0, {1.5}},
      {39, 4, {3, 2, 1.5}},   {40, 0, {3, 2, 1.5}},    {42, 4.5, {4, 3, 2, 1.5}},    {45, 4.5, {4, 3, 2, 1.5}},
      {48, 5, {4, 3, 2, 1.5}}, {50, 0, {3, 2, 1.5}},   {52, 5, {4, 3, 2, 1.5}},      {55, 0, {4, 3, 2, 1.5}},
      {56, 5.5, {4, 3, 2, 1.5}}, {58, 0, {4, 3, 2, 1.5}}, {60, 5.5, {4, 3, 2, 1.5}}, {62, 0, {4, 3, 2, 1.5}},
      {64, 6, {4, 3, 2, 1.5}},
  };
  // The lambda can use sizes without capturing it because sizes is static. It must stay declared
  // above, so that it is filled before this runs.
  static const std::vector<MetricThread> threads = [] {
    std::vector<MetricThread> made;
    for (const Size& size : sizes) {
      // The coarse entry comes before the fine ones of the same diameter. Size 8 becomes 8 x 1.25
      // marked true, then 8 x 1 and 8 x 0.75 marked false. Size 5.5 has coarse 0 and gives just
      // 5.5 x 0.5, so no entry with a zero pitch gets out.
      if (size.coarse > 0.0) made.push_back({size.nominal, size.coarse, true});
      for (const double pitch : size.fine) made.push_back({size.nominal, pitch, false});
    }
    return made;
  }();
  return threads;
}

// Looks up a standard by its exact, case-sensitive id, such as "iso_metric", and not by its label.
// An unknown name gives a null pointer, which callers must check. A found pointer refers into the
// static list, so it stays valid for the rest of the program and must not be deleted.
const HoleStandard* find_hole_standard(std::string_view name) {
  // The loop variable has to be a reference. With a copy, the address returned below would point
  // at an object that is gone once the function returns.
  for (const HoleStandard& standard : shipped_hole_standards()) {
    if (standard.id == name) return &standard;
  }
  return nullptr;
}

}  // namespace kelvo::catalog
