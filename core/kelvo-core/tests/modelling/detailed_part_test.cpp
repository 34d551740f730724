// A detailed part built over the real bus, against its reviewed copy in
// tests/golden/detailed_part.json: every reply as the client reads it, byte for byte, then every
// element name of every body, in the kernel's order, with each body's geometry digest. A change in
// how names are handed out, how a feature orders what it makes, how a boolean is run or how a
// reply is written shows here before it reaches a saved document.
//
// After an intended change, write the copy afresh and review its diff:
//   KELVO_UPDATE_GOLDEN=1 ctest --test-dir build -R DetailedPart
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "document/document.hpp"
#include "kernel/geometry_digest.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

bool updating_golden() {
  const char* value = std::getenv("KELVO_UPDATE_GOLDEN");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

json point(double x, double y) { return {{"x", x}, {"y", y}}; }

json circle(double x, double y, double radius) {
  return {{"type", "circle"}, {"center", point(x, y)}, {"radius", radius}};
}

json rectangle(double x0, double y0, double x1, double y1) {
  return {{"type", "rectangle"}, {"start", point(x0, y0)}, {"end", point(x1, y1)}};
}

json distance_extent(double distance) { return {{"end", {{"type", "distance"}, {"distance", distance}}}}; }

// The commands, in order: a plate whose thickness is a parameter; counterbored holes; two bosses
// that overlap, joined; a groove cut across the top that splits its face; a 40-sided prism; a
// sketch dimensioned in one batch; a small sphere; meshes as JSON numbers; then the thickness
// changed, which rebuilds everything from the recipe.
std::vector<json> detailed_part_commands() {
  std::vector<json> holes;
  std::vector<json> hole_ids;
  for (int i = 0; i < 6; ++i) {
    holes.push_back({{"type", "point"}, {"start", point(15 + 25 * (i % 3), 15 + 30 * (i / 3))}});
    hole_ids.push_back("cu:2." + std::to_string(i));
  }
  json dimensions = json::array();
  for (const auto& [line, value] : {std::pair{0, 24.0}, std::pair{1, 14.0}}) {
    const std::string curve = "cu:7." + std::to_string(line);
    dimensions.push_back({{"type", "distance"},
                          {"points", {{{"curve", curve}, {"point", "start"}}, {{"curve", curve}, {"point", "end"}}}},
                          {"value", value}});
  }
  dimensions.push_back({{"type", "horizontal"}, {"curves", {"cu:7.2"}}});
  return {
      {{"cmd", "doc.new"}, {"args", {{"name", "Detailed"}}}},
      {{"cmd", "param.create"}, {"args", {{"name", "thickness"}, {"expression", "8"}}}},
      {{"cmd", "sketch.new"}, {"args", {{"plane", "XY"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:1"}, {"curves", {rectangle(0, 0, 80, 60)}}}}},
      {{"cmd", "feature.extrude"},
       {"args", {{"profiles", {"pr:1.0"}}, {"extent", distance_extent(8)}, {"expressions", {{"extent.end.distance", "thickness"}}}}}},
      {{"cmd", "construct.plane"}, {"args", {{"type", "offset"}, {"plane", "XY"}, {"distance", 8}, {"expressions", {{"distance", "thickness"}}}}}},
      {{"cmd", "sketch.new"}, {"args", {{"constructionPlane", "pl:1"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:2"}, {"curves", holes}}}},
      {{"cmd", "feature.hole"},
       {"args", {{"points", hole_ids}, {"diameter", 6.6}, {"depth", -10}, {"head", "counterbore"}, {"headDiameter", 11}, {"headDepth", 4}}}},
      {{"cmd", "sketch.new"}, {"args", {{"constructionPlane", "pl:1"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:3"}, {"curves", {circle(40, 30, 4)}}}}},
      {{"cmd", "feature.extrude"}, {"args", {{"profiles", {"pr:3.0"}}, {"operation", "join"}, {"extent", distance_extent(6)}}}},
      {{"cmd", "sketch.new"}, {"args", {{"constructionPlane", "pl:1"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:4"}, {"curves", {circle(45, 30, 4)}}}}},
      {{"cmd", "feature.extrude"}, {"args", {{"profiles", {"pr:4.0"}}, {"operation", "join"}, {"extent", distance_extent(4)}}}},
      {{"cmd", "sketch.new"}, {"args", {{"constructionPlane", "pl:1"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:5"}, {"curves", {rectangle(-1, 50, 81, 53)}}}}},
      {{"cmd", "feature.extrude"}, {"args", {{"profiles", {"pr:5.0"}}, {"operation", "cut"}, {"extent", distance_extent(-3)}}}},
      {{"cmd", "sketch.new"}, {"args", {{"plane", "XY"}}}},
      {{"cmd", "sketch.draw"},
       {"args", {{"sketchId", "sk:6"}, {"curves", {{{"type", "polygon"}, {"center", point(150, 30)}, {"end", point(175, 30)}, {"sides", 40}}}}}}},
      {{"cmd", "feature.extrude"}, {"args", {{"profiles", {"pr:6.0"}}, {"extent", distance_extent(5)}}}},
      {{"cmd", "sketch.new"}, {"args", {{"plane", "XY"}}}},
      {{"cmd", "sketch.draw"}, {"args", {{"sketchId", "sk:7"}, {"curves", {rectangle(0, 100, 20, 110)}}}}},
      {{"cmd", "sketch.constrain"}, {"args", {{"sketchId", "sk:7"}, {"constraints", dimensions}}}},
      {{"cmd", "body.sphere"}, {"args", {{"radius", 5}, {"origin", {{"x", 0}, {"y", 0}, {"z", 40}}}}}},
      {{"cmd", "query.tessellate"}, {"args", {{"bodyId", "bd:2"}, {"segments", 8}}}},
      {{"cmd", "query.tessellate"}, {"args", {{"bodyId", "bd:3"}, {"segments", 6}}}},
      {{"cmd", "param.set"}, {"args", {{"name", "thickness"}, {"expression", "9"}}}},
  };
}

// Every body's element names in the kernel's order and its geometry digest.
json body_fingerprints(const doc::Document& document) {
  json bodies = json::object();
  for (const doc::Body& body : document.bodies()) {
    const auto names = [](const doc::BodyElementTable& table, const RunList<std::uint64_t>& numbers) {
      json list = json::array();
      for (std::uint64_t number : numbers) list.push_back(table.entries.at(number).name);
      return list;
    };
    json entry = {{"faces", names(body.face_table, body.face_numbers)},
                  {"edges", names(body.edge_table, body.edge_numbers)},
                  {"vertices", names(body.vertex_table, body.vertex_numbers)},
                  {"faceLabels", body.face_names}};
    if (const kernel::Solid* solid = body.find_brep_solid()) {
      kernel::KernelError error;
      entry["digest"] = kernel::brep_digest({solid->shape}, error);
    }
    bodies[body.id] = std::move(entry);
  }
  return bodies;
}

TEST(DetailedPart, RepliesNamesAndGeometryMatchTheReviewedCopy) {
  test::BusFixture bus;
  register_command_families(bus.registry);
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  json replies = json::array();
  int n = 0;
  for (json frame : detailed_part_commands()) {
    const std::string id = "d" + std::to_string(++n);
    frame["id"] = id;
    client->send(frame);
    std::optional<std::string> reply;
    while ((reply = client->next_text())) {
      const std::optional<json> parsed = parse_json_capped(*reply);
      if (parsed && parsed->value("id", "") == id) break;
    }
    ASSERT_TRUE(reply) << frame.dump();
    EXPECT_NE(reply->find("\"ok\":true"), std::string::npos) << *reply;
    replies.push_back(std::move(*reply));
  }
  bus.stop();
  ASSERT_FALSE(bus.session.documents.empty());
  ASSERT_TRUE(bus.session.documents.front().document);
  // Document numbers count across the process, so the copy knows the part as the first document.
  const std::string quoted = "\"" + bus.session.documents.front().document->id() + "\"";
  for (json& reply : replies) {
    std::string text = reply.get<std::string>();
    for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 7)) {
      text.replace(at, quoted.size(), "\"doc:1\"");
    }
    reply = std::move(text);
  }
  const json copy = {{"replies", replies}, {"bodies", body_fingerprints(*bus.session.documents.front().document)}};
  const std::string text = copy.dump(1) + "\n";
  const std::filesystem::path golden = KELVO_GOLDEN_DETAILED_PART;
  if (updating_golden()) {
    kelvo::test::write_text(golden, text);
    return;
  }
  EXPECT_EQ(kelvo::test::read_text(golden), text)
      << "the detailed part changed; if that is meant, write the copy afresh (KELVO_UPDATE_GOLDEN=1) and review it";
}

}  // namespace
}  // namespace kelvo::bus
