// body.subdiv_from_mesh on the real kelvo-core over its WebSocket: a meshed sphere fitted with a
// freeform body beside it, its preview, its surface closed, undone with the scan untouched, and
// every refusal with nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core_runner.hpp"
#include "test_surfaces.hpp"

namespace kelvo {
namespace subdiv_fit_test {

using namespace e2e;

// Each test gets a core of its own from geometry_core_binary() with no document open, so a test
// must send doc.new before it makes a body; the first test uses the gap before that call to check
// the NO_DOCUMENT refusal.
class SubdivFit : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }

  int body_count() { return result_of("query.tree")["bodyCount"]; }
  // The revision is dropped because it moves with the document's edits: without that, a body drawn
  // before a fit and again after its undo could differ though its triangles are the same.
  json drawn(const std::string& body, json args = json::object()) {
    args["bodyId"] = body;
    json mesh = result_of("query.tessellate", args);
    mesh.erase("revision");
    return mesh;
  }
};

// What a fit reports of itself, apart from the ids of what a real call makes.
json fit_numbers(json reply) {
  // A preview reply lacks the first three keys and a real one has them, so both are stripped to
  // the same shape before they are compared. Erasing a key that is absent does nothing, and the
  // reply is taken by value, so the caller's copy keeps its ids.
  for (const char* made : {"bodyId", "name", "featureId", "preview"}) reply.erase(made);
  return reply;
}

// V - E + F of the drawn triangles, their corners welded where they coincide.
long long euler_characteristic(const json& mesh) {
  const std::vector<double> positions = mesh["positions"];
  const std::vector<std::uint32_t> indices = mesh["indices"];
  // Corners weld only when all three coordinates are exactly equal. There is no tolerance, so two
  // corners a rounding error apart count as two points and change the result.
  std::map<std::tuple<double, double, double>, std::uint64_t> welded;
  std::vector<std::uint64_t> point(positions.size() / 3);
  for (std::size_t i = 0; i < point.size(); ++i) {
    const auto key = std::make_tuple(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    // A new position takes the next free number, the map's size before the insertion; a position
    // already seen keeps the number it was first given.
    point[i] = welded.try_emplace(key, welded.size()).first->second;
  }
  std::set<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t a = point[indices[t + k]];
      const std::uint64_t b = point[indices[t + (k + 1) % 3]];
      // The smaller number goes first, so the edge that one triangle walks as 3 to 7 and its
      // neighbour as 7 to 3 is held once in the set.
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  // The sizes are made signed before subtracting because V - E is usually negative: a tetrahedron
  // gives 4 - 6 + 4 = 2. A closed sphere also gives 2, one hole in it gives 1, and a torus gives
  // 0.
  return static_cast<long long>(welded.size()) - static_cast<long long>(edges.size()) +
         static_cast<long long>(indices.size() / 3);
}

json mesh_args(const mesh::Triangles& mesh) { return {{"positions", mesh.positions}, {"triangles", mesh.triangles}}; }

TEST_F(SubdivFit, AMeshedSphereGetsAFreeformBodyBesideItThatUndoTakesAway) {
  EXPECT_EQ(error_of("body.subdiv_from_mesh", {{"body", "bd:1"}})["code"], "NO_DOCUMENT");
  result_of("doc.new");
  result_of("body.sphere", {{"radius", 20}});
  const json scan = result_of("body.to_mesh", {{"body", "bd:1"}, {"tolerance", 0.1}, {"angularTolerance", 11}});
  const std::string id = scan["bodyId"];
  ASSERT_GT(scan["triangles"].get<int>(), 1500) << scan;
  ASSERT_LT(scan["triangles"].get<int>(), 2600) << scan;
  // The drawing, step count and revision are taken before the preview, so they serve as the
  // baseline for the preview, the real fit and the undo alike.
  const json scan_drawn = drawn(id);
  const std::size_t steps = history_steps();
  const std::uint64_t at = revision();

  const json preview = ok("body.subdiv_from_mesh", {{"body", id}, {"preview", true}});
  EXPECT_TRUE(preview.value("events", json::array()).empty()) << preview;
  EXPECT_EQ(preview["result"]["preview"], true);
  for (const char* absent : {"bodyId", "name", "featureId"}) EXPECT_FALSE(preview["result"].contains(absent));
  EXPECT_EQ(revision(), at);
  EXPECT_EQ(history_steps(), steps);

  const json reply = ok("body.subdiv_from_mesh", {{"body", id}});
  const json& made = reply["result"];
  // The preview must foretell the real fit figure for figure; only the ids, the name and the
  // preview flag may differ.
  EXPECT_EQ(fit_numbers(made), fit_numbers(preview["result"]));
  EXPECT_EQ(made["fromBody"], id);
  EXPECT_EQ(made["representation"], "subdiv");
  EXPECT_EQ(made["name"], scan["name"].get<std::string>() + " (freeform)");
  // The sphere and the scan are the two features before it, so a third id here also shows that the
  // preview used none up.
  EXPECT_EQ(made["featureId"], "ft:3") << made;
  const int faces = made["cageFaces"];
  EXPECT_NEAR(faces, 384, 96) << made;
  // Each layout quad is split into four cage faces and each layout triangle into three, so 96
  // quads and no triangles would make 384.
  EXPECT_EQ(faces, 4 * made["layoutQuads"].get<int>() + 3 * made["layoutTriangles"].get<int>()) << made;
  EXPECT_GT(made["cagePoints"].get<int>(), 0);
  EXPECT_GE(made["rounds"].get<int>(), 1);
  EXPECT_LE(made["rounds"].get<int>(), 8);
  EXPECT_GT(made["measuredPoints"].get<int>(), 0);
  EXPECT_LE(made["deviation"]["mean"].get<double>(), made["deviation"]["max"].get<double>());
  // The limit is 2 % of the sphere's radius of 20.
  EXPECT_LT(made["deviation"]["max"].get<double>(), 0.4) << made;
  for (const char* corner : {"min", "max"}) {
    for (const char* axis : {"x", "y", "z"}) {
      // The absolute value lets one pair of limits serve both corners, near -20 at min and near 20
      // at max.
      const double c = made["cageBoundingBox"][corner][axis];
      EXPECT_GT(std::abs(c), 19.0) << made;
      EXPECT_LT(std::abs(c), 22.0) << made;
    }
  }
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({made["bodyId"]}));
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Create " + made["name"].get<std::string>());

  // The drawn surface is one closed sphere.
  const std::string fitted = made["bodyId"];
  EXPECT_EQ(euler_characteristic(drawn(fitted)), 2);
  const json cage = result_of("query.cage", {{"bodyId", fitted}});
  EXPECT_EQ(cage["cageFaces"], faces);
  // Faces that came from a layout triangle must be four-sided too.
  for (const json& face : cage["faces"]) ASSERT_EQ(face["points"].size(), 4u) << face;

  // Drawing finer changes nothing of the fit; a given name is kept as given.
  const json finer = result_of("body.subdiv_from_mesh", {{"body", id}, {"segments", 16}, {"name", "Grip"}});
  EXPECT_EQ(fit_numbers(finer), fit_numbers(made));
  EXPECT_EQ(finer["name"], "Grip");

  // The first undo takes back the body named Grip and the second the first fit, which leaves the
  // sphere and the scan.
  result_of("doc.undo");
  result_of("doc.undo");
  EXPECT_EQ(body_count(), 2);
  EXPECT_EQ(drawn(id), scan_drawn);
  EXPECT_EQ(history_steps(), steps + 2);  // the undone steps wait to be redone
}

