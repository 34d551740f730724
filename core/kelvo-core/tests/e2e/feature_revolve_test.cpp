// feature.revolve end to end on the real kelvo-core: a sphere from a half-disc, edited and undone;
// every variant of extent, wall and sheet measured; axes that are construction axes and body
// edges; a groove cut into a ring; the refusals with their exact codes and texts; a preview that
// changes nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Taken from acos, so the expected values don't depend on M_PI, which the C++ standard does not
// promise.
const double kRevolvePi = std::acos(-1.0);

// Only the far end is sent. The turn then runs from the sketch plane to `end`, and the sign picks
// the side: turning(-90) sweeps the half-disc to z 0..10.
json turning(double end) { return {{"end", {{"angle", end}}}}; }
// Both ends are measured from the sketch plane, and the size of the turn is end minus start: (30,
// 120) turns 90 degrees and (-45, 315) is a whole turn.
json turning(double start, double end) {
  return {{"start", {{"angle", start}}}, {"end", {{"angle", end}}}};
}

// Each test gets its own session and an empty document. The lathe sketch is optional: a test that
// needs `disc`, `square`, `oval` or with_ids must call draw_lathe_sketch first, because that call
// fills the three ids.
class FeatureRevolve : public CoreSession {
 protected:
  // The new document restarts the numbering, which is why tests can spell out ids such as sk:1,
  // bd:1 and ft:1.
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // sk:1 on XY: a half-disc of radius 10 whose diameter cu:1.1 lies on the y axis, with the
  // centerline cu:1.2 over it; a 10 mm square at x 20..30, y 0..10 (cu:1.3 its bottom edge); a
  // construction line cu:1.7 on x = 25, which crosses the square; a circle cu:1.8; an ellipse; a point
  // cu:1.10.
  void draw_lathe_sketch() {
    // This has to be the first sketch in the document, since the draw call below and the tests
    // name it and its curves as sk:1 and cu:1.n.
    result_of("sketch.new", {{"plane", "XY"}});
    // Curves are numbered from 0 in this order, and the rectangle uses four numbers, 3 to 6. A
    // curve added anywhere but at the end shifts the ids the tests spell out. The construction
    // line stops at y = -15, short of the square, so only its extension crosses the profile. The
    // rows that use cu:1.7 therefore also show that an axis counts as an endless line.
    ok("sketch.draw",
       {{"sketchId", "sk:1"},
        {"curves",
         {{{"type", "arc"}, {"center", xy(0, 0)}, {"radius", 10}, {"startAngle", -90}, {"endAngle", 90}},
          {{"type", "line"}, {"start", xy(0, 10)}, {"end", xy(0, -10)}},
          {{"type", "line"}, {"start", xy(0, -20)}, {"end", xy(0, 20)}},
          {{"type", "rectangle"}, {"start", xy(20, 0)}, {"end", xy(30, 10)}},
          {{"type", "line"}, {"start", xy(25, -20)}, {"end", xy(25, -15)}, {"construction", true}},
          {{"type", "circle"}, {"center", xy(60, 0)}, {"radius", 2}},
          {{"type", "ellipse"}, {"center", xy(60, 30)}, {"end", xy(64, 30)}, {"minorRadius", 2}},
          {{"type", "point"}, {"start", xy(80, 0)}}}}});
    ok("sketch.centerline", {{"sketchId", "sk:1"}, {"curves", {"cu:1.2"}}, {"centerline", true}});
    // Profiles are found by area, so no test relies on the order in which the core numbers
    // regions. The areas differ clearly: about 157.08 for the half-disc, 100 for the square, 25.13
    // for the ellipse with half-axes 4 and 2, and 12.57 for the circle.
    disc = profile_with_area("sk:1", 50 * kRevolvePi);
    square = profile_with_area("sk:1", 100);
    oval = profile_with_area("sk:1", 8 * kRevolvePi);
  }

