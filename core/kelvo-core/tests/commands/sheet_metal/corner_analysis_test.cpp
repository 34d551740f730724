// The corner two flanges make, read from a real folded part, and the refusals the corner, bend and
// jog handlers keep for arguments their schemas never let through from outside.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "corner_faces.hpp"
#include "document/document.hpp"
#include "feature/corner_analysis.hpp"
#include "geometry_family.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {
namespace {

using feature::CornerAnalysis;
using feature::corner_analysis;

// Builds a sheet with two flanges folded up from neighbouring rims, then measures the corner
// between their ends and the errors around it. The constructor runs the modelling commands in
// order and stores the two end faces by index, which the tests hand to the analysis with the
// body's solid. The first test compares frame, distances and closings with values worked out from
// the blank. The second skips the geometry and calls command handlers straight from the registry
// with arguments out of range.
struct FoldedCorner : test::GeometryFamily {
  // A 100 × 60 blank of 2 mm stock bent at 2 mm, its rims along y = 0 and x = 0 folded up 20.
  FoldedCorner() {
    made("sketch.new", {{"plane", "XY"}});
    made("sketch.draw", {{"sketchId", "sk:1"},
                         {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 0}}},
                                      {"end", {{"x", 100}, {"y", 60}}}}}}});
    const json relief = {{"type", "rectangular"}, {"width", 3}, {"depth", 3}};
    made("feature.base_flange",
         {{"profile", "pr:1.0"}, {"rule", {{"thickness", 2}, {"bendRadius", 2}, {"kFactor", 0.42}, {"relief", relief}}}});
    // The rim is searched for inside the loop because the first flange has already changed the
    // body by the time the second rim is needed.
    for (const char* rim : {"x", "y"}) made("feature.edge_flange", {{"edges", {rim_along(rim)}}, {"height", 20}});
    // The flange on the y = 0 rim stands at y < 0 and ends in the plane x = 0, so its end face
    // looks along -x there. The outside of the other flange also looks along -x, but lies at x =
    // -4 and fails the position test. The second face is found the same way with x and y
    // exchanged.
    first = face_facing({-1, 0, 0}, [](const Vec3& c) { return std::fabs(c.x) < 1e-6 && c.y < 0; });
    second = face_facing({0, -1, 0}, [](const Vec3& c) { return std::fabs(c.y) < 1e-6 && c.x < 0; });
  }

  const kernel::Solid& solid() { return document().find(doc::BodyNumber{1})->brep_solid(); }

  // The top rim of the blank along x at y 0, or along y at x 0.
  std::string rim_along(const std::string& axis) {
    const json edges = made("query.edges", {{"bodyId", "bd:1"}})["edges"];
    for (const json& edge : edges) {
      // The points lie flat in one list: p[0] to p[2] are the first point's x, y and z, and p[3]
      // to p[5] the next one's. The blank fills z 0 to 2, so asking for z = 2 at both picks the
      // top rim and not the bottom one.
      const std::vector<double> p = edge["points"];
      const bool along_x = p[1] == 0 && p[4] == 0 && p[0] != p[3];
      const bool along_y = p[0] == 0 && p[3] == 0 && p[1] != p[4];
      if (edge["curve"] == "line" && p[2] == 2 && p[5] == 2 && (axis == "x" ? along_x : along_y)) return edge["id"];
    }
    // A fatal assertion needs a function returning void, so the miss is recorded here and an empty
    // id is handed on.
    ADD_FAILURE() << "no rim along " << axis;
    return "";
  }

  template <typename Where>
  std::uint64_t face_facing(const Vec3& normal, Where where) {
    for (std::uint64_t f = 0; f < solid().shape.face_count(); ++f) {
      kernel::KernelError error;
      const kernel::Face face = kernel::face_at(solid().shape, f, error);
      // The dot product of two unit vectors is 1 only when they point the same way, so a parallel
      // face looking the opposite way gives -1 and is passed over. The lowest matching index wins.
      if (face.has_normal && std::fabs(dot3(face.normal, normal) - 1) < 1e-9 && where(face.centroid)) return f;
    }
    ADD_FAILURE() << "no such face";
    // Zero is also a real face index, so only the recorded failure tells a miss from a match.
    return 0;
  }

  // Zero-based face indices into the solid, valid for the body as the constructor leaves it;
  // another modelling step could renumber them.
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

