// feature.hole end to end on the real kelvo-core: holes drilled into a block from a sketch above
// it, edited, undone and previewed; each head and drill point cutting the volume it describes; one
// tool for overlapping holes and for holes in several bodies; the refusals with their exact codes
// and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

constexpr double kHolePi = std::numbers::pi;

// Each test starts with an empty document, so ids such as "bd:1" and "cu:2.0" follow purely from
// the order in which the helpers are called. Adding, removing or swapping a block or a sketch
// renumbers what comes after it, and the literals in the test must change with it.
class FeatureHole : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // A block standing on the XY plane, `height` tall, with the corners given.
  std::string block(json from, json to, double height) {
    // A block uses up one sketch number, one body number and one feature number. After a single
    // block the next sketch is sk:2 and the next feature ft:2.
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "rectangle"}, {"start", from}, {"end", to}}}}});
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    // The rectangle is the sketch's only closed outline, so the first profile is the whole block.
    return result_of("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                         {"extent", {{"end", {{"type", "distance"}, {"distance", height}}}}}})["bodyId"];
  }
  // A sketch on the plane z = `height`, its normal +z, holding a point at each position.
  std::string entry_sketch(double height, const std::vector<json>& points) {
    // At height 0 the sketch lies directly on XY. Any other height first makes an offset plane,
    // which takes no sketch or feature number, so the ids the tests expect are the same either
    // way.
    json on = {{"plane", "XY"}};
    if (height != 0) {
      on = {{"constructionPlane",
             result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", height}})["planeId"]}};
    }
    const std::string sketch = result_of("sketch.new", on)["sketchId"];
    json curves = json::array();
    // Points are numbered from 0 in the order given, so the third position in sk:3 is cu:3.2.
    for (const json& at : points) curves.push_back({{"type", "point"}, {"start", at}});
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    return sketch;
  }
  json refused(const json& args) { return refused_unchanged("feature.hole", args); }
};

// Volume of a plain round hole; `length` is the part that lies inside the material, not the depth
// asked for. Diameter 5 over 10 mm gives about 196.35.
double hole_cylinder(double diameter, double length) { return kHolePi * diameter * diameter / 4 * length; }

TEST_F(FeatureHole, HolesAreOneCutThatIsEditedUndoneAndPreviewed) {
  block(xy(0, 0), xy(40, 40), 10);
  entry_sketch(10, {xy(10, 10), xy(30, 30)});
  // A construction point is drilled like any other.
  ok("sketch.construction", {{"sketchId", "sk:2"}, {"curves", {"cu:2.1"}}, {"construction", true}});
  // A negative depth drills against the sketch's normal, here down from z = 10. Twelve deep ends 2
  // mm below the block, so each hole removes only 10 mm of material, which is the length the
  // volume checks use.
  const json args = {{"points", {"cu:2.0", "cu:2.1"}}, {"diameter", 5}, {"depth", -12}};

  // Counted before the preview and compared twice: the preview must leave it alone, and the real
  // cut must raise it by exactly one.
  const std::size_t before = history_steps();
  json previewed = args;
  previewed["preview"] = true;
  const json preview = ok("feature.hole", previewed);
  EXPECT_EQ(preview["result"]["preview"], true);
  EXPECT_EQ(preview["result"]["bodyIds"], json::array({"bd:1"}));
  EXPECT_TRUE(preview["result"].contains("boundingBox"));
  // A preview answers with bodies and a bounding box but sends no events, and the checks after it
  // show that neither the history nor the block's volume has moved.
  EXPECT_TRUE(event_types(preview).empty());
  EXPECT_EQ(history_steps(), before);
  EXPECT_NEAR(volume("bd:1"), 16000, 1e-6);

  const json reply = ok("feature.hole", args);
  const json& cut = reply["result"];
  EXPECT_EQ(cut["bodyIds"], json::array({"bd:1"}));
  EXPECT_EQ(cut["featureId"], "ft:2");  // the preview drew no number
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Cut Extrude1");
  EXPECT_EQ(history_steps(), before + 1);
  EXPECT_NEAR(volume("bd:1"), 16000 - 2 * hole_cylinder(5, 10), 1e-6);
  // Each wall is named after the segment that made it and after its own hole, through the union.
  std::set<std::string> names;
  for (const json& face : cut["faceIds"]["bd:1"]) {
    names.insert(result_of("query.provenance", {{"entity", face}})["name"].get<std::string>());
  }
  EXPECT_TRUE(names.contains("ft:2/f[hole:shank,point:000000]#0")) << json(names);
  EXPECT_TRUE(names.contains("ft:2/f[hole:shank,point:000001]#0")) << json(names);

  // The edit sends the complete arguments again with only the diameter changed. The narrower holes
  // prove that the feature is rebuilt from the uncut block: cutting 4 mm holes into the block
  // already holding 5 mm ones would remove nothing more and leave the old volume.
  result_of("feature.edit", {{"feature", "ft:2"}, {"arguments", {{"points", {"cu:2.0", "cu:2.1"}}, {"diameter", 4}, {"depth", -12}}}});
  EXPECT_NEAR(volume("bd:1"), 16000 - 2 * hole_cylinder(4, 10), 1e-6);
  // The edit is an undo step of its own. The first undo brings back the 5 mm holes, the second the
  // solid block.
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 16000 - 2 * hole_cylinder(5, 10), 1e-6);
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 16000, 1e-6);
}

