// The checking and the lenient {x, y, z} readers side by side on the same values.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace {

// Puts the same json values through two readers of points. `read_vector_argument` takes a declared
// field from the context and returns false with a filled refusal when the value is unfit;
// `point3_from_json` reads what it can and throws on a wrong type. The later tests do the same for
// sketch points, spline tangents and feature ids, where the line between a default, a conversion
// and an exception is easy to move by accident.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The arguments the readers are asked for, as a command declares them.
const SchemaField origin_field{"origin", json::object()};
const SchemaField x_axis_field{"xAxis", json::object()};
const SchemaField y_axis_field{"yAxis", json::object()};

TEST(PointArguments, BothReadersOnTheSameValues) {
  struct Case {
    json value;
    std::optional<Vec3> checked;  // nothing when the checking reader refuses with not_xyz
    std::optional<Vec3> lenient;  // nothing when the lenient reader throws
  };
  // A missing coordinate is where the readers part: the checking one refuses it, the lenient one
  // reads 0, so {x: 1, y: 2} becomes (1, 2, 0). A coordinate that is present as text, a boolean or
  // null suits neither, and a member beyond x, y and z is ignored by both.
  const std::vector<Case> cases = {
      {{{"x", 1}, {"y", 2}, {"z", 3}}, Vec3{1, 2, 3}, Vec3{1, 2, 3}},
      {{{"x", 1u}, {"y", -2}, {"z", 0.5}, {"w", "ignored"}}, Vec3{1, -2, 0.5}, Vec3{1, -2, 0.5}},
      {{{"x", 1}, {"y", 2}}, std::nullopt, Vec3{1, 2, 0}},
      {json::object(), std::nullopt, Vec3{0, 0, 0}},
      {{{"x", 1}, {"y", "2"}, {"z", 3}}, std::nullopt, std::nullopt},
      {{{"x", true}, {"y", 0}, {"z", 0}}, std::nullopt, std::nullopt},
      {{{"x", 1}, {"y", 2}, {"z", nullptr}}, std::nullopt, std::nullopt},
      {json::array({1, 2, 3}), std::nullopt, std::nullopt},
      {"1,2,3", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    Context context;
    context.args = {{"origin", c.value}};
    Vec3 point;
    Outcome refusal;
    const bool read = read_vector_argument(context, origin_field, point, refusal);
    // Has to stop here on a mismatch, since the branch below reads `checked` or the refusal
    // according to `read`.
    ASSERT_EQ(read, c.checked.has_value());
    if (read) {
      EXPECT_EQ(point, *c.checked);
    } else {
      EXPECT_EQ(wire_code(refusal.error.code), "INVALID_ARGUMENT");
      EXPECT_EQ(refusal.error.messageMark->id, "sketch.plane_vector_not_xyz");
      EXPECT_EQ(refusal.error.message, "`origin` must be an object with numeric x, y and z.");
      EXPECT_EQ(refusal.error.messageArgs, json({{"key", "origin"}}));
      EXPECT_TRUE(refusal.error.entities.empty());
    }
    if (c.lenient) {
      EXPECT_EQ(point3_from_json(c.value), *c.lenient);
    } else {
      EXPECT_THROW(point3_from_json(c.value), json::type_error);
    }
  }
}

TEST(PointArguments, TheHintShowsTheExampleObjectLiterally) {
  Context context;
  context.args = {{"xAxis", json::array()}};
  Vec3 point;
  Outcome refusal;
  ASSERT_FALSE(read_vector_argument(context, x_axis_field, point, refusal));
  // The hint contains braces of its own, which must come through as they stand and not be taken
  // for a place to fill in.
  EXPECT_EQ(refusal.error.hint, R"(Send millimetres in the document's own axes, e.g. {"x": 10, "y": 0, "z": 5}.)");
  EXPECT_EQ(refusal.error.hintMark->id, "sketch.plane_vector_not_xyz.hint");
}

TEST(PointArguments, NonFiniteCoordinatesAreRefusedByTheCheckingReaderOnly) {
  // These are numbers by type, so they get past the x, y, z check and meet a refusal of their own.
  // The json library dumps them as null, which is what the trace will show.
  for (const json& value : {json{{"x", kInf}, {"y", 0}, {"z", 0}}, json{{"x", 0}, {"y", -kInf}, {"z", 0}},
                            json{{"x", 0}, {"y", 0}, {"z", std::numeric_limits<double>::quiet_NaN()}}}) {
    SCOPED_TRACE(value.dump());
    Context context;
    context.args = {{"yAxis", value}};
    Vec3 point;
    Outcome refusal;
    ASSERT_FALSE(read_vector_argument(context, y_axis_field, point, refusal));
    EXPECT_EQ(wire_code(refusal.error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(refusal.error.messageMark->id, "sketch.finite_number_triple");
    EXPECT_EQ(refusal.error.message, "`yAxis` is not a finite number triple.");
    EXPECT_EQ(refusal.error.hint, "Every coordinate must be a finite number.");
    EXPECT_EQ(refusal.error.messageArgs, json({{"key", "yAxis"}}));
    // The lenient reader lets infinities and NaN through, so whoever uses it must cope with them.
    EXPECT_NO_THROW(point3_from_json(value));
  }
}

TEST(PointArguments, AnAbsentArgumentIsTheCallersFault) {
  Context context;
  Vec3 point;
  Outcome refusal;
  // The context has no arguments at all. That is an error in the calling code, so it throws and
  // does not come back as a refusal for the client.
  EXPECT_THROW(read_vector_argument(context, origin_field, point, refusal), std::logic_error);
}

TEST(PointArguments, SketchPointsAndTangentHandlesReadWhatTheSchemaLetThrough) {
  // Either coordinate of a sketch point may be missing and then counts as 0.
  EXPECT_EQ(point2_from_json(json::object()), (Vec2{0, 0}));
  EXPECT_EQ(point2_from_json({{"x", 2}}), (Vec2{2, 0}));
  EXPECT_EQ(point2_from_json({{"x", -1.5}, {"y", 3u}}), (Vec2{-1.5, 3}));
  EXPECT_THROW(point2_from_json({{"x", true}}), json::type_error);

  struct Case {
    json item;
    std::uint32_t index;
    Vec2 tangent;
    std::optional<double> curvature;
  };
  // The index is converted, not checked: 2.9 is cut to 2 and true becomes 1. A curvature of 0 is
  // kept as a value, distinct from no curvature being given.
  const std::vector<Case> cases = {
      {{{"index", 2.9}, {"tangent", {{"x", 1}, {"y", 0}}}}, 2, {1, 0}, std::nullopt},
      {{{"index", 3}, {"tangent", {{"x", 0}, {"y", -2.5}}}, {"curvature", 0}}, 3, {0, -2.5}, 0.0},
      {{{"index", true}, {"tangent", {{"x", 1}, {"y", 1}}}, {"curvature", -0.25}}, 1, {1, 1}, -0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.dump());
    const sketch::FitTangent handle = parse_spline_tangent(c.item);
    EXPECT_EQ(handle.index, c.index);
    EXPECT_EQ(handle.tangent, c.tangent);
    EXPECT_EQ(handle.curvature, c.curvature);
  }
  // Caught by hand because the text of the exception is checked as well as its type.
  try {
    parse_spline_tangent({{"index", "1"}, {"tangent", {{"x", 1}, {"y", 0}}}});
    FAIL() << "a text index was read";
  } catch (const json::type_error& error) {
    EXPECT_NE(std::string(error.what()).find("type must be number, but is string"), std::string::npos);
  }
  EXPECT_THROW(parse_spline_tangent({{"index", 1}}), json::out_of_range);
  // Unlike a sketch point, a tangent must have both coordinates: a missing y throws here, where
  // `point2_from_json` would read 0.
  EXPECT_THROW(parse_spline_tangent({{"index", 1}, {"tangent", {{"x", 1}}}}), json::out_of_range);
}

TEST(PointArguments, FeatureIdOrNull) {
  // Number 0 means no feature and is written as null, not as "ft:0".
  EXPECT_EQ(feature_id_or_null(0), json(nullptr));
  EXPECT_EQ(feature_id_or_null(12), json("ft:12"));
}

}  // namespace
}  // namespace kelvo::bus