TEST_F(FoldedCorner, TheAnalysisPlacesBothFlangesInTheCornersFrame) {
  kernel::KernelError error;
  const CornerAnalysis corner = corner_analysis(solid(), first, second, 2, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(corner.status, CornerAnalysis::Status::corner);
  // The bend's inside radius of 2 starts at the blank's top, z = 2, so the flat walls begin at z =
  // 4 and the first flange's inside face lies at y = -2.
  test::expect_point({{"x", corner.frame.origin.x}, {"y", corner.frame.origin.y}, {"z", corner.frame.origin.z}}, 0, -2, 4);
  test::expect_point({{"x", corner.frame.normal.x}, {"y", corner.frame.normal.y}, {"z", corner.frame.normal.z}}, 0, 0, 1);
  EXPECT_NEAR(corner.t_a, 2, 1e-9);
  // The second flange ends at y = 0, which is 2 back from the first inside face. Its own inside
  // and outside faces at x = -2 and x = -4 give the 2 and 4 below, measured from the first end at
  // x = 0.
  EXPECT_NEAR(corner.q_b, -2, 1e-9);
  EXPECT_NEAR(corner.p_b, 2, 1e-9);
  EXPECT_NEAR(corner.p_bo, 4, 1e-9);

  // Each way of closing leaves its own room: the overlap carries the first end right across the
  // second's 2 mm of stock, a butt meets it on the diagonal.
  const struct {
    feature::CornerClosing closing;
    double first_left, second_left;
  } closings[] = {{feature::CornerClosing::overlap, 4, 1.9},
                  {feature::CornerClosing::underlap, 1.9, 4},
                  {feature::CornerClosing::butt, 2 - 0.1 / std::sqrt(2.0), 2 - 0.1 / std::sqrt(2.0)}};
  // With a gap of 0.1 the overlapping end gets its 2 of room plus 2 of stock, 4 in all, while the
  // other stops at 2 - 0.1 = 1.9. A butt takes 0.1 / √2 off both, leaving about 1.929.
  for (const auto& c : closings) {
    const feature::CornerExtensions extensions = feature::corner_extensions(corner, c.closing, 0.1);
    EXPECT_NEAR(extensions.first_room, 2, 1e-9);
    EXPECT_NEAR(extensions.second_room, 2, 1e-9);
    EXPECT_NEAR(extensions.first_left, c.first_left, 1e-9);
    EXPECT_NEAR(extensions.second_left, c.second_left, 1e-9);
    EXPECT_LT(extensions.first_span.first, extensions.first_span.second);
  }

  // Read against other stock, the first end is the one found wanting.
  const CornerAnalysis thinner = corner_analysis(solid(), first, second, 1.5, error);
  EXPECT_EQ(thinner.status, CornerAnalysis::Status::not_stock);
  EXPECT_EQ(thinner.end, 0);
  EXPECT_NEAR(thinner.measured, 2, 1e-9);
  const CornerFaces faces{"fc:1.8", "fc:1.9", first, second, document().find(doc::BodyNumber{1}), "bd:1"};
  const Outcome refusal = refuse_corner(thinner, faces, 1.5, close_corner_refusals);
  EXPECT_EQ(refusal.error.messageMark->id, "sketch.corner_end_not_stock");
  EXPECT_EQ(refusal.error.message,
            "Face fc:1.8 is not the end of a flange of bd:1's stock: the flat it closes is 2 mm thick where the part "
            "is 1.5.");

  // A face past the body's is the kernel's to refuse.
  EXPECT_EQ(corner_analysis(solid(), first, 999, 2, error).status, CornerAnalysis::Status::not_flat);
  EXPECT_TRUE(error.reports_failure());
}

TEST_F(FoldedCorner, HandlersRefuseWhatTheirSchemasKeepOut) {
  const json faces = {"fc:1." + std::to_string(first), "fc:1." + std::to_string(second)};
  struct Case {
    const char* command;
    json args;
    const char* message_id;
    json message_args;
  };
  const Case cases[] = {
      {"feature.close_corner", {{"faces", faces}, {"gap", -1}}, "sketch.gap_mm_less_gap", {{"gap", "-1"}}},
      {"feature.close_corner", {{"faces", faces}, {"type", "weld"}}, "sketch.way_closing_corner", {{"type", "weld"}}},
      {"feature.bend", {{"face", "fc:1.0"}, {"line", "cu:1.0"}, {"angle", -1}}, "sketch.bend_turns_degrees_fold",
       {{"which", "yes"}}},
      {"feature.jog", {{"face", "fc:1.0"}, {"line", "cu:1.0"}, {"height", 5}, {"angle", -1}},
       "sketch.jog_whose_bends_turn_2", {{"which", "yes"}}},
      {"feature.jog", {{"face", "fc:1.0"}, {"line", "cu:1.0"}, {"height", 5}, {"angle", 120}},
       "sketch.jog_whose_bends_turn", {{"degrees", "120"}}},
      {"feature.jog", {{"face", "fc:1.0"}, {"line", "cu:1.0"}, {"height", -2}}, "sketch.jog_steps_mm_step",
       {{"height", "-2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    // The local variable has the same name as the fixture's helper and already hides it in its own
    // initializer, so the call needs this->.
    Context context = this->context(c.args);
    const Outcome outcome = registry.find(c.command)->handler(context);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.messageMark->id, c.message_id);
    EXPECT_EQ(json(outcome.error.messageArgs), c.message_args);
  }
}

}  // namespace
}  // namespace kelvo::bus
