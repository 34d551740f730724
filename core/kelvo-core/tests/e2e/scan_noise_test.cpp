// body.from_mesh on the real kelvo-core over its WebSocket, on scans as fine as a scanner gives
// (about 900,000 triangles) of a 40 x 30 x 20 box and of the same block with its upright edges
// chamfered 3 mm, their corners moved by a scanner's noise of 0.02 or 0.05 mm, converted at a
// tolerance below that noise, at it and at twice it: each becomes its faces or is refused in words
// of its own, never as a conversion stopped for its time, and a tolerance at or below the noise is
// refused naming the noise measured. A conversion given less time than it needs is refused as the
// kernel's own failure, nothing changed. The scans are made here; each one's table is a test of
// its own, so the four run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>

#include "core_runner.hpp"
#include "scanned_block.hpp"

namespace kelvo::e2e {
namespace {

// 2/19 mm squares: 380 x 285 x 190 of them.
constexpr double kStep = 2.0 / 19.0;

struct Scan {
  const char* name;
  int chamfer;  // squares
  double noise;
  std::size_t faces;
  // Whether it converts at twice its noise; where not, the refusal is one in words all the same.
  bool converts_at_twice;
};

std::string scan_name(const testing::TestParamInfo<Scan>& info) { return info.param.name; }

// The block's volume, 40 x 30 x 20 less four chamfers of 29 squares.
constexpr double kChamfer = 29 * kStep;
constexpr double kBlock = 40.0 * 30.0 * 20.0;
constexpr double kChamfered = kBlock - 4 * 0.5 * kChamfer * kChamfer * 20.0;

// A core with a document, and scans read into it as mesh bodies.
class ScannedBlocks : public CoreSession {
protected:
  void open(std::map<std::string, std::string> env = {}) {
    start(core_binary(), std::move(env));
    ok("doc.new");
  }
  // The block scanned, written as binary STL and read back as a mesh body.
  std::string read_scan(int chamfer, double noise) {
    TempDir files;
    const fs::path path = files / "scan.stl";
    test::write_text(path, test::binary_stl(test::scanned_block({{380, 285, 190}, chamfer, kStep, noise})));
    const std::string mesh = result_of("import.stl", {{"path", path.string()}})["meshId"];
    return result_of("body.from_reference_mesh", {{"mesh", mesh}})["bodyId"];
  }
};

class ScanNoise : public ScannedBlocks, public testing::WithParamInterface<Scan> {};

// The conversion's own refusals, each a sentence of its own; not one of them says it ran out of
// time or was stopped.
const char* const kOwnRefusals[] = {"body.from_mesh.below_noise", "body.from_mesh.curved_in_places",
                                    "body.from_mesh.curved_all_over", "body.from_mesh.faces_tangled",
                                    "mesh_convert.faces_unsewn", "body.from_mesh.round_unfitted"};

TEST_P(ScanNoise, ConvertsOrIsRefusedInWordsNamingTheNoiseBelowIt) {
  const Scan& scan = GetParam();
  open();
  const std::string body = read_scan(scan.chamfer, scan.noise);
  const int bodies = result_of("query.tree")["bodyCount"];
  const struct {
    const char* what;
    double tolerance;
    bool below_noise;
  } tolerances[] = {
      {"below the noise", 0.75 * scan.noise, true},
      {"at the noise", scan.noise, true},
      {"twice the noise", 2 * scan.noise, false},
  };
  for (const auto& t : tolerances) {
    SCOPED_TRACE(t.what);
    const json reply = ask("body.from_mesh", {{"body", body}, {"tolerance", t.tolerance}});
    std::cout << "[ figures ] " << scan.name << " at " << t.tolerance << ": "
              << (reply["ok"] == true ? "converts" : reply["error"].value("message", "")) << "\n";
    if (reply["ok"] == true) {
      EXPECT_FALSE(t.below_noise) << reply;
      const json& made = reply["result"];
      EXPECT_EQ(made["faceIds"].size(), scan.faces) << made;
      EXPECT_LE(made["maxDeviation"].get<double>(), t.tolerance);
      EXPECT_NEAR(volume(made["bodyId"]), scan.chamfer ? kChamfered : kBlock, 0.005 * kBlock);
      ok("doc.undo");
      continue;
    }
    EXPECT_FALSE(!t.below_noise && scan.converts_at_twice) << reply;
    const json& error = reply["error"];
    EXPECT_EQ(error["code"], "RESULT_INVALID") << error;
    EXPECT_NE(std::find(std::begin(kOwnRefusals), std::end(kOwnRefusals), error.value("messageId", "")),
              std::end(kOwnRefusals))
        << error;
    EXPECT_EQ(error["message"].get<std::string>().find('%'), std::string::npos) << error;
    if (t.below_noise) {
      EXPECT_EQ(error["messageId"], "body.from_mesh.below_noise") << error;
      // The corners lie up to the noise off a face square to an axis, 1.42 times it off a chamfer.
      const double noise = std::stod(error["messageArgs"]["noise"].get<std::string>());
      EXPECT_GE(noise, scan.noise) << error;
      EXPECT_LE(noise, (scan.chamfer ? 1.5 : 1.1) * scan.noise) << error;
      if (error["messageArgs"]["converts"] != "none") {
        EXPECT_GT(std::stod(error["messageArgs"]["converts"].get<std::string>()), t.tolerance) << error;
      }
    }
    EXPECT_EQ(result_of("query.tree")["bodyCount"], bodies);
  }
}

INSTANTIATE_TEST_SUITE_P(Scans, ScanNoise,
                         testing::Values(Scan{"Box002", 0, 0.02, 6, true},
                                         Scan{"Box005", 0, 0.05, 6, false},
                                         Scan{"ChamferedBlock002", 29, 0.02, 10, true},
                                         Scan{"ChamferedBlock005", 29, 0.05, 10, false}),
                         scan_name);

// Under a kernel budget of 50 ms the same scan's conversion is refused as the kernel's own failure,
// naming the work and the limit, and the core goes on answering with the scan as it was.
TEST_F(ScannedBlocks, AConversionPastTheKernelBudgetIsRefusedAndChangesNothing) {
  open({{"KELVO_KERNEL_TIME_LIMIT", "0.05"}});
  const std::string body = read_scan(0, 0.02);
  const json error = error_of("body.from_mesh", {{"body", body}, {"tolerance", 0.04}});
  EXPECT_EQ(error["code"], "KERNEL_OP_FAILED") << error;
  EXPECT_EQ(error["messageId"], "bus.kernel_operation_ran_past_limit") << error;
  EXPECT_NE(error["message"].get<std::string>().find("was stopped in the scan's conversion"), std::string::npos)
      << error;
  EXPECT_NE(error["message"].get<std::string>().find("past the 0.05 s"), std::string::npos) << error;
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
}

}  // namespace
}  // namespace kelvo::e2e
