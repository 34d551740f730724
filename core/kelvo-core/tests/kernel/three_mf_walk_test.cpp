/*
 * Checks how a 3MF build is flattened into one triangle list, and how a shape is turned into a
 * single-precision 3MF mesh. The build tests write a model with lib3mf, read the bytes into a
 * second model and gather that, so they see what survives in the file. They then compare vertex
 * and index positions, which depend on build items being gathered in the order they were added.
 * Exceeding the depth or triangle limit is expected as a flag on the result, next to the triangles
 * gathered before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepMesh_IncrementalMesh.hxx>

#include <array>
#include <cstdint>
#include <vector>

#include "exchange/three_mf_walk.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/export_meshing.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"
#include "three_mf_files.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::kIdentity;
using test::kQuarterTurn;
using test::ThreeMfFile;
using test::translation;

// A model written by lib3mf and gathered the way the file reader gathers one.
BuildTriangles read_back(ThreeMfFile& file) {
  std::string bytes = file.bytes();
  Lib3mfHandle model, reader;
  check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
  check_lib3mf(NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.slot()), model.get());
  check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), reinterpret_cast<BYTE*>(bytes.data()), bytes.size()),
               reader.get());
  return gather_3mf_build(model.get());
}

// The index counts vertices across the whole build, not within one item. There is no bounds check,
// so the tests assert the size of the list before calling this.
std::vector<double> vertex(const BuildTriangles& build, std::size_t i) {
  const std::vector<double>& p = build.triangles.positions;
  return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

TEST(Append3mfObject, OffsetsEachItemsTrianglesPastTheVerticesBefore) {
  ThreeMfFile file;
  file.item(file.cube());
  file.item(file.square(), translation(0, 0, 5));
  const BuildTriangles build = read_back(file);
  ASSERT_EQ(build.triangles.positions.size(), 3u * 12u);
  ASSERT_EQ(build.triangles.triangles.size(), 3u * 14u);
  // The cube fills the first 36 indices (12 triangles) and 8 vertices. The square's corners 0, 1,
  // 2, 0, 2, 3 therefore come out with 8 added.
  EXPECT_THAT(std::vector<std::uint32_t>(build.triangles.triangles.begin() + 36, build.triangles.triangles.end()),
              ElementsAre(8, 9, 10, 8, 10, 11));
  // Vertex 10 is the square's corner 2, (1, 1, 0), raised by the item's 5.
  EXPECT_EQ(vertex(build, 10), (std::vector<double>{1, 1, 5}));
  EXPECT_FALSE(build.too_deep || build.too_many);
}

TEST(Append3mfObject, PlacesComponentsByTheirOwnTransformFirst) {
  ThreeMfFile file;
  const Lib3mfInstance square = file.square();
  file.item(file.components({{square, translation(0, 0, 10)}, {square, translation(0, 0, 20)}}));
  file.item(file.components({{square, kQuarterTurn}}), translation(10, 0, 0));
  const BuildTriangles build = read_back(file);
  ASSERT_EQ(build.triangles.positions.size(), 3u * 12u);
  EXPECT_EQ(vertex(build, 1), (std::vector<double>{1, 0, 10}));
  EXPECT_EQ(vertex(build, 5), (std::vector<double>{1, 0, 20}));
  // Vertex 9 is corner 1 of the third square. (1, 0, 0) turns to (0, 1, 0) and then moves to (10,
  // 1, 0); the reverse order would give (0, 11, 0).
  EXPECT_EQ(vertex(build, 9), (std::vector<double>{10, 1, 0})) << "turned, then moved";
  EXPECT_THAT(std::vector<std::uint32_t>(build.triangles.triangles.begin() + 6, build.triangles.triangles.end()),
              ElementsAre(4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11));
}

TEST(Append3mfObject, StopsBelowThirtyTwoLevelsKeepingWhatCameBefore) {
  struct Case {
    int levels;  // of components above the square
    bool too_deep;
    std::size_t vertices;
  };
  // The plain square comes first and gives 4 vertices in both cases. At 32 levels the chained
  // square adds 4 more; at 33 it adds none and the flag is set.
  for (const Case& c : {Case{32, false, 8}, Case{33, true, 4}}) {
    ThreeMfFile file;
    const Lib3mfInstance square = file.square();
    file.item(square);
    file.item(file.chain(square, c.levels));
    const BuildTriangles build = read_back(file);
    EXPECT_EQ(build.too_deep, c.too_deep) << c.levels;
    EXPECT_EQ(build.triangles.positions.size(), 3 * c.vertices) << c.levels;
  }
}

TEST(Append3mfObject, CountsWhatNamingOneObjectTwicePerLevelPlacesBeforeCopyingIt) {
  struct Case {
    int levels;  // each naming the level below twice
    bool too_many;
    std::size_t triangles;
  };
  // 2^22 cubes of 12 triangles pass the limit; the file that asks for them is a few kilobytes.
  for (const Case& c : {Case{3, false, 2 + 8 * 12}, Case{22, true, 2}}) {
    ThreeMfFile file;
    file.item(file.square());
    file.item(file.chain(file.cube(), c.levels, 2));
    const BuildTriangles build = read_back(file);
    EXPECT_EQ(build.too_many, c.too_many) << c.levels;
    EXPECT_EQ(build.triangles.triangles.size(), 3 * c.triangles) << c.levels;
  }
  KernelError error;
  // The limit has to show up in the message as plain digits.
  error.set(k3mfTooManyTriangles, {{"limit", kMax3mfTriangles}});
  EXPECT_THAT(error.message, HasSubstr("50000000"));
}

TEST(Append3mfObject, AnObjectWithoutTrianglesAddsNothing) {
  ThreeMfFile file;
  file.item(file.square());
  // Its three vertices must not reach the list either, which would otherwise hold 7 vertices
  // instead of 4.
  file.item(file.mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}));
  const BuildTriangles build = read_back(file);
  EXPECT_EQ(build.triangles.positions.size(), 3u * 4u);
}

TEST(ShapeTo3mfMesh, NarrowsTheWeldedTriangles) {
  const TopoDS_Shape box = test::box_shape(1, 2, 3);
  // The shape needs a triangulation before it can be converted. OCCT meshes face by face, so a box
  // corner is stored once for each of its three faces; welding brings 24 nodes down to 8.
  BRepMesh_IncrementalMesh(box, 0.1, Standard_False, 0.5, Standard_False);
  const Lib3mfMesh mesh = shape_to_3mf_mesh(box);
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.triangles.size(), 12u);
  float highest = 0;
  for (const NMR::MODELMESHVERTEX& vertex : mesh.vertices) highest = std::max(highest, vertex.m_fPosition[2]);
  EXPECT_EQ(highest, 3.0f);

  // A tetrahedron whose top corner is two vertices a billionth apart, with slivers between them: in
  // single precision they are one point, and the slivers go.
  KernelError error;
  // Near 4, neighbouring floats lie about 5e-7 apart, so vertices 3 and 4 both narrow to 4.0f.
  // Triangles {4, 1, 3} and {0, 4, 3} then name one point twice and drop out, leaving 4 of 6
  // triangles and 4 of 5 vertices.
  const Shape split = mesh_body_shape({{0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 4 + 1e-9},
                                       {0, 2, 1, 0, 1, 4, 4, 1, 3, 1, 2, 3, 0, 3, 2, 0, 4, 3}},
                                      error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const Lib3mfMesh narrowed = shape_to_3mf_mesh(occt_shape(split));
  EXPECT_EQ(narrowed.vertices.size(), 4u);
  EXPECT_EQ(narrowed.triangles.size(), 4u);
}

}  // namespace
}  // namespace kelvo::kernel
