// Standard parts and mirrored components on the real kelvo-core over its WebSocket: parts built
// from the shipped hole table, placed again by designation and moved to their origin; placements
// reflected into opposite-hand components whose recipes place them again; every refusal leaving
// the document as it was, the events, and undo.
#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

constexpr double pi = std::numbers::pi;

// Walks the tree depth first and appends matching nodes, a parent before its children. The
// defaults given to value() make a node without "kind" a non-match and one without "children" a
// leaf, where operator[] on a const json would not allow a missing key. The matches are copies, so
// they outlive the reply they were taken from.
void collect(const json& node, const std::string& kind, std::vector<json>& found) {
  if (node.value("kind", "") == kind) found.push_back(node);
  for (const json& child : node.value("children", json::array())) collect(child, kind, found);
}

// Fixture that gives each test a new document. The tests write ids such as cp:1 and oc:2 out
// literally, and these hold only while numbering starts afresh and the commands inside a test keep
// their order.
class StandardPartCommands : public CoreSession {
protected:
  void SetUp() override {
    start();
    ok("doc.new");
  }

  // Returns the whole reply, with "result" and "events" side by side, so callers that want just
  // the result index it themselves. result_of() hands back the result directly.
  json insert(json args) { return ok("assembly.insert_standard_part", std::move(args)); }
  // Asks about a single entity, so its row is the first in the answer.
  json measured(const std::string& body) { return result_of("query.measure", {{"entities", {body}}})["entities"][0]; }
  // Serves as the position probe: moving or reflecting a body leaves its volume alone but changes
  // its centroid.
  double centroid_z(const std::string& body) { return measured(body)["centroid"]["z"].get<double>(); }
  // Queries the tree anew on each call, so a count taken before a command has to be stored if it
  // is to be compared afterwards. Nested placements are included.
  std::vector<json> nodes(const std::string& kind) {
    std::vector<json> found;
    collect(result_of("query.tree")["tree"], kind, found);
    return found;
  }
  // The origin is the corner with the lowest coordinates, not the centre: height 4 at z = 2 spans
  // z 2 to 6. The expected bounding boxes and centroids below depend on this.
  std::string box(double width, double depth, double height, json origin) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", origin}})["bodyId"];
  }
  // Components show in the tree through their placements.
  std::string component_name(const std::string& id) {
    // Stops at the first placement of the component, which is enough where its placements share
    // one name.
    for (const json& node : nodes("occurrence")) {
      if (node["componentId"] == id) return node["name"];
    }
    // A component with no placement in the tree yields an empty name, so a comparison fails with a
    // readable message instead of throwing.
    return "";
  }
  // The set folds repeated placements of one component together. A component whose last placement
  // is gone is no longer counted, which is how the tests see an undo take it away.
  std::set<std::string> components() {
    std::set<std::string> ids;
    for (const json& node : nodes("occurrence")) ids.insert(node["componentId"].get<std::string>());
    return ids;
  }
};

