// The draw-entry reader on what the bus's schema check lets through but the reader must still
// refuse, and on fields a kind does not take.
#include <gtest/gtest.h>

#include "draw_entry_reading.hpp"

namespace kelvo::bus {
namespace {

TEST(DrawEntryReading, AnUnknownOrMissingTypeNamesTheKindsThereAre) {
  const sketch::Sketch sketch(1, "Sketch1", {});
  for (const char* type : {"blob", ""}) {
    sketch::BuiltShape shape;
    json entry = json::object();
    if (*type) entry["type"] = type;
    const std::optional<Outcome> refusal = read_draw_entry(sketch, entry, 4, shape);
    ASSERT_TRUE(refusal.has_value()) << type;
    EXPECT_EQ(wire_code(refusal->error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(refusal->error.messageMark->id, "sketch.curve_unknown_type");
    EXPECT_EQ(refusal->error.message, std::string("curves[4] has an unknown type \"") + type + "\".");
    EXPECT_EQ(refusal->error.hint,
              "Use one of point, line, circle, arc, ellipse, spline, conic, rectangle, polygon, slot or text.");
  }
}

TEST(DrawEntryReading, FieldsAKindDoesNotTakeChangeNothing) {
  sketch::Sketch sketch(1, "Sketch1", {});
  sketch.add_circle(0, 0, 5, false);
  const json plain = {{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 3}, {"y", 4}}}};
  json decorated = plain;
  decorated["mode"] = "corner";
  decorated["from"] = {{"curve", "cu:1.0"}, {"point", "end"}};
  decorated["tangentTo"] = {"cu:1.0", "cu:1.9"};
  sketch::BuiltShape expected;
  sketch::BuiltShape got;
  ASSERT_FALSE(read_draw_entry(sketch, plain, 0, expected).has_value());
  ASSERT_FALSE(read_draw_entry(sketch, decorated, 0, got).has_value());
  EXPECT_EQ(got.curves, expected.curves);
  EXPECT_TRUE(got.constraints.empty());

  // A point not given reads as the origin once its kind has what it needs.
  sketch::BuiltShape arc;
  const json tangent = {{"type", "arc"}, {"mode", "tangent"}, {"from", {{"curve", "cu:1.0"}}}, {"end", json::object()}};
  const std::optional<Outcome> refusal = read_draw_entry(sketch, tangent, 1, arc);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->error.message,
            "curves[1] continues the start of cu:1.0, which is a circle and has no direction there.");
}

}  // namespace
}  // namespace kelvo::bus
