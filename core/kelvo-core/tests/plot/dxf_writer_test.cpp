// The DXF text as a reader takes it pair by pair: the skeleton, each entity's groups, handles that
// never collide, and the inputs that write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plot/dxf_writer.hpp"

namespace kelvo::plot {
namespace {

constexpr double kPi = std::numbers::pi;

using Pair = std::pair<int, std::string>;

// Cuts the text at line ends into code and value pairs. For "0\nEOF\n" the code ends at 1 and the
// value at 5, giving {0, "EOF"}, and the scan stops at 6, the text's length. A code that is not a
// number makes stoi throw, which fails the test that called.
std::vector<Pair> pairs_of(const std::string& text) {
  std::vector<Pair> pairs;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t code_end = text.find('\n', at);
    const std::size_t value_end = text.find('\n', code_end + 1);
    EXPECT_NE(value_end, std::string::npos) << "a group code without its value";
    // EXPECT_NE records a failure but carries on, so the loop must end here: npos + 1 wraps to 0
    // and would start the scan again from the top.
    if (value_end == std::string::npos) break;
    pairs.push_back({std::stoi(text.substr(at, code_end - at)), text.substr(code_end + 1, value_end - code_end - 1)});
    at = value_end + 1;
  }
  return pairs;
}

// The pairs of each entity of the ENTITIES section, from its type to the next entity.
std::vector<std::vector<Pair>> entities_of(const std::string& text) {
  const std::vector<Pair> pairs = pairs_of(text);
  std::vector<std::vector<Pair>> entities;
  bool inside = false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // The section's name only switches collecting on; the continue keeps that pair out of the
    // first entity.
    if (pairs[i] == Pair{2, "ENTITIES"}) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    // ENDSEC also carries code 0, so it must be caught before the next test, which would open an
    // entity for it.
    if (pairs[i] == Pair{0, "ENDSEC"}) break;
    if (pairs[i].first == 0) entities.emplace_back();
    // Relies on the first pair after the section name having code 0, since back() needs an entity
    // already opened.
    entities.back().push_back(pairs[i]);
  }
  return entities;
}

// Values come back in file order, with repeats kept, so the result's size counts the groups with
// that code. A code that is absent gives an empty vector, which the tests use to show that a group
// was left out.
std::vector<std::string> values(const std::vector<Pair>& pairs, int code) {
  std::vector<std::string> out;
  for (const Pair& pair : pairs) {
    if (pair.first == code) out.push_back(pair.second);
  }
  return out;
}

// The names of the layer table's records, and its head's record count.
std::vector<std::string> layer_names(const std::string& text, std::string* count = nullptr) {
  const std::vector<Pair> pairs = pairs_of(text);
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    // The table's head names itself with code 2, while each record opens with code 0, so the two
    // tests do not overlap. The count is read exactly four pairs after the name: adding or
    // dropping a group in the head shifts it and this offset must follow.
    if (pairs[i] == Pair{2, "LAYER"} && count) *count = pairs[i + 4].second;
    if (pairs[i] != Pair{0, "LAYER"}) continue;
    // Stops at the next code 0, so a name is taken only from this record and not from whatever
    // follows it.
    for (std::size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
      if (pairs[j].first == 2) names.push_back(pairs[j].second);
    }
  }
  return names;
}

// The pen stays at its default, which the tests below expect to land on layer 0.
Curve line(double x1, double y1, double x2, double y2) {
  Curve curve;
  curve.kind = CurveKind::line;
  curve.start = {x1, y1};
  curve.end = {x2, y2};
  return curve;
}

// Angles are left at their defaults. Tests that need an arc set end_angle themselves, in radians,
// and count on the start being zero.
Curve round(CurveKind kind, Vec2 center, double radius) {
  Curve curve;
  curve.kind = kind;
  curve.center = center;
  curve.radius = radius;
  return curve;
}

// The major radius travels in radius, while major_axis gives only a direction. Its length may
// differ from the radius, as the case with {0, 4} and a radius of 5 does on purpose.
Curve ellipse(Vec2 center, Vec2 major_axis, double major, double minor) {
  Curve curve = round(CurveKind::ellipse, center, major);
  curve.major_axis = major_axis;
  curve.minor_radius = minor;
  return curve;
}

