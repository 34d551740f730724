// body.from_mesh on the real kelvo-core over its WebSocket, on scans as fine as a scanner gives
// (about 900,000 triangles) of a 40 x 30 x 20 box and of the same block with its upright edges
// chamfered 3 mm, their corners moved by a scanner's noise of 0.02 or 0.05 mm, converted at a
// tolerance below that noise, at it and at twice it: each becomes its faces or is refused in words
// of its own, never as a conversion stopped for its time, and a tolerance at or below the noise is
// refused naming the noise measured. A conversion given less time than it needs is refused as the
// kernel's own failure, nothing changed. The scans are made here; each one's table is a test of
// its own, so the four run side by side. Scans of three sizes whose noise is quoted as a normal
// deviation are refused at once as below it, another client answered meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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
  void open(std::map<std::string, std::string> env = {}, const std::string& program = core_binary()) {
    start(program, std::move(env));
    ok("doc.new");
  }
  // The block scanned, written as binary STL and read back as a mesh body.
  std::string read_scan(int chamfer, double noise) {
    return read_scan(test::scanned_block({{380, 285, 190}, chamfer, kStep, noise}));
  }
  std::string read_scan(const mesh::Triangles& scan) {
    TempDir files;
    const fs::path path = files / "scan.stl";
    test::write_text(path, test::binary_stl(scan));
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

// Scans of the 40 x 30 x 20 box as fine as 100,000, 300,000 and 900,000 triangles, their corners
// moved by a scanner's noise of 0.02 mm quoted as a standard deviation: their corners scatter to
// four or five times that, so a tolerance of 0.75, 1 or 2 times the noise is below it. Each is
// refused so at once, in words naming how far the corners scatter and a tolerance it converts at,
// which it does; another client is answered while the conversion's work waits on its document's
// road, which nothing of it holds up.
struct ScanSize {
  const char* name;
  int squares;  // along the box's 40 mm; 3/4 and 1/2 of it along 30 and 20
};

std::string size_name(const testing::TestParamInfo<ScanSize>& info) { return info.param.name; }

class ScanSizes : public ScannedBlocks, public testing::WithParamInterface<ScanSize> {
protected:
  void SetUp() override {
    std::ofstream(release) << "";
    open({{"KELVO_TEST_BESIDE_RELEASE", release.string()}}, geometry_core_binary());
  }
  test::TempDir scratch;
  fs::path release = scratch / "release";
};

constexpr double kSigma = 0.02;

TEST_P(ScanSizes, BelowTheNoiseAreRefusedAtOnceNamingItWhileOthersAreAnswered) {
  const int n = GetParam().squares;
  const std::string body = read_scan(test::scanned_block({{n, 3 * n / 4, n / 2}, 0, 40.0 / n, kSigma, true}));
  const std::unique_ptr<test::WsClient> other = core->connect();
  const std::string self = ok("query.connections")["result"]["self"];
  std::string converts;
  for (const double times : {0.75, 1.0, 2.0}) {
    SCOPED_TRACE(times);
    const double tolerance = times * kSigma;
    fs::remove(release);
    client->send({{"id", "convert"}, {"cmd", "body.from_mesh"}, {"args", {{"body", body}, {"tolerance", tolerance}}}});
    json holds;
    ASSERT_TRUE(test::eventually([&] {
      holds = ask(*other, "query.test_pending");
      for (const json& hold : holds.value("result", json::object()).value("holds", json::array())) {
        if (hold["client"] == self && hold["command"] == "body.from_mesh") return true;
      }
      return false;
    })) << holds << " " << self;
    EXPECT_EQ(ask(*other, "query.version")["ok"], true);
    EXPECT_FALSE(client->reply_to("convert", std::chrono::milliseconds(0)).has_value());
    std::ofstream(release) << "";
    const std::optional<json> reply = client->reply_to("convert");
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ((*reply)["ok"], false) << *reply;
    const json& error = (*reply)["error"];
    std::cout << "[ figures ] " << GetParam().name << " at " << tolerance << ": " << error.value("message", "") << "\n";
    ASSERT_EQ(error["messageId"], "body.from_mesh.below_noise") << error;
    const double noise = std::stod(error["messageArgs"]["noise"].get<std::string>());
    EXPECT_GE(noise, 3 * kSigma) << error;
    EXPECT_LE(noise, 6 * kSigma) << error;
    if (error["messageArgs"]["converts"] != "none") {
      converts = error["messageArgs"]["converts"];
      EXPECT_GT(std::stod(converts), noise) << error;
    }
  }
  ASSERT_FALSE(converts.empty());
  const json made = result_of("body.from_mesh", {{"body", body}, {"tolerance", std::stod(converts)}});
  EXPECT_EQ(made["faceIds"].size(), 6u) << made;
  EXPECT_NEAR(volume(made["bodyId"]), kBlock, 0.005 * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanSizes,
                         testing::Values(ScanSize{"Triangles100k", 124}, ScanSize{"Triangles300k", 216},
                                         ScanSize{"Triangles900k", 372}),
                         size_name);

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
