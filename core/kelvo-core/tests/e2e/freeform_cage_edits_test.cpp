// The cage edits on the real kelvo-core over its WebSocket: a symmetry set, reported and kept, points
// moved with their partners following, faces extruded into walls; each one undo step that gives back
// the cage exactly, the refusals with nothing changed.
#include <gtest/gtest.h>

#include <cmath>

#include "surface_checks.hpp"
#include "core_runner.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives a running core through JSON commands and checks three edits of a freeform body's cage:
// giving it a symmetry, moving its points and extruding its faces. The helpers read the cage back
// through query.cage, so the checks rest on what the core reports. The tests follow one pattern:
// read the cage, apply an edit, check the reply, event and step label, then undo and compare with
// the first reading. Body, point and face ids are written out, so the order in which a test makes
// its bodies matters.
class FreeformCageEdits : public CoreSession {
protected:
  // Starting from a new document makes the first body a test adds bd:1, which the literal ids in
  // the tests rely on.
  void SetUp() override {
    start();
    result_of("doc.new");
  }
  // Returns the whole reply, so comparing two readings covers the points, their ids, the edges,
  // the faces and the symmetry at once.
  json cage(const std::string& body) { return result_of("query.cage", {{"bodyId", body}}); }
  // The 40 x 30 x 20 box of two faces a side: 26 points, 24 faces, 48 edges.
  json box() { return result_of("body.subdiv_box", {{"width", 40}, {"depth", 30}, {"height", 20}}); }
  // The id of the first point at that place.
  static std::string point_at(const json& read, double x, double y, double z) {
    const json& p = read["points"];
    // The coordinates are one flat list, three to a point, so the point that starts at p[i] is
    // number i / 3 in pointIds: i = 6 gives pointIds[2]. The bound i + 2 < size keeps an
    // incomplete last triple from being read.
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
      // The comparison is exact. That suits corners placed on whole numbers; a place worked out by
      // a rotation could miss by rounding.
      if (p[i] == x && p[i + 1] == y && p[i + 2] == z) return read["pointIds"][i / 3];
    }
    // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes on with an
    // empty id and later failures may follow from this one.
    ADD_FAILURE() << "no point at " << x << " " << y << " " << z;
    return "";
  }
  // Takes the number after the dot as the place in the point list: "cx:1.3" reads p[9], p[10] and
  // p[11]. This holds while point numbers and list places agree, so a cage whose list has gaps
  // needs a lookup through pointIds.
  static Vec3 position(const json& read, const std::string& id) {
    const std::size_t at = std::stoul(id.substr(id.find('.') + 1));
    const json& p = read["points"];
    return {p[3 * at], p[3 * at + 1], p[3 * at + 2]};
  }
  // Nothing recorded and nothing sent: the edit found nothing to change.
  void expect_no_step(const std::string& command, const json& args) {
    // The step count has to be taken before the command, so that the last check can show the
    // history did not grow.
    const std::size_t steps = history_steps();
    const json reply = ok(command, args);
    // The command is accepted and answers with a null featureId: asking for what is already there
    // counts as success, not as a refusal.
    EXPECT_EQ(reply["result"]["featureId"], nullptr) << reply;
    EXPECT_TRUE(event_types(reply).empty()) << reply;
    EXPECT_EQ(history_steps(), steps);
  }
  // A plane square to X through (x, 0, 0). The second argument sets the sign and length of the
  // normal, so plane(0, 7) is the same plane as plane(0, 1), and plane(0, -1) faces the other way.
  static json plane(double x, double nx) { return {{"origin", xyz(x, 0, 0)}, {"normal", xyz(nx, 0, 0)}}; }
};