// A cubic over four poles (0,0) (1,2) (3,2) (4,0), open and clamped unless periodic, when its
// knots 0 .. 4 run a period further at each end.
Curve cubic(std::vector<double> weights, bool periodic) {
  Curve curve;
  curve.kind = CurveKind::spline;
  // Builds the optional's value in place; the reference fills that same object, so nothing has to
  // be assigned back before the return.
  Spline& spline = curve.spline.emplace();
  spline.degree = 3;
  spline.periodic = periodic;
  spline.poles = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  // Taken as given, with no check against the number of poles, so that a test can pass three
  // weights for four poles.
  spline.weights = std::move(weights);
  // The clamped form has 4 + 3 + 1 = 8 knots. The periodic one has the five knots 0 to 4 and three
  // more on each side, the degree's worth, which makes 11.
  spline.knots = periodic ? std::vector<double>{-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}
                          : std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1};
  return curve;
}

// For input with at least one curve that can be drawn. A reason given back is recorded as a
// failure of the calling test, but the text is still returned and the test goes on.
std::string curves_file(const std::vector<Curve>& curves) {
  Reason reason;
  std::string text = write_curves_dxf(curves, reason);
  EXPECT_TRUE(reason.empty()) << reason.text;
  return text;
}

TEST(DxfWriter, RealsAreTheShortestTextThatReadsBack) {
  // The exponent form appears where it is shorter: 1e+05 takes five characters against six for
  // 100000, while 1000 is shorter than 1e+03. A whole number in plain form gains ".0", one with an
  // exponent does not, and negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},      {-0.0, "0.0"},    {1000.0, "1000.0"}, {12.5, "12.5"},   {100000.0, "1e+05"},
      {1e-7, "1e-07"},   {250.0, "250.0"}, {0.1, "0.1"},       {-3.0, "-3.0"},   {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(dxf_real(value), text) << value;
}

TEST(DxfWriter, OneLineFileIsTheSkeletonAroundOneLineEntity) {
  const std::string text = curves_file({line(0, 0, 10, 0)});
  EXPECT_TRUE(text.starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n4\n")) << text;
  EXPECT_TRUE(text.ends_with("0\nEOF\n"));
  // Line ends are a bare newline. A carriage return would stay at the end of every value that
  // pairs_of cuts out and break the exact comparisons.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::string count;
  EXPECT_EQ(layer_names(text, &count), std::vector<std::string>{"0"});
  EXPECT_EQ(count, "1");
  const std::vector<std::vector<Pair>> entities = entities_of(text);
  ASSERT_EQ(entities.size(), 1u);
  // Compared as a whole list, so the order of the groups is held as well as their values, and an
  // extra group such as a colour or a line weight would fail too.
  const std::vector<Pair> expected{{0, "LINE"},        {5, "100"},       {330, "1F"}, {100, "AcDbEntity"},
                                   {8, "0"},           {100, "AcDbLine"}, {10, "0.0"}, {20, "0.0"},
                                   {30, "0.0"},        {11, "10.0"},      {21, "0.0"}, {31, "0.0"}};
  EXPECT_EQ(entities[0], expected);
}

TEST(DxfWriter, EntitiesByKind) {
  Curve arc = round(CurveKind::arc, {0, 0}, 5);
  arc.end_angle = kPi / 2;
  // The kind is never set, so the POINT expected at the end also holds the default kind of a Curve
  // in place.
  Curve point;
  point.start = {3, 4};
  const std::vector<Curve> input{arc, ellipse({1, 2}, {0, 0}, 3, 3), ellipse({0, 0}, {0, 4}, 5, 3),
                                 round(CurveKind::circle, {1, 1}, 2), point};
  const std::vector<std::vector<Pair>> entities = entities_of(curves_file(input));
  ASSERT_EQ(entities.size(), 5u);
  EXPECT_EQ(values(entities[0], 50), std::vector<std::string>{"0.0"});
  // Angles go in as radians and come out as degrees: kPi / 2 is written as 90.0.
  EXPECT_EQ(values(entities[0], 51), std::vector<std::string>{"90.0"});
  // An arc states the circle's subclass before its own, so the order of these markers matters.
  EXPECT_EQ(values(entities[0], 100), (std::vector<std::string>{"AcDbEntity", "AcDbCircle", "AcDbArc"}));
  // A zero major axis lies along x.
  EXPECT_EQ(values(entities[1], 11), std::vector<std::string>{"3.0"});
  EXPECT_EQ(values(entities[1], 21), std::vector<std::string>{"0.0"});
  // The ratio of minor to major radius: 3 / 3 here, and 3 / 5 = 0.6 for the next ellipse.
  EXPECT_EQ(values(entities[1], 40), std::vector<std::string>{"1.0"});
  // The major axis at its full radius, whatever the length its direction came with.
  EXPECT_EQ(values(entities[2], 11), std::vector<std::string>{"0.0"});
  EXPECT_EQ(values(entities[2], 21), std::vector<std::string>{"5.0"});
  EXPECT_EQ(values(entities[2], 40), std::vector<std::string>{"0.6"});
  EXPECT_EQ(values(entities[2], 42), std::vector<std::string>{"6.283185307179586"});
  EXPECT_EQ(values(entities[3], 0), std::vector<std::string>{"CIRCLE"});
  EXPECT_EQ(values(entities[4], 0), std::vector<std::string>{"POINT"});
  // The handles run on from 100 in the order written.
  for (std::size_t i = 0; i < entities.size(); ++i) {
    // Handles are hexadecimal but to_string writes decimal. The two agree only while the last
    // digit stays below ten, which holds for the five entities 100 to 104; a list of more than ten
    // would need hexadecimal here.
    EXPECT_EQ(values(entities[i], 5)[0], std::to_string(100 + i));
  }
}

TEST(DxfWriter, SplinesByFlags) {
  // One spline and what its entity should hold. The flags start from 8; weights that differ add 4
  // and a periodic curve adds 1, so the periodic rational case is 8 + 4 + 1 = 13. The weights
  // column is 0 where all weights are 1, because the entity then carries none.
  struct Case {
    const char* what;
    Curve spline;
    const char* flags;
    std::size_t knots;
    std::size_t poles;
    std::size_t weights;
  };
  const Case cases[] = {
      {"open cubic", cubic({1, 1, 1, 1}, false), "8", 8, 4, 0},
      {"rational", cubic({1, 2, 1, 1}, false), "12", 8, 4, 4},
      // The closed form unrolled: three poles wrap round, and knots = poles + degree + 1.
      {"periodic", cubic({1, 1, 1, 1}, true), "9", 11, 7, 0},
      {"periodic rational", cubic({1, 2, 1, 1}, true), "13", 11, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::vector<Pair>> entities = entities_of(curves_file({c.spline}));
    ASSERT_EQ(entities.size(), 1u);
    const std::vector<Pair>& e = entities[0];
    // Flags, degree and the counts are stated in the entity's head; the sizes checked further down
    // confirm that as many groups really follow as the head promises.
    EXPECT_EQ(values(e, 70), std::vector<std::string>{c.flags});
    EXPECT_EQ(values(e, 71), std::vector<std::string>{"3"});
    EXPECT_EQ(values(e, 72), std::vector<std::string>{std::to_string(c.knots)});
    EXPECT_EQ(values(e, 73), std::vector<std::string>{std::to_string(c.poles)});
    EXPECT_EQ(values(e, 74), std::vector<std::string>{"0"});
    EXPECT_EQ(values(e, 40).size(), c.knots);
    EXPECT_EQ(values(e, 41).size(), c.weights);
    EXPECT_EQ(values(e, 10).size(), c.poles);
    // Checks the table above against the rule for a spline of degree 3: 4 + 3 + 1 = 8 knots and 7
    // + 3 + 1 = 11.
    EXPECT_EQ(c.knots, c.poles + 3 + 1);
  }
  // The unrolled poles repeat the first ones, so the closed curve runs through its own start again.
  const std::vector<Pair> closed = entities_of(curves_file({cubic({1, 1, 1, 1}, true)}))[0];
  const std::vector<std::string> xs = values(closed, 10);
  // Seven x values are expected, 0 1 3 4 0 1 3, so the three from index 4 on must equal the first
  // three. The count of seven is checked in the loop above, which keeps these iterators in range.
  EXPECT_EQ(std::vector<std::string>(xs.begin() + 4, xs.end()), std::vector<std::string>(xs.begin(), xs.begin() + 3));
}

TEST(DxfWriter, CurveExportLayersFollowThePens) {
  Curve construction = line(0, 0, 1, 0);
  construction.pen = Pen::construction;
  Curve centre = line(0, 0, 0, 1);
  centre.pen = Pen::centerline;
  const std::string text = curves_file({line(0, 0, 2, 2), centre, construction});
  std::string count;
  // The layer table keeps its own order, construction before centerline, although the curves came
  // the other way round. The entities below keep the order of the input.
  EXPECT_EQ(layer_names(text, &count), (std::vector<std::string>{"0", "CONSTRUCTION", "CENTERLINE"}));
  EXPECT_EQ(count, "3");
  const std::vector<std::vector<Pair>> entities = entities_of(text);
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(values(entities[1], 8), std::vector<std::string>{"CENTERLINE"});
  EXPECT_EQ(values(entities[2], 8), std::vector<std::string>{"CONSTRUCTION"});
  for (const auto& entity : entities) {
    // No colour and no line weight on the entity itself, so both come from its layer. Sheet
    // entities differ: they state their weight.
    EXPECT_TRUE(values(entity, 62).empty());
    EXPECT_TRUE(values(entity, 370).empty());
  }
}

TEST(DxfWriter, LayerSetsDeclareOnlyLayersWithCurves) {
  Reason reason;
  const std::string text = write_layers_dxf({{"A", {line(0, 0, 1, 0), line(1, 0, 1, 1)}},
                                             {"", {line(2, 2, 3, 3)}},
                                             {"B", {}},
                                             {"A", {line(5, 5, 6, 6)}},
                                             {"Bad:name\nhere", {line(7, 7, 8, 8)}}},
                                            reason);
  ASSERT_TRUE(reason.empty());
  // Two sets named A share one record, B has no curves and gets none, and the empty name falls on
  // layer 0. The colon and the line end each become an underscore, since a line end inside a name
  // would shift every pair after it.
  EXPECT_EQ(layer_names(text), (std::vector<std::string>{"0", "A", "Bad_name_here"}));
  std::vector<std::string> placed;
  for (const auto& entity : entities_of(text)) placed.push_back(values(entity, 8)[0]);
  // One name for each curve in input order: the first set holds two lines, and the second A comes
  // after the unnamed set without being merged into the first.
  EXPECT_EQ(placed, (std::vector<std::string>{"A", "A", "0", "A", "Bad_name_here"}));
}

TEST(DxfWriter, NothingToDrawGivesAReasonAndNoText) {
  Reason reason;
  EXPECT_EQ(write_curves_dxf({}, reason), "");
  EXPECT_EQ(reason.key, "dxf.sketch_has_no_curves");
  // Each call gets a fresh Reason, so a key left by an earlier call cannot satisfy the check.
  Reason layers;
  EXPECT_EQ(write_layers_dxf({{"A", {}}, {"B", {}}}, layers), "");
  EXPECT_EQ(layers.key, "dxf.no_layer_has_curves");
  Reason none;
  EXPECT_EQ(write_layers_dxf({}, none), "");
  EXPECT_EQ(none.key, "dxf.no_layer_has_curves");
}

TEST(DxfWriter, CurvesWithoutAnEntityTakeNoHandle) {
  Curve unknown = line(0, 0, 1, 1);
  // A value outside the kinds used here, reached by a cast, stands for a curve the writer has no
  // entity for.
  unknown.kind = static_cast<CurveKind>(7);
  Curve no_data = cubic({1, 1, 1, 1}, false);
  no_data.spline.reset();
  Curve no_knots = cubic({1, 1, 1, 1}, false);
  no_knots.spline->knots.clear();
  // Three weights for four poles: a spline whose lists do not match is dropped whole, not written
  // with a weight made up.
  Curve short_weights = cubic({1, 1, 1}, false);
  Curve infinite_knot = cubic({1, 1, 1, 1}, false);
  infinite_knot.spline->knots.back() = std::numeric_limits<double>::infinity();
  Curve arc = round(CurveKind::arc, {0, 0}, 1);
  arc.end_angle = std::nan("");
  const std::vector<Curve> input{line(0, 0, std::nan(""), 1),
                                 unknown,
                                 line(0, 0, 1, std::numeric_limits<double>::infinity()),
                                 line(0, 0, 1, 1),
                                 no_data,
                                 no_knots,
                                 short_weights,
                                 infinite_knot,
                                 arc};
  const std::string text = curves_file(input);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  const std::vector<std::vector<Pair>> entities = entities_of(text);
  ASSERT_EQ(entities.size(), 1u);
  // The one good line is fourth in the input. Had the three dropped curves before it used up
  // handles, it would carry 103 in place of 100.
  EXPECT_EQ(values(entities[0], 5), std::vector<std::string>{"100"});
}

// Records, fixed objects and entities share one handle space: 300 layers run past 100 (hex), where
// the entities begin, and the seed stays above everything held.
TEST(DxfWriter, EveryHandleIsDistinctAndBelowTheSeed) {
  // Three sizes: the smallest file, a small one, and one where a simple count of records would run
  // into the entities' range.
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
    SCOPED_TRACE(count);
    std::vector<CurveLayer> layers;
    for (std::size_t i = 0; i < count; ++i) layers.push_back({"L" + std::to_string(i), {line(0, 0, 1, double(i))}});
    Reason reason;
    const std::vector<Pair> pairs = pairs_of(write_layers_dxf(layers, reason));
    std::set<std::uint64_t> held;
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (pairs[i].first == 9 && pairs[i].second == "$HANDSEED") seed = std::stoull(pairs[i + 1].second, nullptr, 16);
      // The seed is also written with code 5 but belongs to no object, so it is passed over;
      // counted as held, it would spoil both the total and the comparison with the seed.
      if (pairs[i].first != 5 || (i > 0 && pairs[i - 1].second == "$HANDSEED")) continue;
      // insert reports false when the handle is already in the set, which is how a collision
      // shows.
      EXPECT_TRUE(held.insert(std::stoull(pairs[i].second, nullptr, 16)).second) << "handle " << pairs[i].second;
    }
    // 22 fixed handles, a record for each layer and one for layer 0, and one line for each layer.
    // For 300 layers that is 22 + 301 + 300 = 623. A new fixed object or table record in the
    // writer changes the 22.
    EXPECT_EQ(held.size(), 22 + (count + 1) + count);
    // The set is ordered, so its last element is the highest handle in use.
    EXPECT_GT(seed, *held.rbegin());
    // The seed has a floor, so small files share a high seed; only a file with very many entities
    // pushes it further.
    EXPECT_GE(seed, 0xFFFFu);
  }
}

TEST(DxfWriter, SeedRisesAboveAHugeFile) {
  // Enough entities to pass the floor of FFFF, which is 65535: the first handle is 256, and 256 +
  // 70000 = 70256 is 11270 in hexadecimal.
  const std::string text = curves_file(std::vector<Curve>(70000, line(0, 0, 1, 1)));
  // Cuts the text at the end of its first section, so the check also holds the seed as the last
  // variable of the header.
  const std::string seed = text.substr(0, text.find("\n0\nENDSEC\n"));
  EXPECT_TRUE(seed.ends_with("\n$HANDSEED\n5\n11270")) << seed;  // one above 100 + 70000 - 1, in hexadecimal
}

TEST(DxfWriter, TextsBecomeAscii) {
  // Some literals are split after a byte escape because a hex escape takes in every hex digit that
  // follows: "\xB10" would not be the byte B1 and a zero. Bytes that are not valid UTF-8 give a
  // single question mark for each broken sequence. Typed percent signs that touch are parted by an
  // escaped U+2060, so they cannot be read as a code such as %%d; a lone one stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\xE2\x8C\x80 10", "%%c 10"},
      {"\xE2\x88\x85", "%%c"},
      {"\xC2\xB1" "0.1", "%%p0.1"},
      {"45\xC2\xB0", "45%%d"},
      {"caf\xC3\xA9", "caf\\U+00E9"},
      {"\xF0\x9F\x98\x80", "\\U+D83D\\U+DE00"},
      {"A\nB\rC", "A B C"},
      {"x\xFFy", "x?y"},
      {"x\xC3(y", "x?y"},
      {"cut\xE2\x8C", "cut?"},
      {"%%d and %%p", "%\\U+2060%d and %\\U+2060%p"},
      {"50% \xC2\xB1" "5%", "50% %%p5%"},
      {"5%\xC2\xB0", "5%\\U+2060%%d"},
      {"%%%", "%\\U+2060%\\U+2060%"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dxf_text(in), out) << in;
}


// One view is counted so that the writer accepts the sheet even when both lists are empty; without
// it write_sheet_dxf returns a reason and no text.
SheetPlot sheet_of(std::vector<PlotCurve> curves, std::vector<PlotText> texts) {
  SheetPlot sheet;
  sheet.width = 297.0;
  sheet.height = 210.0;
  sheet.counters.views = 1;
  sheet.curves = std::move(curves);
  sheet.texts = std::move(texts);
  return sheet;
}

std::string sheet_file(const SheetPlot& sheet) {
  Reason reason;
  std::string text = write_sheet_dxf(sheet, reason);
  EXPECT_TRUE(reason.empty()) << reason.text;
  return text;
}

TEST(SheetDxf, DeclaresTheSheetLayersWithThePensLineTypesAndWeights) {
  // An empty sheet still declares every layer listed below, unlike the curve exports, which
  // declare only layers in use besides layer 0.
  const std::vector<Pair> pairs = pairs_of(sheet_file(sheet_of({}, {})));
  std::vector<std::string> layers;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i] != Pair{0, "LAYER"}) continue;
    std::string name, type, weight;
    for (std::size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
      if (pairs[j].first == 2) name = pairs[j].second;
      if (pairs[j].first == 6) type = pairs[j].second;
      if (pairs[j].first == 370) weight = pairs[j].second;
    }
    layers.push_back(name + " " + type + " " + weight);
  }
  EXPECT_EQ(layers, (std::vector<std::string>{"0 CONTINUOUS 35", "VISIBLE CONTINUOUS 50", "HIDDEN HIDDEN 25",
                                              "TANGENT CONTINUOUS 0", "CUT CONTINUOUS 70", "HATCH CONTINUOUS 18",
                                              "CENTER CENTER 25", "SECTION CENTER 50", "DIMENSIONS CONTINUOUS 25",
                                              "ANNOTATIONS CONTINUOUS 25", "TABLE CONTINUOUS 25",
                                              "THIN CONTINUOUS 25"}));
  std::vector<std::string> linetypes;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i] != Pair{0, "LTYPE"}) continue;
    std::string name, total;
    for (std::size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
      if (pairs[j].first == 2) name = pairs[j].second;
      // Code 40 in a line type's record is the length of its whole pattern, zero for the types
      // without dashes.
      if (pairs[j].first == 40) total = pairs[j].second;
    }
    linetypes.push_back(name + " " + total);
  }
  EXPECT_EQ(linetypes, (std::vector<std::string>{"ByBlock 0.0", "ByLayer 0.0", "CONTINUOUS 0.0", "HIDDEN 5.5",
                                                 "CENTER 12.5", "DASHED2 3.5"}));
}

