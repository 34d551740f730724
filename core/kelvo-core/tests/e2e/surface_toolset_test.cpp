// The surface toolset end to end on the real kelvo-core: boxes taken apart into sheets and sewn
// back, cells filled between sheets, sheets offset, flipped, thickened, extended and untrimmed, each
// undone and refused with its exact codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives the sheet-modelling commands of a running core with JSON requests and compares replies,
// events, step labels and measured areas or volumes with figures worked out by hand. The fixture
// opens a new document before each test, so the first body made is bd:1 and its faces are fc:1.x,
// ids the tests write out literally. A test gets its sheets by unstitching a solid or offsetting a
// face, then feeds them to the command under test. The model carries over from step to step within
// a test, so an added or dropped edit shifts what later undos take back.
class SurfaceToolset : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // The origin is the corner with the smallest coordinates, not the centre: a 10 x 20 x 30 box at
  // (0, 0, 0) reaches to (10, 20, 30). Bounding boxes and keep points below are worked out from
  // that.
  std::string box(double width, double depth, double height, json origin = xyz(0, 0, 0)) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
  }
  // Asks about a single entity, so its entry is the first and sole one wanted from the reply.
  // Works for body ids and for face ids.
  json measured(const std::string& entity) {
    return result_of("query.measure", {{"entities", {entity}}})["entities"][0];
  }
  double area(const std::string& body) { return measured(body)["area"]; }
  // Counts features rather than undo steps, so a test can tell that an edit added one and that its
  // undo took it away again.
  std::size_t feature_count() { return result_of("query.features")["features"].size(); }
  // Built in the same shape as a reply's boundingBox, so the two can be compared whole. That
  // comparison is exact, with no rounding allowance.
  static json box_of(const json& min, const json& max) { return {{"max", max}, {"min", min}}; }
  static bool holds(const json& list, const json& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  }
};

// Equal to within what a measured coordinate drifts by.
bool same_mm(double a, double b) { return std::abs(a - b) < 1e-9; }

