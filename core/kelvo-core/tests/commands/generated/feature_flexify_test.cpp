// feature.flexify in process, where the bus's guards or the shape of a fixture stand in the way:
// freeform and field bodies past the representation guard, and the checks of joints against the
// skin, of balls sized to the room and of spines the joints cannot be laid along. All of them
// run before anything is cut, so none changes the document.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "bus/command/command_def.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"
#include "mesh/solid.hpp"

namespace kelvo::bus {

// Builds small bodies and sketched spines straight in a test document, runs the flexify command on
// them and pins down what it answers. The fixture's helpers form the path: triangles become a
// body, curves become a spine of curve ids, and both go into the command's arguments. Refusals are
// read by message id, arguments and entities, with the document revision compared before and
// after. Successful runs are read for bend, swing and ball sizes, or for how many
// self-intersection checks they cost. Curve ids are numbered in order of drawing, so the order in
// which a test makes its spines matters.
CommandDef feature_flexify();

namespace {

using Corner = std::array<double, 3>;

// Closed outward blocks as one mesh.
mesh::Triangles blocks(const std::vector<std::pair<Corner, Corner>>& corners) {
  // Indices into the eight corners numbered as below, two triangles a face, wound so that normals
  // point outward: 0, 2, 3 lies on the low z face and turns to face down.
  const std::vector<std::uint32_t> cube = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                           2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  mesh::Triangles mesh;
  for (const auto& [low, high] : corners) {
    // Each block's indices start after the vertices already there, so a second block begins at 8.
    // Blocks share no vertices, even where they touch.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose low or high for x, y and z in turn: corner 5 is binary 101, so high
      // x, low y, high z.
      for (int axis = 0; axis < 3; ++axis) mesh.positions.push_back((i >> axis & 1) ? high[axis] : low[axis]);
    }
    for (const std::uint32_t index : cube) mesh.triangles.push_back(first + index);
  }
  return mesh;
}

struct FlexifyCommand : test::GeometryFamily {
  std::string body_of(doc::BodyDraft draft) { return document().create_body(std::move(draft)).id; }
  // The draft says nothing of self-intersection, so the body's record starts as unknown; the last
  // test relies on this.
  std::string mesh_body(mesh::Triangles triangles) {
    doc::BodyDraft draft;
    draft.shape_text = "mesh";
    draft.mesh = std::move(triangles);
    return body_of(std::move(draft));
  }
  // A bar along x from 0 to `length`, `half` each way in y and z.
  std::string bar(double half, double length = 100) { return mesh_body(blocks({{{0, -half, -half}, {length, half, half}}})); }
  // Draws all the curves in one call on a new XY sketch, so they share the first number of their
  // ids and count up after the dot, as in cu:2.0 to cu:2.2.
  json spine(std::vector<json> curves) {
    const std::string sketch = made("sketch.new", {{"plane", "XY"}})["sketchId"];
    return made("sketch.draw", {{"sketchId", sketch}, {"curves", json(curves)}})["curveIds"];
  }
  // The refusal, after which the document is as it was.
  Error refused(const json& args) {
    // Copied before the run, so that it can be compared afterwards. The checks are EXPECT rather
    // than ASSERT because a fatal assertion cannot return from a function that gives back a value.
    const std::uint64_t revision = document().revision();
    const Outcome outcome = run("feature.flexify", args);
    EXPECT_FALSE(outcome.ok) << outcome.result;
    EXPECT_EQ(document().revision(), revision);
    return outcome.error;
  }
};

TEST_F(FlexifyCommand, FreeformAndFieldBodiesAreRefusedByTheGuardAndByTheHandlerAlike) {
  doc::BodyDraft cage;
  cage.cage = doc::Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
  doc::BodyDraft field;
  field.field_nodes = std::vector<doc::FieldNodeRecord>{{"sphere", {0, 0, 0, 1}, {}}};
  const json path = spine({test::sketch_line(0, 0, 10, 0)});
  // References, because an initializer list holds const elements that could not be moved from.
  // Each draft is moved into the document and is not used again.
  for (const auto& draft : {std::ref(cage), std::ref(field)}) {
    const std::string id = body_of(std::move(draft.get()));
    const std::string representation = document().find(doc::parse_number<doc::BodyNumber>(id))->representation;
    const json args = {{"body", id}, {"path", path}, {"ballDiameter", 4}, {"pitch", 8}};
    EXPECT_EQ(refused(args).messageMark->id, "not_exact.untaught");
    // Calling the definition directly goes past the guard that answered above, so the handler's
    // own refusal is reached with the same arguments.
    const Outcome own = run_definition(feature_flexify(), args);
    ASSERT_FALSE(own.ok);
    EXPECT_EQ(own.error.messageMark->id, "flexify_body.exact_geometry");
    EXPECT_EQ(own.error.messageArgs, (json{{"id", id}, {"representation", representation}}));
    EXPECT_EQ(own.error.entities, std::vector<std::string>{id});
  }
}

TEST_F(FlexifyCommand, JointsAreCheckedAgainstTheSkinAndTheSpineBeforeAnythingIsCut) {
  const json path = spine({test::sketch_line(5, 0, 95, 0)});  // cu:1.0
  const std::string thin = bar(3);
  // A stem 1 thick up to x = 22, then a block 10 thick to x = 100, both about the path's line.
  const std::string necked = mesh_body(blocks({{{0, -0.5, -0.5}, {22, 0.5, 0.5}}, {{22, -5, -5}, {100, 5, 5}}}));
  const std::string wide = bar(5);
  // The two legs run at y = 0 and y = 6, joined by a half turn of radius 3. They are only 6 apart,
  // under the minimum of 7 that the crowding refusal reports.
  const json hairpin = spine({test::sketch_line(0, 0, 40, 0),
                              {{"type", "arc"}, {"center", {{"x", 40}, {"y", 3}}}, {"radius", 3}, {"startAngle", -90}, {"endAngle", 90}},
                              test::sketch_line(40, 6, 0, 6)});  // cu:2.0 .. cu:2.2
  // The longest chord of a circle of radius 5 is its diameter, 10, so no two points on this arc
  // lie a pitch of 12 apart.
  const json curl = spine({{{"type", "arc"}, {"center", {{"x", 50}, {"y", 0}}}, {"radius", 5}, {"startAngle", 0}, {"endAngle", 300}}});
  // The way round is 2π × 5 = 31.415927, while three segments of pitch 12 would take 36.
  const json loop = spine({{{"type", "circle"}, {"center", {{"x", 50}, {"y", 0}}}, {"radius", 5}}});
  // One refused call and what it must say. Null message_args leaves the arguments uncompared; the
  // entities are compared in every case, order included.
  struct Case {
    const char* what;
    json args;
    const char* message_id;
    json message_args;
    std::vector<std::string> entities;
  };
  const std::vector<Case> cases = {
      {"a hinge with too little room",
       {{"body", thin}, {"path", path}, {"joint", "hinge"}, {"pinDiameter", 2.5}, {"pitch", 20}},
       "flexify_hinge.joint_near_skin",
       {{"joint", 1}, {"station", "20"}, {"distance",
           "3"}, {"name", document().find(doc::parse_number<doc::BodyNumber>(thin))->name}, {"needs", "3.3"},
        {"fits", "yes"}, {"largest", "2.2"}},
       {thin}},
      {"a neck through a thin stem",
       {{"body", necked}, {"path", path}, {"ballDiameter", 4}, {"pitch", 20}},
       "flexify_body.neck_leaves_skin",
       {{"joint", 1}, {"station",
           "20"}, {"neck", "4"}, {"name", document().find(doc::parse_number<doc::BodyNumber>(necked))->name}},
       {necked}},
      {"a fitted ball that cannot turn as far as asked",
       {{"body", wide}, {"path", path}, {"ballDiameter", 9}, {"pitch", 20}, {"fitBalls", true}, {"bend", 29}},
       "flexify_fit.bend_beyond_smallest",
       {{"bend", "29"}, {"joint", 1}, {"diameter", "7"}, {"swing", "27.9"}},
       {wide}},
      {"a spine that folds back on itself",
       {{"body", wide}, {"path", hairpin}, {"ballDiameter", 4}, {"pitch", 8}},
       "flexify_body.joints_crowded",
       nullptr,
       {"cu:2.0", "cu:2.1", "cu:2.2"}},
      {"a curl no chord of the pitch fits",
       {{"body", wide}, {"path", curl}, {"ballDiameter", 4}, {"pitch", 12}},
       "flexify_body.no_chord_of_pitch",
       {{"pitch", "12"}},
       {"cu:3.0"}},
      {"a loop too small for three",
       {{"body", wide}, {"path", loop}, {"ballDiameter", 4}, {"pitch", 12}},
       "flexify_ring.too_few_segments",
       {{"length", "31.415927"}, {"pitch", "12"}, {"minimum", "7"}, {"joint", "ball"}},
       {"cu:4.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Error error = refused(c.args);
    EXPECT_EQ(wire_code(error.code), "INVALID_ARGUMENT");
    ASSERT_TRUE(error.messageMark);
    EXPECT_EQ(error.messageMark->id, c.message_id) << error.message;
    if (!c.message_args.is_null()) {
      EXPECT_EQ(error.messageArgs, c.message_args);
    }
    EXPECT_EQ(error.entities, c.entities);
  }
  // Index 3 is the hairpin, so a case added or moved before it must change this. More than one
  // apart means that the crowded joints are not neighbours along the spine: they sit near each
  // other across the fold.
  const Error crowded = refused(cases[3].args);
  EXPECT_LT(crowded.messageArgs["first"].get<int>() + 1, crowded.messageArgs["second"].get<int>()) << crowded.message;
  EXPECT_EQ(crowded.messageArgs["minimum"], "7");
}

TEST_F(FlexifyCommand, TheBendFollowsTheSmallestSwingWhenLeftOut) {
  const json path = spine({test::sketch_line(5, 0, 95, 0)});
  // A wide clearance on a 4 mm ball swings under the default 15 degrees: the bend is that swing.
  const json loose = made("feature.flexify", {{"body", bar(5)}, {"path", path}, {"ballDiameter", 4}, {"clearance", 0.6},
                                              {"pitch", 20}, {"preview", true}});
  EXPECT_LT(loose["swing"].get<double>(), 15);
  // Exact equality, since the bend is meant to be the reported swing itself and not a value near
  // it.
  EXPECT_EQ(loose["bend"], loose["swing"]);
  // Balls fitted to a thin bar swing less than the one asked for, and the bend drops to theirs.
  const json fitted = made("feature.flexify", {{"body", bar(4)}, {"path", path}, {"ballDiameter", 9}, {"clearance", 1},
                                               {"pitch", 20}, {"fitBalls", true}, {"preview", true}});
  ASSERT_EQ(fitted["joints"].size(), 4u);
  // A bar 8 thick cannot hold the asked 9 mm balls, so each is fitted down to 4.6.
  for (const json& row : fitted["joints"]) EXPECT_EQ(row["ballDiameter"], 4.6);
  EXPECT_NEAR(fitted["bend"].get<double>(), 5.5, 0.05);
  // The reported swing stays above 15 while the bend is about 5.5, so here the two must not be
  // taken as equal.
  EXPECT_GT(fitted["swing"].get<double>(), 15);
}

// The body is checked whole for passing through itself once, where its record does not know, and
// the segments it is cut into are known to pass through nothing.
TEST_F(FlexifyCommand, ABodyIsCheckedOnceUnlessItsRecordKnowsAndItsSegmentsAreKnownClean) {
  const json path = spine({test::sketch_line(5, 0, 95, 0)});
  const auto cut = [&](const std::string& body) {
    // The counter keeps running between cuts, so only the difference across one call says what
    // that call cost.
    const std::uint64_t before = mesh::self_intersection_checks();
    made("feature.flexify", {{"body", body}, {"path", path}, {"ballDiameter", 4}, {"pitch", 30}});
    // Holds for both bodies: the unknown one has its result written to its record, and the known
    // one keeps what it was given.
    EXPECT_EQ(document().find(doc::parse_number<doc::BodyNumber>(body))->mesh_self_intersection,
              mesh::SelfIntersection::clean);
    return mesh::self_intersection_checks() - before;
  };
  const std::string unknown = bar(5);
  ASSERT_EQ(document().find(doc::parse_number<doc::BodyNumber>(unknown))->mesh_self_intersection,
            mesh::SelfIntersection::unknown);
  doc::BodyDraft said;
  said.shape_text = "mesh";
  // The same block as bar(5), so the two bodies differ only in what their records say.
  said.mesh = blocks({{{0, -5, -5}, {100, 5, 5}}});
  said.mesh_self_intersection = mesh::SelfIntersection::clean;
  const std::string known = body_of(std::move(said));
  // Each call measures its own difference, so it does not matter which operand is evaluated first.
  // The one extra check is the body's own; a check on the cut segments would have to show up
  // equally on both sides.
  EXPECT_EQ(cut(unknown), cut(known) + 1);
}

}  // namespace
}  // namespace kelvo::bus