TEST_F(StandardPartCommands, AWasherIsInsertedThenPlacedAgainByItsDesignation) {
  const json washer = {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}};
  // Taken before the insertion, so that the new component, its body and its placement can be shown
  // to add a single step between them.
  const std::size_t steps = history_steps();
  const json first = insert(washer);
  // Refers into the stored reply, which has to stay alive for the rest of the test. The later
  // calls that index a temporary reply take a copy, since a reference into it would dangle.
  const json& result = first["result"];
  EXPECT_EQ(result["reused"], false);
  EXPECT_EQ(result["designation"], "ISO 7089 M3");
  EXPECT_EQ(result["componentId"], "cp:1");
  EXPECT_EQ(result["occurrenceId"], "oc:1");
  EXPECT_TRUE(result["featureId"].get<std::string>().starts_with("ft:")) << result;
  ASSERT_EQ(result["bodyIds"].size(), 1u) << result;
  EXPECT_EQ(event_types(first), (std::vector<std::string>{"component.changed", "geometry.changed"}));
  EXPECT_EQ(first["events"][0]["payload"]["componentId"], "cp:1");
  EXPECT_EQ(first["events"][0]["payload"]["occurrenceId"], "oc:1");
  EXPECT_EQ(first["events"][1]["payload"]["bodyIds"], result["bodyIds"]);
  EXPECT_EQ(last_step_label(), "Insert ISO 7089 M3");
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(component_name("cp:1"), "ISO 7089 M3");
  const std::string body = result["bodyIds"][0];
  // A flat ring of outer radius 3.5, inner radius 1.6 and thickness 0.5: pi * (12.25 - 2.56) *
  // 0.5, about 15.22. The centroid at half the thickness then shows that the washer lies on z = 0
  // and rises from it.
  EXPECT_NEAR(measured(body)["volume"].get<double>(), pi * (3.5 * 3.5 - 1.6 * 1.6) * 0.5, 1e-6);
  EXPECT_NEAR(centroid_z(body), 0.25, 1e-9);

  // The same designation gives a second placement of cp:1 with bodies of its own, so the body ids
  // must differ although the component does not. The step label changes from "Insert" to "Place"
  // accordingly.
  const json again = insert(washer)["result"];
  EXPECT_EQ(again["reused"], true);
  EXPECT_EQ(again["componentId"], "cp:1");
  EXPECT_EQ(again["occurrenceId"], "oc:2");
  EXPECT_NE(again["bodyIds"], result["bodyIds"]);
  EXPECT_EQ(last_step_label(), "Place ISO 7089 M3");
  EXPECT_EQ(components().size(), 1u);

  json raised = washer;
  // Only z is sent; x and y may be left out. The washer's own centroid at 0.25 moves to 5.25.
  raised["origin"] = {{"z", 5}};
  const json up = insert(raised)["result"];
  EXPECT_NEAR(centroid_z(up["bodyIds"][0]), 5.25, 1e-9);
  // Takes back the raised placement alone, leaving oc:1 and oc:2 of the one component for the
  // rename that follows.
  ok("doc.undo");
  EXPECT_EQ(nodes("occurrence").size(), 2u);

  // A component renamed is no longer the same part: the next insertion makes a new one.
  ok("doc.rename", {{"entity", "cp:1"}, {"name", "Spacer"}});
  const json fresh = insert(washer)["result"];
  EXPECT_EQ(fresh["reused"], false);
  EXPECT_EQ(fresh["componentId"], "cp:2");
}

// Parts are placed with their seating face on z = 0: the shank and the heat-set insert reach down
// from it, while the bearing stands up from it.
TEST_F(StandardPartCommands, ScrewsInsertsAndBearingsStandOnTheirSeatingFace) {
  const json screw = insert({{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 10}});
  EXPECT_EQ(screw["result"]["designation"], "ISO 4762 M3 x 10");
  const std::string screw_body = screw["result"]["bodyIds"][0];
  // Head and shank, less the hexagon socket: s = 2.5 across flats, 1.3 deep below the top.
  const double hexagon = 2.5 * 2.5 * std::sqrt(3.0) / 2;
  // Head of radius 2.75 and height 3, about 71.27, plus shank of radius 1.5 and length 10, about
  // 70.69, less a socket of about 7.04, gives roughly 134.92. The area of a hexagon s across flats
  // is s * s * sqrt(3) / 2. The shank counts as a plain cylinder, so a modelled thread would break
  // this figure.
  const double screw_volume = pi * 2.75 * 2.75 * 3 + pi * 1.5 * 1.5 * 10 - hexagon * 1.3;
  EXPECT_NEAR(measured(screw_body)["volume"].get<double>(), screw_volume, 1e-6);
  // Tells the direction of the screw: head and shank have nearly equal volume, but the shank is
  // longer and its centre lies further from z = 0. Turned over, the screw would have a positive
  // centroid.
  EXPECT_LT(centroid_z(screw_body), 0);

  const json insert_part = insert({{"standard", "heat_set_metric"}, {"size", "M3"}, {"part", "insert"}})["result"];
  EXPECT_EQ(insert_part["designation"], "ruthex RX-M3x5.7");
  // The top is flush with z = 0 and the body runs down to -5.7, so the centroid is at -2.85.
  EXPECT_NEAR(centroid_z(insert_part["bodyIds"][0]), -5.7 / 2, 1e-9);

  // The bearing is measured as a plain ring, 22 across, with a bore of 8 and a width of 7: pi *
  // (121 - 16) * 7, about 2309.07. With no z in the origin it stands on z = 0, hence the centroid
  // at 3.5, while x and y follow the origin given.
  const json bearing = insert({{"standard", "bearing_deep_groove"}, {"size", "608"}, {"part", "bearing"},
                               {"origin", {{"x", 40}, {"y", -3}}}})["result"];
  EXPECT_EQ(bearing["designation"], "608 bearing");
  const json row = measured(bearing["bodyIds"][0]);
  EXPECT_NEAR(row["volume"].get<double>(), pi * (11.0 * 11 - 4.0 * 4) * 7, 1e-6);
  EXPECT_NEAR(row["centroid"]["x"].get<double>(), 40, 1e-9);
  EXPECT_NEAR(row["centroid"]["y"].get<double>(), -3, 1e-9);
  EXPECT_NEAR(row["centroid"]["z"].get<double>(), 3.5, 1e-9);

  // One undo takes the bearing back whole.
  ok("doc.undo");
  // The screw and the insert remain. Had the undo taken only the bearing's placement or body, or a
  // step too many, this count or the tree behind it would differ.
  EXPECT_EQ(components().size(), 2u);
}

