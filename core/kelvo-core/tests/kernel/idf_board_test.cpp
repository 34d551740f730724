// Circuit-board files read into records and bodies: the board file's and the library's sections,
// every refusal with the line it names, the loops as lines, arcs and circles, the board's prism cut
// by its holes and cutouts, and each placed component where and as tall as its placement says.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/idf.hpp"
#include "kelvo/messages.hpp"
#include "test_support.hpp"

namespace kelvo::kernel {
namespace {

// A 100 x 60 x 1.6 board in millimetres, a 3 mm hole at (5, 5), a square cutout, and `placements`
// (pairs of lines) in its placement section.
std::string board_file(const std::string& placements, const std::string& extra = "") {
  // `extra` goes in whole between the drilled holes and the placements, so it has to bring
  // complete sections with their own closing lines. Both loops repeat their first vertex at the
  // end. The cutout, loop 1, spans 40 to 50 in x and 20 to 30 in y.
  return ".HEADER\nBOARD_FILE 3.0 \"ECAD\" 2026/01/01.00:00:00 1\nMAIN MM\n.END_HEADER\n"
         ".BOARD_OUTLINE ECAD\n1.6\n0 0 0 0\n0 100 0 0\n0 100 60 0\n0 0 60 0\n0 0 0 0\n"
         "1 40 20 0\n1 50 20 0\n1 50 30 0\n1 40 30 0\n1 40 20 0\n.END_BOARD_OUTLINE\n"
         ".DRILLED_HOLES\n3 5 5 PTH BOARD MTG ECAD\n.END_DRILLED_HOLES\n" +
         extra + ".PLACEMENT\n" + placements + ".END_PLACEMENT\n";
}

// BOX: a 4 x 2 rectangle 3 tall; LOW: the same 2 tall; TRI: a right triangle 1 along x and 0.5
// along y, 1 tall; FLAT: a package of height 0.
constexpr const char* kLibrary =
    ".HEADER\nLIBRARY_FILE 3.0 \"ECAD\" 2026/01/01.00:00:00 1\n.END_HEADER\n"
    ".ELECTRICAL\nBOX P1 MM 3\nPROP CAPACITANCE 1\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n0 -2 -1 0\n.END_ELECTRICAL\n"
    ".ELECTRICAL\nLOW P2 MM 2\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n.END_ELECTRICAL\n"
    ".MECHANICAL\nTRI P3 THOU 39.37007874015748\n0 0 0 0\n0 39.37007874015748 0 0\n0 0 19.68503937007874 0\n"
    ".END_MECHANICAL\n"
    ".ELECTRICAL\nFLAT P4 MM 0\n0 0 0 0\n0 1 0 0\n0 1 1 0\n.END_ELECTRICAL\n"
    ".NOTES\nnothing\n.END_NOTES\n";

// Both lines end in a newline, so several results can be joined with `+` and passed to
// `board_file`, which puts `.END_PLACEMENT` straight after them.
std::string placement(const std::string& names, const std::string& where) { return names + "\n" + where + "\n"; }

// Expects the text to be readable. A refusal fails the test with its line and reason, and an empty
// board is returned so that the caller never dereferences an empty optional.
IdfBoard read_board(const std::string& text) {
  IdfParseFailure failure;
  std::optional<IdfBoard> board = read_idf_board(text, failure);
  EXPECT_TRUE(board) << "line " << failure.line << ": " << failure.reason.text;
  return board.value_or(IdfBoard{});
}

IdfLibrary read_library(const std::string& text) {
  IdfParseFailure failure;
  std::optional<IdfLibrary> library = read_idf_library(text, failure);
  EXPECT_TRUE(library) << "line " << failure.line << ": " << failure.reason.text;
  return library.value_or(IdfLibrary{});
}

// Compares corner by corner with a tolerance of 1e-6, because the bounds come from computed
// geometry; the streamed axis number tells which coordinate was off.
void expect_box_near(const Box& box, const Box& expected) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(box.min[axis], expected.min[axis], 1e-6) << axis;
    EXPECT_NEAR(box.max[axis], expected.max[axis], 1e-6) << axis;
  }
}

double volume_of(const Solid& solid) { return solid.measure(measure_kind_of(Solidity::solid)); }