TEST_F(FreeformCageEdits, ASymmetryIsSetReportedKeptAndRemovedAsOneStepEach) {
  box();
  const json before = cage("bd:1");
  const json mirrored = ok("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, 1)}});
  // The box has points at x = -20, 0 and 20. The nine on each outer side pair across x = 0, which
  // makes 18; the other 8 lie on the plane and are their own images.
  const json report = {{"type", "mirror"},
                       {"plane", {{"origin", xyz(0, 0, 0)}, {"normal", xyz(1, 0, 0)}}},
                       {"pairedPoints", 18},
                       {"fixedPoints", 8},
                       {"unpaired", json::array()}};
  EXPECT_EQ(mirrored["result"]["symmetry"], report);
  EXPECT_EQ(mirrored["result"]["type"], "mirror");
  EXPECT_EQ(event_types(mirrored), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Mirror symmetry of FreeformBox1");
  // Reading the cage again shows that the symmetry is kept with the body and was not merely echoed
  // in the reply.
  EXPECT_EQ(cage("bd:1")["symmetry"], report);
  // The same plane again, or its normal at another length, changes nothing; the opposite sign does.
  expect_no_step("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, 1)}});
  expect_no_step("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, 7)}});
  // Turning the normal round pairs the same points, yet it is a recorded change because the
  // reported plane keeps its direction.
  EXPECT_EQ(result_of("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, -1)}})
                ["symmetry"]["plane"]["normal"],
            xyz(-1, 0, 0));

  const json removed = result_of("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "none"}});
  EXPECT_EQ(removed["symmetry"], nullptr);
  EXPECT_EQ(last_step_label(), "Remove symmetry of FreeformBox1");
  // Removing a symmetry that is already gone records nothing, so this call does not add to the
  // undos needed below.
  expect_no_step("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "none"}});
  // Three edits were recorded: the mirror, its turned normal and the removal. Had one of the calls
  // that change nothing recorded a step, three undos would stop short of the first reading.
  for (int step = 0; step < 3; ++step) ok("doc.undo");
  EXPECT_EQ(cage("bd:1"), before);

  // Four copies round the axis of a cylinder cage: its rings pair, its two cap centres are fixed.
  result_of("body.subdiv_cylinder", {{"radius", 10}, {"height", 8}});
  // The axis is given with a direction of length 3 and no origin. The report shows it at unit
  // length and through (0, 0, 0), the origin used when none is named.
  const json turned = result_of("feature.symmetry_cage", {{"body", "bd:2"},
                                                           {"type", "circular"},
                                                           {"axis", {{"direction", xyz(0, 0, 3)}}},
                                                           {"count", 4}});
  // The cage has 26 points: 24 fall into groups of four round the axis, and the 2 on the axis map
  // to themselves whatever the count is.
  EXPECT_EQ(turned["symmetry"], json({{"type", "circular"},
                                      {"axis", {{"origin", xyz(0, 0, 0)}, {"direction", xyz(0, 0, 1)}}},
                                      {"count", 4},
                                      {"pairedPoints", 24},
                                      {"fixedPoints", 2},
                                      {"unpaired", json::array()}}));
  EXPECT_EQ(last_step_label(), "Circular symmetry of FreeformCylinder2");

  // An exact body, there so that a symmetry can be refused for having no cage to act on.
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:3
  const json on = {{"body", "bd:1"}, {"type", "mirror"}};
  // Works on a copy of the mirror arguments and lays the extra keys over it, so one row's
  // additions cannot leak into the next.
  const auto with = [&](json extra) {
    json args = on;
    args.update(extra);
    return args;
  };
  // A row holds a label, the arguments and the error code, then, as far as they are checked, the
  // message id, its arguments, the entities named and the hint id. A count of 1 and the type
  // "radial" break the command's schema; the other rows are well formed and are refused by the
  // command itself.
  expect_refusals(
      "feature.symmetry_cage",
      {
          {"a face id", {{"body", "cf:1.0"}, {"type", "none"}}, "INVALID_ARGUMENT", "id_text.not_body",
           {{"text", "cf:1.0"}}, {"cf:1.0"}, "id_text.not_body.hint_subdiv"},
          {"no such body", {{"body", "bd:9"}, {"type", "none"}}, "UNKNOWN_ENTITY", "entity.unknown_body",
           {{"id", "bd:9"}}, {"bd:9"}, "entity.unknown_body.hint_holds"},
          {"a plane with none", {{"body", "bd:1"}, {"type", "none"}, {"plane", plane(0, 1)}}, "INVALID_ARGUMENT",
           "subdiv.given_type_none_removes", {{"stray", "plane"}}, json::array()},
          {"a count with a mirror", with({{"plane", plane(0, 1)}, {"count", 3}}), "INVALID_ARGUMENT",
           "subdiv.symmetry_stray_key", {{"stray", "count"}, {"type", "mirror"}, {"mirror", "yes"}}},
          {"a plane with a circle", {{"body", "bd:1"}, {"type", "circular"}, {"plane", plane(0, 1)}},
           "INVALID_ARGUMENT", "subdiv.symmetry_stray_key",
           {{"stray", "plane"}, {"type", "circular"}, {"mirror", "no"}}},
          {"a mirror without its plane", on, "INVALID_ARGUMENT", "subdiv.symmetry_missing", {{"mirror", "yes"}}},
          {"a circle without its count",
           {{"body", "bd:1"}, {"type", "circular"}, {"axis", {{"direction", xyz(0, 0, 1)}}}}, "INVALID_ARGUMENT",
           "subdiv.symmetry_missing", {{"mirror", "no"}}},
          {"a normal of no length", with({{"plane", {{"normal", xyz(0, 0, 0)}}}}), "INVALID_ARGUMENT",
           "subdiv.symmetry_vector_no_length", {{"own", "plane"}, {"key", "normal"}}},
          {"a count of 1", {{"body", "bd:2"}, {"type", "circular"}, {"axis", {{"direction", xyz(0, 0, 1)}}},
                            {"count", 1}}, "SCHEMA_VALIDATION_FAILED"},
          {"a radial type", {{"body", "bd:1"}, {"type", "radial"}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // The table checks ids and arguments; this line holds the finished sentence to its words, with
  // the keys `plane` and `normal` joined as plane.normal.
  EXPECT_EQ(error_of("feature.symmetry_cage", with({{"plane", {{"normal", xyz(0, 0, 0)}}}}))["message"],
            "`plane.normal` has no length, so it names no plane.");
  // These refusals come without a message id, so their text is compared in full. plane(20, 1) lies
  // on the box's x = 20 side and the message counts the 9 points there; plane(50, 1) misses the
  // body, so the part in brackets is left out.
  const struct {
    json args;
    const char* message;
    const char* hint;
  } plain[] = {
      {with({{"plane", plane(20, 1)}}),
       "Body bd:1's cage is not symmetric across that plane: no point has a partner there (9 of its 26 points lie on "
       "it).",
       "Nothing was changed. Put the plane through the middle of the body - the centre of query.cage's "
       "cageBoundingBox - and point it the way the body repeats."},
      {with({{"plane", plane(50, 1)}}),
       "Body bd:1's cage is not symmetric across that plane: no point has a partner there.", nullptr},
      {{{"body", "bd:3"}, {"type", "none"}},
       "Body bd:3 is not a subdiv body (representation \"brep\"); feature.symmetry_cage gives a freeform body's cage a "
       "symmetry.",
       "An exact body is mirrored whole with feature.mirror."},
  };
  for (const auto& p : plain) {
    const json error = refused_unchanged("feature.symmetry_cage", p.args);
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["message"], p.message);
    // A null hint in a row means that the hint is not checked, not that the error has none.
    if (p.hint) {
      EXPECT_EQ(error["hint"], p.hint);
    }
    EXPECT_FALSE(error.contains("messageId")) << error;
  }
}

// The first move is undone before the mirror is set, so the places in `before` are still true when
// ids are looked up from it further down.
TEST_F(FreeformCageEdits, PointsMoveUnderOneMotionAndASymmetrysPartnersFollow) {
  box();
  const json before = cage("bd:1");
  // cf:1.0 stands for its four corners, and cx:1.1 is one of them. With the face named twice and
  // the corner as well, a point must still move once, by 5 and not by 10 or 15.
  const json moved = ok("feature.move_cage", {{"entities", {"cf:1.0", "cx:1.1", "cf:1.0"}},
                                              {"type", "translate"},
                                              {"delta", xyz(0, 0, 5)}});
  EXPECT_EQ(moved["result"]["moved"], json({"cx:1.0", "cx:1.1", "cx:1.2", "cx:1.3"}));
  // No symmetry is set yet, so no point can follow another.
  EXPECT_EQ(moved["result"]["followed"], json::array());
  // The repeated face is dropped here, while the corner stays listed although the face already
  // covers it.
  EXPECT_EQ(moved["result"]["entities"], json({"cf:1.0", "cx:1.1"}));
  EXPECT_EQ(moved["result"]["cagePoints"], 26);
  EXPECT_EQ(event_types(moved), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Move 4 points of FreeformBox1");
  // The point began at (-20, -15, -10), so a single translation by 5 along Z leaves it at z = -5.
  EXPECT_EQ(position(cage("bd:1"), "cx:1.3"), (Vec3{-20, -15, -5}));
  ok("doc.undo");
  EXPECT_EQ(cage("bd:1"), before);

  // Mirrored across x = 0: an off-plane point drags its partner by the mirrored delta.
  result_of("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, 1)}});
  const std::string corner = point_at(before, -20, -15, -10);
  const std::string partner = point_at(before, 20, -15, -10);
  const json dragged = result_of("feature.move_cage",
                                 {{"entities", {corner}}, {"type", "translate"}, {"delta", xyz(1, 2, 3)}});
  EXPECT_EQ(dragged["followed"], json({partner}));
  // `moved` counts the named point together with its follower, and the step label counts the same
  // way.
  EXPECT_EQ(dragged["moved"].size(), 2u);
  EXPECT_EQ(last_step_label(), "Move 2 points of FreeformBox1");
  const json after = cage("bd:1");
  EXPECT_EQ(position(after, corner), (Vec3{-19, -13, -7}));
  // The partner gets the delta with its X turned round, (-1, 2, 3): 20 - 1 = 19, -15 + 2 = -13 and
  // -10 + 3 = -7.
  EXPECT_EQ(position(after, partner), (Vec3{19, -13, -7}));
  // Both halves moved as mirror images, so the 18 paired points still pair.
  EXPECT_EQ(after["symmetry"]["pairedPoints"], 18);
  // A point on the plane, moved across it, stays; a scale about the one point named moves nothing.
  const std::string middle = point_at(before, 0, -15, -10);
  // For a point on the plane the part of the delta across it is dropped. Here (4, 0, 0) becomes
  // (0, 0, 0), which leaves nothing to record.
  expect_no_step("feature.move_cage", {{"entities", {middle}}, {"type", "translate"}, {"delta", xyz(4, 0, 0)}});
  expect_no_step("feature.move_cage",
                 {{"entities", {middle}}, {"type", "scale"}, {"center", xyz(0, -15, -10)}, {"factor", 2}});
  // The same point with some motion along the plane: (4, 0, 1) becomes (0, 0, 1), so z goes from
  // -10 to -9 while x stays 0.
  const json slid = result_of("feature.move_cage",
                              {{"entities", {middle}}, {"type", "translate"}, {"delta", xyz(4, 0, 1)}});
  EXPECT_EQ(slid["moved"], json({middle}));
  EXPECT_EQ(position(cage("bd:1"), middle), (Vec3{0, -15, -9}));

  // Four copies round Z: a quarter turn of one ring point turns all four.
  result_of("body.subdiv_cylinder", {{"radius", 10}, {"height", 8}});
  result_of("feature.symmetry_cage",
            {{"body", "bd:2"}, {"type", "circular"}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"count", 4}});
  // With a height of 8 the rings end at z = -4 and z = 4, so this point lies on the lower one, at
  // the radius of 10.
  const std::string ring = point_at(cage("bd:2"), 10, 0, -4);
  const json quarter = result_of("feature.move_cage", {{"entities", {ring}},
                                                       {"type", "rotate"},
                                                       {"axis", {{"direction", xyz(0, 0, 1)}}},
                                                       {"angle", 90}});
  // A quarter turn carries each of the four points to the place its neighbour had. The set of
  // places is unchanged, but they count as moved because each id now has another position.
  EXPECT_EQ(quarter["moved"].size(), 4u);
  EXPECT_EQ(quarter["followed"].size(), 3u);
  EXPECT_EQ(last_step_label(), "Rotate 4 points of FreeformCylinder2");

  // Saved and reopened, the recipe moves the same points to the same places.
  const json edited = cage("bd:1");
  TempDir files;
  const fs::path path = files / "moved.kelvo";
  result_of("doc.save", {{"path", path.string()}});
  // The new document replaces the edited one before the file is opened, so the cage compared below
  // has been read back from disk.
  result_of("doc.new");
  result_of("doc.open", {{"path", path.string()}});
  EXPECT_EQ(cage("bd:1"), edited);
}

// Needs three bodies in this order: bd:1 takes the edits, bd:2 is a second cage for the row that
// mixes bodies, and bd:3 is exact and has no cage.
TEST_F(FreeformCageEdits, BadPartsAndMotionsAreRefusedWithNothingChanged) {
  box();
  result_of("body.subdiv_box", {{"width", 4}, {"depth", 4}, {"height", 4}});  // bd:2
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});        // bd:3
  // Builds a valid translation and lays a row's extra keys over it. A key that exists already is
  // replaced, so the row with a delta of minus zero swaps the delta and keeps the rest.
  const auto slide = [](json entities, json extra = json::object()) {
    json args = {{"entities", std::move(entities)}, {"type", "translate"}, {"delta", xyz(0, 0, 1)}};
    args.update(extra);
    return args;
  };
  // A valid turn that the rows below alter. An angle of -360 passes the schema and is refused by
  // the command, since a whole turn changes nothing, while 361 is already outside the schema's
  // range.
  const json turn = {{"entities", {"cx:1.0"}}, {"type", "rotate"}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 30}};
  const auto rotate = [&](json extra) {
    json args = turn;
    args.update(extra);
    return args;
  };
  const json grow = {{"entities", {"cx:1.0"}}, {"type", "scale"}, {"center", xyz(0, 0, 0)}, {"factor", 2}};
  const auto scale = [&](json extra) {
    json args = grow;
    args.update(extra);
    return args;
  };
  // The reason inside the refusal is a message of its own, with text, id and arguments, and is
  // compared as one nested value.
  json not_a_number = {{"message", "point 0 would move to a position that is not a number"},
                       {"messageId", "subdiv.point_not_a_number"},
                       {"messageArgs", {{"point", 0}}}};
  // Some rows also fix the order of checks. With cx:1.0, cf:2.0 and "junk", the second body is
  // reported before the unreadable entry; with cx:1.99 and cf:1.24 the face is reported and not
  // the point. Numbers start at 0, so with 24 faces, 48 edges and 26 points the first ones refused
  // are 24, 48 and 26.
  expect_refusals(
      "feature.move_cage",
      {
          {"a body id", slide({"bd:1"}), "INVALID_ARGUMENT", "subdiv.cage_point_edge_face", {{"text", "bd:1"}},
           {"bd:1"}},
          {"no id", slide({"cx:1.0", "cx 1"}), "INVALID_ARGUMENT", "subdiv.cage_point_edge_face", {{"text", "cx 1"}},
           json::array()},
          {"two bodies", slide({"cx:1.0", "cf:2.0", "junk"}), "INVALID_ARGUMENT", "subdiv.parts_two_different_bodies",
           {{"first", "cx:1.0"}, {"text", "cf:2.0"}}, {"cx:1.0", "cf:2.0"}},
          {"no such body", slide({"cx:7.0"}), "UNKNOWN_ENTITY", "entity.unknown_body.names_nothing",
           {{"id", "bd:7"}, {"first", "cx:7.0"}}, {"cx:7.0"}, "entity.unknown_body.hint_holds"},
          {"a face before a point", slide({"cx:1.99", "cf:1.24"}), "UNKNOWN_ENTITY", "cage_name.face_out_of_range",
           {{"body", "bd:1"}, {"count", "24"}, {"id", "cf:1.24"}}, {"cf:1.24"}},
          {"an edge past the names", slide({"ce:1.48"}), "UNKNOWN_ENTITY", "cage_name.edge_out_of_range",
           {{"body", "bd:1"}, {"count", "48"}, {"id", "ce:1.48"}}, {"ce:1.48"}},
          {"a point past the cage", slide({"cx:1.26"}), "UNKNOWN_ENTITY", "cage_name.point_out_of_range",
           {{"body", "bd:1"}, {"count", "26"}, {"id", "cx:1.26"}}, {"cx:1.26"}},
          {"translate with an angle", slide({"cx:1.0"}, {{"angle", 5}}), "INVALID_ARGUMENT",
           "subdiv.stray_with_translate", json::object(), json::array()},
          {"translate without delta", {{"entities", {"cx:1.0"}}, {"type", "translate"}}, "INVALID_ARGUMENT",
           "sketch.move.translate_needs_delta", json::object(), json::array(),
           "sketch.move.translate_needs_delta.hint_subdiv"},
          {"a delta of minus zero", slide({"cx:1.0"}, {{"delta", xyz(0, 0, -0.0)}}), "INVALID_ARGUMENT",
           "subdiv.delta_zero_nothing_would", {{"example", "{x:0, y:0, z:5}"}}},
          {"rotate with delta and center", rotate({{"delta", xyz(1, 0, 0)}, {"center", xyz(0, 0, 0)}}),
           "INVALID_ARGUMENT", "subdiv.stray_with_rotate", {{"stray", "delta"}}},
          {"rotate without angle", {{"entities", {"cx:1.0"}}, {"type", "rotate"}, {"axis", {{"direction", xyz(0, 0, 1)}}}},
           "INVALID_ARGUMENT", "subdiv.rotate_needs_axis_angle", json::object()},
          {"an axis of no length", rotate({{"axis", {{"direction", xyz(0, 0, 0)}}}}), "INVALID_ARGUMENT",
           "subdiv.axis_direction_length_names", {{"example", "{x:0, y:0, z:1}"}}},
          {"a whole turn", rotate({{"angle", -360}}), "INVALID_ARGUMENT", "sketch.move.angle_whole_turns",
           json::object(), json::array(), "sketch.move.angle_whole_turns.hint_subdiv"},
          {"scale with an axis", scale({{"axis", {{"direction", xyz(0, 0, 1)}}}}), "INVALID_ARGUMENT",
           "subdiv.stray_with_scale", {{"stray", "axis"}}},
          {"scale without a centre", {{"entities", {"cx:1.0"}}, {"type", "scale"}, {"factor", 2}}, "INVALID_ARGUMENT",
           "sketch.move.scale_needs_center_and_factor", json::object(), json::array(),
           "sketch.move.scale_needs_center_and_factor.hint_subdiv"},
          {"a factor of 0", scale({{"factor", 0}}), "INVALID_ARGUMENT", "sketch.move.factor_not_positive",
           json::object(), json::array(), "sketch.move.factor_not_positive.hint_subdiv"},
          {"a factor of 1", scale({{"factor", 1}}), "INVALID_ARGUMENT", "sketch.move.factor_one", json::object(),
           json::array(), "sketch.move.factor_one.hint_subdiv"},
          {"a factor past every double", scale({{"factor", 1e308}}), "INVALID_ARGUMENT", "feature.move_cage.refused",
           {{"id", "bd:1"}, {"reason", not_a_number}}, {"bd:1"}},
          {"an angle past a turn", rotate({{"angle", 361}}), "SCHEMA_VALIDATION_FAILED"},
          {"a preview", slide({"cx:1.0"}, {{"preview", true}}), "SCHEMA_VALIDATION_FAILED"},
          {"a delta without z", slide({"cx:1.0"}, {{"delta", {{"x", 1}, {"y", 0}}}}), "SCHEMA_VALIDATION_FAILED"},
          {"no parts", slide(json::array()), "SCHEMA_VALIDATION_FAILED"},
      });
  // 1e308 is still a finite double. Each point of this box has a coordinate of size 10 or more,
  // and multiplying that by 1e308 passes the largest double, about 1.8e308, so the new position is
  // infinite.
  EXPECT_EQ(error_of("feature.move_cage", scale({{"factor", 1e308}}))["message"],
            "Body bd:1's cage points cannot be moved: point 0 would move to a position that is not a number.");
  const json exact = refused_unchanged("feature.move_cage", slide({"cx:3.0"}));
  EXPECT_EQ(exact["message"],
            "Body bd:3 is not a subdiv body (representation \"brep\"); feature.move_cage moves the points of a freeform "
            "body's cage.");
  EXPECT_EQ(exact["hint"], "An exact body moves whole with feature.move, and its faces with feature.press_pull.");
  // The request named a point, but the refusal names the body, since the body's kind is what rules
  // the edit out.
  EXPECT_EQ(exact["entities"], json({"bd:3"}));
}

TEST_F(FreeformCageEdits, FacesExtrudeIntoWallsThatKeepTheSurfaceWhole) {
  box();
  const json before = cage("bd:1");
  const json extruded = ok("feature.extrude_cage", {{"faces", {"cf:1.20", "cf:1.20"}}, {"distance", 5}});
  const json& result = extruded["result"];
  EXPECT_EQ(result["faces"], json({"cf:1.20"}));
  // The walls take the numbers after the last of the 24 faces, 23, and the pushed face keeps its
  // own id.
  EXPECT_EQ(result["walls"], json({"cf:1.24", "cf:1.25", "cf:1.26", "cf:1.27"}));
  EXPECT_EQ(result["regions"], json({{{"faces", {"cf:1.20"}}, {"direction", xyz(0, 0, 1)}}}));
  EXPECT_EQ(result["distance"], 5);
  // Lifting one four-sided face adds 4 points (26 + 4 = 30), 4 walls (24 + 4 = 28) and 8 edges,
  // four round the lifted face and four up the corners (48 + 8 = 56). The sum 30 - 56 + 28 is
  // still 2, as for a closed box.
  EXPECT_EQ(result["cagePoints"], 30);
  EXPECT_EQ(result["cageFaces"], 28);
  EXPECT_EQ(result["cageEdges"], 56);
  // The top lies at half the height, z = 10, and a distance of 5 along (0, 0, 1) takes it to 15.
  EXPECT_EQ(result["cageBoundingBox"]["max"]["z"], 15);
  EXPECT_EQ(event_types(extruded), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(last_step_label(), "Extrude 1 face of FreeformBox1");
  const json read = cage("bd:1");
  EXPECT_EQ(read["closed"], true);
  EXPECT_EQ(read["edges"].back()["id"], "ce:1.55");
  const json drawn = result_of("query.tessellate", {{"bodyId", "bd:1"}, {"segments", 16}});
  // The drawn triangles are counted apart from the cage. An Euler number of 2 belongs to a closed
  // surface without a tunnel, so a wall left out or joined badly would show here.
  const test::SurfaceCount count = test::count_surface(drawn["positions"].get<std::vector<double>>(),
                                                       drawn["indices"].get<std::vector<std::uint32_t>>());
  EXPECT_EQ(count.euler(), 2);
  EXPECT_TRUE(count.closed_oriented);
  // Two faces sharing an edge move as one patch; undo gives each cage back exactly.
  const json again = result_of("feature.extrude_cage", {{"faces", {"cf:1.23", "cf:1.22"}}, {"distance", -2}});
  // Two joined quads have six outer edges and so get six walls. Pushed out one by one they would
  // have eight, two of them back to back along the shared edge.
  EXPECT_EQ(again["walls"].size(), 6u);
  EXPECT_EQ(again["regions"].size(), 1u);
  EXPECT_EQ(last_step_label(), "Extrude 2 faces of FreeformBox1");
  ok("doc.undo");
  // `read` was taken after the first extrusion, so this undo must remove the second one and leave
  // the first in place.
  EXPECT_EQ(cage("bd:1"), read);
  ok("doc.undo");
  EXPECT_EQ(cage("bd:1"), before);

  // A face on a sheet's open rim grows a wall there too.
  result_of("body.subdiv_plane", {{"width", 4}, {"depth", 4}});  // bd:2
  EXPECT_EQ(result_of("feature.extrude_cage", {{"faces", {"cf:2.0"}}, {"distance", 1}})["walls"].size(), 4u);
  EXPECT_EQ(cage("bd:2")["closed"], false);
  // On a mirrored body only the named face moves; its new points have no partners.
  result_of("feature.symmetry_cage", {{"body", "bd:1"}, {"type", "mirror"}, {"plane", plane(0, 1)}});
  result_of("feature.extrude_cage", {{"faces", {"cf:1.4"}}, {"distance", 3}});
  const json symmetry = cage("bd:1")["symmetry"];
  // The two undos above took the cage back to 26 points, so the four new ones are numbered from
  // 26.
  EXPECT_EQ(symmetry["unpaired"], json({"cx:1.26", "cx:1.27", "cx:1.28", "cx:1.29"}));
  // Points without a partner do not end the symmetry: it stays on the body with its plane and
  // lists them as unpaired.
  EXPECT_EQ(symmetry["plane"]["normal"], xyz(1, 0, 0));

  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});  // bd:3
  box();                                                                // bd:4
  // The 16 side faces are numbered first, so 0 to 15 make a closed ring round the box, and 16 to
  // 23 are its bottom and top.
  json every = json::array();
  json ring = json::array();
  for (int f = 0; f < 24; ++f) every.push_back("cf:4." + std::to_string(f));
  for (int f = 0; f < 16; ++f) ring.push_back("cf:4." + std::to_string(f));
  // The reason lists six faces and counts the rest: 24 - 6 = 18 more for the whole box and 16 - 6
  // = 10 more for the ring. The ring does have edges for walls, but its faces point in opposite
  // ways.
  const struct {
    const char* what;
    json faces;
    const char* reason;
    json reason_args;
  } algorithm[] = {
      {"every face", every, "subdiv.extrude.whole_surface", {{"faces", "0, 1, 2, 3, 4, 5"}, {"more", 18}}},
      {"the ring of sides", ring, "subdiv.extrude.opposite_ways", {{"faces", "0, 1, 2, 3, 4, 5"}, {"more", 10}}},
  };
  for (const auto& a : algorithm) {
    SCOPED_TRACE(a.what);
    const json error = refused_unchanged("feature.extrude_cage", {{"faces", a.faces}, {"distance", 5}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], "feature.extrude_cage.refused") << error;
    EXPECT_EQ(error["messageArgs"]["id"], "bd:4") << error;
    // Both cases share the outer message id, so the nested reason is what tells them apart.
    EXPECT_EQ(error["messageArgs"]["reason"]["messageId"], a.reason) << error;
    EXPECT_EQ(error["messageArgs"]["reason"]["messageArgs"], a.reason_args) << error;
    EXPECT_EQ(error["entities"], json({"bd:4"}));
  }
  EXPECT_EQ(error_of("feature.extrude_cage", {{"faces", every}, {"distance", 5}})["message"],
            "Body bd:4's faces cannot be extruded: faces 0, 1, 2, 3, 4, 5 and 18 more are the whole closed surface, "
            "so there is no edge for a wall to grow from; moving every face would only move the body.");
  expect_refusals(
      "feature.extrude_cage",
      {
          {"an edge id", {{"faces", {"ce:4.0"}}, {"distance", 1}}, "INVALID_ARGUMENT", "id_text.not_cage_face",
           {{"text", "ce:4.0"}}, {"ce:4.0"}},
          {"two bodies", {{"faces", {"cf:4.0", "cf:2.0"}}, {"distance", 1}}, "INVALID_ARGUMENT",
           "subdiv.faces_two_different_bodies", {{"first", "cf:4.0"}, {"text", "cf:2.0"}}, {"cf:4.0", "cf:2.0"}},
          {"a face past the cage", {{"faces", {"cf:4.24"}}, {"distance", 1}}, "UNKNOWN_ENTITY",
           "cage_name.face_out_of_range", {{"body", "bd:4"}, {"count", "24"}, {"id", "cf:4.24"}}, {"cf:4.24"}},
          {"distance 0", {{"faces", {"cf:4.0"}}, {"distance", 0}}, "INVALID_ARGUMENT", "subdiv.distance_would_put_every",
           json::object(), json::array()},
          {"distance 10001", {{"faces", {"cf:4.0"}}, {"distance", 10001}}, "SCHEMA_VALIDATION_FAILED"},
          {"no distance", {{"faces", {"cf:4.0"}}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // 10000 is still accepted, while 10001 is refused by the schema above, so the limit itself
  // belongs to the range.
  EXPECT_EQ(ask("feature.extrude_cage", {{"faces", {"cf:2.0"}}, {"distance", 10000}})["ok"], true);
  const json exact = refused_unchanged("feature.extrude_cage", {{"faces", {"cf:3.0"}}, {"distance", 1}});
  EXPECT_EQ(exact["message"], "Body bd:3 is not a subdiv body (representation \"brep\"); feature.extrude_cage pushes "
                              "out the faces of a freeform body's cage.");
  EXPECT_EQ(exact["hint"], "An exact body's faces are pushed and pulled with feature.press_pull.");
}

TEST_F(FreeformCageEdits, TheCommandListShowsTheEditsAndTheirArguments) {
  const json listed = result_of("query.commands", {{"filter", "_cage"}})["commands"];
  // The commands arrive as a list; keying them by name keeps the checks free of the order they are
  // listed in.
  std::map<std::string, json> by_name;
  for (const json& command : listed) by_name[command["name"]] = command;
  for (const char* name : {"feature.extrude_cage", "feature.move_cage", "feature.symmetry_cage"}) {
    // A missing name has to stop the test here, because operator[] on the map would otherwise add
    // a null entry and the checks below would fail for a misleading reason.
    ASSERT_TRUE(by_name.contains(name)) << name;
    EXPECT_EQ(by_name[name]["readOnly"], false) << name;
    const json& properties = by_name[name]["schema"]["properties"];
    EXPECT_TRUE(properties.contains("group") && properties.contains("expressions")) << name;
    // This agrees with the move test, where a request with a `preview` key fails schema
    // validation.
    EXPECT_FALSE(properties.contains("preview")) << name;
    // The search is for these exact words, so a summary that words its list of refusals
    // differently fails here.
    EXPECT_TRUE(by_name[name]["summary"].get<std::string>().find("Refused, by name:") != std::string::npos) << name;
  }
  EXPECT_EQ(by_name["feature.move_cage"]["schema"]["required"], json({"entities", "type"}));
  // The number is compared as text because JSON values 10000 and 10000.0 compare equal, while
  // dump() writes them differently.
  EXPECT_EQ(by_name["feature.extrude_cage"]["schema"]["properties"]["distance"]["maximum"].dump(), "10000");
}

}  // namespace
}  // namespace kelvo
