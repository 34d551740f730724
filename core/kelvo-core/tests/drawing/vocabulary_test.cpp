// The words of the drawing enumerations both ways, with the fall-backs of stored values outside
// their tables, and the JSON pieces whose keys follow the record's kind.
#include <gtest/gtest.h>

#include "drawing/vocabulary.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::drawing {
namespace {

// Casts with no range check, so the tests can build values that no table lists, such as 99 or 200.
template <typename Enum>
Enum code(int value) {
  return static_cast<Enum>(value);
}

TEST(DrawingVocabulary, EveryWordRoundTripsAndUnlistedCodesReadAsTheFallBack) {
  // One row for each enumeration. Both function pointers take a plain int, so tables over
  // different enum types fit in one array and share one loop.
  struct Case {
    const char* table;
    int codes;
    std::string_view (*name)(int);
    // True when the word for a code parses to that same code again. A word that does not parse
    // counts as false.
    bool (*parses_back)(int);
    std::string_view fallback;  // of code 99
  };
// The lambdas capture nothing, so they convert to the function pointers in Case. They have to be
// written out for each row because the enum type and the two functions differ from row to row,
// which a macro can paste in and a runtime argument could not.
#define KELVO_CASE(label, Enum, count, name_fn, parse_fn, fallback)                                        \
  Case {                                                                                                     \
    label, count, [](int c) { return name_fn(code<Enum>(c)); },                                              \
        [](int c) {                                                                                           \
          const auto parsed = parse_fn(name_fn(code<Enum>(c)));                                               \
          return parsed.has_value() && *parsed == code<Enum>(c);                                              \
        },                                                                                                    \
        fallback                                                                                              \
  }
  // The number in each row is how many codes are tried, starting from 0: annotation tries 0 to 7.
  // An enumerator added to a table is left out of the round trip until its number here is raised.
  const Case cases[] = {
      KELVO_CASE("annotation", doc::AnnotationKind, 8, annotation_kind_name, parse_annotation_kind, "note"),
      KELVO_CASE("dimension", doc::DimensionKind, 8, dimension_kind_name, parse_dimension_kind, "aligned"),
      KELVO_CASE("tolerance", doc::ToleranceKind, 5, tolerance_kind_name, parse_tolerance_kind, "none"),
      KELVO_CASE("characteristic", doc::GdtCharacteristic, 14, gdt_characteristic_name, parse_gdt_characteristic,
                 "flatness"),
      KELVO_CASE("gdt", doc::GdtKind, 2, gdt_kind_name, parse_gdt_kind, "frame"),
      KELVO_CASE("modifier", doc::MaterialModifier, 3, material_modifier_name, parse_material_modifier, "none"),
      KELVO_CASE("direction", doc::ViewDirection, 7, view_direction_name, parse_view_direction, "front"),
      KELVO_CASE("side", doc::ProjectionSide, 4, projection_side_name, parse_projection_side, "right"),
      KELVO_CASE("growth", doc::TableGrowth, 2, table_growth_name, parse_up_down, "up"),
      KELVO_CASE("standard", doc::DraftingStandard, 2, drafting_standard_name, parse_drafting_standard, "iso"),
      KELVO_CASE("projection", doc::ProjectionAngle, 2, projection_angle_name, parse_projection_angle, "first"),
  };
#undef KELVO_CASE
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // This also catches a listed code that has lost its word. It would be named by the fall-back,
    // which parses to the fall-back's own code and so differs from the value asked for.
    for (int value = 0; value < c.codes; ++value) EXPECT_TRUE(c.parses_back(value)) << value;
    EXPECT_EQ(c.name(99), c.fallback);
  }
  // The word beyond the last code is the fall-back too, where a table has a middle fall-back.
  EXPECT_EQ(projection_side_name(code<doc::ProjectionSide>(7)), "right");
  // These two tables hold codes 0 and 1, so 2 is the first value past the end, where an off-by-one
  // in the bounds check would show.
  EXPECT_EQ(table_growth_name(code<doc::TableGrowth>(2)), "up");
  EXPECT_EQ(gdt_kind_name(code<doc::GdtKind>(2)), "frame");
  // Parsing is exact.
  EXPECT_FALSE(parse_gdt_characteristic("Flatness"));
  // The trailing space is enough to refuse the word, so callers get no trimming from the parser.
  EXPECT_FALSE(parse_view_direction("front "));
  EXPECT_FALSE(parse_up_down(""));
  EXPECT_EQ(gdt_characteristic_name(doc::GdtCharacteristic::total_runout), "total_runout");
}

