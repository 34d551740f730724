// query.measure on real primitives, a sheet, wire, mesh and subdivision bodies: the rows per kind,
// the totals, the distance between two things, and the refusals of entries that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "measure_commands.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"
#include "kernel/solid.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus {

// Builds bodies, measures them by id and checks the JSON answer: a row per entry, the totals, and
// `between`, which is null unless two entries can be set against one another. Most tests reach the
// command through `run`, where the registry's guard comes first; `run_definition` with the
// definition declared here goes straight to the handler. Bodies are numbered as they are created,
// so the order of the `made` and `add_body` calls decides what bd:1, bd:2 and so on mean. Elements
// whose index is not fixed by the kernel's order are found by their measured geometry, through
// `row_where`.
CommandDef query_measure();

namespace {

using test::expect_point;

struct Measure : test::GeometryFamily {
  // A query must change nothing, so an answer that carries events fails here for every test that
  // measures through this.
  json measure(std::vector<std::string> entities) {
    const Outcome outcome = run("query.measure", {{"entities", entities}});
    EXPECT_TRUE(outcome.ok) << outcome.error.message;
    EXPECT_TRUE(outcome.events.empty());
    return outcome.result;
  }

  // The counterpart of `measure`: an unexpected success prints the result it gave, and the error
  // is returned for the caller to take apart.
  Error refusal(std::vector<std::string> entities) {
    const Outcome outcome = run("query.measure", {{"entities", entities}});
    EXPECT_FALSE(outcome.ok) << outcome.result;
    return outcome.error;
  }

  // The ids of one kind of element of a body, in its current order.
  std::vector<std::string> element_ids(const std::string& body_id, char kind) {
    // The body must exist and hold an exact shape: the result of the lookup is dereferenced at
    // once and the counts come from its solid.
    const doc::Body& body = *document().find(doc::parse_number<doc::BodyNumber>(body_id));
    const kernel::Shape& shape = body.brep_solid().shape;
    std::vector<std::string> ids;
    // Any letter other than 'f' and 'e' is taken to mean vertices, here and in the choice of id
    // below.
    const std::size_t count = kind == 'f' ? shape.face_count() : kind == 'e' ? shape.edge_count() : shape.vertex_count();
    for (std::size_t i = 0; i < count; ++i) {
      ids.push_back(kind == 'f' ? body.face_id(i) : kind == 'e' ? body.edge_id(i) : body.vertex_id(i));
    }
    return ids;
  }

  // The first row of a whole-kind measurement that satisfies `wanted`.
  json row_where(const std::string& body_id, char kind, const std::function<bool(const json&)>& wanted) {
    // Measures all the elements in one query and scans the rows in that order, so the predicate
    // sees finished rows and can choose by normal, curve or centre.
    const json rows = measure(element_ids(body_id, kind))["entities"];
    for (const json& row : rows) {
      if (wanted(row)) return row;
    }
    // ADD_FAILURE does not leave the function, so a miss still needs something to return; the
    // printed rows show what there was to choose from.
    ADD_FAILURE() << "no such element on " << body_id << ": " << rows;
    return json::object();
  }

  // Puts a draft straight into the document, for sheets, meshes and cages that are written out by
  // hand instead of being made by a command.
  void add_body(doc::BodyDraft draft) { document().create_body(std::move(draft)); }
};

// The normal is null on a curved face, so its type is tested before z is read. On a box z is 1, 0
// or -1, and 0.5 separates the top from the sides.
bool is_top(const json& row) { return row["normal"].is_object() && row["normal"]["z"].get<double>() > 0.5; }
bool is_bottom(const json& row) { return row["normal"].is_object() && row["normal"]["z"].get<double>() < -0.5; }

TEST_F(Measure, ASolidBodyAnswersVolumeAreaAndCentroidWithItsFeature) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const json result = measure({"bd:1"});
  EXPECT_EQ(result["units"], "mm");
  EXPECT_EQ(result["upAxis"], "Z");
  const json& row = result["entities"][0];
  EXPECT_EQ(row["id"], "bd:1");
  EXPECT_EQ(row["bodyId"], "bd:1");
  EXPECT_EQ(row["kind"], "body");
  EXPECT_NEAR(row["volume"].get<double>(), 1000, 1e-6);
  EXPECT_NEAR(row["area"].get<double>(), 600, 1e-6);
  // The box grows from the origin instead of being centred on it, which puts its middle at half of
  // each size.
  expect_point(row["centroid"], 5, 5, 5);
  EXPECT_EQ(row["feature"], "ft:1");
  // What a body has no answer for is present as null, not left out.
  for (const char* key : {"surface", "surfaceKind", "curve", "length", "seeds", "centre", "normal", "axis", "radius"}) {
    EXPECT_TRUE(row[key].is_null()) << key;
  }
  // The exception to the null keys: `direction` appears in a row just where it applies, so its
  // absence is tested instead of a null.
  EXPECT_FALSE(row.contains("direction"));
  EXPECT_EQ(result["totals"]["count"], 1);
  EXPECT_TRUE(result["totals"]["length"].is_null());
  EXPECT_NEAR(result["totals"]["area"].get<double>(), 600, 1e-6);
  EXPECT_NEAR(result["totals"]["volume"].get<double>(), 1000, 1e-6);
  EXPECT_TRUE(result["between"].is_null());
}