// The first placement has a quoted designator with a space, a lower-case side and no status; the
// second has a lower-case status. The extra sections are ones the reader passes over, one of them
// written twice and one in lower case.
TEST(IdfReader, TheBoardFileIsReadInMillimetresWithItsSectionsInOrder) {
  const IdfBoard board = read_board(board_file(
      placement("BOX P1 \"U 1\"", "20 30 0.5 90 top") + placement("LOW P2 U2", "60 30 0 0 BOTTOM unplaced"),
      ".OTHER_OUTLINE\nx\n.END_OTHER_OUTLINE\n.place_keepout\n.end_place_keepout\n.OTHER_OUTLINE\n.END_OTHER_OUTLINE\n"));
  EXPECT_EQ(board.name, "MAIN");
  EXPECT_EQ(board.thickness, 1.6);
  ASSERT_EQ(board.loops.size(), 2u);
  EXPECT_EQ(board.loops[0].label, 0);
  // The reader keeps the closing vertex that repeats the first, hence five for a rectangle.
  // Dropping it is left to `idf_loop_segments`.
  EXPECT_EQ(board.loops[0].vertices.size(), 5u);
  EXPECT_EQ(board.loops[1].label, 1);
  ASSERT_EQ(board.holes.size(), 1u);
  EXPECT_EQ(board.holes[0].diameter, 3);
  // Ignored sections are named once each, in upper case and in order of first appearance, although
  // `.OTHER_OUTLINE` occurs twice in the text.
  EXPECT_EQ(board.ignored_sections, (std::vector<std::string>{".OTHER_OUTLINE", ".PLACE_KEEPOUT"}));
  ASSERT_EQ(board.placements.size(), 2u);
  const IdfPlacement& first = board.placements[0];
  EXPECT_EQ(first.refdes, "U 1");
  EXPECT_EQ(first.offset, 0.5);
  EXPECT_EQ(first.rotation, 90);
  EXPECT_TRUE(first.top);
  // The record ends after its side, so the status falls back to PLACED.
  EXPECT_EQ(first.status, "PLACED");
  EXPECT_FALSE(board.placements[1].top);
  EXPECT_EQ(board.placements[1].status, "UNPLACED");

  // Thou: every length scaled, angles and rotations never; the version may be left out.
  const IdfBoard thou = read_board(
      ".header\nBOARD_FILE\nB thou\n.end_header\n.board_outline\n62\n0 0 0 0\n0 1000 0 180\n.END_BOARD_OUTLINE\n"
      ".PLACEMENT\nA B C\n100 200 10 45 TOP\n.END_PLACEMENT\n");
  // A thou is 0.0254 mm: 62 becomes 1.5748, 1000 becomes 25.4, 100 becomes 2.54 and the offset of
  // 10 becomes 0.254, while the arc angle 180 and the rotation 45 stay as written.
  EXPECT_DOUBLE_EQ(thou.thickness, 1.5748);
  EXPECT_DOUBLE_EQ(thou.loops[0].vertices[1].x, 25.4);
  EXPECT_EQ(thou.loops[0].vertices[1].angle, 180);
  EXPECT_DOUBLE_EQ(thou.placements[0].x, 2.54);
  EXPECT_DOUBLE_EQ(thou.placements[0].offset, 0.254);
  EXPECT_EQ(thou.placements[0].rotation, 45);
}

