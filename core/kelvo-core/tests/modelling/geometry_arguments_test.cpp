// The shared length and point fragments as the bus's schema check reads them, the point reader,
// and the helix frame with its two refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bus/schema/schema.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace {

// Checks the schema fragments for lengths and points, the reader that turns point members into
// vectors, and the frame a helix is built on. A value is accepted when validation returns no
// complaints; some fragments are also compared whole, which pins their exact bounds. The readers
// are called without the schema in front, so they meet values it would refuse, and their fallbacks
// show. A helix frame holds its directions or a refusal, so the refusal is looked at first.
bool accepts(const json& fragment, const json& value) { return schema::validate(value, fragment).empty(); }

void expect_vector(const Vec3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

TEST(GeometryArgumentSchemas, LengthsAndPointsKeepTheirBounds) {
  const json positive = positive_length_schema("Size along X, mm.");
  EXPECT_EQ(positive, json::parse(R"({"type": "number", "description": "Size along X, mm.",
                                      "minimum": 1e-06, "maximum": 10000000.0})"));
  const json non_negative = length_schema("Radius, mm.");
  // A positive length has a minimum of 1e-6, which is what keeps 0 out, while the plain length
  // takes 0 but not -1e-9. Both include 1e7 itself.
  for (const auto& [fragment, value, ok] : std::vector<std::tuple<json, json, bool>>{
           {positive, 1e-6, true},         {positive, 1e7, true},          {positive, 0, false},
           {positive, 1e7 + 1, false},     {positive, -1, false},          {non_negative, 0, true},
           {non_negative, -1e-9, false},   {non_negative, 1e7, true},      {non_negative, "1", false}}) {
    EXPECT_EQ(accepts(fragment, value), ok) << fragment["minimum"] << " " << value;
  }

  const json point = point3_schema();
  // Every coordinate has a default here, so an empty object is a valid point. The described
  // variant below requires all three.
  EXPECT_TRUE(accepts(point, json::object()));
  EXPECT_EQ(point["properties"]["x"], json::parse(R"({"type": "number", "default": 0, "minimum": -10000000.0,
                                                     "maximum": 10000000.0})"));
  EXPECT_FALSE(accepts(point, {{"x", 1}, {"y", 2}, {"z", 3}, {"w", 4}}));
  EXPECT_FALSE(accepts(point, {{"x", 2e7}}));

  const json whole = point3_schema_described("The axis.");
  EXPECT_EQ(whole["properties"]["y"]["description"], "Millimetres along the document's Y axis.");
  EXPECT_TRUE(accepts(whole, {{"x", 0}, {"y", 0}, {"z", 1}}));
  EXPECT_FALSE(accepts(whole, {{"x", 0}, {"z", 1}}));
  EXPECT_FALSE(accepts(whole, {{"x", 0}, {"y", 0}, {"z", 1}, {"w", 0}}));
}

TEST(GeometryArgumentSchemas, PointsReadWhatIsGivenAndZeroForTheRest) {
  // One member lacks two coordinates and the other is not an object at all; both read without
  // failing, with zeros for what is not there.
  const json args = {{"origin", {{"y", 2}}}, {"axis", "up"}};
  expect_vector(read_point_member(args, "origin"), 0, 2, 0);
  expect_vector(read_point_member(args, "axis"), 0, 0, 0);
  expect_vector(read_point_member(args, "missing"), 0, 0, 0);
  expect_vector(read_point_member(json::array(), "origin"), 0, 0, 0);
  // A coordinate that is present with the wrong type throws instead of reading as zero.
  EXPECT_THROW(read_point_member({{"origin", {{"x", "one"}}}}, "origin"), json::type_error);

  // A vector without length comes back as zeros, not as the NaN a division by its length would
  // give.
  expect_vector(unit_vector(0, 0, 0), 0, 0, 0);
  expect_vector(unit_vector(3, 0, 4), 0.6, 0, 0.8);
  expect_vector(lerp_point({1, 2, 3}, {5, 6, 7}, 0), 1, 2, 3);
  expect_vector(lerp_point({1, 2, 3}, {5, 6, 7}, 1), 5, 6, 7);
  expect_vector(lerp_point({1, 2, 3}, {5, 6, 7}, 0.25), 2, 3, 4);
}

// The helix command's fields, as it declares them.
HelixFrameFields helix_fields() {
  static const PointField origin{"origin", json::object()};
  static const PointField axis{"axis", json::object()};
  static const PointField start_direction{"startDirection", json::object()};
  return {origin, axis, start_direction};
}

TEST(HelixFrame, DirectionsFollowTheAxisAndStartDirection) {
  struct Case {
    json args;
    Vec3 x, y, axis;
  };
  // The start direction loses its part along the axis and is then scaled to length 1: (3, 0, 4)
  // about Z leaves (3, 0, 0), so X is (1, 0, 0). By default X is the document's X, or its Y when
  // the axis itself runs along X. Y is the axis cross X, so turning the axis to -Z turns Y to (0,
  // -1, 0).
  const std::vector<Case> cases = {
      {json::object(), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{{"axis", {{"x", 1}, {"y", 0}, {"z", 0}}}}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{{"axis", {{"x", 0}, {"y", 0}, {"z", 2}}}, {"startDirection", {{"x", 3}, {"y", 0}, {"z", 4}}}},
       {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{{"axis", {{"x", 0}, {"y", 0}, {"z", -5}}}}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const HelixFrame frame = read_helix_frame(c.args, helix_fields());
    ASSERT_FALSE(frame.refusal);
    expect_vector(frame.x_direction, c.x.x, c.x.y, c.x.z);
    expect_vector(frame.y_direction, c.y.x, c.y.y, c.y.z);
    expect_vector(frame.axis, c.axis.x, c.axis.y, c.axis.z);
  }
  expect_vector(read_helix_frame({{"origin", {{"x", 4}}}}, helix_fields()).origin, 4, 0, 0);
}

TEST(HelixFrame, AnAxisWithoutLengthOrAStartAlongItIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // None of these gives a usable direction: "up" reads as zeros, 2e-7 is too short to count as a
  // length, and NaN or infinity cannot be scaled to 1.
  for (const json& axis : {json{{"x", 0}, {"y", 0}, {"z", 0}}, json("up"), json{{"x", 0}, {"y", 2e-7}, {"z", 0}},
                           json{{"x", nan}, {"y", 0}, {"z", 1}}, json{{"x", std::numeric_limits<double>::infinity()}}}) {
    SCOPED_TRACE(axis.dump());
    const HelixFrame frame = read_helix_frame({{"axis", axis}}, helix_fields());
    ASSERT_TRUE(frame.refusal);
    const Error& error = frame.refusal->error;
    EXPECT_EQ(wire_code(error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(error.messageMark->id, "body.helix_axis_zero");
    EXPECT_EQ(error.messageArgs, json({{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}));
    EXPECT_EQ(error.hint, "Give axis a direction, e.g. {\"x\": 0, \"y\": 0, \"z\": 1} for a helix about the "
                          "document's Z axis, which is also what you get by leaving axis out.");
    EXPECT_TRUE(error.entities.empty());
  }
  // Pointing against the axis counts as along it: once the part along Z is taken from (0, 0, -5),
  // nothing is left to start from.
  const HelixFrame along =
      read_helix_frame({{"axis", {{"x", 0}, {"y", 0}, {"z", 2}}}, {"startDirection", {{"x", 0}, {"y", 0}, {"z", -5}}}},
                       helix_fields());
  ASSERT_TRUE(along.refusal);
  EXPECT_EQ(along.refusal->error.messageMark->id, "body.startdirection_points_along_axis");
  EXPECT_EQ(along.refusal->error.messageArgs, json::object());
}

}  // namespace
}  // namespace kelvo::bus