TEST_F(Measure, ElementRowsCarryWhatTheirKindHasAndWhereTheyCameFrom) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  made("body.cylinder", {{"radius", 2}, {"height", 5}});
  made("body.sphere", {{"radius", 3}});
  made("body.torus", {{"majorRadius", 5}, {"minorRadius", 1}});

  // The top face is 10 by 10 at z = 10, which gives the area of 100 and the centroid (5, 5, 10).
  const json top = row_where("bd:1", 'f', is_top);
  EXPECT_EQ(top["kind"], "face");
  EXPECT_EQ(top["surface"], "plane");
  EXPECT_EQ(top["surfaceKind"], "plane");
  EXPECT_NEAR(top["area"].get<double>(), 100, 1e-6);
  expect_point(top["normal"], 0, 0, 1);
  expect_point(top["centroid"], 5, 5, 10);
  EXPECT_EQ(top["feature"], "ft:1");
  ASSERT_EQ(top["seeds"].size(), 1u);
  EXPECT_TRUE(top["seeds"][0].get<std::string>().starts_with("face:")) << top["seeds"];

  // A cylinder's wall has no single normal, but it has an axis and a centre halfway up it: 5 / 2 =
  // 2.5.
  const json side = row_where("bd:2", 'f', [](const json& row) { return row["surface"] == "cylinder"; });
  expect_point(side["axis"], 0, 0, 1);
  expect_point(side["centre"], 0, 0, 2.5);
  EXPECT_NEAR(side["radius"].get<double>(), 2, 1e-9);
  EXPECT_TRUE(side["normal"].is_null());

  // In fc:3.0 the 3 is the body and the 0 its face. `surface` lumps a sphere under "other", while
  // `surfaceKind` still tells it apart.
  const json ball = measure({"fc:3.0"})["entities"][0];
  EXPECT_EQ(ball["surface"], "other");
  EXPECT_EQ(ball["surfaceKind"], "sphere");
  expect_point(ball["centre"], 0, 0, 0);
  EXPECT_NEAR(ball["radius"].get<double>(), 3, 1e-9);
  EXPECT_TRUE(ball["axis"].is_null());

  // A torus is named by `surfaceKind` as well, but unlike the sphere it gets neither a centre nor
  // a radius.
  const json ring = measure({"fc:4.0"})["entities"][0];
  EXPECT_EQ(ring["surface"], "other");
  EXPECT_EQ(ring["surfaceKind"], "torus");
  for (const char* key : {"normal", "axis", "centre", "radius"}) EXPECT_TRUE(ring[key].is_null()) << key;

  const json straight = row_where("bd:1", 'e', [](const json& row) { return row["curve"] == "line"; });
  EXPECT_NEAR(straight["length"].get<double>(), 10, 1e-9);
  ASSERT_TRUE(straight.contains("direction"));
  EXPECT_TRUE(straight["centre"].is_null());

  const json rim = row_where("bd:2", 'e', [](const json& row) { return row["curve"] == "circle"; });
  EXPECT_FALSE(rim.contains("direction"));
  EXPECT_NEAR(rim["radius"].get<double>(), 2, 1e-9);
  // The circumference 2 * pi * 2 is 4 * pi, with acos(-1) standing for pi.
  EXPECT_NEAR(rim["length"].get<double>(), 4 * std::acos(-1.0), 1e-6);
  EXPECT_TRUE(rim["axis"].is_object());
  EXPECT_TRUE(rim["surface"].is_null() && rim["surfaceKind"].is_null());

  const json corners = measure({"vx:1.0"});
  const json& corner = corners["entities"][0];
  EXPECT_EQ(corner["kind"], "vertex");
  EXPECT_TRUE(corner["centroid"].is_object());
  for (const char* key : {"area", "length", "volume", "surface", "curve", "centre", "normal", "axis", "radius"}) {
    EXPECT_TRUE(corner[key].is_null()) << key;
  }
  // A total to which no row contributes is null instead of 0, so "nothing had a length" differs
  // from "the lengths add up to zero".
  EXPECT_EQ(corners["totals"], json({{"count", 1}, {"length", nullptr}, {"area", nullptr}, {"volume", nullptr}}));
}

