// Exact parts meshed as body.to_mesh meshes them, evened out to 2, 1 and 0.5 mm with their 30-degree
// and sharper edges kept, every corner then moved by a seeded scanner's noise of up to 0.01 to
// 0.05 mm along each axis, and converted back at 0.05, 0.1 and 0.2 mm: wherever the noise's largest
// distance from the part's surface is under half the tolerance, the scan becomes the part's faces,
// of their kinds, holding its volume within half a percent; elsewhere it becomes them as well or is
// refused with a larger tolerance at which it converts. A conversion asked to stop stops. And
// meshes evened out from an exact cylinder keep a skin a mesh boolean reads as a solid.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "feature/boolean_results.hpp"
#include "feature/mesh_conversion.hpp"
#include "kernel/export_meshing.hpp"
#include "mesh/remesh.hpp"
#include "mesh/solid.hpp"
#include "scanned_parts.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature {
namespace scanned_parts_test {

struct Part {
  const char* name;
  std::function<TopoDS_Shape()> make;
  std::size_t planes, cylinders, cones;
};

TopoDS_Shape revolved(std::initializer_list<gp_Pnt> profile) {
  return BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeFace(kernel::test::closed_polygon(profile)).Face(),
                               gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)))
      .Shape();
}

// A 40 x 30 x 15 block with a bore of 12 through it and a boss of 10 standing 6 on its top.
TopoDS_Shape bored_and_bossed_block() {
  TopoDS_Shape block = BRepPrimAPI_MakeBox(40, 30, 15).Shape();
  block = BRepAlgoAPI_Cut(block, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(13, 15, -1), gp_Dir(0, 0, 1)), 6, 17).Shape())
              .Shape();
  return BRepAlgoAPI_Fuse(block, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 15, 15), gp_Dir(0, 0, 1)), 5, 6).Shape())
      .Shape();
}

const std::vector<Part>& parts() {
  static const std::vector<Part> made{
      {"Box", [] { return BRepPrimAPI_MakeBox(40, 30, 15).Shape(); }, 6, 0, 0},
      {"BoredAndBossedBlock", bored_and_bossed_block, 7, 2, 0},
      // Radius 8, 30 long, each end chamfered 2 x 45 degrees.
      {"ChamferedCylinder",
       [] {
         return revolved({gp_Pnt(0, 0, 0), gp_Pnt(6, 0, 0), gp_Pnt(8, 0, 2), gp_Pnt(8, 0, 28), gp_Pnt(6, 0, 30),
                          gp_Pnt(0, 0, 30)});
       },
       2, 1, 2},
      // Legs 30 and 25 long and 5 thick, 25 wide.
      {"LBracket",
       [] {
         const TopoDS_Wire outline = kernel::test::closed_polygon(
             {gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0), gp_Pnt(30, 0, 5), gp_Pnt(5, 0, 5), gp_Pnt(5, 0, 25), gp_Pnt(0, 0, 25)});
         return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline).Face(), gp_Vec(0, 25, 0)).Shape();
       },
       8, 0, 0},
  };
  return made;
}

class ScannedParts : public testing::TestWithParam<Part> {};