TEST_F(StandardPartCommands, RefusalsNameTheTableAndLeaveTheDocumentAlone) {
  // Compared as text within the message parameters, so order and separators count. A length of 11
  // lies midway between 10 and 12, which is why that case expects "both" as the nearest.
  const std::string lengths = "5, 6, 8, 10, 12, 16, 20, 25, 30";
  // Gives the document a component, a placement and a history step, so there is something for a
  // refusal to leave untouched.
  insert({{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}});
  // A row holds a label, the arguments and the error code, then where given the message id, its
  // parameters, the entities and the hint id. Rows with two faults fix the order of the checks:
  // 608 under iso_metric is answered for the kind of standard, and the M99 nut for its length,
  // neither for the size. Zero is stopped by the schema, while 11 passes it and is refused by the
  // table.
  expect_refusals(
      "assembly.insert_standard_part",
      {
          {"a screw without a length", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}},
           "INVALID_ARGUMENT", "standard_part.screw_needs_length", {{"label", "M3"}, {"listed", lengths}}},
          {"a length not sold",
           {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 11}},
           "INVALID_ARGUMENT", "standard_part.screw_length_not_sold",
           {{"size", "M3"}, {"length", "11"}, {"nearest", "both"}, {"below", "10"}, {"above", "12"}, {"listed", lengths}}},
          {"a bearing from a fastener standard", {{"standard", "iso_metric"}, {"size", "608"}, {"part", "bearing"}},
           "INVALID_ARGUMENT", "standard_part.wrong_standard_kind",
           {{"standard", "iso_metric"}, {"kind", "fastener"}, {"part", "bearing"}, {"needed", "bearing"}, {"count", 1},
            {"rest", ""}, {"last", "bearing_deep_groove"}}},
          {"a length with a nut", {{"standard", "iso_metric"}, {"size", "M99"}, {"part", "hexNut"}, {"length", 3}},
           "INVALID_ARGUMENT", "standard_part.length_not_screw", {{"part", "hexNut"}}},
          {"a standard not shipped", {{"standard", "mine"}, {"size", "M3"}, {"part", "washer"}}, "INVALID_ARGUMENT",
           "assembly_edit.standard_kelvo_shipped_hole", {{"standard", "mine"}}},
          {"a size not in the table", {{"standard", "iso_metric"}, {"size", "M7"}, {"part", "washer"}}, "INVALID_ARGUMENT",
           "standard_part.no_size", nullptr, nullptr, "standard_part.no_size.hint_sizes"},
          {"a part the schema does not know", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "rivet"}},
           "SCHEMA_VALIDATION_FAILED"},
          {"a zero length", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 0}},
           "SCHEMA_VALIDATION_FAILED"},
          {"an origin out of the modelling space",
           {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}, {"origin", {{"z", 10000001}}}},
           "SCHEMA_VALIDATION_FAILED"},
          {"an origin with another member",
           {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}, {"origin", {{"w", 1}}}},
           "SCHEMA_VALIDATION_FAILED"},
      });
  // Past the end of the list there is a single neighbour to offer, so the sentence names 30 as the
  // longest instead of a length on either side.
  const json sentence = error_of("assembly.insert_standard_part",
                                 {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "socketHeadCapScrew"}, {"length", 31}});
  EXPECT_EQ(sentence["message"], "M3 socket head cap screws are not sold 31 mm long; the longest sold is 30.");
  // Two standards carry hex nuts and the hint lists both, whereas the bearing case above has a
  // single standard to name.
  const json kind = error_of("assembly.insert_standard_part",
                             {{"standard", "heat_set_metric"}, {"size", "M3"}, {"part", "hexNut"}});
  EXPECT_EQ(kind["message"], "heat_set_metric is an insert standard, and a hex nut comes from a fastener standard.");
  EXPECT_EQ(kind["hint"], "Send standard iso_metric or ansi_inch.");
  // A length of 0.001 and a coordinate at the edge pass the schema; the length is then not sold.
  EXPECT_EQ(error_of("assembly.insert_standard_part", {{"standard", "iso_metric"}, {"size", "M3"},
                                                       {"part", "socketHeadCapScrew"}, {"length", 0.001},
                                                       {"origin", {{"x", -10000000}}}})["messageId"],
            "standard_part.screw_length_not_sold");

  // Has to come last, because the cases above need an open document.
  ok("doc.close", {{"document", result_of("query.documents")["current"]}});
  // These arguments were accepted at the start of the test, so the refusal can come only from
  // there being no document.
  const json none = error_of("assembly.insert_standard_part", {{"standard", "iso_metric"}, {"size", "M3"}, {"part", "washer"}});
  EXPECT_EQ(none["code"], "NO_DOCUMENT");
  EXPECT_EQ(none["messageId"], "doc.none_open.short");
}

