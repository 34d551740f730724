// What the sketch-edit commands share: curve arguments, projected curves, the preview record of a
// curve, tool-body names, the optional-text writers and chain node numbering.
#include <gtest/gtest.h>

#include "sketch_edit_support.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/entity_names.hpp"

namespace kelvo::bus {
namespace {

// Calls the helpers directly on sketches built in memory, without running a command. Each test
// that needs a sketch makes its own, numbered 1, and curves are numbered from 0 in the order they
// are added, so the second one is cu:1.1. A refusal comes back as an Outcome, whose message id or
// text and entities are compared exactly.
TEST(SketchCurveArguments, OnlyALiveCurveOfThisSketchResolves) {
  sketch::Sketch sketch(1, "Sketch1", {});
  sketch.add_line(0, 0, 1, 0, false);
  sketch.add_line(1, 0, 1, 1, false);
  std::vector<std::uint64_t> removed;
  sketch.delete_curves({0}, removed);
  sketch.add_point(5, 5, false);

  std::uint64_t curve = 99;
  Outcome refusal;
  ASSERT_TRUE(read_curve_id(sketch, "cu:1.1", curve, refusal));
  EXPECT_EQ(curve, 1u);

  struct Case {
    std::string text, message_id;
    std::vector<std::string> entities;
  };
  // The first four are misspelt: no curve part, a leading zero, another kind of id, no number. The
  // last two are well formed, but one names another sketch and the other the deleted curve 0.
  const std::vector<Case> cases = {
      {"cu:5", "sketch.not_curve_id", {"cu:5"}},
      {"cu:01.2", "sketch.not_curve_id", {"cu:01.2"}},
      {"sk:1", "sketch.not_curve_id", {"sk:1"}},
      {"curve", "sketch.not_curve_id", {"curve"}},
      {"cu:2.0", "sketch.curve_belongs_different_sketch", {"cu:2.0", "sk:1"}},
      {"cu:1.0", "sketch.sketch_curve", {"cu:1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set again each time to show that a refusal leaves the output alone. The refusal object is
    // reused, so entities left over from the previous case would fail the exact comparison.
    curve = 99;
    ASSERT_FALSE(read_curve_id(sketch, c.text, curve, refusal));
    EXPECT_EQ(curve, 99u);
    EXPECT_EQ(wire_code(refusal.error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(refusal.error.messageMark->id, c.message_id);
    EXPECT_EQ(refusal.error.entities, c.entities);
  }
  ASSERT_FALSE(read_curve_id(sketch, "cu:2.0", curve, refusal));
  EXPECT_EQ(refusal.error.message, "Curve cu:2.0 belongs to a different sketch than sk:1.");
}

TEST(SketchCurveArguments, AProjectedCurveIsRefusedWithItsLink) {
  sketch::Sketch sketch(1, "Sketch1", {});
  const std::uint64_t drawn = sketch.add_line(0, 0, 1, 0, false);
  const std::uint64_t copied = sketch.add_line(0, 1, 1, 1, false);
  sketch.set_projected_from(copied, "eg:1.4");
  EXPECT_FALSE(refuse_projected_curve(sketch, drawn, "cu:1.0"));
  // A number without a curve gets no refusal here; read_curve_id is what turns unknown curves
  // down.
  EXPECT_FALSE(refuse_projected_curve(sketch, 42, "cu:1.42"));
  const std::optional<Outcome> refusal = refuse_projected_curve(sketch, copied, "cu:1.1");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error.message,
            "cu:1.1 is projected from eg:1.4, so its shape is a copy of the model rather than something this sketch "
            "decides.");
  EXPECT_EQ(refusal->error.entities, std::vector<std::string>({"cu:1.1", "sk:1"}));
}

TEST(SketchCurveRecords, CurvesFlattenIntoOneFlatList) {
  sketch::Sketch sketch(1, "Sketch1", {});
  const std::uint64_t circle = sketch.add_circle(0, 0, 5, false);
  const std::uint64_t line = sketch.add_line(0, 0, 3, 4, true);
  const std::uint64_t point = sketch.add_point(2, 3, false);

  const json round = polyline_to_json(sketch, *sketch.find_curve(circle), 0.01);
  EXPECT_EQ(round["closed"], true);
  EXPECT_EQ(round["withinTolerance"], true);
  const json& points = round["points"];
  // Points lie flat as x, y, x, y, so eight numbers are four points.
  ASSERT_GE(points.size(), 8u);
  EXPECT_EQ(points.size() % 2, 0u);
  // A loop does not repeat its first point.
  EXPECT_FALSE(points[0] == points[points.size() - 2] && points[1] == points[points.size() - 1]);
  EXPECT_EQ(round["fullyConstrained"], nullptr);

  // A straight line needs only its two ends, so the whole record can be compared; `construction`
  // comes from the last argument of add_line.
  EXPECT_EQ(polyline_to_json(sketch, *sketch.find_curve(line), 0.01),
            json({{"curveId", "cu:1.1"}, {"type", "line"}, {"construction", true}, {"centerline", false},
                  {"fullyConstrained", nullptr}, {"projected", false}, {"closed", false}, {"withinTolerance", true},
                  {"points", {0.0, 0.0, 3.0, 4.0}}}));
  EXPECT_EQ(polyline_to_json(sketch, *sketch.find_curve(point), 0.01)["points"], json::array({2.0, 3.0}));
}

TEST(SketchCommandHelpers, SmallWritersAndChainNodes) {
  const auto [faces, edges] = default_sweep_names(3, 0);
  EXPECT_EQ(faces, ElementNames({{"sweep:000000"}, {"sweep:000001"}, {"sweep:000002"}}));
  EXPECT_TRUE(edges.empty());

  const Outcome tolerance = tolerance_without_preview_refusal({"sketch.tolerance_given_without_preview.hint_3", "Trim."});
  EXPECT_EQ(tolerance.error.message, "`tolerance` was given without `preview`.");
  EXPECT_EQ(tolerance.error.hintMark->id, "sketch.tolerance_given_without_preview.hint_3");
  EXPECT_EQ(tolerance.error.messageArgs, json::object());
  EXPECT_TRUE(tolerance.error.entities.empty());

  EXPECT_EQ(string_or_null(""), nullptr);
  EXPECT_EQ(string_or_null("eg:1.2"), "eg:1.2");
  EXPECT_EQ(string_list_or_null({}), nullptr);
  EXPECT_EQ(string_list_or_null({"pt:1"}), json::array({"pt:1"}));

  // A position near a known node gets that node's index, and any other is appended. {10, 1e-7, 0}
  // is 1e-7 from node 1 and joins it; {0, 0, 2e-7} is 2e-7 from node 0 and becomes node 2.
  std::vector<Vec3> nodes;
  EXPECT_EQ(chain_node_index(nodes, {0, 0, 0}), 0u);
  EXPECT_EQ(chain_node_index(nodes, {10, 0, 0}), 1u);
  EXPECT_EQ(chain_node_index(nodes, {10, 1e-7, 0}), 1u);
  EXPECT_EQ(chain_node_index(nodes, {0, 0, 2e-7}), 2u);
  EXPECT_EQ(nodes.size(), 3u);

  EXPECT_TRUE(name_is_storable("Bracket"));
  EXPECT_TRUE(name_is_storable(" padded "));
  EXPECT_TRUE(name_is_storable("Kl\u00e4mme"));
  // Blank names and control characters, 0x7f among them, are refused, while spaces around visible
  // text pass above.
  for (const char* bad : {"", "   ", "a\tb", "line\nbreak", "del\x7f"}) EXPECT_FALSE(name_is_storable(bad)) << bad;
  EXPECT_TRUE(name_is_storable(std::string(120, 'x')));
  EXPECT_FALSE(name_is_storable(std::string(121, 'x')));
}

}  // namespace
}  // namespace kelvo::bus