TEST(IdfReader, LinesTokensNumbersAndLoopLabelsFollowTheFileAsWritten) {
  IdfParseFailure failure;
  const std::vector<IdfLine> lines = split_idf_lines("a\r\n  \t\n # note\n\tb \"c d\"e\r\n\"\"", failure);
  // Blank and comment lines are dropped but still counted, so the kept lines are 1, 4 and 5. The
  // last one holds only a pair of quotes, which is an empty token and not a blank line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, 1u);
  EXPECT_EQ(lines[1].line, 4u);
  // A closing quote ends its token even with no space after it, so `"c d"e` gives two tokens, and
  // the carriage return is not part of the last one.
  EXPECT_EQ(lines[1].tokens, (std::vector<std::string>{"b", "c d", "e"}));
  EXPECT_EQ(lines[2].tokens, (std::vector<std::string>{""}));
  // A quote opens a quoted token only at the start of a token; inside a word it is an ordinary
  // character. A quote that is never closed takes the rest of the line.
  EXPECT_EQ(tokenize_idf_line("x\"y \"open"), (std::vector<std::string>{"x\"y", "open"}));
  EXPECT_EQ(tokenize_idf_line("\"open to the end"), (std::vector<std::string>{"open to the end"}));

  // The whole text has to be one finite decimal number: a trailing letter, a hexadecimal prefix, a
  // decimal comma or a value too large for a double is refused.
  for (const char* number : {"1", "-2.5", "+3", "1e3", ".5", "5."}) EXPECT_TRUE(parse_idf_number(number)) << number;
  for (const char* text : {"", "1x", "inf", "nan", "1e999", "0x10", "1,5", "-"}) {
    EXPECT_FALSE(parse_idf_number(text)) << text;
  }
  // The scale is the factor to millimetres, found whatever the case of the unit's name; an unknown
  // unit gives no value instead of a default.
  EXPECT_EQ(idf_units_scale("mm"), 1.0);
  EXPECT_EQ(idf_units_scale("Thou"), 0.0254);
  EXPECT_FALSE(idf_units_scale("INCH"));

  const IdfBoard board = read_board(
      ".HEADER\nBOARD_FILE 3.0\nB MM\n.END_HEADER\n.BOARD_OUTLINE\n1\n0 0 0 0\n0.9 1 0 0\n1 2 0 0\n1.7 3 0 0\n0 4 0 0\n"
      ".END_BOARD_OUTLINE\n");
  std::vector<std::int32_t> labels;
  for (const IdfLoop& loop : board.loops) labels.push_back(loop.label);
  // Labels are cut to whole numbers, not rounded: 0, 0.9, 1, 1.7, 0 read as 0, 0, 1, 1, 0. A loop
  // is a run of equal labels, so the last vertex starts a third loop instead of rejoining the
  // first.
  EXPECT_EQ(labels, (std::vector<std::int32_t>{0, 1, 0}));
  EXPECT_EQ(board.loops[1].vertices.size(), 2u);
}

// One refused text with the message key, line and arguments expected. `args` defaults to an empty
// object, so a case that leaves it out also checks that the message carries no arguments.
struct BoardRefusal {
  const char* what;
  std::string text;
  const char* id;
  std::uint64_t line;
  json args = json::object();
};