// Adds no members; it gives the mirror tests a suite name of their own while they share the
// helpers and the new document per test.
class MirrorCommands : public StandardPartCommands {};

TEST_F(MirrorCommands, ABracketIsReflectedIntoAnOppositeHandThatPlacesAgain) {
  // The plate spans z 2 to 6 and the lug z 6 to 16, so the bracket lies wholly above the XY plane
  // and its reflection wholly below, with no overlap that could hide a wrong sign.
  const std::string plate = box(20, 10, 4, xyz(0, 0, 2));
  const std::string lug = box(4, 10, 10, xyz(0, 0, 6));
  ok("assembly.create_component", {{"bodies", {plate, lug}}, {"name", "Bracket"}});  // cp:1, oc:1
  ok("doc.set_metadata", {{"entity", "cp:1"},
                          {"fields", {{"description", "Angle bracket"}, {"material", "Steel"}, {"partNumber", "B-1"},
                                      {"revision", "C"}}}});
  const double source_volume = measured(plate)["volume"].get<double>();
  const std::size_t steps = history_steps();

  const json reply = ok("assembly.mirror_component", {{"occurrence", "oc:1"}, {"plane", "XY"}});
  const json& result = reply["result"];
  EXPECT_EQ(result["componentId"], "cp:2");
  EXPECT_EQ(result["occurrenceId"], "oc:2");
  ASSERT_EQ(result["bodyIds"].size(), 2u) << result;
  EXPECT_EQ(result["faceIds"].size(), 2u);
  // The faces are keyed by body id, and a reflected box still has six of them.
  for (const json& id : result["bodyIds"]) EXPECT_EQ(result["faceIds"][id.get<std::string>()].size(), 6u);
  // Reflection in XY negates z, which also swaps the ends of the range: 2 to 16 becomes -16 to -2.
  // x and y stay as they were.
  EXPECT_EQ(result["boundingBox"], json({{"min", xyz(0, 0, -16)}, {"max", xyz(20, 10, -2)}}));
  EXPECT_EQ(event_types(reply), (std::vector<std::string>{"component.changed", "geometry.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["componentId"], "cp:2");
  EXPECT_EQ(reply["events"][0]["payload"]["occurrenceId"], "oc:2");
  EXPECT_EQ(reply["events"][1]["payload"]["bodyIds"], result["bodyIds"]);
  EXPECT_EQ(last_step_label(), "Mirror Bracket");
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(component_name("cp:2"), "Bracket Mirror");
  // The first reflected body answers to the first source body, the plate, whose centroid goes from
  // 4 to -4.
  EXPECT_NEAR(centroid_z(result["bodyIds"][0]), -4, 1e-9);
  // The source is untouched.
  EXPECT_NEAR(centroid_z(plate), 4, 1e-9);
  EXPECT_NEAR(measured(plate)["volume"].get<double>(), source_volume, 1e-9);
  // The whole object is compared, so this also shows that the part number and revision are not
  // carried over to the opposite hand.
  EXPECT_EQ(result_of("query.metadata", {{"entity", "cp:2"}})["metadata"],
            json({{"description", "Angle bracket"}, {"material", "Steel"}}));

  // Its written recipe rebuilds the same reflected bodies.
  const json placed = result_of("assembly.place_component", {{"component", "cp:2"}});
  ASSERT_EQ(placed["bodyIds"].size(), 2u);
  // Bodies are compared pair by pair, so the replay must produce them in the same order as the
  // mirror did.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(centroid_z(placed["bodyIds"][i]), centroid_z(result["bodyIds"][i]), 1e-9);
    EXPECT_NEAR(measured(placed["bodyIds"][i])["volume"].get<double>(),
                measured(result["bodyIds"][i])["volume"].get<double>(), 1e-9);
  }
  // The first undo takes back the placement and the second the mirror; the queries between them
  // add no steps. Only the source bracket is left for the mirror that follows.
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(components().size(), 1u);
  EXPECT_EQ(nodes("occurrence").size(), 1u);

  // Reflection in YZ negates x, so 0 to 20 becomes -20 to 0 while z keeps 2 to 16. A given name
  // replaces the default "Bracket Mirror", but the step label still speaks of the source.
  const json named = result_of("assembly.mirror_component", {{"occurrence", "oc:1"}, {"plane", "YZ"}, {"name", "Left bracket"}});
  EXPECT_EQ(component_name(named["componentId"]), "Left bracket");
  EXPECT_EQ(last_step_label(), "Mirror Bracket");
  EXPECT_EQ(named["boundingBox"], json({{"min", xyz(-20, 0, 2)}, {"max", xyz(0, 10, 16)}}));
}

TEST_F(MirrorCommands, RefusalsLeaveTheDocumentAlone) {
  const std::string plate = box(10, 10, 2, xyz(0, 0, 0));
  ok("assembly.create_component", {{"bodies", {plate}}, {"name", "Plate"}});  // cp:1, oc:1
  // Belongs to no component; it is here to supply a curved face.
  const std::string round = result_of("body.cylinder", {{"radius", 3}, {"height", 4}})["bodyId"];
  // A part that arrives with a mesh body beside its exact one.
  const json scan = {{"kelvo", 1}, {"generator", ""}, {"savedAt", ""},
                     {"operations", {{{"command", "body.box"}, {"args", {{"width", 2}, {"depth", 2}, {"height", 2}}}},
                                     {{"command", "body.to_mesh"}, {"args", {{"body", "bd:1"}}}}}}};
  // The recipe travels as base64url text. Its bd:1 means the box made by the recipe's own first
  // operation, not a body of the open document.
  ok("assembly.insert_component", {{"content", base64url_encode(scan.dump())}, {"name", "Scan"}});  // cp:2, oc:2
  std::string curved;
  // A cylinder has three faces, and the search goes by surface type so as not to rely on their
  // order. Dropping the three-character prefix turns a body id such as bd:2 into the face ids
  // fc:2.0 to fc:2.2.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string face = "fc:" + round.substr(3) + "." + std::to_string(i);
    if (result_of("query.measure", {{"entities", {face}}})["entities"][0]["surface"] == "cylinder") curved = face;
  }
  // With an empty id the curved-face case would be refused for another reason, so the test stops
  // here instead.
  ASSERT_FALSE(curved.empty());
  // The id cases differ in what they report: cp:1 is an id of the wrong kind and is listed as an
  // entity, "left" is no id and leaves that list empty, and oc:9 has the right form but names
  // nothing, so its code is UNKNOWN_ENTITY. The mesh part passes the argument checks and fails in
  // the kernel.
  expect_refusals(
      "assembly.mirror_component",
      {
          {"a component id", {{"occurrence", "cp:1"}, {"plane", "XY"}}, "INVALID_ARGUMENT", "assembly_edit.placement_id_2",
           {{"source", "cp:1"}}, {"cp:1"}},
          {"no id at all", {{"occurrence", "left"}, {"plane", "XY"}}, "INVALID_ARGUMENT", "assembly_edit.placement_id_2",
           {{"source", "left"}}, json::array()},
          {"a placement that is not there", {{"occurrence", "oc:9"}, {"plane", "XY"}}, "UNKNOWN_ENTITY",
           "assembly_edit.placement_document_2", {{"source", "oc:9"}}, {"oc:9"}},
          {"no plane", {{"occurrence", "oc:1"}}, "INVALID_ARGUMENT", "sketch.support_none_given",
           {{"what", "mirror_plane"}, {"whatText", "A mirror plane"}, {"kernel", "yes"}}, nullptr,
           "sketch.support_exactly_one.hint"},
          {"two planes", {{"occurrence", "oc:1"}, {"plane", "XY"}, {"face", "fc:1.0"}}, "INVALID_ARGUMENT",
           "sketch.support_more_than_one", {{"what", "mirror_plane"}, {"whatText", "A mirror plane"}, {"kernel", "yes"}},
           nullptr, "sketch.support_exactly_one.hint"},
          {"a curved face", {{"occurrence", "oc:1"}, {"face", curved}}, "INVALID_ARGUMENT", "sketch.support_face_not_flat",
           nullptr, {curved}, "support_curved_face.mirror_occurrence"},
          {"a mesh part", {{"occurrence", "oc:2"}, {"plane", "XY"}}, "KERNEL_OP_FAILED", "assembly.mirror_failed", nullptr,
           {"oc:2"}, "assembly.bodies_valid.hint"},
          {"an undo group", {{"occurrence", "oc:1"}, {"plane", "XY"}, {"group", "g"}}, "SCHEMA_VALIDATION_FAILED"},
          {"a base plane of another name", {{"occurrence", "oc:1"}, {"plane", "xy"}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // A plane straight through the part is as good as any.
  const json through = result_of("assembly.mirror_component", {{"occurrence", "oc:1"}, {"face", "fc:" + plate.substr(3) + ".0"}});
  // One reflected body for the plate's one, although the mirror plane is taken from a face of that
  // same plate.
  EXPECT_EQ(through["bodyIds"].size(), 1u);
}

// An assembly of: a sub-assembly (Mid, holding Inner) and two placements of Leaf. Placed again,
// its mirror's recipe must name the second Leaf by the number Leaf takes in the replaying
// document, after Mid and the Inner that comes with it.
TEST_F(MirrorCommands, ASubAssemblyWhoseFirstChildIsAnAssemblyPlacesAgain) {
  // Creation order fixes the ids used below. Inner is a cube of volume 8 spanning z 1 to 3; each
  // Leaf has volume 3 and spans z 1 to 4.
  ok("assembly.create_component", {{"bodies", {box(2, 2, 2, xyz(0, 0, 1))}}, {"name", "Inner"}});  // cp:1, oc:1
  ok("assembly.create_component", {{"occurrences", {"oc:1"}}, {"name", "Mid"}});                    // cp:2, oc:2
  ok("assembly.create_component", {{"bodies", {box(1, 1, 3, xyz(5, 0, 1))}}, {"name", "Leaf"}});   // cp:3, oc:3
  ok("assembly.place_component", {{"component", "cp:3"}});                                           // oc:4
  ok("assembly.create_component", {{"occurrences", {"oc:2", "oc:3", "oc:4"}}, {"name", "Outer"}});   // cp:4, oc:5

  const json mirrored = result_of("assembly.mirror_component", {{"occurrence", "oc:5"}, {"plane", "XY"}});
  ASSERT_EQ(mirrored["bodyIds"].size(), 3u) << mirrored;
  // The Leaf placements set the range: z 1 to 4 reflects to -4 to -1.
  EXPECT_EQ(mirrored["boundingBox"]["min"]["z"], -4);
  EXPECT_EQ(mirrored["boundingBox"]["max"]["z"], -1);
  std::vector<std::string> names;
  for (const json& node : nodes("occurrence")) names.push_back(node["name"]);
  for (const char* name : {"Outer Mirror", "Mid Mirror", "Inner Mirror", "Leaf Mirror"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const std::size_t placements = nodes("occurrence").size();
  // Outer, Mid, Inner and two Leaf placements make five, and the mirror adds five more. Placing it
  // again must add the same five.
  EXPECT_EQ(placements, 10u);

  const json placed = result_of("assembly.place_component", {{"component", mirrored["componentId"]}});
  ASSERT_EQ(placed["bodyIds"].size(), 3u) << placed;
  EXPECT_EQ(nodes("occurrence").size(), placements + 5);
  double mirrored_volume = 0;
  double placed_volume = 0;
  // Volumes are summed, so this check does not depend on the order of the bodies.
  for (std::size_t i = 0; i < 3; ++i) {
    mirrored_volume += measured(mirrored["bodyIds"][i])["volume"].get<double>();
    placed_volume += measured(placed["bodyIds"][i])["volume"].get<double>();
  }
  EXPECT_NEAR(placed_volume, mirrored_volume, 1e-9);
  // Checks against the box sizes as well, 8 + 3 + 3 = 14, since two equally wrong totals would
  // pass the comparison above.
  EXPECT_NEAR(placed_volume, 8 + 3 + 3, 1e-9);
}

// Each level of a mirrored part is replayed inside the one above it when it is placed again: the
// deepest nesting the replay allows is mirrored and placed again, one level more is refused.
TEST_F(MirrorCommands, NestingIsMirroredAsDeepAsItCanBePlacedAgain) {
  ok("assembly.create_component", {{"bodies", {box(1, 1, 1, xyz(0, 0, 1))}}, {"name", "Core"}});  // oc:1
  // Each pass wraps the placement made by the one before: level 1 wraps oc:1 and becomes oc:2.
  // After fifteen passes oc:16 is the outermost, with fifteen levels above Core.
  for (int level = 1; level <= 15; ++level) {
    ok("assembly.create_component",
       {{"occurrences", {"oc:" + std::to_string(level)}}, {"name", "Level " + std::to_string(level)}});
  }
  const json deepest = result_of("assembly.mirror_component", {{"occurrence", "oc:16"}, {"plane", "XY"}});
  const json placed = result_of("assembly.place_component", {{"component", deepest["componentId"]}});
  ASSERT_EQ(placed["bodyIds"].size(), 1u);
  // The cube spans z 1 to 2, so its centroid at 1.5 must come out at -1.5 after passing through
  // all the levels.
  EXPECT_NEAR(centroid_z(placed["bodyIds"][0]), -1.5, 1e-9);

  // The id is read from the reply because the mirror and the placement above have used up further
  // occurrence numbers. This wrapper brings the depth to 16, one over the limit of 15.
  const std::string top =
      result_of("assembly.create_component", {{"occurrences", {"oc:16"}}, {"name", "Level 16"}})["occurrenceId"];
  expect_refusals("assembly.mirror_component",
                  {{"sixteen levels", {{"occurrence", top}, {"plane", "XY"}}, "INVALID_ARGUMENT",
                    "assembly.mirror_too_deep", {{"id", top}, {"depth", 16}, {"limit", 15}}, {top}}});
}

}  // namespace
}  // namespace kelvo