TEST_P(ScannedParts, ConvertWhereverTheNoiseLiesWithinHalfTheTolerance) {
  const Part& part = GetParam();
  const TopoDS_Shape shape = part.make();
  kernel::KernelError error;
  const double exact = result_volume(kernel::test::wrapped(shape), error);
  for (const double edge : {2.0, 1.0, 0.5}) {
    const mesh::Triangles clean = test::evened(shape, edge);
    ASSERT_FALSE(clean.triangles.empty()) << edge;
    for (const double noise : {0.0, 0.01, 0.02, 0.03, 0.05}) {
      const mesh::Triangles scan = test::shaken(clean, noise);
      const double off = test::largest_distance(clean, scan);
      for (const double tolerance : {0.05, 0.1, 0.2}) {
        char cell[160];
        std::snprintf(cell, sizeof cell, "%s meshed at %g mm, noise %g (%.3f off), tolerance %g", part.name, edge, noise,
                      off, tolerance);
        SCOPED_TRACE(cell);
        const MeshConversion converted = convert_mesh({&scan, tolerance, false, std::nullopt, 10.0});
        if (converted.status == MeshConversionStatus::converted) {
          std::size_t cones = 0;
          for (const mesh::RoundFace& face : converted.fitted.round_faces) cones += face.slope != 0.0 ? 1 : 0;
          EXPECT_EQ(converted.fitted.flat_faces.size(), part.planes);
          EXPECT_EQ(converted.fitted.round_faces.size() - cones, part.cylinders);
          EXPECT_EQ(cones, part.cones);
          EXPECT_TRUE(converted.fitted.spheres.empty());
          EXPECT_NEAR(result_volume(converted.built, error), exact, 0.005 * exact);
          continue;
        }
        EXPECT_FALSE(off < tolerance / 2) << "refused, status " << static_cast<int>(converted.status) << "/"
                                          << static_cast<int>(converted.fitted.status) << " "
                                          << converted.fitted.reason.key;
        ASSERT_TRUE(converted.converts_at.has_value()) << "a refusal that names no tolerance to try";
        EXPECT_GT(*converted.converts_at, tolerance);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ScannedParts, testing::ValuesIn(parts()),
                         [](const testing::TestParamInfo<Part>& info) { return std::string(info.param.name); });

// A 60 x 40 x 20 block with a bore of 16 and a boss of 12, scanned as finely as a scanner gives:
// evened out to 0.17 mm, near 800,000 triangles, shaken by 0.03 and converted at 0.1. Where a face
// meets another at a sharp rim, fans of a few triangles tilted by the noise lie partly on each, and
// a strip of the bore took a pair of the bottom face's; the faces came out with sliver faces
// between them and the bore short of a strip.
TEST(FineScans, OfABoredBlockConvertToItsFaces) {
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(60, 40, 20).Shape();
  shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 20, -1), gp_Dir(0, 0, 1)), 8, 22).Shape())
              .Shape();
  shape = BRepAlgoAPI_Fuse(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(45, 20, 20), gp_Dir(0, 0, 1)), 6, 8).Shape())
              .Shape();
  const mesh::Triangles scan = test::shaken(test::evened(shape, 0.17), 0.03);
  ASSERT_GT(scan.triangles.size() / 3, 700000u);
  const MeshConversion converted = convert_mesh({&scan, 0.1, false, std::nullopt, 0.0});
  ASSERT_EQ(converted.status, MeshConversionStatus::converted)
      << static_cast<int>(converted.fitted.status) << " " << converted.fitted.reason.key;
  EXPECT_EQ(converted.fitted.flat_faces.size(), 7u);
  ASSERT_EQ(converted.fitted.round_faces.size(), 2u);
  for (const mesh::RoundFace& face : converted.fitted.round_faces) EXPECT_EQ(face.slope, 0.0);
  kernel::KernelError error;
  const double exact = result_volume(kernel::test::wrapped(shape), error);
  EXPECT_NEAR(result_volume(converted.built, error), exact, 0.005 * exact);
}

// A conversion whose caller no longer wants it, its client gone, ends at its first look: no face is
// fitted, no smaller or larger tolerance tried, and the conversion says it was stopped and why. The
// scan is one a whole conversion refuses and then tries twice to eight times the tolerance on.
TEST(StoppedConversions, EndWithoutFittingOrTryingAnotherTolerance) {
  const mesh::Triangles scan = test::shaken(test::evened(BRepPrimAPI_MakeBox(40, 30, 15).Shape(), 1.0), 0.05);
  ASSERT_FALSE(scan.triangles.empty());
  const MeshConversion whole = convert_mesh({&scan, 0.05, false, std::nullopt, 10.0});
  ASSERT_EQ(whole.status, MeshConversionStatus::unfitted);
  ASSERT_TRUE(whole.converts_at.has_value());
  std::stop_source stop;
  stop.request_stop();
  const MeshConversion stopped = convert_mesh({&scan, 0.05, false, std::nullopt, 10.0, stop.get_token()});
  EXPECT_EQ(stopped.status, MeshConversionStatus::stopped);
  EXPECT_EQ(stopped.error.key, "kernel.operation_stopped_client_left");
  EXPECT_EQ(stopped.fitted.status, mesh::MeshPlanesStatus::tangled);
  EXPECT_EQ(stopped.fitted.reason.key, "mesh.stopped");
  EXPECT_EQ(stopped.fitted.region_count, 0u);
  EXPECT_FALSE(stopped.converts_at.has_value());
}

// A cylinder of radius 12 meshed from its exact solid and evened out: flips across the rims of its
// ends once stood triangles up square to the end discs, and the skin passed through itself.
TEST(EvenedOutCylinders, KeepASkinThatDoesNotPassThroughItself) {
  const struct {
    double height, edge;
  } cases[] = {{10, 1.0}, {20, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    kernel::KernelError error;
    const mesh::Triangles meshed =
        kernel::to_mesh(kernel::test::body(BRepPrimAPI_MakeCylinder(12, c.height).Shape()), 0.05, 15, error).mesh;
    mesh::RemeshOptions options;
    options.edge_length = c.edge;
    mesh::RemeshStats stats;
    ASSERT_TRUE(mesh::remesh(meshed, options, stats));
    ASSERT_TRUE(mesh::remesh_changed(stats));
    const mesh::RemeshedSkin skin = mesh::check_remeshed_skin(meshed, mesh::SelfIntersection::unknown, stats.mesh);
    EXPECT_EQ(skin.result, mesh::SelfIntersection::clean);
    EXPECT_FALSE(skin.broken);
  }
}

}  // namespace scanned_parts_test
}  // namespace kelvo::feature
