// Dividing bodies along a tool end to end on the real kelvo-core: solids split into bodies, faces
// imprinted, pieces trimmed off sheets, openings patched and sketch curves imprinted onto sheets,
// each with its refusals in exact codes and texts, undone in one step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Drives the commands that cut, imprint and patch bodies over the bus of a running core and
// compares the geometry with values worked out by hand. Each test gets its own started core and a
// new document, then builds its bodies with the helpers here, runs a command, measures the result
// and mostly undoes it before the next step. Literal ids such as bd:1, sk:1 and pr:1.0 rest on the
// order in which a test creates things, so inserting a body or sketch earlier can shift them.
// Refusals are checked in tables against the same document.
class CuttingTools : public CoreSession {
 protected:
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // `origin` is the corner with the lowest coordinates, so the box spans origin to origin plus its
  // sizes. The tests derive their expected planes and areas from that.
  std::string box(double width, double depth, double height, json origin) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
  }
  // A 10 mm cube centred on the origin.
  std::string cube() { return box(10, 10, 10, xyz(-5, -5, -5)); }
  // Asks about one entity and returns its row, so a caller needn't unpack the list that the query
  // answers with.
  json measured(const std::string& entity) { return result_of("query.measure", {{"entities", {entity}}})["entities"][0]; }
  double area(const std::string& entity) { return measured(entity)["area"]; }
  // The sheet of one face that unstitching `body` leaves facing +Z.
  std::string top_sheet(const std::string& body) {
    // Unstitching yields separate sheets, and the first face of each is measured. A row may come
    // without a normal, so that is tested before z is read. For a unit normal, z within 1e-9 of 1
    // means that it points straight up.
    const json apart = result_of("feature.unstitch", {{"body", body}});
    for (const json& sheet : apart["bodyIds"]) {
      const json& faces = apart["faceIds"][sheet.get<std::string>()];
      const json row = measured(faces[0]);
      if (row.contains("normal") && row["normal"].is_object() && std::abs(row["normal"]["z"].get<double>() - 1) < 1e-9) {
        return sheet;
      }
    }
    // Reports a failure but returns an empty id, so the test runs on and later commands fail as
    // well. This message is the one that explains them.
    ADD_FAILURE() << "no sheet faces up: " << apart;
    return {};
  }
  // The body's edges each of whose sampled points passes `on`.
  // A new XY sketch holding the curves; their ids in the order drawn.
  json sketch_of(const json& curves) {
    // Every call opens another sketch. The first call in a test therefore makes sk:1, and the
    // region its rectangle encloses is addressed as pr:1.0.
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    return result_of("sketch.draw", {{"sketchId", sketch}, {"curves", curves}})["curveIds"];
  }
  static json line(double x1, double y1, double x2, double y2) {
    return {{"type", "line"}, {"start", xy(x1, y1)}, {"end", xy(x2, y2)}};
  }
  std::string mesh_of(const std::string& body) { return result_of("body.to_mesh", {{"body", body}})["bodyId"]; }
};