struct HoleShape {
  const char* what;
  json args;      // drilled at cu:2.0 on the top face's plane unless the row names its points
  double volume;  // what the hole takes out of the 40 x 40 x 10 block
};

TEST_F(FeatureHole, EachHeadAndPointCutsTheVolumeItDescribes) {
  block(xy(0, 0), xy(40, 40), 10);
  entry_sketch(10, {xy(20, 20)});
  // This sketch faces +z from the underside, into the block, so a hole from it needs a positive
  // depth where the ones from the top need a negative depth.
  entry_sketch(0, {xy(20, 20)});  // sk:3 on the block's underside
  // Height of the cone below the shoulder: radius 3 over the tangent of half the 118 degree tip
  // angle, about 1.80 mm. The tip comes on top of the depth of 4, and at about 5.80 mm it still
  // ends inside the 10 mm block, so the whole cone counts.
  const double tip_height = 3 / std::tan(59 * kHolePi / 180);
  // Volumes are worked out by hand rather than read back from the core. With a head, the depth is
  // measured from the entry face and includes the head: a depth of 6 with a counterbore 2 deep
  // leaves 4 of shank.
  const std::vector<HoleShape> cases = {
      {"flat bottom", {{"diameter", 6}, {"depth", -4}}, hole_cylinder(6, 4)},
      {"drill point", {{"diameter", 6}, {"depth", -4}, {"tipAngle", 118}}, hole_cylinder(6, 4) + hole_cylinder(6, tip_height) / 3},
      {"counterbore",
       {{"diameter", 6}, {"depth", -6}, {"head", "counterbore"}, {"headDiameter", 10}, {"headDepth", 2}},
       hole_cylinder(10, 2) + hole_cylinder(6, 4)},
      // A 90 degree cone from 10 down to 6 is 2 deep: a frustum, then 4 of shank.
      {"countersink",
       {{"diameter", 6}, {"depth", -6}, {"head", "countersink"}, {"headDiameter", 10}, {"headAngle", 90}},
       kHolePi * 2 / 3 * (25 + 15 + 9) + hole_cylinder(6, 4)},
      {"positive depth drills along the normal", {{"points", {"cu:3.0"}}, {"diameter", 6}, {"depth", 4}},
       hole_cylinder(6, 4)},
  };
  for (const HoleShape& shape : cases) {
    SCOPED_TRACE(shape.what);
    json args = shape.args;
    if (!args.contains("points")) args["points"] = {"cu:2.0"};
    const json cut = result_of("feature.hole", args);
    EXPECT_EQ(cut["bodyIds"], json::array({"bd:1"}));
    EXPECT_NEAR(volume("bd:1"), 16000 - shape.volume, 1e-6);
    // Each shape must start from the full 16000 block; without the undo the cuts would pile up at
    // the same place.
    ok("doc.undo");
  }
}

TEST_F(FeatureHole, OverlappingHolesAndSeveralBodiesAreCutByOneTool) {
  block(xy(0, 0), xy(40, 40), 10);
  block(xy(60, 0), xy(80, 40), 10);
  // The two blocks have taken sk:1 and sk:2, so these points are in sk:3. The first two are 3 mm
  // apart, less than the 5 mm diameter, and the third stands over the second block.
  entry_sketch(10, {xy(20, 20), xy(23, 20), xy(70, 20)});
  // Two circles of radius 2.5 three apart: their union is the two discs less the lens they share.
  const double lens = 2 * 6.25 * std::acos(3.0 / 5) - 1.5 * std::sqrt(25.0 - 9);
  const json overlapping = result_of("feature.hole", {{"points", {"cu:3.0", "cu:3.1"}}, {"diameter", 5}, {"depth", -20}});
  EXPECT_EQ(overlapping["bodyIds"], json::array({"bd:1"}));
  // The lens is about 5.59 square millimetres, so the pair opens 39.27 - 5.59 = 33.68 and removes
  // about 336.8 from the block. Counting the shared part twice would give 392.7.
  EXPECT_NEAR(volume("bd:1"), 16000 - (2 * kHolePi * 6.25 - lens) * 10, 1e-4);
  EXPECT_NEAR(volume("bd:2"), 8000, 1e-6);  // no hole reaches it
  ok("doc.undo");

  // Three holes: the overlapping pair in the first block, the third in the other.
  const json all = result_of("feature.hole", {{"points", {"cu:3.0", "cu:3.1", "cu:3.2"}}, {"diameter", 5}, {"depth", -20}});
  // No targets are sent in either call, so the bodies cut are those the holes reach, and both then
  // share one feature and one history step.
  EXPECT_EQ(all["bodyIds"], json::array({"bd:1", "bd:2"}));
  EXPECT_EQ(last_step_label(), "Cut Extrude1 and Extrude2");
  EXPECT_NEAR(volume("bd:1"), 16000 - (2 * kHolePi * 6.25 - lens) * 10, 1e-4);
  EXPECT_NEAR(volume("bd:2"), 8000 - hole_cylinder(5, 10), 1e-6);
}