TEST(IdfReader, EveryBrokenBoardIsRefusedOnTheLineItConcerns) {
  const std::string header = ".HEADER\nBOARD_FILE 3.0\nB MM\n.END_HEADER\n";
  const std::string outline = ".BOARD_OUTLINE\n1.6\n0 0 0 0\n0 10 0 0\n0 10 10 0\n.END_BOARD_OUTLINE\n";
  const auto with_header = [](const std::string& first) { return ".HEADER\n" + first + "\nB MM\n.END_HEADER\n"; };
  const BoardRefusal cases[] = {
      {"only blanks and comments", "\n# one\n  \n#two\n", "idf.empty", 1},
      {"a line before every section", "#\n#\n#\n#\nBOARD_FILE\n", "idf.outside_section", 5},
      {"a section never closed", ".HEADER\nBOARD_FILE\n", "idf.section_unclosed", 1,
       {{"section", ".HEADER"}, {"closing", ".END_HEADER"}}},
      {"a section before the header", ".NOTES\n.END_NOTES\n" + header + outline, "idf.header_first", 1},
      {"a header of one line", ".HEADER\nBOARD_FILE\n.END_HEADER\n", "idf.header_short", 1},
      {"a panel", with_header("PANEL_FILE 3.0"), "idf.panel_file", 2},
      {"another file type", with_header("LIBRARY_FILE 3.0"), "idf.not_board_file", 2},
      {"version 2.0", with_header("BOARD_FILE 2.0"), "idf.version", 2, {{"version", "2.0"}}},
      {"version 4.0", with_header("board_file 4.0"), "idf.version", 2, {{"version", "4.0"}}},
      {"no units", ".HEADER\nBOARD_FILE\nB\n.END_HEADER\n", "idf.header_name_units", 3},
      {"inches", ".HEADER\nBOARD_FILE\nB INCH\n.END_HEADER\n", "idf.units", 3, {{"units", "INCH"}}},
      {"two outlines", header + outline + outline, "idf.two_outlines", 11},
      {"an outline without thickness", header + ".BOARD_OUTLINE\n.END_BOARD_OUTLINE\n", "idf.outline_no_thickness", 5},
      {"a zero thickness", header + ".BOARD_OUTLINE\n0\n.END_BOARD_OUTLINE\n", "idf.thickness_invalid", 6},
      {"a short vertex", header + ".BOARD_OUTLINE\n1\n0 0 0\n.END_BOARD_OUTLINE\n", "idf.vertex_short", 7},
      {"a vertex of words", header + ".BOARD_OUTLINE\n1\n0 0 x 0\n.END_BOARD_OUTLINE\n", "idf.vertex_not_numbers", 7},
      {"a short hole", header + outline + ".DRILLED_HOLES\n1 2\n.END_DRILLED_HOLES\n", "idf.hole_short", 12},
      {"a hole of no size", header + outline + ".DRILLED_HOLES\n0 2 3\n.END_DRILLED_HOLES\n", "idf.hole_invalid", 12},
      {"a placement of three lines", header + outline + ".PLACEMENT\nA B C\n1 2 0 0 TOP\nD E F\n.END_PLACEMENT\n",
       "idf.placement_two_lines", 15},
      {"a placement without its designator", header + outline + ".PLACEMENT\nA B\n1 2 0 0 TOP\n.END_PLACEMENT\n",
       "idf.placement_names_short", 12},
      {"a placement without its side", header + outline + ".PLACEMENT\nA B C\n1 2 0 0\n.END_PLACEMENT\n",
       "idf.placement_where_short", 13},
      {"a placement at words", header + outline + ".PLACEMENT\nA B C\n1 y 0 0 TOP\n.END_PLACEMENT\n",
       "idf.placement_not_numbers", 13},
      {"a placement on no side", header + outline + ".PLACEMENT\nA B C\n1 2 0 0 Middle\n.END_PLACEMENT\n",
       "idf.placement_side", 13, {{"side", "Middle"}}},
      {"no outline", header + ".NOTES\n.END_NOTES\n", "idf.no_outline", 6},
      {"no loop 0", header + ".BOARD_OUTLINE\n1\n1 0 0 0\n1 1 0 0\n.END_BOARD_OUTLINE\n", "idf.no_board_loop", 1},
      {"more bytes than a board holds", std::string(kIdfMaxBytes + 1, ' '), "idf.file_too_large", 1,
       {{"size", kIdfMaxBytes + 1}, {"limit", kIdfMaxBytes}}},
  };
  // Each case gets a fresh failure, so no key, line or argument can be left over from the case
  // before.
  for (const BoardRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    IdfParseFailure failure;
    EXPECT_FALSE(read_idf_board(refusal.text, failure));
    EXPECT_EQ(failure.reason.key, refusal.id) << failure.reason.text;
    EXPECT_EQ(failure.line, refusal.line) << failure.reason.text;
    EXPECT_EQ(message_arguments_json(failure.reason.args), refusal.args);
  }
  // Read well after "line {line}: ": lower-cased, unless an abbreviation opens the sentence.
  IdfParseFailure failure;
  // Index 7 is the "version 2.0" case. Adding or removing a case above it moves the index, and the
  // sentence compared below would then belong to another refusal.
  read_idf_board(cases[7].text, failure);
  EXPECT_EQ(failure.reason.text, "this is IDF version 2.0; Kelvo reads IDF 3.0 - export the board as IDF 3.0");
}

TEST(IdfReader, TheCountsOfAFileAreCappedBeforeTheyAreKept) {
  std::string lines;
  // The `<=` writes one line more than the limit. The lines lie outside every section, which would
  // be a refusal of its own, so the key expected below also shows that the count is checked before
  // the sections are read.
  for (std::size_t k = 0; k <= kIdfMaxLines; ++k) lines += "a\n";
  IdfParseFailure failure;
  EXPECT_FALSE(read_idf_library(lines, failure));
  EXPECT_EQ(failure.reason.key, "idf.too_many_lines");
  EXPECT_EQ(failure.line, kIdfMaxLines + 1);
  EXPECT_EQ(message_arguments_json(failure.reason.args), json({{"limit", kIdfMaxLines}}));

  // Builds "v v v ..." with one value more than the limit, all on a single line so that the line
  // limit plays no part. The text must also fit within `kIdfMaxBytes` for this key to be the one
  // reported.
  std::string values(2 * (kIdfMaxTokens + 1), ' ');
  for (std::size_t k = 0; k < values.size(); k += 2) values[k] = 'v';
  EXPECT_FALSE(read_idf_board(values, failure));
  EXPECT_EQ(failure.reason.key, "idf.too_many_values");

  std::string loop = ".ELECTRICAL\nA B MM 1\n";
  for (std::size_t k = 0; k <= kIdfMaxLoopVertices; ++k) loop += "0 1 1 0\n";
  EXPECT_FALSE(read_idf_library(loop + ".END_ELECTRICAL\n", failure));
  EXPECT_EQ(failure.reason.key, "idf.loop_too_many_vertices");
  EXPECT_EQ(failure.line, kIdfMaxLoopVertices + 3);
}