TEST_F(SubdivFit, RefusalsNameTheScanAndChangeNothing) {
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});  // bd:1
  result_of("body.test_field", {{"nodes", {{{"type", "sphere"}, {"numbers", {0, 0, 0, 5}}}}}});  // bd:2
  result_of("body.test_mesh", {{"open", true}});  // bd:3
  result_of("body.test_mesh", mesh_args(test::plus_prism(30, 2, 2)));  // bd:4

  // These rows spell out the message and hint in full, while the next table gives message ids with
  // their arguments.
  expect_plain_refusals("body.subdiv_from_mesh", {
      {"an exact body", {{"body", "bd:1"}}, "INVALID_ARGUMENT",
       "Body bd:1 is not a mesh (representation \"brep\"); body.subdiv_from_mesh fits a freeform body to a scan's "
       "triangles.",
       "An exact body needs no fitting. For a freeform copy of it, turn it into a mesh with body.to_mesh on bd:1 and "
       "fit that.",
       {"bd:1"}},
      {"a mesh with a hole", {{"body", "bd:3"}}, "RESULT_INVALID",
       "Body bd:3's triangles do not close into one surface wound one way, so there is no closed shape to fit.",
       "Mend the scan with feature.repair_mesh first, then fit it again. Nothing was added.", {"bd:3"}},
  });

  expect_refusals("body.subdiv_from_mesh",
                  {{"a face id", {{"body", "fc:1.3"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "fc:1.3"}},
                    {"fc:1.3"}},
                   {"no id at all", {{"body", "hello"}}, "INVALID_ARGUMENT", "id_text.not_body", {{"text", "hello"}},
                    json::array()},
                   {"no such body", {{"body", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                    {"bd:99"}, "entity.unknown_body.hint_holds"},
                   {"a field body", {{"body", "bd:2"}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:2"}, "not_exact_hint.field"},
                   {"faces out of bounds", {{"body", "bd:4"}, {"faces", 47}}, "SCHEMA_VALIDATION_FAILED"},
                   {"segments out of bounds", {{"body", "bd:4"}, {"segments", 513}}, "SCHEMA_VALIDATION_FAILED"}});

  // 48 faces pass the schema, where 47 was refused above, so this call reaches the fitting itself
  // and fails on the shape: the plus-shaped prism folds at so few faces.
  const json folded = refused_unchanged("body.subdiv_from_mesh", {{"body", "bd:4"}, {"faces", 48}});
  EXPECT_EQ(folded["code"], "RESULT_INVALID");
  EXPECT_EQ(folded["messageId"], "body.subdiv_from_mesh.unfitted");
  EXPECT_EQ(folded["hintId"], "body.subdiv_from_mesh.unfitted.hint_more_faces");
  EXPECT_EQ(folded["messageArgs"]["faces"], 48);
  EXPECT_EQ(folded["messageArgs"]["id"], "bd:4");
  // The cause travels as a message of its own, nested in the arguments of the outer one.
  EXPECT_EQ(folded["messageArgs"]["reason"]["messageId"], "subdiv.fit.folds");
  EXPECT_EQ(folded["hint"],
            "Fit it again with more faces - it was asked for 48; twice that or more gives the shape room. Nothing was "
            "added.");
  // Only the opening is compared, so whatever follows "in" may vary without failing the test.
  EXPECT_TRUE(folded["message"].get<std::string>().starts_with("Body bd:4 could not be fitted: the fitted surface "
                                                               "turns back on itself in "))
      << folded;
  EXPECT_EQ(folded["entities"], json::array({"bd:4"}));
  // The four bodies made at the start are still the only ones after all the refusals.
  EXPECT_EQ(body_count(), 4);
}

}  // namespace subdiv_fit_test
}  // namespace kelvo