// The same tool refusals from each command, in its own words: the arguments that name what is cut
// come first, the tool's after.
TEST_F(CuttingTools, EveryCommandNamesItsToolInOneVocabulary) {
  const std::string solid = cube();                                  // bd:1
  const std::string sheet = top_sheet(box(10, 10, 2, xyz(20, 0, 0)));  // the top of bd:2
  const std::string other = box(4, 4, 4, xyz(40, 0, 0));
  const std::string mesh = mesh_of(box(4, 4, 4, xyz(60, 0, 0)));
  const std::string top = face_facing(solid, 1);
  // Gives the document a real sk:1, so the case that passes it as a tool is refused for being a
  // sketch and not for being unknown.
  result_of("sketch.new", {{"plane", "XY"}});
  // The message ids differ between the commands while the mistakes are the same. `base` holds
  // valid arguments that lack only the tool, and `cut` is the body that must not serve as its own
  // tool. For the face split `base` names a face, so `cut` names the body that owns it.
  struct Words {
    const char* command;
    json base;
    std::string cut;  // the body the tool would cut
    const char* needs;
    const char* one;
    const char* self;
    const char* solid_tool;
    const char* not_exact;
  };
  const std::vector<Words> commands = {
      {"feature.split", {{"body", solid}}, solid, "sketch.split_needs_cutting_tool", "sketch.split_takes_exactly_cutting",
       "sketch.split_itself_tool_body", "sketch.solid_split_bounded_tool", "not_exact.split_tool"},
      {"feature.split_face", {{"faces", {top}}}, solid, "sketch.face_split_needs_cutting",
       "sketch.face_split_takes_exactly", "sketch.imprint_itself_tool_body", "sketch.solid_face_split_bounded",
       "not_exact.untaught"},
      {"feature.trim", {{"body", sheet}, {"remove", {xyz(0, 0, 0)}}}, sheet, "sketch.trim_needs_cutting_tool",
       "sketch.trim_takes_exactly_cutting", "sketch.cut_itself_tool_body", "sketch.solid_trim_bounded_tool",
       "not_exact.untaught"}};
  for (const Words& words : commands) {
    SCOPED_TRACE(words.command);
    // Works on a copy of `base`, so no case sees the tool arguments of another. Keys in `extra`
    // would replace equal ones in the copy.
    const auto with = [&](json extra) {
      json args = words.base;
      args.update(extra);
      return args;
    };
    // Kept in a named variable because the table below stores only the pointer from c_str(), which
    // has to stay valid until the refusals have been checked.
    const std::string hint = std::string(words.needs) + ".hint";
    expect_refusals(
        words.command,
        {{"no tool", words.base, "INVALID_ARGUMENT", words.needs, json::object(), json::array()},
         {"a plane and a tool", with({{"plane", "XY"}, {"tool", other}}), "INVALID_ARGUMENT", words.one, json::object(),
          json::array(), hint.c_str()},
         {"two planes", with({{"plane", "XY"}, {"face", top}}), "INVALID_ARGUMENT", "sketch.support_more_than_one",
          nullptr, nullptr, "sketch.support_exactly_one.hint"},
         {"itself", with({{"tool", words.cut}}), "INVALID_ARGUMENT", words.self, {{"body", words.cut}}, json::array()},
         {"a solid tool", with({{"tool", other}}), "INVALID_ARGUMENT", words.solid_tool, {{"tool", other}},
          json::array({other})},
         // Only the split takes a mesh body at all; the others' registry check turns it away first.
         {"a mesh tool", with({{"tool", mesh}}), "INVALID_ARGUMENT", words.not_exact, nullptr, json::array({mesh}),
          "not_exact_hint.other"},
         {"a sketch as the tool", with({{"tool", "sk:1"}}), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "sk:1"}},
          json::array({"sk:1"}), "id_text.not_body.hint_sketch"},
         {"a word as the tool", with({{"tool", "knife"}}), "INVALID_ARGUMENT", "id_text.not_body", {{"text", "knife"}},
          json::array(), "id_text.not_body.hint_sketch"},
         {"no such sketch", with({{"profile", "pr:9.0"}}), "UNKNOWN_ENTITY", "entity.unknown_sketch", {{"id", "sk:9"}}}});
  }
}