// A pen drawing another line type than the first pen of its layer names its own on each entity,
// so a dashed thread root stays dashed on the thin-line layer and a dashed weld line on its layer.
TEST(SheetDxf, APenOfAnotherLineTypeThanItsLayerNamesItsOwn) {
  // The plain thread pen and the hidden pen match their layers' line types and so carry no group
  // 6. The two dashed pens share a layer with a continuous pen and must name their own type.
  const SheetPlot sheet = sheet_of({PlotCurve{pens::thread, 0, line_geometry({0, 0}, {1, 0})},
                                    PlotCurve{pens::thread_dashed, 0, line_geometry({0, 1}, {1, 1})},
                                    PlotCurve{pens::annotation_dashed, 0, line_geometry({0, 2}, {1, 2})},
                                    PlotCurve{pens::hidden, 0, line_geometry({0, 3}, {1, 3})}},
                                   {});
  const std::vector<std::vector<Pair>> entities = entities_of(sheet_file(sheet));
  ASSERT_EQ(entities.size(), 4u);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"THIN", {}}, {"THIN", {"HIDDEN"}}, {"ANNOTATIONS", {"DASHED2"}}, {"HIDDEN", {}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(values(entities[i], 8), std::vector<std::string>{expected[i].first}) << i;
    EXPECT_EQ(values(entities[i], 6), expected[i].second) << i;
    // The weight is written on every entity here even though it equals that of the layer.
    EXPECT_EQ(values(entities[i], 370), std::vector<std::string>{"25"}) << i;
  }
}