TEST_F(SurfaceToolset, UnstitchABoxFillItAndStitchItBack) {
  box(10, 20, 30);
  // The ids the box's six faces have before the parting. The test does not fix which of them stays
  // on bd:1, just that it is one of these.
  const std::set<std::string> box_faces = {"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"};
  // ok gives the whole reply, with its events next to the result, where result_of gives the result
  // alone. Use ok wherever the event payload is checked as well.
  const json apart = ok("feature.unstitch", {{"body", "bd:1"}});
  const json& made = apart["result"];
  ASSERT_EQ(made["bodyIds"].size(), 6u) << made;
  EXPECT_EQ(made["bodyIds"][0], "bd:1");
  EXPECT_EQ(made["boundingBox"], box_of(xyz(0, 0, 0), xyz(10, 20, 30)));
  EXPECT_EQ(apart["events"][0]["payload"]["bodyIds"], made["bodyIds"]);
  EXPECT_EQ(last_step_label(), "Unstitch Box1");
  // The face that keeps the body keeps its id too.
  ASSERT_EQ(made["faceIds"]["bd:1"].size(), 1u);
  EXPECT_TRUE(box_faces.contains(made["faceIds"]["bd:1"][0].get<std::string>())) << made;
  // Largest first, the order in which the sheets are handed out: the x faces are 20 x 30 = 600,
  // the y faces 10 x 30 = 300, the z faces 10 x 20 = 200. Later steps pick sheets by index on the
  // strength of this order.
  const double areas[] = {600, 600, 300, 300, 200, 200};
  std::vector<std::string> sheets;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string id = made["bodyIds"][i];
    sheets.push_back(id);
    EXPECT_NEAR(area(id), areas[i], 1e-6) << id;
    // The first sheet is the old body itself, so the numbered names start at the second one: index
    // 1 is "Box1 (2)" and index 5 is "Box1 (6)".
    if (i > 0) {
      EXPECT_EQ(name_of(id), "Box1 (" + std::to_string(i + 1) + ")");
    }
  }

  // The six sheets enclose one cell; the sheets stay as they were.
  const json filled = ok("feature.boundary_fill", {{"bodies", sheets}});
  ASSERT_EQ(filled["result"]["bodyIds"].size(), 1u) << filled;
  const std::string cell = filled["result"]["bodyIds"][0];
  EXPECT_EQ(name_of(cell), "Box1 fill");
  EXPECT_NEAR(volume(cell), 6000, 1e-6);
  EXPECT_EQ(filled["result"]["boundingBox"], box_of(xyz(0, 0, 0), xyz(10, 20, 30)));
  EXPECT_EQ(filled["events"][0]["payload"]["bodyIds"], json::array({cell}));
  EXPECT_EQ(last_step_label(), "Boundary fill Box1");
  // Filling must not consume or alter its operands, unlike stitching further down, which takes in
  // all but the first.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(area(sheets[i]), areas[i], 1e-6);
  // Both keep points lie inside the one 10 x 20 x 30 cell, so they pick it twice and still yield a
  // single body. The two undos that follow take back this fill and the one before it, leaving the
  // six sheets.
  const json kept = result_of("feature.boundary_fill", {{"bodies", sheets}, {"keep", {xyz(5, 10, 15), xyz(1, 1, 1)}}});
  EXPECT_EQ(kept["bodyIds"].size(), 1u) << kept;
  ok("doc.undo");
  ok("doc.undo");

  json many = json::array();
  for (int i = 0; i < 65; ++i) many.push_back(xyz(5, 10, 15));
  // Placed at x = 50, well clear of the sheets. It is made after the undos above so that it
  // survives them, and it serves the stitch refusals further down too.
  const std::string solid = box(4, 4, 4, xyz(50, 0, 0));
  // A case holds a label, the request, the expected code, then the message id, its arguments, the
  // entities named and the hint id, as far as they are given. The point (0, 10, 15) lies on the
  // sheet at x = 0 and (50, 10, 15) lies outside the box, so neither settles on a cell. An
  // id-shaped text such as bd:99 is listed among the entities although no such body exists; a
  // plain word such as box leaves that list empty.
  expect_refusals(
      "feature.boundary_fill",
      {{"65 keep points", {{"bodies", sheets}, {"keep", many}}, "SCHEMA_VALIDATION_FAILED"},
       {"no keep point", {{"bodies", sheets}, {"keep", json::array()}}, "SCHEMA_VALIDATION_FAILED"},
       {"a preview", {{"bodies", sheets}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
       {"two sheets that enclose nothing", {{"bodies", {sheets[0], sheets[1]}}}, "NOTHING_TO_MEET",
        "body_edit.those_sheets_enclose_volume", json::object(), json::array()},
       {"a point on a wall", {{"bodies", sheets}, {"keep", {xyz(0, 10, 15)}}}, "INVALID_ARGUMENT",
        "boundary_fill.keep_ambiguous"},
       {"a point in no cell", {{"bodies", sheets}, {"keep", {xyz(50, 10, 15)}}}, "INVALID_ARGUMENT",
        "boundary_fill.keep_ambiguous"},
       {"a sheet twice", {{"bodies", {sheets[0], sheets[0]}}}, "INVALID_ARGUMENT", "named_twice.bodies",
        {{"id", sheets[0]}}, {sheets[0]}, "named_twice.bodies.hint_modify"},
       {"a solid", {{"bodies", {sheets[0], solid}}}, "INVALID_ARGUMENT", "body_edit.solid_boundary_fill_takes",
        {{"id", solid}}, {solid}},
       {"no such body", {{"bodies", {"bd:99"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
       {"no id at all", {{"bodies", {"box"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "box"}}, json::array()}});
  // The hint ends with the kernel's sentence, which names the point.
  const json wall = error_of("feature.boundary_fill", {{"bodies", sheets}, {"keep", {xyz(0, 10, 15)}}});
  EXPECT_EQ(wall["messageArgs"]["reason"]["messageId"], "kernel.keep_point_does_not_name_exactly_one_cell") << wall;
  EXPECT_TRUE(wall["hint"].get<std::string>().ends_with(wall["messageArgs"]["reason"]["message"].get<std::string>() + "."))
      << wall;
  // 15 is the z of the refused point (0, 10, 15), which shows that the sentence carries the actual
  // coordinates.
  EXPECT_NE(wall["hint"].get<std::string>().find("15"), std::string::npos) << wall;

  // Sewn back, largest first: a solid again, the other five consumed; undone, six sheets again.
  const json sewn = ok("feature.stitch", {{"bodies", sheets}});
  const json& stitched = sewn["result"];
  EXPECT_EQ(stitched["bodyId"], "bd:1");
  // The first body named is the one that lives on. The others are reported as removed in the order
  // they were passed in, so this compares against the tail of the list.
  EXPECT_EQ(stitched["removedBodyIds"], json(std::vector<std::string>(sheets.begin() + 1, sheets.end())));
  // The sheet member is left out for a solid instead of being sent as false, so its absence is
  // what tells that the six faces closed up.
  EXPECT_FALSE(stitched.contains("sheet")) << stitched;
  EXPECT_EQ(stitched["faceIds"].size(), 6u);
  EXPECT_EQ(stitched["boundingBox"], box_of(xyz(0, 0, 0), xyz(10, 20, 30)));
  // The event names all six bodies, the consumed ones included, while the result splits them into
  // the survivor and the removed.
  EXPECT_EQ(sewn["events"][0]["payload"]["bodyIds"], json(sheets));
  EXPECT_NEAR(volume("bd:1"), 6000, 1e-6);
  EXPECT_EQ(last_step_label(), "Stitch Box1");
  EXPECT_FALSE(ask("query.measure", {{"entities", {sheets[1]}}})["ok"].get<bool>());
  ok("doc.undo");
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(area(sheets[i]), areas[i], 1e-6);
  // The same six sheets close the same volume, but with surface set the result stays a sheet. The
  // undo after it brings the separate sheets back for the refusals below.
  EXPECT_EQ(result_of("feature.stitch", {{"bodies", sheets}, {"surface", true}})["sheet"], true);
  ok("doc.undo");

  // Two sheets half a millimetre apart: refused at the default tolerance, sewn at 1 mm.
  const std::string left = box(10, 10, 10, xyz(100, 0, 0));
  // The left box ends at x = 110 and this one starts at 110.5. Both tops are at z = 10 and are
  // offset by 1, so the two sheets lie level at z = 11 with a gap of 0.5 between their facing
  // edges.
  const std::string right = box(10, 10, 10, xyz(110.5, 0, 0));
  const std::string left_top = result_of("feature.offset", {{"faces", {face_facing(left, 1)}}, {"distance", 1}})["bodyId"];
  const std::string right_top = result_of("feature.offset", {{"faces", {face_facing(right, 1)}}, {"distance", 1}})["bodyId"];
  // The first case rests on the default tolerance, which the message quotes as 0.010000: the gap
  // of 0.5 is fifty times that. The other operands are the box sheets, still separate because both
  // stitches were undone.
  expect_refusals(
      "feature.stitch",
      {{"half a millimetre apart", {{"bodies", {left_top, right_top}}}, "NOTHING_TO_MEET", "body_edit.stitch_sheets_apart",
        {{"tolerance", "0.010000"}}, json::array()},
       {"a solid", {{"bodies", {sheets[0], solid}}}, "INVALID_ARGUMENT", "body_edit.solid_stitch_sews_sheet",
        {{"id", solid}}, {solid}},
       {"a sheet twice", {{"bodies", {sheets[0], sheets[0]}}}, "INVALID_ARGUMENT", "named_twice.bodies",
        {{"id", sheets[0]}}, {sheets[0]}, "named_twice.bodies.hint_modify"},
       {"no such body", {{"bodies", {sheets[0], "bd:99"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
        {"bd:99"}},
       {"one body", {{"bodies", {sheets[0]}}}, "SCHEMA_VALIDATION_FAILED"},
       {"no tolerance", {{"bodies", sheets}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"}});
  // With a tolerance of 1 the 0.5 gap is bridged. The joined top is still open all round, so it
  // remains a sheet without surface being asked for.
  const json closed = result_of("feature.stitch", {{"bodies", {left_top, right_top}}, {"tolerance", 1}});
  EXPECT_EQ(closed["removedBodyIds"], json::array({right_top}));
  EXPECT_EQ(closed["sheet"], true);

  // sheets[2] is already a single face, so there is nothing to part. A face id is refused as not
  // being a body before the question of its existence comes up, whereas bd:99 has the right form
  // and fails on lookup.
  expect_refusals(
      "feature.unstitch",
      {{"one face", {{"body", sheets[2]}}, "INVALID_ARGUMENT", "body_edit.already_single_face_nothing",
        {{"body", sheets[2]}}, {sheets[2]}},
       {"a face", {{"body", "fc:1.0"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.0"}}, {"fc:1.0"}},
       {"no id", {{"body", "hello"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "hello"}}, json::array()},
       {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}}});
}

TEST_F(SurfaceToolset, OffsetATopThenFlipAndThickenIt) {
  box(10, 20, 5);
  const std::string top = face_facing("bd:1", 1);
  const json offset = ok("feature.offset", {{"faces", {top}}, {"distance", 2}});
  const json& sheet = offset["result"];
  const std::string id = sheet["bodyId"];
  EXPECT_EQ(id, "bd:2");
  EXPECT_EQ(sheet["name"], "Offset2");
  EXPECT_EQ(sheet["sheet"], true);
  // The box top is at z = 5 and the offset is 2 along its outward normal, so the sheet lies flat
  // at z = 7. The volume check below shows that the source box is left as it was.
  EXPECT_EQ(sheet["boundingBox"], box_of(xyz(0, 0, 7), xyz(10, 20, 7)));
  EXPECT_EQ(offset["events"][0]["payload"]["bodyIds"], json::array({id}));
  EXPECT_NEAR(area(id), 200, 1e-6);
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  const json sheet_faces = sheet["faceIds"];
  ASSERT_EQ(sheet_faces.size(), 1u);

  // A dry run changes nothing; front lays the wall on the normals' side, up.
  const json preview = ok("feature.thicken", {{"body", id}, {"thickness", 2}, {"preview", true}});
  // Compared whole, so a stray member such as faceIds in a preview reply would fail here. The box
  // is the one the real edit gives next: from the sheet at z = 7 up by 2 to 9.
  EXPECT_EQ(preview["result"], json({{"preview", true}, {"bodyId", id}, {"boundingBox", box_of(xyz(0, 0, 7), xyz(10, 20, 9))}}));
  // Passes whether the events member is missing or present and empty.
  EXPECT_TRUE(preview.value("events", json::array()).empty());
  // The baseline for the feature counts in the rest of this test: the source box and the offset
  // sheet are in the model, and no thicken or flip is.
  const std::size_t features = feature_count();
  const json thick = ok("feature.thicken", {{"body", id}, {"thickness", 2}});
  EXPECT_EQ(thick["result"]["bodyId"], id);
  EXPECT_EQ(thick["result"]["boundingBox"], box_of(xyz(0, 0, 7), xyz(10, 20, 9)));
  // The sheet's own face survives as one side of the wall, so references to it stay good after
  // thickening.
  EXPECT_TRUE(holds(thick["result"]["faceIds"], sheet_faces[0])) << thick;
  EXPECT_FALSE(thick["result"].contains("sheet"));
  EXPECT_EQ(thick["events"][0]["payload"]["bodyIds"], json::array({id}));
  // 200 of area times 2 of thickness. The same figure holds for each side setting, since the side
  // moves the wall without changing its size.
  EXPECT_NEAR(volume(id), 400, 1e-6);
  EXPECT_EQ(last_step_label(), "Thicken Offset2");
  EXPECT_EQ(feature_count(), features + 1);
  expect_refusals("feature.thicken", {{"already a solid", {{"body", id}, {"thickness", 2}}, "INVALID_ARGUMENT",
                                       "body_edit.already_solid_thicken_gives", {{"body", id}}, {id}}});
  ok("doc.undo");

  struct Case {
    const char* side;
    double low;
    double high;
    bool keeps_face;
  };
  // Back runs from z = 7 down to 5, so one wall face still lies on the sheet and keeps its id.
  // Middle spreads 1 to each side, 6 to 8, so no wall face is left at z = 7 and the id goes. Each
  // pass undoes its thicken so that the next starts from a sheet again.
  for (const Case& c : {Case{"back", 5, 7, true}, Case{"middle", 6, 8, false}}) {
    SCOPED_TRACE(c.side);
    const json made = result_of("feature.thicken", {{"body", id}, {"thickness", 2}, {"side", c.side}});
    EXPECT_EQ(made["boundingBox"], box_of(xyz(0, 0, c.low), xyz(10, 20, c.high)));
    EXPECT_EQ(holds(made["faceIds"], sheet_faces[0]), c.keeps_face) << made;
    EXPECT_NEAR(volume(id), 400, 1e-6);
    ok("doc.undo");
  }

  // Flipped twice: the same faces, two features; flipped once, front is down.
  const json flipped = ok("feature.flip_normal", {{"body", id}});
  // A flip reverses the normal but keeps the face ids, so the direction cannot be read from this
  // reply. The thicken that follows is what makes it visible.
  EXPECT_EQ(flipped["result"]["faceIds"], sheet_faces);
  EXPECT_EQ(flipped["result"]["sheet"], true);
  EXPECT_EQ(flipped["result"]["boundingBox"], box_of(xyz(0, 0, 7), xyz(10, 20, 7)));
  EXPECT_EQ(flipped["events"][0]["payload"]["bodyIds"], json::array({id}));
  EXPECT_EQ(last_step_label(), "Flip Offset2");
  // No side is given, so the default front applies. It follows the flipped normal downwards, from
  // z = 7 to 5, where before the flip it went up to 9.
  EXPECT_EQ(result_of("feature.thicken", {{"body", id}, {"thickness", 2}})["boundingBox"],
            box_of(xyz(0, 0, 5), xyz(10, 20, 7)));
  ok("doc.undo");
  EXPECT_EQ(result_of("feature.flip_normal", {{"body", id}})["faceIds"], sheet_faces);
  // A second flip is recorded as a feature of its own and does not cancel the first, hence two
  // above the baseline. The undo then takes away one of them.
  EXPECT_EQ(feature_count(), features + 2);
  ok("doc.undo");
  EXPECT_EQ(feature_count(), features + 1);
  // Puts the second flip back, so the sheet faces up again. The whole-sheet offset below depends
  // on this: 3 to the back goes from z = 7 to 4.
  ok("feature.flip_normal", {{"body", id}});

  // The whole sheet offset again, and the other offsets' refusals.
  const json again = result_of("feature.offset", {{"body", id}, {"distance", 3}, {"side", "back"}});
  EXPECT_EQ(again["boundingBox"], box_of(xyz(0, 0, 4), xyz(10, 20, 4)));  // flipped twice: back is down again
  const std::string cylinder =
      result_of("body.cylinder", {{"radius", 10}, {"height", 5}, {"origin", xyz(50, 0, 0)}})["bodyId"];
  std::string side_face;
  // Finds the curved face by measuring its surface kind, so the test does not depend on how a
  // cylinder's three faces are numbered. The face id is built from the digits after "bd:" in the
  // body id.
  for (int i = 0; i < 3; ++i) {
    const std::string face = "fc:" + cylinder.substr(3) + "." + std::to_string(i);
    if (measured(face)["surface"] == "cylinder") side_face = face;
  }
  ASSERT_FALSE(side_face.empty());
  // In the two-body case the first face settles the source, bd:1, and the cylinder's face is the
  // one reported as foreign. The curvature case moves a radius of 10 inwards by 12, which would
  // pass the axis. For fc:99.0 the missing body is looked up from the face id, so both ids are
  // named.
  expect_refusals(
      "feature.offset",
      {{"both operands", {{"body", id}, {"faces", {top}}, {"distance", 1}}, "INVALID_ARGUMENT",
        "surface_offset_operand.both", json::object(), json::array(), "surface_offset_operand.hint"},
       {"neither operand", {{"distance", 1}}, "INVALID_ARGUMENT", "surface_offset_operand.neither", json::object(),
        json::array(), "surface_offset_operand.hint"},
       {"a solid whole", {{"body", "bd:1"}, {"distance", 1}}, "INVALID_ARGUMENT", "body_edit.solid_whole_body_offset",
        {{"source", "bd:1"}}, {"bd:1"}},
       {"faces of two bodies", {{"faces", {top, side_face}}, {"distance", 1}}, "INVALID_ARGUMENT",
        "body_edit.face_belongs_offset_other", {{"face", side_face}, {"owner", cylinder}, {"source", "bd:1"}},
        {side_face, cylinder, "bd:1"}},
       {"past the centre of curvature", {{"faces", {side_face}}, {"distance", 12}, {"side", "back"}}, "RESULT_INVALID",
        "kernel.distance_reaches_passes_surface_centre_curvature", nullptr, {cylinder},
        "body_edit.offset_sheet_refused.hint"},
       {"a face twice", {{"faces", {top, top}}, {"distance", 1}}, "INVALID_ARGUMENT", "named_twice.face_resolved",
        {{"id", top}}, {top}},
       {"no such owner", {{"faces", {"fc:99.0"}}, {"distance", 1}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {"fc:99.0", "bd:99"}},
       {"a side word", {{"faces", {top}}, {"distance", 1}, {"side", "up"}}, "SCHEMA_VALIDATION_FAILED"},
       {"no distance", {{"faces", {top}}, {"distance", 0}}, "SCHEMA_VALIDATION_FAILED"}});
  const json inside = result_of("feature.offset", {{"faces", {side_face}}, {"distance", 5}, {"side", "back"}});
  // Moving inwards by 5 leaves a radius of 10 - 5 = 5, and the height is 5 as well: 2 x pi x 5 x
  // 5, about 157.08.
  EXPECT_NEAR(area(inside["bodyId"]), 2 * std::numbers::pi * 5 * 5, 1e-6);
  EXPECT_EQ(last_step_label(), "Create " + inside["name"].get<std::string>());
  ok("doc.undo");
  EXPECT_FALSE(ask("query.measure", {{"entities", {inside["bodyId"]}}})["ok"].get<bool>());

  expect_refusals(
      "feature.flip_normal",
      {{"a solid", {{"body", "bd:1"}}, "INVALID_ARGUMENT", "body_edit.sheet_operand_is_solid",
        {{"body", "bd:1"}, {"verb", "flip"}, {"verbText", "a flip"}}, {"bd:1"}},
       {"a face", {{"body", "fc:1.2"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.2"}}, {"fc:1.2"}},
       {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}}});
  // A mesh made from the cylinder, to show that thicken turns down a body that is not exact with a
  // refusal of its own, different from the one for a solid.
  const std::string mesh = result_of("body.to_mesh", {{"body", cylinder}})["bodyId"];
  expect_refusals(
      "feature.thicken",
      {{"a mesh", {{"body", mesh}, {"thickness", 1}}, "INVALID_ARGUMENT", "not_exact.untaught",
        {{"id", mesh}, {"representation", "mesh"}, {"command", "feature.thicken"}}, {mesh}, "not_exact_hint.other"},
       {"no id", {{"body", "one"}, {"thickness", 1}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "one"}},
        json::array()},
       {"no such body", {{"body", "bd:99"}, {"thickness", 1}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {"bd:99"}},
       {"no thickness", {{"body", id}, {"thickness", 0}}, "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(SurfaceToolset, ExtendSheetsPastTheirFreeEdges) {
  box(10, 20, 30);
  const json apart = result_of("feature.unstitch", {{"body", "bd:1"}});
  std::vector<std::string> sheets = apart["bodyIds"];
  // bd:1 is the face at x = 0; its edge at z = 30 is free.
  const std::vector<std::string> rim = edges_where("bd:1", [](double x, double, double z) { return same_mm(x, 0) && same_mm(z, 30); });
  // Taken before the extend, to show that the face grows under its old id instead of being
  // replaced.
  const json before_faces = apart["faceIds"]["bd:1"];
  const json grown = ok("feature.extend", {{"edges", {rim[0]}}, {"distance", 5}});
  EXPECT_EQ(grown["result"]["bodyId"], "bd:1");
  EXPECT_EQ(grown["result"]["faceIds"], before_faces);
  EXPECT_EQ(grown["result"]["sheet"], true);
  // Just the top edge moves, from z = 30 to 35, and the sheet stays in its plane at x = 0. The
  // area goes from 20 x 30 = 600 to 20 x 35 = 700.
  EXPECT_EQ(grown["result"]["boundingBox"], box_of(xyz(0, 0, 0), xyz(0, 20, 35)));
  EXPECT_NEAR(area("bd:1"), 700, 1e-6);
  EXPECT_EQ(last_step_label(), "Extend Box1");
  ok("doc.undo");

  // Two sheets sewn along x = 0, y = 0: that edge is interior.
  result_of("feature.stitch", {{"bodies", {"bd:1", sheets[2]}}});
  const std::vector<std::string> seam = edges_where("bd:1", [](double x, double y, double) { return same_mm(x, 0) && same_mm(y, 0); });
  const std::string solid = box(4, 4, 4, xyz(50, 0, 0));
  // sheets[1] is the second 600 sheet, the one facing bd:1 across the box. Its top edge belongs to
  // a body that was not stitched, which the two-body case needs.
  const std::string other = edges_where(sheets[1], [](double, double, double z) { return same_mm(z, 30); })[0];
  // rim[0] was read before the undo and the stitch, so these cases also need its id to go on
  // naming an edge of bd:1. The stitch stays in force here, since without it seam[0] would be a
  // free edge and the interior case would not be refused.
  expect_refusals(
      "feature.extend",
      {{"an interior seam", {{"edges", {seam[0]}}, {"distance", 1}}, "INVALID_ARGUMENT",
        "body_edit.interior_seam_two_faces", {{"edge", seam[0]}}, {seam[0], "bd:1"}},
       {"an edge twice", {{"edges", {rim[0], rim[0]}}, {"distance", 1}}, "INVALID_ARGUMENT", "named_twice.edge_resolved",
        {{"id", rim[0]}}, {rim[0]}},
       {"edges of two bodies", {{"edges", {rim[0], other}}, {"distance", 1}}, "INVALID_ARGUMENT",
        "body_edit.edge_belongs_extend_already", {{"edge", other}, {"owner", sheets[1]}, {"body", "bd:1"}},
        {other, sheets[1], "bd:1"}},
       {"the other body absent", {{"edges", {rim[0], "eg:99.0"}}, {"distance", 1}}, "UNKNOWN_ENTITY",
        "entity.unknown_body", {{"id", "bd:99"}}, {"eg:99.0", "bd:99"}},
       {"a solid's edge", {{"edges", {"eg:" + solid.substr(3) + ".0"}}, {"distance", 1}}, "INVALID_ARGUMENT",
        "body_edit.sheet_operand_is_solid", {{"body", solid}, {"verb", "extend"}, {"verbText", "an extend"}}, {solid}},
       {"a face", {{"edges", {"fc:1.0"}}, {"distance", 1}}, "INVALID_ARGUMENT", "id_text.not_edge",
        {{"text", "fc:1.0"}}, json::array(), "id_text.not_edge.hint_modify"},
       {"no such edge", {{"edges", {"eg:1.99"}}, {"distance", 1}}, "UNKNOWN_ENTITY", "body_edge.missing",
        {{"body", "bd:1"}, {"edge", "eg:1.99"}}, {"eg:1.99", "bd:1"}, "body_edge.missing.hint_modify"},
       {"no distance", {{"edges", {rim[0]}}, {"distance", 0}}, "SCHEMA_VALIDATION_FAILED"}});

  // A cylinder's end disc grows a concentric band; a hole shrinks, and one reached through is refused.
  const std::string cylinder = result_of("body.cylinder", {{"radius", 3}, {"height", 5}, {"origin", xyz(100, 0, 0)}})["bodyId"];
  const json ends = result_of("feature.unstitch", {{"body", cylinder}});
  const std::string disc = ends["bodyIds"][2];  // the side first, then the discs
  // An end disc is bounded by one circle, so accepting every edge still gives the rim.
  const std::string disc_rim = edges_where(disc, [](double, double, double) { return true; })[0];
  // Centre x = 100, radius 3 grown by 3 to 6, so the smallest x is 94 and the area is 36 pi.
  EXPECT_EQ(result_of("feature.extend", {{"edges", {disc_rim}}, {"distance", 3}})["boundingBox"]["min"]["x"], 94);
  EXPECT_NEAR(area(disc), std::numbers::pi * 36, 1e-6);

  const std::string plate = box(20, 20, 2, xyz(200, 0, 0));
  // Starts 1 below the plate and ends 1 above it, from z = -1 to 3 against 0 to 2, so the cut goes
  // right through and leaves a hole in both broad faces.
  const std::string drill = result_of("body.cylinder", {{"radius", 4}, {"height", 4}, {"origin", xyz(210, 10, -1)}})["bodyId"];
  result_of("feature.combine", {{"target", plate}, {"tools", {drill}}, {"operation", "cut"}});
  // The largest sheet comes first. A broad face keeps 400 - 16 pi, about 349.7, far more than a 20
  // x 2 side, so index 0 is sure to have the hole.
  const std::string holed = result_of("feature.unstitch", {{"body", plate}})["bodyIds"][0];
  // Picks the circle by its distance of 4 from the hole's centre at (210, 10), which tells it
  // apart from the plate's straight outer edges.
  const std::string hole = edges_where(holed, [](double x, double y, double) {
    return std::abs(std::hypot(x - 210, y - 10) - 4) < 1e-6;
  })[0];
  // Extending at a hole moves its edge towards the centre. A distance of 5 is more than the radius
  // of 4, so no ring of material could be added.
  expect_refusals("feature.extend", {{"through the centre", {{"edges", {hole}}, {"distance", 5}}, "INVALID_ARGUMENT",
                                      "kernel.extension_reaches_circle_centre_no_band", nullptr, {holed},
                                      "body_edit.extend_not_exact.hint"}});
  result_of("feature.extend", {{"edges", {hole}}, {"distance", 1}});
  // The hole shrinks from radius 4 to 3, so the sheet covers 400 - 9 pi, about 371.7.
  EXPECT_NEAR(area(holed), 400 - std::numbers::pi * 9, 1e-6);
}

TEST_F(SurfaceToolset, UntrimTakesTheHolesOutOfASheet) {
  const std::string plate = box(40, 20, 5);
  // Two through holes of radius 3, so that untrimming the body without naming faces has more than
  // one loop to remove.
  for (double x : {10.0, 30.0}) {
    const std::string drill = result_of("body.cylinder", {{"radius", 3}, {"height", 7}, {"origin", xyz(x, 10, -1)}})["bodyId"];
    result_of("feature.combine", {{"target", plate}, {"tools", {drill}}, {"operation", "cut"}});
  }
  const json apart = result_of("feature.unstitch", {{"body", plate}});
  const std::vector<std::string> sheets = apart["bodyIds"];
  const json faces = apart["faceIds"]["bd:1"];
  ASSERT_EQ(faces.size(), 1u);
  const std::vector<std::string> holes = edges_where("bd:1", [](double x, double y, double) {
    return std::abs(std::hypot(x - 10, y - 10) - 3) < 1e-6 || std::abs(std::hypot(x - 30, y - 10) - 3) < 1e-6;
  });
  ASSERT_EQ(holes.size(), 2u);
  // The broad faces take the first two places, then come the 40 x 5 sides. Index 2 is therefore a
  // plain sheet with no hole, as the refusals below need.
  const std::string side = sheets[2];
  const std::string side_face = apart["faceIds"][side][0];
  const std::string solid = box(4, 4, 4, xyz(50, 0, 0));
  // The same sheet is refused in two ways: naming its face is an invalid argument, while asking
  // for the whole body finds nothing to work on.
  expect_refusals(
      "feature.untrim",
      {{"a face twice", {{"body", "bd:1"}, {"faces", {faces[0], faces[0]}}}, "INVALID_ARGUMENT",
        "named_twice.face_resolved", {{"id", faces[0]}}, {faces[0]}},
       {"a face without a loop", {{"body", side}, {"faces", {side_face}}}, "INVALID_ARGUMENT",
        "body_edit.untrim_face_has_no_hole", {{"seams", "no"}, {"face", side_face}}, {side_face}},
       {"a face of another body", {{"body", "bd:1"}, {"faces", {side_face}}}, "INVALID_ARGUMENT",
        "body_edit.face_belongs_untrim_about", {{"face", side_face}, {"owner", side}, {"body", "bd:1"}},
        {side_face, side, "bd:1"}},
       {"a face of no body", {{"body", "bd:1"}, {"faces", {"fc:99.0"}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:99"}}, {"fc:99.0", "bd:99"}},
       {"no hole anywhere", {{"body", side}}, "NOTHING_TO_MEET", "body_edit.interior_boundary_anywhere_nothing",
        {{"name", name_of(side)}, {"body", side}}, {side}},
       {"a solid", {{"body", solid}}, "INVALID_ARGUMENT", "body_edit.sheet_operand_is_solid",
        {{"body", solid}, {"verb", "untrim"}, {"verbText", "an untrim"}}, {solid}},
       {"a preview", {{"body", "bd:1"}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"}});

  const json whole = ok("feature.untrim", {{"body", "bd:1"}});
  EXPECT_EQ(whole["result"]["faceIds"], faces);
  EXPECT_EQ(whole["result"]["sheet"], true);
  EXPECT_EQ(whole["events"][0]["payload"]["bodyIds"], json::array({"bd:1"}));
  // Both holes are filled, so the area is the full 40 x 20. The face ids checked above are
  // unchanged by it.
  EXPECT_NEAR(area("bd:1"), 800, 1e-6);
  EXPECT_EQ(last_step_label(), "Untrim Box1");
  // The edges are reported as gone, not as unknown, because their body still exists and they once
  // belonged to it.
  for (const std::string& edge : holes) {
    const json gone = error_of("query.measure", {{"entities", {edge}}});
    EXPECT_EQ(gone["code"], "TOPOLOGY_REFERENCE_GONE") << gone;
  }
  ok("doc.undo");
  // Undo brings both holes back, each taking 9 pi from the 800.
  EXPECT_NEAR(area("bd:1"), 800 - 2 * std::numbers::pi * 9, 1e-6);
  // Named, the face untrims the same way.
  result_of("feature.untrim", {{"body", "bd:1"}, {"faces", faces}});
  EXPECT_NEAR(area("bd:1"), 800, 1e-6);
  // Back past the untrim and the box made after the parting, the plate stands whole again.
  for (int i = 0; i < 3; ++i) ok("doc.undo");
  // The side sheet came from the unstitch, so with that undone its id names no body at all, unlike
  // the removed edges above.
  EXPECT_EQ(error_of("query.measure", {{"entities", {side}}})["code"], "UNKNOWN_ENTITY");
  EXPECT_NEAR(result_of("query.measure", {{"entities", {"bd:1"}}})["totals"]["volume"].get<double>(),
              4000 - 2 * std::numbers::pi * 9 * 5, 1e-6);
}

TEST_F(SurfaceToolset, SchemasListEachCommandOnce) {
  const json listed = result_of("query.commands", {{"filter", "feature."}, {"limit", 200}});
  // Stops here if the list was cut short, since a command left off the page would otherwise look
  // like one with the wrong members.
  ASSERT_EQ(listed["truncated"], false) << "the family outgrew one page";
  std::map<std::string, std::set<std::string>> properties;
  for (const json& command : listed["commands"]) {
    std::set<std::string> names;
    for (const auto& [name, value] : command["schema"]["properties"].items()) names.insert(name);
    properties[command["name"]] = names;
  }
  // Each set must match in full, so a member added to a schema fails as surely as one removed.
  // Thicken alone of these lists preview, which fits the schema refusals of a preview for
  // boundary_fill and untrim above.
  const std::map<std::string, std::set<std::string>> expected = {
      {"feature.boundary_fill", {"bodies", "keep", "group", "expressions"}},
      {"feature.extend", {"edges", "distance", "group", "expressions"}},
      {"feature.flip_normal", {"body", "group", "expressions"}},
      {"feature.offset", {"body", "faces", "side", "distance", "group", "expressions"}},
      {"feature.stitch", {"bodies", "surface", "tolerance", "group", "expressions"}},
      {"feature.thicken", {"body", "side", "thickness", "group", "preview", "expressions"}},
      {"feature.unstitch", {"body", "group", "expressions"}},
      {"feature.untrim", {"body", "faces", "group", "expressions"}}};
  // Looking up a command that was not listed gives an empty set, so a missing command shows up as
  // a mismatch under its name.
  for (const auto& [name, members] : expected) EXPECT_EQ(properties[name], members) << name;
}

}  // namespace
}  // namespace kelvo