TEST(IdfReader, TheLibraryHoldsOnePackagePerEntryInItsOwnUnits) {
  const IdfLibrary library = read_library(kLibrary);
  ASSERT_EQ(library.packages.size(), 4u);
  EXPECT_EQ(library.packages[0].geometry, "BOX");
  EXPECT_EQ(library.packages[0].part_number, "P1");
  EXPECT_EQ(library.packages[0].height, 3);
  ASSERT_EQ(library.packages[0].loops.size(), 1u);
  // The PROP line between the head and the outline is not taken for a vertex: only the five
  // coordinate lines count, the repeated closing one among them.
  EXPECT_EQ(library.packages[0].loops[0].vertices.size(), 5u);
  // TRI is the entry in thou: 39.37007874015748 times 0.0254 is 1 mm. The entries around it stay
  // in millimetres, so a unit applies to its own entry only.
  EXPECT_DOUBLE_EQ(library.packages[2].height, 1);
  EXPECT_DOUBLE_EQ(library.packages[2].loops[0].vertices[1].x, 1);
  // A height of zero is read without complaint, unlike a negative one; `make_idf_bodies` later
  // skips such a package as having no height.
  EXPECT_EQ(library.packages[3].height, 0);
  EXPECT_EQ(library.ignored_sections, std::vector<std::string>{".NOTES"});
  // A library with nothing but comments is valid and empty, whereas a board file like that is
  // refused as `idf.empty`.
  EXPECT_TRUE(read_library("# nothing but a note\n\n").packages.empty());

  struct LibraryRefusal {
    const char* what;
    const char* text;
    const char* id;
    std::uint64_t line;
  };
  const LibraryRefusal cases[] = {
      {"a line outside", "\nA B MM 1\n", "idf.library_outside_section", 2},
      {"an empty entry", ".ELECTRICAL\n.END_ELECTRICAL\n", "idf.library_section_short", 1},
      {"a short head", ".MECHANICAL\nA B MM\n.END_MECHANICAL\n", "idf.library_head_short", 2},
      {"inches", ".ELECTRICAL\nA B INCH 1\n.END_ELECTRICAL\n", "idf.units", 2},
      {"a negative height", ".ELECTRICAL\nA B MM -1\n.END_ELECTRICAL\n", "idf.package_height_invalid", 2},
      {"a bad vertex", ".ELECTRICAL\nA B MM 1\n0 0 0\n.END_ELECTRICAL\n", "idf.vertex_short", 3},
      {"never closed", ".ELECTRICAL\nA B MM 1\n", "idf.section_unclosed", 1},
  };
  for (const LibraryRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    IdfParseFailure failure;
    EXPECT_FALSE(read_idf_library(refusal.text, failure));
    EXPECT_EQ(failure.reason.key, refusal.id) << failure.reason.text;
    EXPECT_EQ(failure.line, refusal.line);
  }
}

// The fixed label 7 is what the refusal cases expect back as the `loop` argument of the message.
IdfLoop loop_of(std::vector<IdfVertex> vertices) { return {7, std::move(vertices)}; }

// Brings an angle into one turn from 0 so that equal directions compare equal. `std::fmod` keeps
// the sign of its input, hence the added turn and the second `fmod`: -pi becomes pi, and pi stays
// pi.
double angle_mod_two_pi(double angle) {
  const double turn = 2 * std::numbers::pi;
  return std::fmod(std::fmod(angle, turn) + turn, turn);
}