TEST_F(Measure, TotalsAddEveryRowAndNeverDiscountOverlap) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  std::vector<std::string> everything = element_ids("bd:1", 'f');
  for (const std::string& edge : element_ids("bd:1", 'e')) everything.push_back(edge);
  everything.push_back("bd:1");
  const json totals = measure(everything)["totals"];
  // 6 faces, 12 edges and the body make 19 rows. The faces bring an area of 600 and the body the
  // same 600 again, hence 1200; the length is 12 * 10, and the volume comes from the body alone.
  EXPECT_EQ(totals["count"], 19);
  EXPECT_NEAR(totals["area"].get<double>(), 1200, 1e-6);
  EXPECT_NEAR(totals["length"].get<double>(), 120, 1e-6);
  EXPECT_NEAR(totals["volume"].get<double>(), 1000, 1e-6);
  EXPECT_TRUE(measure(everything)["between"].is_null());
}

TEST_F(Measure, BetweenTwoThingsIsTheShortestDistanceAndTheirCentres) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  made("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", {{"x", 40}}}});
  made("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", {{"x", 70}}}});

  // The top is named first, so the delta runs down from it to the bottom, giving z = -10. Flat
  // faces have no round centre, which leaves `centreToCentre` null.
  const json walls = measure({row_where("bd:1", 'f', is_top)["id"], row_where("bd:1", 'f', is_bottom)["id"]});
  EXPECT_NEAR(walls["between"]["distance"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(walls["between"]["delta"]["z"].get<double>(), -10, 1e-9);
  EXPECT_TRUE(walls["between"]["centreToCentre"].is_null());

  // The curve is tested first because a straight edge has a null centre. Height 5 picks the upper
  // rim of the cylinder over the one at z = 0.
  const auto top_rim = [](const json& row) {
    return row["curve"] == "circle" && std::abs(row["centre"]["z"].get<double>() - 5) < 1e-9;
  };
  const json rims = measure({row_where("bd:2", 'e', top_rim)["id"], row_where("bd:3", 'e', top_rim)["id"]});
  // The axes stand 70 - 40 = 30 apart and each rim reaches 2 towards the other, so the gap is 30 -
  // 2 - 2 = 26, while the centres keep the full 30.
  EXPECT_NEAR(rims["between"]["distance"].get<double>(), 26, 1e-6);
  const json& centres = rims["between"]["centreToCentre"];
  EXPECT_NEAR(centres["distance"].get<double>(), 30, 1e-9);
  expect_point(centres["from"], 40, 0, 5);
  expect_point(centres["delta"], 30, 0, 0);

  const auto bore = [](const json& row) { return row["surface"] == "cylinder"; };
  const json bores = measure({row_where("bd:2", 'f', bore)["id"], row_where("bd:3", 'f', bore)["id"]});
  EXPECT_NEAR(bores["between"]["centreToCentre"]["distance"].get<double>(), 30, 1e-9);
  // A rim and a straight edge: only one end is round.
  const json mixed = measure({row_where("bd:2", 'e', top_rim)["id"], row_where("bd:1", 'e', [](const json& row) {
                                return row["curve"] == "line";
                              })["id"]});
  EXPECT_TRUE(mixed["between"]["centreToCentre"].is_null());
  EXPECT_TRUE(measure({"bd:1", "bd:2", "bd:3"})["between"].is_null());
}

TEST_F(Measure, BodiesWithoutASolidAreMeasuredByWhatTheyHave) {
  // The five bodies are added in a fixed order that the ids below rely on: sheet bd:1, helix bd:2,
  // open mesh bd:3, closed mesh bd:4, cage bd:5.
  doc::BodyDraft sheet;
  sheet.shape_text = "sheet";
  sheet.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(kernel::test::sheet_shape(4)));
  sheet.face_names = {"Sheet"};
  add_body(std::move(sheet));
  made("body.helix", {{"turns", 1}, {"pitch", 3}, {"radius", 2}});
  doc::BodyDraft open_scan;
  // Coordinates come as one flat list, three to a corner, followed by three corner indices to a
  // triangle. This single triangle encloses nothing, so it has an area but no volume.
  open_scan.mesh = mesh::Triangles{{0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}};
  add_body(std::move(open_scan));
  doc::BodyDraft closed_scan;  // a tetrahedron wound outward
  closed_scan.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  add_body(std::move(closed_scan));
  doc::BodyDraft cage;
  // Neither a shape nor a mesh is set, only the cage, which is what makes this body unlike the
  // other four.
  cage.cage = doc::Cage{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, {}, {}, std::nullopt};
  add_body(std::move(cage));

  const json sheet_result = measure({"bd:1"});
  const json& sheet_row = sheet_result["entities"][0];
  EXPECT_NEAR(sheet_row["area"].get<double>(), 16, 1e-9);
  expect_point(sheet_row["centroid"], 2, 2, 0);
  EXPECT_TRUE(sheet_row["volume"].is_null());
  EXPECT_TRUE(sheet_result["totals"]["volume"].is_null());

  const json wire = measure({"bd:2"})["entities"][0];
  // The kernel integrates the curve's length numerically.
  EXPECT_NEAR(wire["length"].get<double>(), std::hypot(2 * std::acos(-1.0) * 2, 3), 1e-5);
  EXPECT_TRUE(wire["area"].is_null() && wire["volume"].is_null());
  EXPECT_TRUE(wire["centroid"].is_object());

  const json open_row = measure({"bd:3"})["entities"][0];
  // The legs are both 2, so the area is 2 * 2 / 2 = 2, and the centroid is the mean of the
  // corners, (0 + 2 + 0) / 3 in x and in y.
  EXPECT_NEAR(open_row["area"].get<double>(), 2, 1e-12);
  EXPECT_TRUE(open_row["volume"].is_null());
  expect_point(open_row["centroid"], 2.0 / 3, 2.0 / 3, 0, 1e-12);
  const json closed = measure({"bd:4"});
  // A corner tetrahedron with unit edges along the axes holds 1/6. It counts as a volume because
  // the four triangles close it.
  EXPECT_NEAR(closed["entities"][0]["volume"].get<double>(), 1.0 / 6, 1e-12);
  EXPECT_NEAR(closed["totals"]["volume"].get<double>(), 1.0 / 6, 1e-12);

  // A subdivision body is refused by the registry's guard before the handler; the handler itself
  // measures it as a body without exact faces.
  EXPECT_EQ(run("query.measure", {{"entities", {"bd:5"}}}).error.messageMark->id, "not_exact.untaught");
  const json subdiv = run_definition(query_measure(), {{"entities", {"bd:5"}}}).result;
  // The cage's length is 0.0 and not null, and so it also reaches the total as a number.
  EXPECT_EQ(subdiv["entities"][0]["length"], 0.0);
  EXPECT_TRUE(subdiv["entities"][0]["centroid"].is_null());
  EXPECT_EQ(subdiv["totals"]["length"], 0.0);

  // Distances are taken between exact shapes: a mesh end gives none, a body with no shape refuses.
  const json with_mesh = measure({"bd:3", "bd:1"});
  EXPECT_TRUE(with_mesh["between"].is_null());
  EXPECT_EQ(with_mesh["totals"]["count"], 2);
  EXPECT_EQ(wire_code(run_definition(query_measure(), {{"entities", {"bd:5", "bd:1"}}}).error.code),
            "KERNEL_OP_FAILED");
}