  // Returns the first profile whose area matches, so the caller has to pick an area that no other
  // region of the sketch shares. A miss is recorded as a failure but does not end the test.
  std::string profile_with_area(const std::string& sketch, double area) {
    const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
    for (const json& profile : profiles) {
      if (std::abs(profile["area"].get<double>() - area) < 1e-6) return profile["id"];
    }
    ADD_FAILURE() << "no profile of area " << area << " in " << profiles;
    return {};
  }

  // The refusal, after which the revision and the undo history are as they were.
  json refused(const json& args) { return refused_unchanged("feature.revolve", args); }

  // The axis of a new cylinder standing on `x`, `y`.
  std::string axis_through(double x, double y) {
    // The cylinder serves only as a source for the axis, but it stays in the document and takes a
    // body number. Tests that call this helper read later body ids from the replies.
    const json cylinder = {{"radius", 1}, {"height", 5}, {"origin", xyz(x, y, 0)}};
    const std::string body = result_of("body.cylinder", cylinder)["bodyId"];
    // Face ids carry the number of their body: bd:3 gives the prefix fc:3. and the faces fc:3.0,
    // fc:3.1 and so on.
    const std::string prefix = "fc:" + body.substr(3) + ".";
    // A cylinder has three faces, the wall and two flat caps, and the order of their numbers is
    // not assumed. Each is tried until one yields an axis.
    for (int face = 0; face < 3; ++face) {
      // Sent with ask because a refusal is an expected answer here: a reply without a result just
      // moves the search on to the next face.
      const json made = ask("construct.axis", {{"type", "cylinder"}, {"cylinder", prefix + std::to_string(face)}});
      if (made.contains("result")) return made["result"]["axisId"];
    }
    ADD_FAILURE() << "no cylindrical face on " << body;
    return {};
  }

  // The table's stand-ins "DISC", "SQUARE" and "OVAL" replaced by the profile ids the sketch gave.
  json with_ids(const json& value) const {
    if (value.is_string()) {
      const std::string text = value;
      if (text == "DISC") return disc;
      if (text == "SQUARE") return square;
      if (text == "OVAL") return oval;
      return value;
    }
    // Numbers, booleans and nulls are returned as they are. The nulls have to survive, because the
    // refusal table uses them to mark arguments to remove.
    if (!value.is_structured()) return value;
    json out = value;
    // Works through nested arrays and objects. For an object the loop visits the values, so the
    // keys are never replaced.
    for (json& member : out) member = with_ids(member);
    return out;
  }

  // Empty until draw_lathe_sketch has run, so with_ids gives real ids only after that.
  std::string disc, square, oval;
};