TEST(IdfLoopSegments, VerticesBecomeLinesArcsAndCircles) {
  Reason reason;
  // Two vertices with an angle of 360 make a full circle: the first is the centre and the second a
  // point on it, so the radius is their distance, 5, and the circle starts at (5, 0).
  const std::vector<LoopSegment> circle = idf_loop_segments(loop_of({{0, 0, 0}, {5, 0, 360}}), reason);
  ASSERT_EQ(circle.size(), 1u) << reason.text;
  EXPECT_EQ(circle[0].kind, LoopSegmentKind::circle);
  EXPECT_EQ(circle[0].radius, 5);
  EXPECT_EQ(circle[0].centre, (Vec2{0, 0}));
  EXPECT_EQ(circle[0].start, (Vec2{5, 0}));

  const std::vector<LoopSegment> square =
      idf_loop_segments(loop_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), reason);
  // The last vertex does not repeat the first, so a closing line from (0, 10) to (0, 0) is added
  // to the three written ones.
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ(square[3].start, (Vec2{0, 10}));
  EXPECT_EQ(square[3].end, (Vec2{0, 0}));
  const std::vector<LoopSegment> closed =
      idf_loop_segments(loop_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}), reason);
  // Here the file closes the loop itself, and no fifth segment of zero length may follow.
  ASSERT_EQ(closed.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(closed[k].kind, LoopSegmentKind::line);

  for (const double angle : {180.0, -180.0}) {
    SCOPED_TRACE(angle);
    const std::vector<LoopSegment> half = idf_loop_segments(loop_of({{0, 0, 0}, {10, 0, angle}}), reason);
    // The arc is followed by the closing line from (10, 0) back to (0, 0).
    ASSERT_EQ(half.size(), 2u);
    const LoopSegment& arc = half[0];
    EXPECT_EQ(arc.kind, LoopSegmentKind::arc);
    EXPECT_NEAR(arc.centre.x, 5, 1e-12);
    EXPECT_NEAR(arc.centre.y, 0, 1e-12);
    EXPECT_NEAR(arc.radius, 5, 1e-12);
    // The arc starts at (0, 0), which seen from its centre (5, 0) lies in direction pi for both
    // signs; only the sweep carries the sense of rotation.
    EXPECT_NEAR(angle_mod_two_pi(arc.start_angle), std::numbers::pi, 1e-12);
    EXPECT_NEAR(arc.sweep, angle * std::numbers::pi / 180, 1e-15);
    // Its middle: below the chord for a counter-clockwise half turn, above it for a clockwise one.
    const double middle = arc.start_angle + arc.sweep / 2;
    EXPECT_NEAR(arc.centre.y + arc.radius * std::sin(middle), angle > 0 ? -5 : 5, 1e-12);
    EXPECT_EQ(half[1].kind, LoopSegmentKind::line);
  }

  struct Refused {
    const char* what;
    std::vector<IdfVertex> vertices;
    const char* id;
  };
  // A full circle has to be the only thing in its loop. In the last case all the points coincide,
  // so no segment is left and the loop counts as empty, even though one vertex has the angle 360.
  const Refused refused[] = {
      {"one vertex", {{0, 0, 0}}, "idf.loop_too_few"},
      {"a circle and a line", {{0, 0, 0}, {5, 0, 360}, {5, 5, 0}}, "idf.loop_mixed_circle"},
      {"a point repeated", {{1, 1, 0}, {1, 1, 0}, {1, 1, 360}}, "idf.loop_empty"},
  };
  for (const Refused& one : refused) {
    SCOPED_TRACE(one.what);
    Reason why;
    EXPECT_TRUE(idf_loop_segments(loop_of(one.vertices), why).empty());
    EXPECT_EQ(why.key, one.id);
    EXPECT_EQ(message_arguments_json(why.args), json({{"loop", 7}}));
  }
}

