// Requests whose meshes grow with an argument, sent to the real core: each is told from the body's
// curvature before the mesher starts, the one at a cap answers, the one past it is refused naming
// the cap, and the memory the work took is handed back once it has answered.
#include <fstream>
#include <regex>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// The core's resident memory in kilobytes, from the kernel's account of the process.
std::uint64_t resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

class LargeMeshes : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    ball = result_of("body.sphere", {{"radius", 3}})["bodyId"];
  }
  // Resident memory once the core has answered a later request, so that whatever it does after a
  // reply is done.
  std::uint64_t settled_kb() {
    ok("query.documents");
    return resident_kb(core->pid());
  }
  std::string ball;
};

// Resident memory may grow by the caches' share of a request at its cap, never by the work's peak.
constexpr std::uint64_t kSettledGrowthKb = 150 * 1024;

TEST_F(LargeMeshes, MeshExportsAtAFineToleranceAreRefusedNamingTheCap) {
  const std::uint64_t base = settled_kb();
  for (const char* command : {"export.stl", "export.3mf", "export.obj", "export.gltf"}) {
    SCOPED_TRACE(command);
    const json error = refused_unchanged(command, {{"preview", true}, {"tolerance", 1e-6}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << error;
    EXPECT_EQ(error["messageId"], "export.face_too_many_triangles") << error;
    EXPECT_EQ(error["message"],
              "At a tolerance of 1e-06 mm one face of bd:1 would take about 28456833 triangles, more than the 100000 "
              "one face may take.")
        << error;
    EXPECT_EQ(error["hint"], "Export at a coarser tolerance - about 0.00029 mm should fit.") << error;
    EXPECT_EQ(error["entities"], json::array({ball})) << error;
  }
  // Just inside the cap the mesh is made, and its memory is handed back once the core has answered.
  const json made = result_of("export.stl", {{"preview", true}, {"tolerance", 0.0003}});
  EXPECT_GT(made["triangles"].get<std::uint64_t>(), 90000u) << made;
  EXPECT_LT(settled_kb(), base + kSettledGrowthKb);

  // Many bodies each within the face cap pass the cap of the whole export.
  for (int i = 0; i < 60; ++i) ok("body.sphere", {{"radius", 3}});
  const json error = refused_unchanged("export.obj", {{"preview", true}, {"tolerance", 0.0003}});
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << error;
  EXPECT_EQ(error["messageId"], "export.too_many_triangles") << error;
  EXPECT_TRUE(std::regex_match(error["message"].get<std::string>(),
                               std::regex("At a tolerance of 0.0003 mm the export would make about [0-9]+ triangles, "
                                          "more than the 5000000 one export may write.")))
      << error;
}

TEST_F(LargeMeshes, DrawingsAtHighSegmentCountsAreRefusedNamingTheCapAndADensityThatFits) {
  const std::uint64_t base = settled_kb();
  for (const char* command : {"query.tessellate", "query.edges"}) {
    SCOPED_TRACE(command);
    const json error = error_of(command, {{"bodyId", ball}, {"segments", 512}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << error;
    EXPECT_EQ(error["messageId"], "drawing.face_too_many_triangles") << error;
    EXPECT_EQ(error["message"],
              "Drawing bd:1 at 512 segments would lay about 503891 triangles on one of its faces, more than the "
              "100000 one face may take.")
        << error;
    EXPECT_EQ(error["hint"], "Ask at fewer segments - 228 should fit.") << error;
  }
  // The density the refusal names is drawn, at about the cap.
  const json drawn = result_of("query.tessellate", {{"bodyId", ball}, {"segments", 228}});
  const std::uint64_t triangles = drawn["faceTriangleCounts"][0];
  EXPECT_GT(triangles, 80000u);
  EXPECT_LT(triangles, 120000u);
  EXPECT_FALSE(result_of("query.edges", {{"bodyId", ball}, {"segments", 228}})["edges"].empty());
  EXPECT_LT(settled_kb(), base + kSettledGrowthKb);
}

TEST_F(LargeMeshes, MeshConversionsPastTheFaceCapAreRefusedBeforeTheMeshIsMade) {
  const std::string ring = result_of("body.torus", {{"majorRadius", 1e7}, {"minorRadius", 1}})["bodyId"];
  expect_plain_refusals(
      "body.to_mesh",
      {{"a small ball finely at one degree", {{"body", ball}, {"tolerance", 0.001}, {"angularTolerance", 1}},
        "INVALID_ARGUMENT",
        "Body bd:1 at a tolerance of 0.001 mm would lay about 249117 triangles on one of its faces, more than the "
        "100000 one face may take.",
        "Convert at a coarser tolerance - about 0.0025 mm should fit - or a larger angularTolerance. Nothing was "
        "added.",
        json::array({ball})},
       {"a ring ten kilometres round", {{"body", ring}}, "INVALID_ARGUMENT",
        "Body bd:2 at a tolerance of 0.05 mm would lay about 3573426 triangles on one of its faces, more than the "
        "100000 one face may take.",
        "Convert at a coarser tolerance - about 1.8 mm should fit - or a larger angularTolerance. Nothing was added.",
        json::array({ring})}});
  const json at_cap = result_of("body.to_mesh", {{"body", ball}, {"tolerance", 0.001}, {"angularTolerance", 1.6}});
  EXPECT_GT(at_cap["triangles"].get<std::uint64_t>(), 60000u) << at_cap;
}

TEST_F(LargeMeshes, CagesPastTheCapAreRefusedBeforeTheFitStarts) {
  const auto cage = [&](int across) {
    return result_of("body.subdiv_box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"widthFaces", across},
                                         {"depthFaces", 20}, {"heightFaces", 20}})["bodyId"]
        .get<std::string>();
  };
  const std::uint64_t base = settled_kb();
  const std::string past = cage(21);
  expect_refusals("body.from_subdiv", {{"a cage of 2,480 faces", {{"body", past}}, "INVALID_ARGUMENT",
                                        "body.from_subdiv.cage_too_large",
                                        {{"id", past}, {"faces", 2480}, {"limit", 2400}}, json::array({past})}});
  const json fitted = result_of("body.from_subdiv", {{"body", cage(20)}});
  EXPECT_EQ(fitted["faces"], 2400) << fitted;
  EXPECT_LT(settled_kb(), base + kSettledGrowthKb);
}

}  // namespace
}  // namespace kelvo::e2e