TEST(DrawingVocabulary, DimensionKindsFallIntoTheirMeasureClasses) {
  // Lengths, ordinates among them, are class 0, radial and diameter 1, and angles 2. The unlisted
  // code 200 lands in class 0, in step with its word falling back to "aligned".
  const std::pair<doc::DimensionKind, int> cases[] = {
      {doc::DimensionKind::aligned, 0},    {doc::DimensionKind::ordinate_y, 0}, {doc::DimensionKind::radial, 1},
      {doc::DimensionKind::diameter, 1},   {doc::DimensionKind::angular, 2},    {code<doc::DimensionKind>(200), 0},
  };
  for (const auto& [kind, measure] : cases) EXPECT_EQ(dimension_measure_class(kind), measure) << int(kind);
  EXPECT_TRUE(is_ordinate_dimension(doc::DimensionKind::ordinate_x));
  EXPECT_FALSE(is_ordinate_dimension(doc::DimensionKind::vertical));
}

TEST(DrawingVocabulary, ToleranceAndGdtJsonCarryOnlyWhatTheirKindUses) {
  // All the values are filled in at once and only the kind changes below, so each comparison shows
  // which of them that kind writes and that the others are left out.
  doc::DimensionTolerance tolerance{doc::ToleranceKind::symmetric, 0.1, -0.2, "H7"};
  EXPECT_EQ(tolerance_to_json(tolerance), (json{{"type", "symmetric"}, {"value", 0.1}}));
  tolerance.kind = doc::ToleranceKind::fit;
  EXPECT_EQ(tolerance_to_json(tolerance), (json{{"type", "fit"}, {"designation", "H7"}}));
  tolerance.kind = doc::ToleranceKind::limits;
  EXPECT_EQ(tolerance_to_json(tolerance), (json{{"type", "limits"}, {"upper", 0.1}, {"lower", -0.2}}));
  // Code 9 is past the five listed kinds. It is written as "none", and none of the values still in
  // the record come along.
  tolerance.kind = code<doc::ToleranceKind>(9);
  EXPECT_EQ(tolerance_to_json(tolerance), (json{{"type", "none"}}));

  // The kind stays at its default, which the label and the nulls below show to be the datum.
  doc::GdtSymbol datum;
  datum.number = 1;
  datum.label = "A";
  const json datum_json = gdt_frame_to_json(datum);
  // Unlike the tolerance, a GD&T record keeps the same 11 keys for both kinds and writes null for
  // those its kind does not use, so a reader can count on each key being there.
  EXPECT_EQ(datum_json.size(), 11u);
  EXPECT_EQ(datum_json["label"], "A");
  for (const char* key : {"characteristic", "tolerance", "diameter", "modifier", "datums"}) {
    EXPECT_TRUE(datum_json[key].is_null()) << key;
  }
  // Copied from the datum with its label still set, so the null label below comes from the kind
  // and not from an empty field.
  doc::GdtSymbol frame = datum;
  frame.kind = doc::GdtKind::frame;
  frame.characteristic = code<doc::GdtCharacteristic>(99);
  frame.datums = {{"A", doc::MaterialModifier::mmc}};
  const json frame_json = gdt_frame_to_json(frame);
  EXPECT_EQ(frame_json.size(), 11u);
  EXPECT_TRUE(frame_json["label"].is_null());
  EXPECT_EQ(frame_json["characteristic"], "flatness");
  // The extra parentheses keep the commas inside the braces from being read as further arguments
  // of the macro.
  EXPECT_EQ(frame_json["datums"], (json::array({{{"label", "A"}, {"modifier", "mmc"}}})));
  EXPECT_EQ(optional_int_json(std::nullopt), nullptr);
  EXPECT_EQ(optional_int_json(3), 3);
}

TEST(DrawingVocabulary, ChartColumnKeysAreBuiltOnceInPrintOrder) {
  EXPECT_EQ(hole_table_column_keys(), (std::vector<std::string>{"hole", "x", "y", "size"}));
  // Equal addresses show that both calls return a reference to one list and not a fresh copy.
  EXPECT_EQ(&hole_table_column_keys(), &hole_table_column_keys());
  EXPECT_EQ(bend_table_column_keys(), (std::vector<std::string>{"bend", "direction", "angle", "radius", "allowance"}));
  EXPECT_EQ(table_row_height(), 8.0);
}

}  // namespace
}  // namespace kelvo::drawing