TEST(IdfLoopSegments, RegionCurvesRunCounterClockwiseWhicheverWayTheFileWent) {
  Reason reason;
  const std::vector<CurveGeometry> clockwise =
      loop_region_curves(idf_loop_segments(loop_of({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), reason));
  // The square goes up first and is therefore clockwise, so the order of its curves is reversed.
  ASSERT_EQ(clockwise.size(), 4u);
  // Reversed: the closing line from (10, 0) back to (0, 0) comes first, walked backwards.
  EXPECT_EQ(clockwise[0].start, (Vec2{10, 0}));
  EXPECT_EQ(clockwise[0].end, (Vec2{0, 0}));
  // Reversing leaves the line's own start and end alone and clears `forward` instead, so whoever
  // follows the loop must read the flag and not just the end points.
  EXPECT_FALSE(clockwise[0].forward);

  // A slot walked clockwise: its two half turns reversed into counter-clockwise arcs walked forwards.
  const std::vector<CurveGeometry> slot = loop_region_curves(
      idf_loop_segments(loop_of({{0, 0, 0}, {0, 4, -180}, {10, 4, 0}, {10, 0, -180}, {0, 0, 0}}), reason));
  // Five vertices give four segments, two half turns and two lines, because the last vertex only
  // closes the loop.
  ASSERT_EQ(slot.size(), 4u);
  for (const CurveGeometry& curve : slot) {
    if (curve.kind != CurveGeometryKind::arc) continue;
    EXPECT_LT(curve.start_angle, curve.end_angle);
    EXPECT_TRUE(curve.forward) << "a clockwise arc walked backwards, reversed with its loop";
  }
}

TEST(IdfBodies, TheBoardIsCutByItsHolesAndEachComponentStandsOnItsSide) {
  const IdfBoard board = read_board(board_file(
      placement("BOX P1 U1", "20 30 0.5 0 TOP") + placement("LOW P2 U2", "60 30 0 0 BOTTOM") +
      placement("TRI P3 U3", "10 20 0 90 TOP") + placement("TRI P3 U4", "10 20 0 90 BOTTOM") +
      placement("FLAT P4 U5", "0 0 0 0 TOP") + placement("BOX P1 U6", "0 0 0 0 TOP UNPLACED") +
      placement("BOX p1 U7", "0 0 0 0 TOP") + placement("NONE P9 U8", "0 0 0 0 TOP")));
  const IdfLibrary library = read_library(kLibrary);
  const IdfBodies made = make_idf_bodies(board, &library);
  ASSERT_FALSE(made.board.empty()) << made.board_failure.message << made.outline_failure.text;
  // The outline is 100 x 60 = 6000, the cutout 10 x 10 = 100, and the hole has radius 1.5 because
  // the file gives diameters. Times the thickness of 1.6 that is about 9428.69 cubic millimetres.
  EXPECT_NEAR(volume_of(made.board), (6000 - 100 - std::numbers::pi * 1.5 * 1.5) * 1.6, 1e-6);
  expect_box_near(made.board.bounds(), {{0, 0, 0}, {100, 60, 1.6}});

  // `placed` holds indices into `board.placements`, and `parts` runs parallel to it; the last four
  // placements are skipped and appear in neither.
  ASSERT_EQ(made.placed, (std::vector<std::size_t>{0, 1, 2, 3}));
  // The board lies from z = 0 to 1.6, so U1 starts at 1.6 + 0.5 = 2.1 and is 3 tall. For U4 the
  // order matters: mirroring x and then turning sends (0, 0.5) to (9.5, 20), while turning first
  // would put the part between x = 10 and 10.5 instead.
  const Box expected[] = {
      {{18, 29, 2.1}, {22, 31, 5.1}},   // on top, lifted by its offset
      {{58, 29, -2}, {62, 31, 0}},      // below, hanging from the bottom face
      {{9.5, 20, 1.6}, {10, 21, 2.6}},  // turned a quarter: (1, 0) lands at (10, 21)
      {{9.5, 19, -1}, {10, 20, 0}},     // mirrored first on the bottom: (-1, 0) lands at (10, 19)
  };
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    expect_box_near(made.parts[k].bounds(), expected[k]);
  }
  std::vector<std::string> skipped;
  for (const IdfSkipped& one : made.skipped) {
    skipped.push_back(board.placements[one.placement].refdes + " " + std::string(idf_skip_word(one.reason)));
  }
  // Skips come in placement order. U6 is passed over for its status although its package exists,
  // and U7 finds no entry because part numbers are matched with their case: p1 is not P1.
  EXPECT_EQ(skipped, (std::vector<std::string>{"U5 noHeight", "U6 unplaced", "U7 noLibraryEntry", "U8 noLibraryEntry"}));

  // No library: everything placed is skipped as such, and the board alone is made.
  const IdfBodies alone = make_idf_bodies(board, nullptr);
  EXPECT_TRUE(alone.parts.empty());
  EXPECT_EQ(alone.skipped.size(), 8u);
  EXPECT_EQ(alone.skipped[0].reason, IdfSkip::no_library);
  // U6 still counts as unplaced, so the status is looked at before the library.
  EXPECT_EQ(alone.skipped[5].reason, IdfSkip::unplaced);
}