// Follows one body through its life: made, edited to half, restored by the first undo and gone
// after the second. The edit and the creation are thus separate steps, and the body stays bd:1
// throughout.
TEST_F(FeatureRevolve, AHalfDiscTurnsIntoASphereThatIsEditedAndUndone) {
  draw_lathe_sketch();
  const std::size_t before = history_steps();
  const json reply = ok("feature.revolve", {{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(360)}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyId"], "bd:1");
  EXPECT_EQ(made["name"], "Revolve1");
  EXPECT_EQ(made["featureId"], "ft:1");
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  // The flat side of the half-disc lies on the axis, so the full turn leaves no hole and the
  // sphere of radius 10 is centred on the origin.
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_NEAR(made["boundingBox"]["min"][axis].get<double>(), -10, 1e-6) << axis;
    EXPECT_NEAR(made["boundingBox"]["max"][axis].get<double>(), 10, 1e-6) << axis;
  }
  EXPECT_NEAR(volume("bd:1"), 4 * kRevolvePi * 1000 / 3, 1e-3);
  // The feature adds exactly one step, which the two undos below depend on.
  EXPECT_EQ(history_steps(), before + 1);

  // The recorded arguments are replayed with the new angle: half the sphere.
  result_of("feature.edit",
            {{"feature", "ft:1"}, {"arguments", {{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(180)}}}});
  EXPECT_NEAR(volume("bd:1"), 2 * kRevolvePi * 1000 / 3, 1e-3);
  // Takes back the edit only, so the volume returns from about 2094.4 to 4188.8.
  ok("doc.undo");
  EXPECT_NEAR(volume("bd:1"), 4 * kRevolvePi * 1000 / 3, 1e-3);
  ok("doc.undo");
  EXPECT_EQ(error_of("query.measure", {{"entities", {"bd:1"}}})["code"], "UNKNOWN_ENTITY");
}

// One row of the variant table. `args` holds only what differs from the default request; the test
// adds the rest before sending it.
struct RevolveVariant {
  const char* what;
  json args;      // the profile is the half-disc, the axis its centerline, unless the row says
  double volume;  // of the body the reply names; 0 for a sheet
  double low_z;   // its box along the sketch normal
  double high_z;
};

// Builds each row from the same sketch, measures it and undoes it, so no body is left for the next
// row. The box is checked as well as the volume because turns of equal size in opposite directions
// have equal volumes.
TEST_F(FeatureRevolve, EachVariantTurnsTheShapeItDescribes) {
  draw_lathe_sketch();
  // A turn of 90 degrees is a quarter of 4/3 pi r^3, which for r = 10 is about 1047.2.
  const double quarter_sphere = kRevolvePi * 1000 / 3;
  // How far a point 10 mm from the axis rises from the sketch plane in 45 degrees: 10 sin 45,
  // about 7.07.
  const double half_diagonal = 10 * std::sqrt(0.5);
  // The square's area times the path of its centroid, 25 mm from the axis (Pappus).
  const double ring = 100 * 2 * kRevolvePi * 25;
  // The thin rows use the wall's cross-section times the path of its centroid, still 25 mm from
  // the axis. A 1 mm wall outside the 10 mm square has area 12 x 12 - 10 x 10 = 44 with sharp
  // corners, and one inside has 10 x 10 - 8 x 8 = 36. Only the outside wall widens the box, from
  // 30 to 31. The half-disc touches the axis, so its boxes include z = 0 even when the turn starts
  // at 30 degrees.
  const std::vector<RevolveVariant> cases = {
      // About +y, positive angles carry +x towards -z.
      {"symmetric", {{"extent", turning(-45, 45)}}, quarter_sphere, -half_diagonal, half_diagonal},
      {"starting off the plane", {{"extent", turning(30, 120)}}, quarter_sphere, -10, 0},
      {"the other way", {{"extent", turning(-90)}}, quarter_sphere, 0, 10},
      {"a full turn spelled from -45", {{"extent", turning(-45, 315)}}, 4 * quarter_sphere, -10, 10},
      {"square ring", {{"profiles", {"SQUARE"}}, {"extent", turning(360)}}, ring, -30, 30},
      {"thin outside",
       {{"profiles", {"SQUARE"}}, {"extent", turning(360)}, {"thin", {{"thickness", 1}, {"side", "outside"}}}},
       44 * 2 * kRevolvePi * 25, -31, 31},
      {"thin inside",
       {{"profiles", {"SQUARE"}}, {"extent", turning(360)}, {"thin", {{"thickness", 1}, {"side", "inside"}}}},
       36 * 2 * kRevolvePi * 25, -30, 30},
      // A cup: the half-disc less the segment x >= 1 of radius 9, each at (pi/2) times its first moment.
      {"thin inside touching the axis",
       {{"extent", turning(90)}, {"thin", {{"thickness", 1}, {"side", "inside"}}}},
       kRevolvePi / 3 * (1000 - 80 * std::sqrt(80.0)), -10, 0},
      {"surface of a profile", {{"extent", turning(360)}, {"surface", true}}, 0, -10, 10},
      {"surface of a run", {{"curves", {"cu:1.3"}}, {"extent", turning(90)}, {"surface", true}}, 0, -30, 0},
  };
  for (const RevolveVariant& variant : cases) {
    // Names the row in any failure below, since all rows share the same checks.
    SCOPED_TRACE(variant.what);
    json args = variant.args;
    // A row with curves gets no profiles, because a request with both is refused. The default goes
    // in before with_ids runs, so that DISC is replaced too.
    if (!args.contains("curves") && !args.contains("profiles")) args["profiles"] = {"DISC"};
    args = with_ids(args);
    // Set after the row's own arguments, so every row turns about the centerline.
    args["axis"] = "cu:1.2";
    const json made = result_of("feature.revolve", args);
    // A reply without a sheet member counts as a solid. The expected volume doubles as the flag: a
    // row with volume 0 must come back as a sheet, and every other row must not.
    EXPECT_EQ(made.value("sheet", false), variant.volume == 0) << made;
    if (variant.volume > 0) {
      EXPECT_NEAR(volume(made["bodyId"]), variant.volume, 1e-3);
    }
    EXPECT_NEAR(made["boundingBox"]["min"]["z"].get<double>(), variant.low_z, 1e-6);
    EXPECT_NEAR(made["boundingBox"]["max"]["z"].get<double>(), variant.high_z, 1e-6);
    // Removes the body just made, leaving only the sketch for the next row.
    ok("doc.undo");
  }
}

// Uses its own sketch on XZ, where an axis parallel to z can lie in the sketch plane. The same
// cylinder axis is accepted for this sketch and later refused for one on XY.
TEST_F(FeatureRevolve, ConstructionAxesAndStraightEdgesAreAxesInTheSketchPlane) {
  // A square on XZ at x 110..120, z 0..10.
  result_of("sketch.new", {{"plane", "XZ"}});
  // This local is the drawn rectangle and hides the fixture's `square` id, which stays unset here.
  // The same coordinates are drawn again on XY further down.
  const json square = {{"type", "rectangle"}, {"start", xy(110, 0)}, {"end", xy(120, 10)}};
  ok("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {square}}});
  // The cylinder stands at y = 0, so its axis lies exactly in the XZ plane.
  const std::string in_plane = axis_through(100, 0);
  const json about_axis =
      result_of("feature.revolve", {{"profiles", {"pr:1.0"}}, {"axis", in_plane}, {"extent", turning(360)}});
  // The square's centroid is at x = 115, 15 mm from the axis at x = 100, which gives about 9424.8.
  EXPECT_NEAR(volume(about_axis["bodyId"]), 100 * 2 * kRevolvePi * 15, 1e-3);

  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  std::string upright;
  // More than one upright edge of the box can lie in the plane y = 0. The x of the one found is
  // kept, because the expected volume depends on its distance from the square.
  double upright_x = 0;
  const json edges = result_of("query.edges", {{"bodyId", box}})["edges"];
  for (const json& edge : edges) {
    const std::vector<double> p = edge["points"];
    // The points are a flat list of x, y, z triples, so the last point starts three numbers before
    // the end.
    const std::size_t last = p.size() - 3;
    // Both ends must lie on y = 0 and share one x, while their heights differ by more than 1 mm.
    // That leaves an upright edge in the sketch plane and rules out the level edges along x.
    if (std::abs(p[1]) < 1e-9 && std::abs(p[last + 1]) < 1e-9 && std::abs(p[0] - p[last]) < 1e-9 &&
        std::abs(p[2] - p[last + 2]) > 1) {
      upright = edge["id"];
      upright_x = p[0];
      break;
    }
  }
  ASSERT_FALSE(upright.empty()) << edges;
  const json about_edge =
      result_of("feature.revolve", {{"profiles", {"pr:1.0"}}, {"axis", upright}, {"extent", turning(90)}});
  // A quarter turn carries the centroid along pi/2 times its distance from the edge. For an edge
  // at x = 0 that is 100 x pi/2 x 115, about 18064.
  EXPECT_NEAR(volume(about_edge["bodyId"]), 100 * kRevolvePi / 2 * (115 - upright_x), 1e-3);

  // Free lines elsewhere are refused against the sketch's plane.
  const std::string off_plane = axis_through(100, 0.001);
  const json parallel = refused({{"profiles", {"pr:1.0"}}, {"axis", off_plane}, {"extent", turning(360)}});
  EXPECT_EQ(parallel["messageId"], "sketch.axis_runs_parallel_plane");
  EXPECT_EQ(parallel["messageArgs"], json({{"axis", off_plane}, {"id", "sk:1"}}));
  EXPECT_EQ(parallel["entities"], json({off_plane, "sk:1"}));
  result_of("sketch.new", {{"plane", "XY"}});
  ok("sketch.draw", {{"sketchId", "sk:2"}, {"curves", {square}}});
  // The axis accepted above runs along z and so pierces the XY plane. The sketch is what changed,
  // and the refusal names the crossing instead of the parallel case.
  const json crossing = refused({{"profiles", {"pr:2.0"}}, {"axis", in_plane}, {"extent", turning(360)}});
  EXPECT_EQ(crossing["messageId"], "sketch.axis_crosses_plane_sketch");
  EXPECT_EQ(crossing["message"],
            "Axis " + in_plane +
                " crosses the plane sketch sk:2 is drawn on, so there is no solid of revolution to make.");
}

// Runs the same cut twice, first as a preview and then for real, so the two replies can be
// compared before the undo restores the ring.
TEST_F(FeatureRevolve, ACutTurnsAGrooveIntoTheRingItMeets) {
  draw_lathe_sketch();
  const json ring = result_of("feature.revolve", {{"profiles", {square}}, {"axis", "cu:1.2"}, {"extent", turning(360)}});
  const double whole = 100 * 2 * kRevolvePi * 25;
  // sk:2: a 4 x 2 mm rectangle straddling the ring's outer wall, and its own centerline.
  result_of("sketch.new", {{"plane", "XY"}});
  // The rectangle takes cu:2.0 to cu:2.3, which makes the axis line cu:2.4.
  ok("sketch.draw", {{"sketchId", "sk:2"},
                     {"curves", {{{"type", "rectangle"}, {"start", xy(28, 4)}, {"end", xy(32, 6)}},
                                 {{"type", "line"}, {"start", xy(0, 0)}, {"end", xy(0, 10)}}}}});
  const json cut_args = {{"profiles", {"pr:2.0"}}, {"axis", "cu:2.4"}, {"extent", turning(360)}, {"operation", "cut"}};
  json preview_args = cut_args;
  preview_args["preview"] = true;
  const std::size_t before = history_steps();
  const json preview = ok("feature.revolve", preview_args);
  EXPECT_EQ(preview["result"]["preview"], true);
  // The preview names the body it would cut, although no event is sent and no step is recorded.
  EXPECT_EQ(preview["result"]["bodyIds"], json::array({ring["bodyId"]}));
  EXPECT_TRUE(event_types(preview).empty());
  EXPECT_EQ(history_steps(), before);

  const json cut = ok("feature.revolve", cut_args);
  EXPECT_EQ(cut["result"]["bodyIds"], json::array({ring["bodyId"]}));
  // The ring is ft:1, so the preview before this used up no feature number.
  EXPECT_EQ(cut["result"]["featureId"], "ft:2");
  EXPECT_EQ(event_types(cut), std::vector<std::string>{"geometry.changed"});
  // The groove is the 2 x 2 mm part inside the ring, 29 mm from the axis.
  EXPECT_NEAR(volume(ring["bodyId"]), whole - 4 * 2 * kRevolvePi * 29, 1e-3);
  // The label carries the name of the body that was cut; the cut makes no body of its own.
  EXPECT_EQ(last_step_label(), "Cut Revolve1");
  ok("doc.undo");
  EXPECT_NEAR(volume(ring["bodyId"]), whole, 1e-3);

  // The quarter sphere reaches 10 mm from the axis and the ring starts at 20 mm, so the join finds
  // nothing to touch.
  const json apart = refused({{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(90)}, {"operation", "join"}});
  EXPECT_EQ(apart["code"], "NOTHING_TO_MEET");
}

// A profile that lies within 1e-7 of its axis only touches it, past the axis or short of it: each
// turns into the whole cylinder. At 1e-7 past it once failed inside the geometry library while 9e-8
// built.
TEST_F(FeatureRevolve, AProfileAHairFromItsAxisTurnsWhole) {
  for (const double x : {-1e-7, -9e-8, 1e-7}) {
    SCOPED_TRACE(x);
    // A new document for every offset makes the sketch sk:1 again, so the fixed id below holds in
    // each pass.
    result_of("doc.new");
    result_of("sketch.new", {{"plane", "XY"}});
    const json drawn = result_of(
        "sketch.draw", {{"sketchId", "sk:1"},
                        {"curves", {{{"type", "rectangle"}, {"start", xy(x, 0)}, {"end", xy(5, 10)}},
                                    {{"type", "line"}, {"start", xy(0, -5)}, {"end", xy(0, 15)}}}}})["curveIds"];
    // The rectangle's width changes with the offset: for x = -1e-7 the area is 50.000001.
    const std::string profile = profile_with_area("sk:1", (5 - x) * 10);
    // The line is drawn last, so the last curve id in the reply is the axis.
    const json turned =
        result_of("feature.revolve", {{"profiles", {profile}}, {"axis", drawn.back()}, {"extent", turning(360)}});
    // The full cylinder of radius 5 and height 10, about 785.4. The offset itself changes the
    // volume by far less than the tolerance, so the check shows that the whole solid was built,
    // not the exact treatment of the sliver.
    EXPECT_NEAR(volume(turned["bodyId"]), kRevolvePi * 25 * 10, 1e-3);
  }
}

TEST_F(FeatureRevolve, APreviewOfANewBodyDrawsNoNumber) {
  draw_lathe_sketch();
  const json args = {{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(-45, 45)}};
  json preview_args = args;
  preview_args["preview"] = true;
  const std::size_t before = history_steps();
  const json preview = ok("feature.revolve", preview_args);
  EXPECT_EQ(preview["result"]["preview"], true);
  // There is no body to name yet, so the list is empty, yet the reply still carries the box of the
  // shape that would be made.
  EXPECT_EQ(preview["result"]["bodyIds"], json::array());
  // The turn runs from -45 to 45 degrees and so passes through the sketch plane, where the
  // half-disc reaches its full 10 mm along x.
  EXPECT_NEAR(preview["result"]["boundingBox"]["max"]["x"].get<double>(), 10, 1e-6);
  EXPECT_TRUE(event_types(preview).empty());
  EXPECT_EQ(history_steps(), before);
  // The same request without the preview flag still gets the first feature number, so the preview
  // did not use it up.
  EXPECT_EQ(result_of("feature.revolve", args)["featureId"], "ft:1");
}

TEST_F(FeatureRevolve, RefusalsCarryTheirCodesAndTextsAndChangeNothing) {
  draw_lathe_sketch();
  // The rows need this ring: it supplies the target bd:1, the curved edge eg:1.0 and the face
  // fc:1.2. It has to stay the first body for those ids to hold.
  result_of("feature.revolve", {{"profiles", {square}}, {"axis", "cu:1.2"}, {"extent", turning(360)}});  // bd:1
  // Shared by three rows. On the half-disc this wall would reach x = -1, across the axis, because
  // the flat side lies on the axis. The same wall round the square builds in the variant test.
  const json thin_outside = {{"thickness", 1}, {"side", "outside"}};
  // Each row changes the half-disc turned about its centerline through 90 degrees; a null removes.
  std::vector<RefusalCase> cases = {
      {"both operands", {{"curves", {"cu:1.3"}}, {"surface", true}}, "INVALID_ARGUMENT",
       "sketch.both_profiles_curves_given_2", json::object(), nullptr},
      {"no operand", {{"profiles", nullptr}}, "INVALID_ARGUMENT", "sketch.neither_profiles_nor_curves_2",
       json::object(), nullptr, "sketch.both_profiles_curves_given_2.hint"},
      {"curves for a solid", {{"profiles", nullptr}, {"curves", {"cu:1.3"}}}, "INVALID_ARGUMENT",
       "sketch.curves_given_without_surface_2", json::object(), nullptr},
      {"not a profile", {{"profiles", {"bd:1"}}}, "INVALID_ARGUMENT", "sketch.profile_id_2", {{"first", "bd:1"}},
       {"bd:1"}},
      {"unknown sketch", {{"profiles", {"pr:9.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_sketch", {{"id", "sk:9"}},
       {"sk:9"}},
      {"unknown construction axis", {{"axis", "ax:7"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_axis",
       {{"id", "ax:7"}}, {"ax:7"}},
      {"circle as axis", {{"axis", "cu:1.8"}}, "INVALID_ARGUMENT", "sketch.revolve_axis_needs_line",
       {{"id", "cu:1.8"}, {"kind", "circle"}}, {"cu:1.8"}},
      {"point as axis", {{"axis", "cu:1.10"}}, "INVALID_ARGUMENT", "sketch.revolve_axis_needs_line",
       {{"id", "cu:1.10"}, {"kind", "point"}}, {"cu:1.10"}},
      {"not a curve", {{"axis", "pl:1"}}, "INVALID_ARGUMENT", "sketch.not_curve_id", {{"id", "pl:1"}}, {"pl:1"}},
      {"another sketch's line", {{"axis", "cu:2.0"}}, "INVALID_ARGUMENT", "sketch.curve_belongs_different_sketch",
       {{"text", "cu:2.0"}, {"id", "sk:1"}}, {"cu:2.0", "sk:1"}},
      {"a curved edge", {{"axis", "eg:1.0"}}, "INVALID_ARGUMENT", "sketch.support_edge_not_straight", nullptr,
       {"eg:1.0"}},
      {"surface with join", {{"surface", true}, {"operation", "join"}}, "INVALID_ARGUMENT",
       "sketch.surface_true_given_operation", {{"operation", "join"}}, nullptr,
       "sketch.surface_true_given_operation.hint_sketch"},
      {"surface with thin", {{"surface", true}, {"thin", thin_outside}}, "INVALID_ARGUMENT",
       "sketch.thin_given_surface_true", json::object(), nullptr, "sketch.thin_given_surface_true.hint_2"},
      {"surface with targets", {{"surface", true}, {"targets", {"bd:1"}}}, "INVALID_ARGUMENT",
       "sketch.targets_given_operation_new_body", json::object(), nullptr},
      {"name before occurrence", {{"operation", "cut"}, {"name", "x"}, {"occurrence", "oc:1"}}, "INVALID_ARGUMENT",
       "sketch.name_given_operation_makes", {{"operation", "cut"}}, nullptr},
      {"occurrence with cut", {{"operation", "cut"}, {"occurrence", "oc:1"}}, "INVALID_ARGUMENT",
       "sketch.occurrence_given_operation_files", {{"operation", "cut"}}, nullptr},
      {"target not a body", {{"operation", "cut"}, {"targets", {"fc:1.2"}}}, "INVALID_ARGUMENT", "id_text.not_body",
       {{"text", "fc:1.2"}}, {"fc:1.2"}, "id_text.not_body.hint_sketch_2"},
      {"unknown target", {{"operation", "cut"}, {"targets", {"bd:99"}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
       {{"id", "bd:99"}}, {"bd:99"}, "entity.unknown_body.hint_holds"},
      {"target twice", {{"operation", "cut"}, {"targets", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
       "sketch.body_named_twice_targets", {{"text", "bd:1"}}, {"bd:1"}},
      {"two turns", {{"extent", turning(-360, 360)}}, "INVALID_ARGUMENT", "sketch.revolve_turns_too_far",
       {{"degrees", "720.000000"}}, nullptr},
      // Six decimals would read 360.000000, a turn that is allowed.
      {"a hair over a turn", {{"extent", turning(-0.0000001, 360)}}, "INVALID_ARGUMENT", "sketch.revolve_turns_too_far",
       {{"degrees", "360.0000001"}}, nullptr},
      {"a tenth of a hair", {{"extent", turning(-0.00000001, 360)}}, "INVALID_ARGUMENT", "sketch.revolve_turns_too_far",
       {{"degrees", "360.00000001"}}, nullptr},
      {"no turn", {{"extent", turning(10, 10)}}, "INVALID_ARGUMENT", "sketch.extent_two_ends_same", json::object(),
       nullptr},
      {"thin ellipse", {{"profiles", {"OVAL"}}, {"thin", thin_outside}}, "INVALID_ARGUMENT",
       "sketch.revolve_thin_boundary_inexact", {{"profile", "OVAL"}}, {"OVAL"}},
      {"outside wall crosses the touched axis", {{"thin", thin_outside}}, "INVALID_ARGUMENT",
       "sketch.revolve_thin_crosses_axis", {{"profile", "DISC"}, {"axis", "cu:1.2"}}, {"DISC", "cu:1.2"}},
      {"profile crosses", {{"profiles", {"SQUARE"}}, {"axis", "cu:1.7"}}, "INVALID_ARGUMENT",
       "sketch.revolve_profile_crosses_axis", {{"profile", "SQUARE"}, {"axis", "cu:1.7"}}, {"SQUARE", "cu:1.7"}},
      {"boundary crosses", {{"profiles", {"SQUARE"}}, {"axis", "cu:1.7"}, {"surface", true}}, "INVALID_ARGUMENT",
       "sketch.revolve_surface_crosses_axis", {{"run", "no"}, {"profile", "SQUARE"}, {"axis", "cu:1.7"}},
       {"SQUARE", "cu:1.7"}},
      {"run crosses", {{"profiles", nullptr}, {"curves", {"cu:1.3"}}, {"axis", "cu:1.7"}, {"surface", true}},
       "INVALID_ARGUMENT", "sketch.revolve_surface_crosses_axis", {{"run", "yes"}, {"profile", ""}, {"axis", "cu:1.7"}},
       {"cu:1.3", "cu:1.7"}},
      {"wall eats the profile", {{"profiles", {"SQUARE"}}, {"thin", {{"thickness", 6}, {"side", "inside"}}}},
       "RESULT_INVALID", "revolve.thin_wall_too_thick", nullptr, nullptr},
  };
  // Turns each row from a list of changes into a complete request. The loop takes the rows by
  // reference because expect_refusals reads them afterwards.
  for (RefusalCase& refusal : cases) {
    // Rebuilt for every row, so one row's changes never reach the next.
    json args = {{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(90)}};
    const json changes = with_ids(refusal.args);
    for (const auto& [key, value] : changes.items()) {
      // Null means that the argument is left out, so a row cannot send an actual null.
      if (value.is_null()) {
        args.erase(key);
      } else {
        args[key] = value;
      }
    }
    refusal.args = std::move(args);
    refusal.message_args = with_ids(refusal.message_args);
    refusal.entities = with_ids(refusal.entities);
  }
  expect_refusals("feature.revolve", cases);
  // Just past a turn by less than the command's own slack, the kernel's own full-turn test refuses.
  const json kernel_turn =
      refused({{"profiles", {disc}}, {"axis", "cu:1.2"}, {"extent", turning(-0.0000000001, 360)}});
  // The turn is 1e-10 degrees too long, a hundredth of the smallest excess in the table. Only the
  // code is checked here.
  EXPECT_EQ(kernel_turn["code"], "INVALID_ARGUMENT");
  // Checks the finished sentence, with the id and the kind of curve filled in; the table row for
  // the same curve lists only the message id and its arguments.
  EXPECT_EQ(refused({{"profiles", {disc}}, {"axis", "cu:1.8"}, {"extent", turning(90)}})["message"],
            "cu:1.8 is a circle, and only a line can be an axis of revolution.");
}

}  // namespace
}  // namespace kelvo
