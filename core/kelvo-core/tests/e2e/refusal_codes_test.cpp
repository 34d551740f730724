// Refusals in the code a client branches on, over the real kelvo-core's WebSocket: what the model
// cannot take (a thread whose groove would break out of its body, a deboss deeper than its tool may
// reach, a lattice of what is already a lattice) is the model's refusal, naming its bound or its
// cause, and KERNEL_OP_FAILED stays for what fails inside the core; a number the schema can bound
// (a sheet's scale of 0) is the schema's refusal. Each leaves the document as it was.
#include <gtest/gtest.h>

#include <functional>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

class RefusalCodes : public CoreSession {
protected:
  void SetUp() override { start(); }

  // A 20 x 20 x 10 block with a 5 mm hole whose wall stands 0.4 mm from the block's side: the hole's
  // wall.
  std::string wall_by_the_side() {
    const std::string block = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 10}})["bodyId"];
    const std::string drill =
        result_of("body.cylinder", {{"radius", 2.5}, {"height", 12}, {"origin", xyz(10, 2.9, -1)}})["bodyId"];
    ok("feature.combine", {{"target", block}, {"tools", {drill}}, {"operation", "cut"}});
    return result_of("query.find_entities", {{"kind", "face"}, {"bodies", {block}}, {"surface", "cylinder"}})["matches"]
        .at(0)["id"];
  }
  // The arguments of a deboss of a square into the top of a 20 mm box.
  json deboss(double depth) {
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "rectangle"}, {"start", xy(5, 5)}, {"end", xy(15, 15)}}}}});
    const std::string profile = result_of("query.profiles", {{"sketchId", sketch}})["profiles"].at(0)["id"];
    return {{"profiles", {profile}}, {"face", face_facing(box, 1)}, {"depth", depth}, {"mode", "deboss"}};
  }
  // A 20 mm mesh cube made a lattice: the body.
  std::string a_lattice() {
    const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
    const std::string cube = result_of("body.to_mesh", {{"body", box}})["bodyId"];
    ok("feature.lattice", {{"body", cube}, {"pattern", "wireframe"}, {"strutDiameter", 2}});
    return cube;
  }
};

struct Row {
  const char* what;
  // Makes what the row asks about in a new document: the command's name and arguments.
  std::function<std::pair<std::string, json>()> ask;
  const char* code;
  const char* message_id;
  json message_args = nullptr;  // null: not compared
  const char* message = nullptr;
};

TEST_F(RefusalCodes, WhatTheModelCannotTakeIsTheModelsRefusalInItsOwnWords) {
  const std::vector<Row> rows{
      {"a thread whose groove would break out of its block",
       [this] {
         const std::string wall = wall_by_the_side();
         return std::pair<std::string, json>{"feature.thread", {{"faces", {wall}}, {"pitch", 1}, {"modeled", true}}};
       },
       "RESULT_INVALID", "thread_cut.groove_breaks_out_of_body"},
      {"a deboss a little deeper than its tool may reach",
       [this] { return std::pair<std::string, json>{"feature.emboss", deboss(9'995'000)}; },
       "INVALID_ARGUMENT", "sketch.deboss_too_deep", {{"depth", "9995000"}, {"most", "9990009.99"}, {"limit", "10000000"}},
       "A deboss of 9995000 mm is deeper than the 9990009.99 mm one may sink: its tool also stands a thousandth of its "
       "depth proud of the face, and no tool may reach more than 10000000 mm."},
      {"a deboss as deep as the schema lets a depth be",
       [this] { return std::pair<std::string, json>{"feature.emboss", deboss(1e7)}; },
       "INVALID_ARGUMENT", "sketch.deboss_too_deep", {{"depth", "10000000"}, {"most", "9990009.99"}, {"limit", "10000000"}}},
      {"a lattice of a lattice, asked for cells larger than its struts",
       [this] {
         const std::string lattice = a_lattice();
         return std::pair<std::string, json>{
             "feature.lattice", {{"body", lattice}, {"pattern", "wireframe"}, {"strutDiameter", 1.5}, {"cellSize", 12}}};
       },
       "INVALID_ARGUMENT", "lattice_body.already_lattice"},
      {"a lattice of a lattice, asked for cells its struts would close",
       [this] {
         const std::string lattice = a_lattice();
         return std::pair<std::string, json>{
             "feature.lattice", {{"body", lattice}, {"pattern", "voronoi"}, {"strutDiameter", 1.5}, {"cellSize", 3}}};
       },
       "INVALID_ARGUMENT", "lattice_body.already_lattice"},
      {"a sheet drawn at a scale of nothing",
       [this] {
         const std::string drawing = result_of("drawing.create", {{"standard", "iso"}})["drawing"];
         return std::pair<std::string, json>{"drawing.add_sheet", {{"drawing", drawing}, {"scale", 0}}};
       },
       "SCHEMA_VALIDATION_FAILED", "schema_refusal.failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ok("doc.new");
    const auto [command, args] = row.ask();
    const json error = refused_unchanged(command, args);
    EXPECT_EQ(error["code"], row.code) << error;
    EXPECT_EQ(error["messageId"], row.message_id) << error;
    if (!row.message_args.is_null()) {
      EXPECT_EQ(error["messageArgs"], row.message_args) << error;
    }
    if (row.message) {
      EXPECT_EQ(error["message"], row.message) << error;
    }
  }
}

// The lattice's refusal names the lattice the body is; once that is taken back, the body is the
// surface a lattice is made of again.
TEST_F(RefusalCodes, ALatticeOfALatticeNamesItUntilItIsTakenBack) {
  ok("doc.new");
  const std::string lattice = a_lattice();
  const json again = {{"body", lattice}, {"pattern", "wireframe"}, {"strutDiameter", 1.5}, {"cellSize", 12}};
  const json error = refused_unchanged("feature.lattice", again);
  const std::string made = error["messageArgs"]["feature"];
  EXPECT_EQ(error["entities"], (json{lattice, made})) << error;
  EXPECT_EQ(error["message"], "Body " + lattice + " is already a lattice (" + made +
                                  "): its surface is the skin of its own struts and balls, so a lattice of it would "
                                  "have cells no wider than those struts, whatever cellSize asks.");
  ok("doc.undo");
  EXPECT_EQ(result_of("feature.lattice", again)["remeshed"], true);
}

}  // namespace
}  // namespace kelvo::e2e