TEST(IdfBodies, ARoundBoardASecondEdgeLoopAndOutlinesThatCannotBeBuilt) {
  const std::string header = ".HEADER\nBOARD_FILE 3.0\nB MM\n.END_HEADER\n";
  const IdfBodies round = make_idf_bodies(
      read_board(header + ".BOARD_OUTLINE\n2\n0 0 0 0\n0 20 0 360\n1 10 0 0\n1 12 0 360\n0 -10 0 0\n0 -7 0 360\n"
                          ".END_BOARD_OUTLINE\n"),
      nullptr);
  ASSERT_FALSE(round.board.empty()) << round.board_failure.message;
  // The radii are the distances from each centre: 20 for the board, 12 - 10 = 2 for loop 1, and 3
  // for the second loop labelled 0, which is cut out like any other. That leaves pi x 387 x 2,
  // about 2431.59.
  EXPECT_NEAR(volume_of(round.board), std::numbers::pi * (400 - 4 - 9) * 2, 1e-6);

  const IdfBodies mixed = make_idf_bodies(
      read_board(header + ".BOARD_OUTLINE\n2\n0 0 0 0\n0 20 0 0\n0 20 20 0\n1 0 0 0\n1 5 0 360\n1 5 5 0\n"
                          ".END_BOARD_OUTLINE\n"),
      nullptr);
  EXPECT_TRUE(mixed.board.empty());
  // The reader accepts these vertices, since each is well formed; the loop is refused only when
  // its segments are made, and the failure names the loop by its label, 1.
  EXPECT_EQ(mixed.outline_failure.key, "idf.loop_mixed_circle");
  EXPECT_EQ(message_arguments_json(mixed.outline_failure.args), json({{"loop", 1}}));

  // A cutout crossing the edge leaves the prism unmade, with the kernel's own reason.
  const IdfBodies crossing = make_idf_bodies(
      read_board(header + ".BOARD_OUTLINE\n2\n0 0 0 0\n0 20 0 0\n0 20 20 0\n0 0 20 0\n"
                          "1 15 5 0\n1 30 5 0\n1 30 10 0\n1 15 10 0\n.END_BOARD_OUTLINE\n"),
      nullptr);
  EXPECT_TRUE(crossing.board.empty());
  // Each loop is sound by itself, so `outline_failure` is not the one to look at. The cutout runs
  // from x = 15 to 30 across the board's edge at x = 20, and building the face fails.
  EXPECT_EQ(crossing.board_failure.key, "kernel.idf_board_face_invalid");
}

TEST(IdfReader, MutatedFilesAreReadOrRefusedNeverACrash) {
  const std::string seeds[] = {board_file(placement("BOX P1 U1", "20 30 0 0 TOP")), kLibrary};
  // `sizeof` gives the number of entries only because each is one byte; a wider element type would
  // let the index below run past the end. The zero byte is a real entry, which `std::string` can
  // hold in the middle of a text.
  static const char inserts[] = {'\n', ' ', '"', '.', '-', '#', '0', '\r', '\0', '\xff'};
  kelvo::test::SeededChoices choices(0x1df0u);
  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    std::string text = seeds[i % 2];
    // Erasing can leave nothing, and the mutations below need a position inside the text, so the
    // loop stops early once it is empty.
    for (std::uint64_t n = 1 + choices.below(6); n > 0 && !text.empty(); --n) {
      const std::size_t at = choices.below(text.size());
      switch (choices.below(4)) {
        case 0: text.erase(at, 1 + choices.below(24)); break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), inserts[choices.below(sizeof inserts)]); break;
        // `substr` returns a copy, so the text can be inserted into itself; this is how repeated
        // or nested pieces of sections arise.
        case 2: text.insert(at, text.substr(choices.below(text.size()), 1 + choices.below(80))); break;
        default: text[at] = static_cast<char>(choices.below(256)); break;
      }
    }
    IdfParseFailure failure;
    const bool read = i % 2 == 0 ? read_idf_board(text, failure).has_value() : read_idf_library(text, failure).has_value();
    // The result and the reason must agree: a text is read exactly when no reason was set.
    EXPECT_EQ(read, failure.reason.empty()) << text;
    if (!read) {
      ++refused;
      EXPECT_GE(failure.line, 1u);
      continue;
    }
    // Only board texts go on to be built, against the unchanged library. The text is read a second
    // time because just the success of the first reading was kept, and the dereference relies on
    // that success.
    if (i % 2 == 0) {
      IdfParseFailure again;
      const IdfLibrary library = read_idf_library(kLibrary, again).value();
      const IdfBodies made = make_idf_bodies(*read_idf_board(text, again), &library);
      // A missing board must come with a failure from its outline or from the kernel, and a board
      // that was made must come with neither.
      EXPECT_EQ(made.board.empty(), !made.outline_failure.empty() || made.board_failure.reports_failure());
    }
  }
  // Without a single refusal the mutations would have tested only the accepting path.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace kelvo::kernel