TEST_F(Measure, EntriesThatNameNothingMeasurableAreRefusedInOrder) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // Face 7 of the box was merged into face 0, and face 6 consumed, by a hand-written history.
  document().bodies().edit(1, [](doc::Body& body) {
    for (std::uint64_t number : {6, 7}) {
      doc::ElementRecord& record = body.face_table.entries.emplace_back();
      record.number = number;
      record.name = "ft:9/f#" + std::to_string(number);
    }
    body.face_table.entries.edit(7).successors = {0};
    body.face_table.next_number = 8;
  });
  // `entities_named` is compared in order: for an element the id as asked comes first, then its
  // body.
  struct Case {
    std::vector<std::string> entities;
    const char* code;
    const char* message_id;
    json args;
    std::vector<std::string> entities_named;
  };
  // The indices are chosen against a box: it has edges 0 to 11 and corners 0 to 7, so eg:1.12 and
  // vx:1.8 are the first that do not exist. With bd:1 ahead of sk:1 the error must name the second
  // entry, not the first.
  const std::vector<Case> cases = {
      {{"fc:3"}, "INVALID_ARGUMENT", "measure.something_kelvo_measure", {{"id", "fc:3"}}, {}},
      {{"bd:1", "sk:1"}, "INVALID_ARGUMENT", "measure.something_kelvo_measure", {{"id", "sk:1"}}, {}},
      {{"fc:9.0"}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"fc:9.0", "bd:9"}},
      {{"bd:9"}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}},
      {{"fc:1.99"}, "UNKNOWN_ENTITY", "project_pick.body_lacks_element",
       {{"kind", "face"}, {"body", "bd:1"}, {"id", "fc:1.99"}}, {"fc:1.99", "bd:1"}},
      {{"eg:1.12"}, "UNKNOWN_ENTITY", "project_pick.body_lacks_element",
       {{"kind", "edge"}, {"body", "bd:1"}, {"id", "eg:1.12"}}, {"eg:1.12", "bd:1"}},
      {{"vx:1.8"}, "UNKNOWN_ENTITY", "measure_vertex.body_lacks_corner", {{"body", "bd:1"}, {"id", "vx:1.8"}},
       {"vx:1.8", "bd:1"}},
      {{"fc:1.6"}, "TOPOLOGY_REFERENCE_GONE", "topology_reference.consumed",
       {{"kind", "face"}, {"reference", "fc:1.6"}}, {"fc:1.6", "bd:1"}},
      {{"bd:1", "bd:1"}, "INVALID_ARGUMENT", "measure_parts.named_twice",
       {{"same", "yes"}, {"id", "bd:1"}, {"other", "bd:1"}}, {"bd:1", "bd:1"}},
      {{"fc:1.0", "fc:1.7"}, "INVALID_ARGUMENT", "measure_parts.named_twice",
       {{"same", "no"}, {"id", "fc:1.7"}, {"other", "fc:1.0"}}, {"fc:1.7", "fc:1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.entities).dump());
    const Error error = refusal(c.entities);
    EXPECT_EQ(wire_code(error.code), c.code);
    // Asserted, not expected, because the next line dereferences it.
    ASSERT_TRUE(error.messageMark);
    EXPECT_EQ(error.messageMark->id, c.message_id);
    EXPECT_EQ(error.messageArgs, c.args);
    EXPECT_EQ(error.entities, c.entities_named);
  }
  // The `same` argument separates two wordings: one id written twice, or two ids that lead to one
  // face. In the second case the later entry is named first.
  EXPECT_EQ(refusal({"bd:1", "bd:1"}).message, "bd:1 is named twice.");
  EXPECT_EQ(refusal({"fc:1.0", "fc:1.7"}).message, "fc:1.7 and fc:1.0 are the same thing, named twice.");
  EXPECT_EQ(wire_code(run("query.measure", {{"entities", json::array()}}).error.code), "SCHEMA_VALIDATION_FAILED");
  // All 10001 entries are the same id, yet the answer is about their number: the size is judged
  // before repeats are looked for.
  EXPECT_EQ(run("query.measure", {{"entities", std::vector<std::string>(10001, "bd:1")}}).error.messageMark->id,
            "measure.too_many_entities");
}

TEST_F(Measure, WithoutADocumentNothingIsMeasured) {
  // With the document gone from the slot, bd:1 cannot be looked up, and the refusal speaks of the
  // document instead of an unknown body.
  slot().document.reset();
  EXPECT_EQ(wire_code(run("query.measure", {{"entities", {"bd:1"}}}).error.code), "NO_DOCUMENT");
}

}  // namespace
}  // namespace kelvo::bus