// The XY plane halves the cube, 1000 into 500 and 500. The first piece keeps the id of the split
// body, and further pieces get new ids and the name with a number added.
TEST_F(CuttingTools, SplitDividesASolidKeepingEveryPiece) {
  const std::string solid = cube();
  const json reply = ok("feature.split", {{"body", solid}, {"plane", "XY"}});
  const json& result = reply["result"];
  ASSERT_EQ(result["bodyIds"].size(), 2u) << result;
  const std::string piece = result["bodyIds"][1];
  EXPECT_EQ(result["bodyIds"][0], solid);
  EXPECT_EQ(name_of(piece), "Box1 (2)");
  // The box in the reply spans all pieces together, so it equals that of the uncut cube.
  EXPECT_EQ(result["boundingBox"], (json{{"max", xyz(5, 5, 5)}, {"min", xyz(-5, -5, -5)}}));
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], result["bodyIds"]);
  EXPECT_NEAR(volume(solid), 500, 1e-6);
  EXPECT_NEAR(volume(piece), 500, 1e-6);
  EXPECT_EQ(last_step_label(), "Split Box1");
  ok("doc.undo");
  EXPECT_NEAR(volume(solid), 1000, 1e-6);
  // One undo has to take back the whole split: the body has its full volume again and the id of
  // the second piece is no longer known.
  EXPECT_EQ(error_of("query.measure", {{"entities", {piece}}})["code"], "UNKNOWN_ENTITY");

  // A sheet reaching past the cube at z = 0 divides it the same way and is left as it was.
  const std::string knife = top_sheet(box(30, 30, 5, xyz(-15, -15, -5)));
  const double knife_area = area(knife);
  EXPECT_EQ(result_of("feature.split", {{"body", solid}, {"tool", knife}})["bodyIds"].size(), 2u);
  // The tool is neither consumed nor trimmed to the cut: its area is the same before and after.
  EXPECT_NEAR(area(knife), knife_area, 1e-9);
  ok("doc.undo");

  // A fence from a sketch rectangle: its two walls across the cube leave three slabs, the middle
  // one largest.
  sketch_of({{{"type", "rectangle"}, {"start", xy(-1, -20)}, {"end", xy(3, 20)}}});
  const json fenced = result_of("feature.split", {{"body", solid}, {"profile", "pr:1.0"}});
  ASSERT_EQ(fenced["bodyIds"].size(), 3u) << fenced;
  EXPECT_NEAR(volume(solid), 400, 1e-6);
  EXPECT_NEAR(volume(fenced["bodyIds"][1]), 400, 1e-6);
  EXPECT_NEAR(volume(fenced["bodyIds"][2]), 200, 1e-6);
  EXPECT_EQ(name_of(fenced["bodyIds"][2]), "Box1 (3)");
  ok("doc.undo");

  // Its top face lies in the plane z = 42, far above the cube, which makes that face a plane that
  // meets nothing.
  const std::string far = box(2, 2, 2, xyz(40, 40, 40));
  const std::string mesh = mesh_of(box(2, 2, 2, xyz(60, 0, 0)));
  // The array is spelled out because braces around a single json value can be taken as that value
  // itself instead of a list with one entry.
  const std::string wire = result_of("body.composite_curve", {{"curves", sketch_of(json::array({line(50, 50, 60, 50)}))}})["bodyId"];
  expect_refusals(
      "feature.split",
      {{"a plane beside it", {{"body", solid}, {"face", face_facing(far, 1)}}, "NOTHING_TO_MEET",
        "mesh_split.tool_divide_nothing_would", {{"name", "Box1"}, {"body", solid}}, json::array({solid}),
        "mesh_split.tool_divide_nothing_would.hint_sketch"},
       {"a sheet", {{"body", knife}, {"plane", "XY"}}, "INVALID_ARGUMENT", "sketch.sheet_split_divides_solid",
        {{"body", knife}}, json::array({knife})},
       // A mesh body is split by the mesh booleans: a plane along its bottom face leaves it whole.
       {"a mesh along a face", {{"body", mesh}, {"plane", "XY"}}, "NOTHING_TO_MEET",
        "mesh_split.tool_divide_nothing_would", {{"name", name_of(mesh)}, {"body", mesh}}, json::array({mesh})},
       {"a wire", {{"body", wire}, {"plane", "XY"}}, "INVALID_ARGUMENT", "wire_body.split", {{"id", wire}},
        json::array({wire}), "wire_body_hint.sweep"},
       {"a face", {{"body", "fc:1.0"}, {"plane", "XY"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.0"}},
        json::array({"fc:1.0"})},
       {"no such body", {{"body", "bd:99"}, {"plane", "XY"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
        json::array({"bd:99"})}});
}

TEST_F(CuttingTools, FaceSplitImprintsOnlyTheNamedFaces) {
  const std::string solid = cube();
  const std::string top = face_facing(solid, 1);
  // The plane x = 0 runs through four faces of the cube, but only the top is named. The count is
  // therefore 6 + 1 = 7, where imprinting all four would give 10.
  const json reply = ok("feature.split_face", {{"faces", {top}}, {"plane", "YZ"}});
  const json& result = reply["result"];
  EXPECT_EQ(result["bodyIds"], json::array({solid}));
  EXPECT_FALSE(result["edgeIds"].empty()) << result;
  const json faces = result["faceIds"][solid];
  EXPECT_EQ(faces.size(), 7u);
  int halves = 0;
  for (const json& face : faces) {
    const json row = measured(face);
    // Picks the faces that look up, which are the two parts of the top, each 5 by 10 = 50.
    // Counting them guards against the loop passing because it matched nothing.
    if (row.contains("normal") && row["normal"].is_object() && row["normal"]["z"] == 1.0) {
      EXPECT_NEAR(row["area"].get<double>(), 50, 1e-6);
      ++halves;
    }
  }
  EXPECT_EQ(halves, 2);
  // An imprint only adds edges to the surface, so the solid keeps its volume.
  EXPECT_NEAR(volume(solid), 1000, 1e-6);
  EXPECT_EQ(last_step_label(), "Split Face Box1");
  // The reported edge ids have to be usable in a following command, so each is looked up.
  for (const json& edge : result["edgeIds"]) EXPECT_EQ(ask("query.measure", {{"entities", {edge}}})["ok"], true);
  ok("doc.undo");
  // `top` was resolved before the split. After the undo the same id has to name the whole face
  // again, 10 by 10.
  EXPECT_NEAR(area(top), 100, 1e-6);

  const std::string other = box(2, 2, 2, xyz(20, 0, 0));
  const std::string sheet = top_sheet(box(4, 4, 4, xyz(40, 0, 0)));
  // This face lies at z = 42, so its plane passes well above the top of the cube at z = 5.
  const std::string far = face_facing(box(2, 2, 2, xyz(0, 0, 40)), 1);
  const std::string sheet_face = face_facing(sheet, 1);
  expect_refusals(
      "feature.split_face",
      {{"a plane beside the faces", {{"faces", {top}}, {"face", far}}, "NOTHING_TO_MEET",
        "sketch.tool_crosses_none_those", {{"name", "Box1"}, {"body", solid}}, json::array({solid})},
       {"faces of two bodies", {{"faces", {top, face_facing(other, 1)}}, {"plane", "YZ"}}, "INVALID_ARGUMENT",
        "body_edit.face_belongs_other_body", nullptr, nullptr},
       {"a face twice", {{"faces", {top, top}}, {"plane", "YZ"}}, "INVALID_ARGUMENT", "named_twice.face_resolved",
        {{"id", top}}, json::array({top})},
       {"a sheet's face", {{"faces", {sheet_face}}, {"plane", "YZ"}}, "INVALID_ARGUMENT",
        "body_edit.solid_operand_is_sheet", nullptr, json::array({sheet})}});
}

TEST_F(CuttingTools, TrimCutsAwayThePieceNearestEachPoint) {
  const std::string sheet = top_sheet(cube());  // x and y from -5 to 5 at z = 5
  const std::string name = name_of(sheet);
  // The plane x = 0 makes two pieces of 50 each. The point at x = 3 picks the right one, so what
  // remains ends at x = 0 and keeps the sheet's id and name.
  const json reply = ok("feature.trim", {{"body", sheet}, {"plane", "YZ"}, {"remove", {xyz(3, 0, 5)}}});
  const json& result = reply["result"];
  EXPECT_EQ(result["bodyIds"], json::array({sheet}));
  EXPECT_EQ(result["sheet"], true);
  EXPECT_NEAR(area(sheet), 50, 1e-6);
  EXPECT_NEAR(result["boundingBox"]["max"]["x"].get<double>(), 0, 1e-9);
  EXPECT_EQ(name_of(sheet), name);
  EXPECT_EQ(last_step_label(), "Trim " + name);
  ok("doc.undo");
  // A point far out on one side stands for the piece on that side.
  result_of("feature.trim", {{"body", sheet}, {"plane", "YZ"}, {"remove", {xyz(-100, 7, 30), xyz(-1, 0, 5)}}});
  // Both points fall to the piece left of x = 0, so naming a piece twice removes it once. What
  // remains spans x = 0 to 5, with its centre at 2.5.
  EXPECT_NEAR(measured(sheet)["centroid"]["x"].get<double>(), 2.5, 1e-6);
  ok("doc.undo");

  // The point lies on the cut itself, at x = 0, so neither piece is nearer. The command refuses
  // instead of choosing one, and the document has to be unchanged afterwards.
  const json ambiguous = refused_unchanged("feature.trim", {{"body", sheet}, {"plane", "YZ"}, {"remove", {xyz(0, 0, 5)}}});
  EXPECT_EQ(ambiguous["messageId"], "trim.ambiguous_remove") << ambiguous;
  EXPECT_EQ(ambiguous["code"], "INVALID_ARGUMENT");
  EXPECT_NE(ambiguous["hint"].get<std::string>().find("the remove point (0, 0, 5) sits equidistant between two pieces"),
            std::string::npos)
      << ambiguous;
  // Its top lies at z = 2 and the sheet at z = 5, so the plane of that face never meets the sheet.
  // The same body also serves as the solid that trim turns down.
  const std::string solid = box(2, 2, 2, xyz(20, 0, 0));
  const std::string mesh = mesh_of(box(2, 2, 2, xyz(30, 0, 0)));
  // Two points on opposite sides of x = 0 would leave no sheet at all, which is refused as an
  // invalid result. An empty list of points doesn't get that far: the schema turns it away.
  expect_refusals(
      "feature.trim",
      {{"every piece", {{"body", sheet}, {"plane", "YZ"}, {"remove", {xyz(3, 0, 5), xyz(-3, 0, 5)}}}, "RESULT_INVALID",
        "sketch.trim_would_remove_every", {{"name", name}, {"body", sheet}}, json::array({sheet})},
       {"a plane beside it", {{"body", sheet}, {"face", face_facing(solid, 1)}, {"remove", {xyz(0, 0, 5)}}},
        "NOTHING_TO_MEET", "sketch.tool_divide_nothing_would", {{"name", name}, {"body", sheet}}, json::array({sheet})},
       {"a solid", {{"body", solid}, {"plane", "YZ"}, {"remove", {xyz(0, 0, 0)}}}, "INVALID_ARGUMENT",
        "sketch.solid_trim_cuts_sheet", {{"body", solid}}, json::array({solid})},
       {"a mesh", {{"body", mesh}, {"plane", "YZ"}, {"remove", {xyz(0, 0, 0)}}}, "INVALID_ARGUMENT",
        "not_exact.untaught", {{"id", mesh}, {"representation", "mesh"}, {"command", "feature.trim"}},
        json::array({mesh}), "not_exact_hint.other"},
       {"no remove point", {{"body", sheet}, {"plane", "YZ"}, {"remove", json::array()}}, "SCHEMA_VALIDATION_FAILED"}});

  // A strip crossed twice by a fence, trimmed in the middle: two separate remnants, the one with
  // the lower corner keeping the body since their areas are equal.
  const std::string strip = top_sheet(box(30, 10, 2, xyz(0, 40, 0)));
  // Read before the trim, because the name of the second remnant is expected to be built from it.
  const std::string strip_name = name_of(strip);
  sketch_of({{{"type", "rectangle"}, {"start", xy(10, 30)}, {"end", xy(20, 60)}}});
  // The strip spans x = 0 to 30 and y = 40 to 50, and the fence crosses it at x = 10 and x = 20.
  // Without the middle, two parts of 10 by 10 remain. The centre at x = 5 shows that the left one
  // kept the id.
  const json middle = result_of("feature.trim", {{"body", strip}, {"profile", "pr:1.0"}, {"remove", {xyz(15, 45, 2)}}});
  ASSERT_EQ(middle["bodyIds"].size(), 2u) << middle;
  EXPECT_EQ(middle["bodyIds"][0], strip);
  EXPECT_EQ(name_of(middle["bodyIds"][1]), strip_name + " (2)");
  EXPECT_NEAR(measured(strip)["centroid"]["x"].get<double>(), 5, 1e-6);
  EXPECT_NEAR(area(middle["bodyIds"][1]), 100, 1e-6);
  ok("doc.undo");
  // Cut at the left end, the middle and right pieces stay joined as one body.
  const json left = result_of("feature.trim", {{"body", strip}, {"profile", "pr:1.0"}, {"remove", {xyz(-50, 45, 2)}}});
  // Only x = 0 to 10 is removed. The fence's other wall at x = 20 must not leave the rest in two
  // bodies, so one body of 20 by 10 = 200 is expected.
  EXPECT_EQ(left["bodyIds"], json::array({strip}));
  EXPECT_NEAR(area(strip), 200, 1e-6);
}

TEST_F(CuttingTools, PatchFillsAnOpeningWithANewSheet) {
  // A plate with a round hole at the origin and a square one at x = 15, its top sheet at z = 2.
  const std::string plate = box(30, 10, 2, xyz(-5, -5, 0));
  // Drill and punch both reach from z = -1 to 3 while the plate fills 0 to 2. They stick out on
  // both sides, so the holes go right through and no tool face coincides with a plate face.
  const std::string drill = result_of("body.cylinder", {{"radius", 3}, {"height", 4}, {"origin", xyz(0, 0, -1)}})["bodyId"];
  const std::string punch = box(4, 4, 4, xyz(13, -2, -1));
  result_of("feature.combine", {{"target", plate}, {"tools", {drill, punch}}, {"operation", "cut"}});
  const std::string sheet = top_sheet(plate);
  const double sheet_area = area(sheet);
  // The round hole is bounded by a single closed edge, all of whose points lie 3 from the origin.
  // One edge is thus a complete boundary for a patch.
  const std::vector<std::string> rim =
      edges_where(sheet, [](double x, double y, double) { return std::abs(std::hypot(x, y) - 3) < 1e-6; });
  ASSERT_EQ(rim.size(), 1u);
  // The punch covers x = 13 to 17 and y = -2 to 2. The limits are 0.1 wider, which lets its four
  // edges in and keeps the plate's outer edges, at y = -5 and 5, out.
  const std::vector<std::string> square =
      edges_where(sheet, [](double x, double y, double) { return x > 12.9 && x < 17.1 && std::abs(y) < 2.1; });
  ASSERT_EQ(square.size(), 4u);

  const json reply = ok("feature.patch", {{"edges", rim}});
  const json& result = reply["result"];
  const std::string patch = result["bodyId"];
  EXPECT_EQ(result["sheet"], true);
  EXPECT_EQ(result["faceIds"].size(), 1u);
  // Cutting the first three characters drops the "bd:" from the id, so the default name ends in
  // the number of the new body.
  EXPECT_EQ(result["name"], "Patch" + patch.substr(3));
  // The filled hole is a flat disc of radius 3, hence 9 pi. The sheet around it keeps its area,
  // since the patch is a body of its own and isn't joined to it.
  EXPECT_NEAR(area(patch), 9 * std::numbers::pi, 1e-6);
  EXPECT_NEAR(area(sheet), sheet_area, 1e-9);
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({patch}));
  ok("doc.undo");
  // A point above the hole domes the patch through it.
  const json dome = result_of("feature.patch", {{"edges", rim}, {"points", {xyz(0, 0, 4)}}});
  // The rim lies at z = 2 and the surface has to rise to the point at z = 4. The tolerance of 0.05
  // is wide because a fitted surface meets its points only approximately. Being curved, it must
  // also be larger than the flat disc.
  EXPECT_NEAR(dome["boundingBox"]["max"]["z"].get<double>(), 4, 0.05);
  EXPECT_GT(area(dome["bodyId"]), 9 * std::numbers::pi);
  ok("doc.undo");
  // A closed ring of sketch curves is filled flat in its sketch's plane.
  const json ring = sketch_of({{{"type", "rectangle"}, {"start", xy(40, 0)}, {"end", xy(44, 3)}}});
  const json flat = result_of("feature.patch", {{"curves", ring}, {"continuity", "G0"}});
  // The rectangle measures 4 by 3, so a flat fill has the area 12.
  EXPECT_NEAR(area(flat["bodyId"]), 12, 1e-6);

  // Leaving out one side of the square opens the ring at two corners, which is the count of 2 that
  // the message has to give.
  const std::vector<std::string> three(square.begin(), square.begin() + 3);
  const json open = refused_unchanged("feature.patch", {{"edges", three}});
  EXPECT_EQ(open["messageId"], "sketch.patch_open_ring_ends") << open;
  EXPECT_EQ(open["messageArgs"]["count"], 2) << open;
  EXPECT_EQ(open["messageArgs"]["shared"], "no");
  EXPECT_EQ(open["hintId"], "patch.open_ring.hint.edges");
  const std::string cylinder = result_of("body.cylinder", {{"radius", 1}, {"height", 2}, {"origin", xyz(60, 0, 0)}})["bodyId"];
  const std::string other_sheet = top_sheet(box(2, 2, 2, xyz(70, 0, 0)));
  // The predicate accepts every edge, so this is simply the first one listed. Which edge it is
  // doesn't matter, only that it belongs to another sheet.
  const std::string other_edge = edges_where(other_sheet, [](double, double, double) { return true; })[0];
  // Several cases break one rule while another would also apply, which fixes the order of the
  // checks. The three edges form an open ring, yet with two continuities the mismatch of 2 against
  // 3 is reported. The edge id of the cylinder is put together from its body number, and the last
  // case fails in the schema because of its 65 points.
  expect_refusals(
      "feature.patch",
      {{"both boundaries", {{"edges", rim}, {"curves", ring}}, "INVALID_ARGUMENT", "sketch.both_edges_curves_given",
        json::object(), json::array()},
       {"no boundary", {{"points", {xyz(0, 0, 0)}}}, "INVALID_ARGUMENT", "sketch.patch_needs_boundary_neither",
        json::object(), json::array(), "sketch.both_edges_curves_given.hint"},
       {"both continuity words", {{"edges", rim}, {"continuity", "G1"}, {"continuities", {"G1"}}}, "INVALID_ARGUMENT",
        "sketch.both_continuity_continuities_given"},
       {"continuities with curves", {{"curves", ring}, {"continuities", {"G0"}}}, "INVALID_ARGUMENT",
        "sketch.continuities_index_aligned_edges"},
       {"tangent to curves", {{"curves", ring}, {"continuity", "G1"}}, "INVALID_ARGUMENT",
        "sketch.g1_g2_need_neighbouring"},
       {"continuities too few", {{"edges", three}, {"continuities", {"G0", "G2"}}}, "INVALID_ARGUMENT",
        "sketch.continuities_entries_edges", {{"count", 2}, {"count2", 3}}, json::array()},
       {"an edge twice", {{"edges", {rim[0], rim[0]}}}, "INVALID_ARGUMENT", "named_twice.edge_resolved",
        {{"id", rim[0]}}, json::array({rim[0]})},
       {"edges of two sheets", {{"edges", {rim[0], other_edge}}}, "INVALID_ARGUMENT",
        "sketch.edge_belongs_patch_boundary",
        {{"edge", other_edge}, {"owner", other_sheet}, {"body", sheet}}, json::array({other_edge, other_sheet, sheet})},
       {"a solid's edge", {{"edges", {"eg:" + cylinder.substr(3) + ".0"}}}, "INVALID_ARGUMENT",
        "sketch.solid_patch_edges_boundary", {{"owner", cylinder}}, json::array({cylinder})},
       {"a face", {{"edges", {"fc:1.0"}}}, "INVALID_ARGUMENT", "id_text.not_edge", {{"text", "fc:1.0"}}, json::array(),
        "id_text.not_edge.hint_sketch"},
       {"a rail that is no curve", {{"edges", rim}, {"rails", {"bd:1"}}}, "INVALID_ARGUMENT", "sketch.not_curve_id",
        {{"id", "bd:1"}}, json::array({"bd:1"}), "sketch.not_curve_id.hint_sketch"},
       {"too many points", {{"edges", rim}, {"points", json(std::vector<json>(65, xyz(0, 0, 0)))}},
        "SCHEMA_VALIDATION_FAILED"}});
}

TEST_F(CuttingTools, ProjectionImprintsSketchCurvesOntoASheet) {
  const std::string sheet = top_sheet(cube());
  // A snapshot of the sheet's edges, held against the list after the undo to show that nothing of
  // the imprint is left behind.
  const json before = result_of("query.edges", {{"bodyId", sheet}})["edges"];
  // The line runs from x = -10 to 10 and overshoots the sheet, which ends at -5 and 5. It is drawn
  // at z = 0 while the sheet lies at z = 5, so it has to be projected to reach it.
  const json across = sketch_of(json::array({line(-10, 0, 10, 0)}));
  const json reply = ok("feature.project_curve", {{"body", sheet}, {"curves", across}});
  const json& result = reply["result"];
  EXPECT_EQ(result["bodyId"], sheet);
  // The line crosses the sheet completely and divides its one face in two. Nothing is cut away, so
  // the area stays at 100.
  EXPECT_EQ(result["faceIds"].size(), 2u);
  EXPECT_FALSE(result["edgeIds"].empty());
  EXPECT_EQ(result["sheet"], true);
  EXPECT_NEAR(area(sheet), 100, 1e-6);
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({sheet}));
  const std::string name = name_of(sheet);
  EXPECT_EQ(last_step_label(), "Project onto " + name);
  // The imprinted edge is an inner seam now: no opening for a patch there.
  const std::vector<std::string> seam =
      edges_where(sheet, [](double x, double y, double) { return std::abs(y) < 1e-9 && std::abs(x) < 5 + 1e-9; });
  ASSERT_EQ(seam.size(), 1u);
  // The seam has a face on either side, so it bounds no opening and can't start a patch.
  EXPECT_EQ(error_of("feature.patch", {{"edges", seam}})["messageId"], "sketch.interior_seam_two_faces");
  ok("doc.undo");
  EXPECT_EQ(result_of("query.edges", {{"bodyId", sheet}})["edges"], before);

  // Lies wholly to the right of the sheet, so its projection misses it and there is nothing to
  // imprint.
  const json beside = sketch_of(json::array({line(20, 0, 30, 0)}));
  const std::string solid = box(2, 2, 2, xyz(40, 0, 0));
  // The case with the solid passes a curve id that can't be resolved, yet the solid is what gets
  // reported. The body is thus checked before the curves are read.
  expect_refusals(
      "feature.project_curve",
      {{"curves beside it", {{"body", sheet}, {"curves", beside}}, "NOTHING_TO_MEET", "project_curve.no_imprint",
        nullptr, json::array({sheet})},
       {"a solid", {{"body", solid}, {"curves", {"not-a-curve"}}}, "INVALID_ARGUMENT",
        "sketch.solid_projection_imprints_sheet", {{"body", solid}}, json::array({solid})},
       {"a body edge", {{"body", sheet}, {"curves", {"eg:" + solid.substr(3) + ".0"}}}, "INVALID_ARGUMENT",
        "sketch.surface_run_body_edge"}});
}

TEST_F(CuttingTools, SchemasListEachCommandsArguments) {
  const json listed = result_of("query.commands", {{"filter", "feature."}, {"limit", 200}});
  // A truncated page would leave commands out, and their arguments would then look empty below.
  // Stopping here names the real cause.
  ASSERT_EQ(listed["truncated"], false) << "the family outgrew one page";
  std::map<std::string, std::set<std::string>> properties;
  // Reduces each schema to the set of its argument names, so the comparisons don't depend on the
  // order in which they are listed.
  for (const json& command : listed["commands"]) {
    std::set<std::string> names;
    for (const auto& [name, value] : command["schema"]["properties"].items()) names.insert(name);
    properties[command["name"]] = names;
  }
  const std::set<std::string> tool = {"plane", "face", "constructionPlane", "tool", "profile", "group", "expressions"};
  // Takes its set by value and adds the shared arguments to that copy, so each expectation names
  // only what is particular to its command.
  const auto plus = [&](std::set<std::string> extra) {
    extra.insert(tool.begin(), tool.end());
    return extra;
  };
  // The sets must be equal, so an argument that is added fails here just like one that is dropped.
  // A command that isn't listed at all yields an empty set and fails too, because the map creates
  // the entry on access.
  EXPECT_EQ(properties["feature.split"], plus({"body"}));
  EXPECT_EQ(properties["feature.split_face"], plus({"faces"}));
  EXPECT_EQ(properties["feature.trim"], plus({"body", "remove"}));
  // Patch and projection take no cutting tool, so their arguments are written out in full instead
  // of being built on the shared set.
  EXPECT_EQ(properties["feature.patch"], (std::set<std::string>{"edges", "curves", "continuity", "continuities",
                                                                 "points", "rails", "group", "expressions"}));
  EXPECT_EQ(properties["feature.project_curve"], (std::set<std::string>{"body", "curves", "group", "expressions"}));
}

}  // namespace
}  // namespace kelvo