TEST_F(FeatureHole, RefusalsCarryTheirCodesTextsAndEntitiesAndChangeNothing) {
  block(xy(0, 0), xy(40, 40), 10);
  entry_sketch(10, {xy(10, 10), xy(30, 30)});
  // The circle becomes cu:2.2, after the two points. It serves twice: as the curve that is not a
  // point, and as the outline of the sheet body made next.
  ok("sketch.draw", {{"sketchId", "sk:2"}, {"curves", {{{"type", "circle"}, {"center", xy(20, 20)}, {"radius", 3}}}}});
  ok("feature.extrude", {{"curves", {"cu:2.2"}}, {"surface", true},
                         {"extent", {{"end", {{"type", "distance"}, {"distance", 3}}}}}});  // bd:2, a sheet
  const json none = json::object();
  const json bore = {{"head", "counterbore"}};
  const json sink = {{"head", "countersink"}};
  // `base` is taken by value, so `bore` and `sink` can be reused from row to row. A key in `more`
  // replaces the one in `base` outright: a row's own points list takes the place of the default
  // list and is not added to it.
  const auto with = [](json base, const json& more) {
    base.update(more);
    return base;
  };
  // Diameter 5, depth -4 and points [cu:2.0] unless the row gives its own.
  std::vector<RefusalCase> cases = {
      {"not an id", {{"points", {"nonsense"}}}, "INVALID_ARGUMENT", "sketch.point_not_curve_id", {{"point", "nonsense"}},
       json::array()},
      {"a body id", {{"points", {"bd:1"}}}, "INVALID_ARGUMENT", "sketch.point_not_curve_id", {{"point", "bd:1"}},
       {"bd:1"}},
      {"no such sketch", {{"points", {"cu:9.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_sketch", {{"id", "sk:9"}}, {"sk:9"},
       "entity.unknown_sketch.hint_2"},
      {"two sketches", {{"points", {"cu:2.0", "cu:1.0"}}}, "INVALID_ARGUMENT", "sketch.point_points_before",
       {{"text", "cu:1.0"}, {"owner", "sk:1"}, {"sketch", "sk:2"}}, {"cu:1.0", "sk:1", "sk:2"}},
      {"point twice", {{"points", {"cu:2.0", "cu:2.1", "cu:2.0"}}}, "INVALID_ARGUMENT",
       "sketch.point_named_twice_points", {{"text", "cu:2.0"}}, {"cu:2.0"}},
      {"no such curve", {{"points", {"cu:2.9"}}}, "UNKNOWN_ENTITY", "sketch.curve_exists_2",
       {{"text", "cu:2.9"}, {"sketch", "sk:2"}}, {"cu:2.9"}},
      {"a circle", {{"points", {"cu:2.2"}}}, "INVALID_ARGUMENT", "sketch.hole_needs_point",
       {{"id", "cu:2.2"}, {"kind", "circle"}}, {"cu:2.2"}},
      {"depth zero", {{"depth", 0}}, "INVALID_ARGUMENT", "sketch.hole_depth_zero", {{"minimum", "0.000001"}},
       json::array()},
      {"depth below the smallest", {{"depth", -5e-7}}, "INVALID_ARGUMENT", "sketch.hole_depth_zero",
       {{"minimum", "0.000001"}}, json::array()},
      {"head none names its first stray field", {{"headAngle", 90}, {"headDepth", 1}}, "INVALID_ARGUMENT",
       "sketch.hole_key_other_head", {{"stray", "headDepth"}, {"head", "none"}}, json::array()},
      {"counterbore with an angle", with(bore, {{"headAngle", 90}}), "INVALID_ARGUMENT", "sketch.hole_key_other_head",
       {{"stray", "headAngle"}, {"head", "counterbore"}}, json::array()},
      {"countersink with a depth", with(sink, {{"headDepth", 1}}), "INVALID_ARGUMENT", "sketch.hole_key_other_head",
       {{"stray", "headDepth"}, {"head", "countersink"}}, json::array()},
      {"counterbore bare", bore, "INVALID_ARGUMENT", "sketch.hole_head_needs_key",
       {{"head", "counterbore"}, {"missing", "headDiameter"}}, json::array()},
      {"countersink without an angle", with(sink, {{"headDiameter", 8}}), "INVALID_ARGUMENT",
       "sketch.hole_head_needs_key", {{"head", "countersink"}, {"missing", "headAngle"}}, json::array()},
      {"flat point", {{"tipAngle", 180}}, "INVALID_ARGUMENT", "sketch.tipangle_usable_drill_point", none, json::array()},
      // The tool is built before the targets are looked at.
      {"head as wide as the shank", with(bore, {{"headDiameter", 5}, {"headDepth", 1}, {"targets", {"bd:7"}}}),
       "INVALID_ARGUMENT", "sketch.headdiameter_wider_diameter", none, json::array()},
      {"counterbore to the shoulder", with(bore, {{"headDiameter", 8}, {"headDepth", 4}}), "INVALID_ARGUMENT",
       "sketch.headdepth_shallower_depth", none, json::array()},
      {"countersink cone past the shoulder", with(sink, {{"headDiameter", 25}, {"headAngle", 90}}), "INVALID_ARGUMENT",
       "sketch.headangle_describe_cone_hole", none, json::array()},
      {"countersink straight", with(sink, {{"headDiameter", 8}, {"headAngle", 180}}), "INVALID_ARGUMENT",
       "sketch.headangle_describe_cone_hole", none, json::array()},
      {"target not a body", {{"targets", {"sk:1"}}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:1"}},
       {"sk:1"}, "id_text.not_body.hint_sketch_2"},
      {"unknown target", {{"targets", {"bd:7"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:7"}}, {"bd:7"},
       "entity.unknown_body.hint_holds"},
      {"target twice", {{"targets", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT", "sketch.body_named_twice_targets",
       {{"text", "bd:1"}}, {"bd:1"}},
      {"drilled away from the block", {{"depth", 12}}, "NOTHING_TO_MEET", "sweep_operation.meets_nothing",
       {{"shape", "hole"}, {"operation", "cut"}}, json::array(), "sweep_operation.hole_meets_nothing.hint"},
      {"only a sheet to cut", {{"targets", {"bd:2"}}}, "NOTHING_TO_MEET", "sweep_operation.meets_nothing",
       {{"shape", "hole"}, {"operation", "cut"}}, json::array(), "sweep_operation.hole_meets_nothing.hint"},
      {"a hole wider than the block", {{"diameter", 100}, {"depth", -12}}, "RESULT_INVALID",
       "sweep_operation.leaves_nothing", nullptr, {"bd:1"}, "sweep_operation.hole_leaves_nothing.hint"},
  };
  // The row's arguments are laid over the defaults and so win. This has to run before the table is
  // used, since many rows hold only the field they are about.
  for (RefusalCase& refusal : cases) {
    refusal.args = with({{"points", {"cu:2.0"}}, {"diameter", 5}, {"depth", -4}}, refusal.args);
  }
  // Several rows sit just past a limit. A counterbore 4 deep equals the depth of 4, and equal is
  // already refused. A 90 degree countersink from 25 down to 5 would be 10 deep, well past 4. A
  // hole of radius 50 at (10, 10) covers even the far corner, 42.4 away, so nothing of the block
  // remains.
  expect_refusals("feature.hole", cases);
  // The order of the points decides which one is blamed: the first sets the sketch, and the later
  // one from elsewhere is named. This call and those below check the finished sentences, where the
  // table gives message ids and arguments.
  const json two = refused({{"points", {"cu:2.0", "cu:1.0"}}, {"diameter", 5}, {"depth", -4}});
  EXPECT_EQ(two["message"], "Point cu:1.0 is in sk:1, and the points before it are in sk:2.");
  const json circle = refused({{"points", {"cu:2.2"}}, {"diameter", 5}, {"depth", -4}});
  EXPECT_EQ(circle["message"], "Curve cu:2.2 is a circle, and a hole is placed at a point.");
  const json stray = refused({{"points", {"cu:2.0"}}, {"diameter", 5}, {"depth", -4}, {"headAngle", 90}});
  EXPECT_EQ(stray["hint"],
            "A plain drilled hole has no head at all. Drop the field, or ask for head \"counterbore\" or \"countersink\".");
  const json zero = refused({{"points", {"cu:2.0"}}, {"diameter", 5}, {"depth", 0}});
  EXPECT_EQ(zero["hint"],
            "Give it at least 0.000001 mm. The sign is the direction: positive drills along the sketch plane's normal, "
            "negative against it.");
}

}  // namespace
}  // namespace kelvo
