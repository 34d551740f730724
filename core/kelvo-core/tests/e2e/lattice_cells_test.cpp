// feature.lattice on the real kelvo-core over its WebSocket keeps the cell size it is asked for: a
// sphere field's mesh, a box's and a scanned block's, each evened out to cells of 3, 7 and 12 mm
// with 1.5 mm wireframe struts, becomes one closed lattice whose mean edge is near the cell asked,
// with the struts a lattice of that cell has. The remesh that makes the cells keeps no bound on how
// far a cell's face strays from the surface (feature.remesh_mesh's own promise), which held a ball
// of radius 9 to cells of 2.3 mm whatever was asked. Each row is a test of its own.
#include <gtest/gtest.h>

#include <string>

#include "core_runner.hpp"
#include "scanned_block.hpp"

namespace kelvo::e2e {
namespace {

enum class Surface : std::uint8_t { sphere_field, box, scanned_block };

struct LatticeRow {
  const char* name;
  Surface surface;
  double cell;
  std::uint64_t struts;
};

std::string row_name(const testing::TestParamInfo<LatticeRow>& info) { return info.param.name; }

class LatticeCells : public CoreSession, public testing::WithParamInterface<LatticeRow> {
protected:
  void SetUp() override {
    start();
    ok("doc.new");
  }
  // The mesh body the row's lattice is made of.
  std::string surface(Surface kind) {
    switch (kind) {
      case Surface::sphere_field: {
        const json ball = {{"type", "sphere"}, {"center", xyz(0, 0, 0)}, {"radius", 9}};
        const std::string field = result_of("body.field", {{"nodes", json::array({ball})}})["bodyId"];
        return result_of("body.from_field", {{"body", field}})["bodyId"];
      }
      case Surface::box: {
        const std::string box = result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
        return result_of("body.to_mesh", {{"body", box}})["bodyId"];
      }
      case Surface::scanned_block: break;
    }
    // A 20 x 15 x 10 block scanned in 0.5 mm squares, its corners moved up to 0.02 mm.
    TempDir files;
    const fs::path path = files / "block.stl";
    test::write_text(path, test::binary_stl(test::scanned_block({{40, 30, 20}, 0, 0.5, 0.02})));
    const std::string mesh = result_of("import.stl", {{"path", path.string()}})["meshId"];
    return result_of("body.from_reference_mesh", {{"mesh", mesh}})["bodyId"];
  }
};

TEST_P(LatticeCells, KeepTheCellAskedForInOneClosedPiece) {
  const LatticeRow& row = GetParam();
  const std::string body = surface(row.surface);
  const json made = result_of("feature.lattice", {{"body", body},
                                                  {"pattern", "wireframe"},
                                                  {"strutDiameter", 1.5},
                                                  {"cellSize", row.cell}});
  EXPECT_EQ(made["remeshed"], true);
  EXPECT_EQ(made["struts"], row.struts) << made;
  EXPECT_GE(made["cell"].get<double>(), 0.85 * row.cell) << made;
  EXPECT_LE(made["cell"].get<double>(), 1.2 * row.cell) << made;
  EXPECT_EQ(made["pieces"], 1) << made;
  EXPECT_EQ(made["closed"], true) << made;
  EXPECT_GT(made["volume"].get<double>(), 0.0) << made;
  // As this lattice was built before its cells were held to feature.remesh_mesh's bound.
  if (row.surface == Surface::sphere_field && row.cell == 7) {
    EXPECT_NEAR(made["volume"].get<double>(), 601.6, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LatticeCells,
                         testing::Values(LatticeRow{"SphereField3", Surface::sphere_field, 3, 351},
                                         LatticeRow{"SphereField7", Surface::sphere_field, 7, 57},
                                         LatticeRow{"SphereField12", Surface::sphere_field, 12, 9},
                                         LatticeRow{"Box3", Surface::box, 3, 1050},
                                         LatticeRow{"Box7", Surface::box, 7, 225},
                                         LatticeRow{"Box12", Surface::box, 12, 72},
                                         LatticeRow{"ScannedBlock3", Surface::scanned_block, 3, 555},
                                         LatticeRow{"ScannedBlock7", Surface::scanned_block, 7, 111},
                                         LatticeRow{"ScannedBlock12", Surface::scanned_block, 12, 42}),
                         row_name);

}  // namespace
}  // namespace kelvo::e2e