TEST(SheetDxf, PutsEachCurveOnItsPensLayerAndEachTextOnItsStylesLayer) {
  // A full turn that does not begin at zero: from 1 to 1 + 2 pi radians. The end must come out as
  // about 417.3 degrees, because folding it back into one turn would make start and end equal and
  // the arc empty.
  Curve2d full_arc = arc_geometry({5, 5}, 2.0, 1.0, 1.0 + 2 * kPi, true);
  Curve2d ellipse;
  ellipse.kind = CurveGeometryKind::ellipse;
  ellipse.radius = 3.0;
  ellipse.minor_radius = 5.0;  // held to the major radius: a circle along x
  Curve2d empty_spline;
  empty_spline.kind = CurveGeometryKind::spline;
  const SheetPlot sheet = sheet_of(
      {PlotCurve{1, 0, line_geometry({148.5, 105}, {248.5, 105})}, PlotCurve{2, 1, full_arc},
       PlotCurve{3, 0, ellipse}, PlotCurve{4, 0, empty_spline}, PlotCurve{200, 0, line_geometry({0, 0}, {1, 1})}},
      {PlotText{TextStyle::caption, 0, 10, 20, 1, 0, "View1 \u2014 \u2300 10 \u00b1"},
       PlotText{TextStyle::small, 1, 1, 2, 0, 1, "a"}, PlotText{TextStyle::annotation, 0, 1, 2, 0, 0, "b"},
       PlotText{TextStyle::heading, 0, 1, 2, 2, 0, "a\n0\nLINE"},
       PlotText{TextStyle::small_cell, 0, 1, 2, 0, 0, "FIRST ANGLE"}});
  // Four of the five curves and all five texts, the curves first; the dropped spline takes no
  // handle, so the first text has 104.
  const std::vector<std::vector<Pair>> entities = entities_of(sheet_file(sheet));
  ASSERT_EQ(entities.size(), 9u);  // the spline without poles or knots is left out
  EXPECT_EQ(entities[0], (std::vector<Pair>{{0, "LINE"}, {5, "100"}, {330, "1F"}, {100, "AcDbEntity"},
                                            {8, "VISIBLE"}, {370, "50"}, {100, "AcDbLine"}, {10, "148.5"},
                                            {20, "105.0"}, {30, "0.0"}, {11, "248.5"}, {21, "105.0"}, {31, "0.0"}}));
  EXPECT_EQ(values(entities[1], 8), std::vector<std::string>{"HIDDEN"});
  // The second field of a curve or text marks it as highlighted, which shows as a colour on the
  // entity; the layer stays that of the pen or style.
  EXPECT_EQ(values(entities[1], 62), std::vector<std::string>{"30"});
  EXPECT_EQ(values(entities[1], 50), std::vector<std::string>{dxf_real(1.0 * 57.29577951308232)});
  EXPECT_EQ(values(entities[1], 51), std::vector<std::string>{dxf_real((1.0 + 2 * kPi) * 57.29577951308232)});
  EXPECT_EQ(values(entities[2], 8), std::vector<std::string>{"TANGENT"});
  EXPECT_EQ(values(entities[2], 11), std::vector<std::string>{"3.0"});
  EXPECT_EQ(values(entities[2], 40), std::vector<std::string>{"1.0"});
  // A pen number outside the known ones falls back to layer 0 with a weight of 25, not the 35 that
  // the layer itself carries.
  EXPECT_EQ(values(entities[3], 8), std::vector<std::string>{"0"});
  EXPECT_EQ(values(entities[3], 370), std::vector<std::string>{"25"});
  EXPECT_EQ(entities[4], (std::vector<Pair>{{0, "TEXT"}, {5, "104"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                                            {100, "AcDbText"}, {10, "10.0"}, {20, "20.0"}, {30, "0.0"},
                                            {40, "3.0"}, {1, "View1 \\U+2014 %%c 10 %%p"}, {50, "0.0"}, {72, "1"},
                                            {11, "10.0"}, {21, "20.0"}, {31, "0.0"}, {100, "AcDbText"}, {73, "0"}}));
  EXPECT_EQ(values(entities[5], 8), std::vector<std::string>{"DIMENSIONS"});
  EXPECT_EQ(values(entities[5], 62), std::vector<std::string>{"30"});
  // The sheet's vertical alignment 1 is written as 2, so the two numberings are not the same.
  EXPECT_EQ(values(entities[5], 73), std::vector<std::string>{"2"});
  EXPECT_EQ(values(entities[5], 11).size(), 1u);  // vertically centred: the second point too
  EXPECT_EQ(values(entities[6], 8), std::vector<std::string>{"ANNOTATIONS"});
  // With both alignments zero the first point alone places the text, so the second is left out.
  EXPECT_TRUE(values(entities[6], 11).empty());
  // Words cannot open an entity of their own: a line end inside them is a space.
  EXPECT_EQ(values(entities[7], 8), std::vector<std::string>{"TABLE"});
  EXPECT_EQ(values(entities[7], 1), std::vector<std::string>{"a 0 LINE"});
  // A table's words set small to fit their cell stay on the table's layer, at the small height.
  EXPECT_EQ(values(entities[8], 8), std::vector<std::string>{"TABLE"});
  EXPECT_EQ(values(entities[8], 40), std::vector<std::string>{"2.4"});
}

TEST(SheetDxf, SpellsASplinesKnotsOutByTheirMultiplicities) {
  Curve2d spline;
  spline.kind = CurveGeometryKind::spline;
  spline.degree = 3;
  // Poles lie flat as x and y in turn, so these eight numbers are four poles.
  spline.poles = {0, 0, 1, 2, 3, 2, 4, 0};
  spline.knots = {0, 1};
  spline.multiplicities = {4, 4};
  Curve2d unknown;
  unknown.kind = static_cast<CurveGeometryKind>(7);
  // A kind with no counterpart gives an empty optional, not a curve of some default kind.
  EXPECT_FALSE(sheet_dxf_curve(unknown));
  const std::optional<Curve> curve = sheet_dxf_curve(spline);
  ASSERT_TRUE(curve && curve->spline);
  // Each knot is repeated by its multiplicity: 0 four times and 1 four times, eight in all, which
  // fits 4 poles + degree 3 + 1.
  EXPECT_EQ(curve->spline->knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  // No weights were given, so each pole gets a weight of 1.
  EXPECT_EQ(curve->spline->weights, (std::vector<double>{1, 1, 1, 1}));
  const std::vector<std::vector<Pair>> entities = entities_of(sheet_file(sheet_of({PlotCurve{1, 0, spline}}, {})));
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(values(entities[0], 72), std::vector<std::string>{"8"});
  EXPECT_EQ(values(entities[0], 73), std::vector<std::string>{"4"});
}

TEST(SheetDxf, AFillIsAFanOfSolidsOnItsPensLayerAfterTheCurves) {
  SheetPlot sheet = sheet_of({PlotCurve{10, 0, line_geometry({0, 0}, {1, 0})}},
                             {PlotText{TextStyle::annotation, 0, 1, 2, 0, 0, "A"}});
  sheet.fills = {PlotFill{10, 0, {{0, 0}, {3, 0}, {1.5, 2.7}}}, PlotFill{10, 1, {{4, 0}, {5, 0}, {5, 1}, {4, 1}}},
                 PlotFill{10, 0, {{0, 0}, {1, 1}}}};
  const std::vector<std::vector<Pair>> entities = entities_of(sheet_file(sheet));
  // One curve, one triangle, two triangles for the quadrilateral and one text. A fill of n corners
  // gives n - 2 solids, so the fill with two corners gives none.
  ASSERT_EQ(entities.size(), 1u + 1u + 2u + 1u);
  // The solid has four corner slots, and a triangle repeats its third corner in the last. Its
  // handle 101 follows the curve's 100, as fills are written between curves and texts.
  EXPECT_EQ(entities[1], (std::vector<Pair>{{0, "SOLID"}, {5, "101"}, {330, "1F"}, {100, "AcDbEntity"},
                                            {8, "ANNOTATIONS"}, {370, "25"}, {100, "AcDbTrace"},
                                            {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {11, "3.0"}, {21, "0.0"},
                                            {31, "0.0"}, {12, "1.5"}, {22, "2.7"}, {32, "0.0"}, {13, "1.5"},
                                            {23, "2.7"}, {33, "0.0"}}));
  // A quadrilateral is two triangles from its first corner; amber where it is highlighted.
  EXPECT_EQ(values(entities[2], 12), std::vector<std::string>{"5.0"});
  EXPECT_EQ(values(entities[2], 22), std::vector<std::string>{"1.0"});
  EXPECT_EQ(values(entities[3], 11), std::vector<std::string>{"5.0"});
  EXPECT_EQ(values(entities[3], 21), std::vector<std::string>{"1.0"});
  EXPECT_EQ(values(entities[3], 12), std::vector<std::string>{"4.0"});
  EXPECT_EQ(values(entities[3], 62), std::vector<std::string>{"30"});
  EXPECT_EQ(values(entities[4], 0), std::vector<std::string>{"TEXT"});
}

TEST(SheetDxf, ASheetWithNoViewAndNoTableHasNothingToExport) {
  SheetPlot sheet = sheet_of({PlotCurve{0, 0, line_geometry({0, 0}, {1, 0})}}, {});
  // The sheet still has a curve, so this shows that the counts of views and tables decide, not
  // whether there is something to draw.
  sheet.counters.views = 0;
  Reason reason;
  EXPECT_EQ(write_sheet_dxf(sheet, reason), "");
  EXPECT_EQ(reason.key, "dxf.sheet_has_nothing");
  EXPECT_EQ(reason.text,
            "that sheet has nothing on it - no view and no parts list - so there is nothing to export; place a view "
            "first");
  // A table alone is enough, with the view count still at zero.
  sheet.counters.tables = 1;
  Reason none;
  EXPECT_FALSE(write_sheet_dxf(sheet, none).empty());
}

}  // namespace
}  // namespace kelvo::plot
