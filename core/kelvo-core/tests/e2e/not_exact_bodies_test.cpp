// Commands that measure or cut exact faces, sent a mesh, a subdiv or a field body: each is refused
// as an argument the command cannot take, naming the body and what it is, before the kernel is
// asked about faces the body does not have.
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

class NotExactBodies : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
    const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
    bodies = {{"mesh", result_of("body.to_mesh", {{"body", box}})["bodyId"]},
              {"subdiv", result_of("body.subdiv_box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"]},
              {"field", result_of("body.field", {{"nodes", json::array({{{"type", "sphere"},
                                                                         {"center", xyz(0, 0, 5)},
                                                                         {"radius", 4}}})}})["bodyId"]}};
    ok("sketch.new", {{"plane", "XY"}});
  }
  std::vector<std::pair<std::string, std::string>> bodies;  // representation, id
};

TEST_F(NotExactBodies, CommandsOfExactFacesRefuseThemAsArgumentsTheyCannotTake) {
  const json rule = {{"thickness", 2}, {"bendRadius", 2}, {"kFactor", 0.44}, {"relief", "rectangular"}};
  for (const auto& [representation, id] : bodies) {
    SCOPED_TRACE(representation);
    for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
             {"query.bends", {{"bodyId", id}}},
             {"sketch.section", {{"sketchId", "sk:1"}, {"bodies", {id}}}},
             {"sketch.project", {{"sketchId", "sk:1"}, {"entities", {id}}}},
             {"doc.set_sheet_metal_rule", {{"entities", {id}}, {"rule", rule}}}}) {
      const json error = refused_unchanged(command, args);
      EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << command << ": " << error;
      EXPECT_EQ(error["messageId"], "not_exact.untaught") << command << ": " << error;
      EXPECT_EQ(error["message"], id + " is a " + representation + " body - it holds no exact faces or edges. " +
                                      command + " acts on exact faces and edges, and has not been taught to act on " +
                                      representation + " bodies.")
          << command;
      EXPECT_EQ(error["entities"], json::array({id})) << command;
    }
  }
}

// Notes, records and pictures belong to any body: these take one of any kind, or refuse it for
// their own reason, never because it is not exact.
TEST_F(NotExactBodies, NotesRecordsAndPicturesTakeThemAsAnyBody) {
  for (const auto& [representation, id] : bodies) {
    SCOPED_TRACE(representation);
    const json state = result_of("assembly.create_explode_state",
                                 {{"name", "Apart " + representation}, {"bodies", {id}}, {"offset", xyz(0, 0, 20)}});
    EXPECT_EQ(state["bodies"], 1) << state;
    EXPECT_EQ(ask("assembly.set_explode_offset",
                  {{"explodeState", state["explodeState"]}, {"bodies", {id}}, {"offset", xyz(0, 0, 30)}})["ok"],
              true);
    const json noted =
        ask("feature.set_intent", {{"feature", "ft:1"}, {"intent", "Keeps " + id + " clear"}, {"entities", {id}}});
    EXPECT_EQ(noted["ok"], true) << noted;
    const json record = error_of("doc.set_metadata", {{"entity", id}, {"fields", {{"partNumber", "P-1"}}}});
    EXPECT_EQ(record["messageId"], "metadata.kind_no_record") << record;
  }
}

}  // namespace
}  // namespace kelvo::e2e
