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

TEST_F(NotExactBodies, BendsAndSectionsRefuseThemAsArgumentsTheyCannotTake) {
  for (const auto& [representation, id] : bodies) {
    SCOPED_TRACE(representation);
    for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
             {"query.bends", {{"bodyId", id}}}, {"sketch.section", {{"sketchId", "sk:1"}, {"bodies", {id}}}}}) {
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

}  // namespace
}  // namespace kelvo::e2e
