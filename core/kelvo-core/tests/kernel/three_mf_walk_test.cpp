#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepMesh_IncrementalMesh.hxx>

#include <array>
#include <cstdint>
#include <vector>

#include "exchange/three_mf_walk.hpp"
#include "kernel/kernel_error.hpp"
#include "test_meshes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

NMR::MODELTRANSFORM translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }
// A quarter turn about Z: x goes to y.
const NMR::MODELTRANSFORM kQuarterTurn{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
const NMR::MODELTRANSFORM kIdentity = translation(0, 0, 0);

// A model written by lib3mf itself and read back the way the file reader reads one.
class ThreeMfFile {
public:
  ThreeMfFile() { check_lib3mf(NMR::lib3mf_createmodel(model_.slot()), nullptr); }

  Lib3mfInstance mesh(const std::vector<float>& points, const std::vector<DWORD>& corners) {
    Lib3mfHandle& mesh = kept(NMR::lib3mf_model_addmeshobject);
    std::vector<NMR::MODELMESHVERTEX> vertices(points.size() / 3);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      for (std::size_t axis = 0; axis < 3; ++axis) vertices[i].m_fPosition[axis] = points[3 * i + axis];
    }
    std::vector<NMR::MODELMESHTRIANGLE> triangles(corners.size() / 3);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      for (std::size_t c = 0; c < 3; ++c) triangles[t].m_nIndices[c] = corners[3 * t + c];
    }
    if (triangles.empty()) {
      // The whole-geometry call takes no empty list.
      for (NMR::MODELMESHVERTEX& vertex : vertices) {
        check_lib3mf(NMR::lib3mf_meshobject_addvertex(mesh.get(), &vertex, nullptr), mesh.get());
      }
      return mesh.get();
    }
    check_lib3mf(NMR::lib3mf_meshobject_setgeometry(mesh.get(), vertices.data(), static_cast<DWORD>(vertices.size()),
                                                    triangles.data(), static_cast<DWORD>(triangles.size())),
                 mesh.get());
    return mesh.get();
  }

  Lib3mfInstance cube() {
    const test::TestMesh cube = test::cube_mesh(1.0);
    return mesh(std::vector<float>(cube.positions.begin(), cube.positions.end()),
                std::vector<DWORD>(cube.triangles.begin(), cube.triangles.end()));
  }
  Lib3mfInstance square() { return mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}); }

  Lib3mfInstance components(const std::vector<std::pair<Lib3mfInstance, NMR::MODELTRANSFORM>>& parts) {
    Lib3mfHandle& group = kept(NMR::lib3mf_model_addcomponentsobject);
    for (auto [object, transform] : parts) {
      Lib3mfHandle component;
      // The transform is not optional, whatever lib3mf's header says.
      check_lib3mf(NMR::lib3mf_componentsobject_addcomponent(group.get(), object, &transform, component.slot()),
                   group.get());
    }
    return group.get();
  }

  // Components objects one inside the next, `levels` of them above the object.
  Lib3mfInstance chain(Lib3mfInstance object, int levels, int copies_per_level = 1) {
    for (int level = 0; level < levels; ++level) {
      object = components(std::vector<std::pair<Lib3mfInstance, NMR::MODELTRANSFORM>>(
          static_cast<std::size_t>(copies_per_level), {object, kIdentity}));
    }
    return object;
  }

  void item(Lib3mfInstance object, NMR::MODELTRANSFORM transform = kIdentity) {
    Lib3mfHandle item;
    check_lib3mf(NMR::lib3mf_model_addbuilditem(model_.get(), object, &transform, item.slot()), model_.get());
  }

  BuildTriangles read_back() {
    Lib3mfHandle writer;
    check_lib3mf(NMR::lib3mf_model_querywriter(model_.get(), "3mf", writer.slot()), model_.get());
    ULONG64 size = 0;
    check_lib3mf(NMR::lib3mf_writer_getstreamsize(writer.get(), &size), writer.get());
    std::vector<BYTE> bytes(size);
    check_lib3mf(NMR::lib3mf_writer_writetobuffer(writer.get(), bytes.data(), size), writer.get());

    Lib3mfHandle model, reader, items;
    check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
    check_lib3mf(NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.slot()), model.get());
    check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), bytes.data(), bytes.size()), reader.get());
    check_lib3mf(NMR::lib3mf_model_getbuilditems(model.get(), items.slot()), model.get());
    BuildTriangles build;
    for (;;) {
      BOOL more = 0;
      check_lib3mf(NMR::lib3mf_builditemiterator_movenext(items.get(), &more), items.get());
      if (more == 0) return build;
      Lib3mfHandle item, object;
      check_lib3mf(NMR::lib3mf_builditemiterator_getcurrent(items.get(), item.slot()), items.get());
      BOOL placed = 0;
      check_lib3mf(NMR::lib3mf_builditem_hasobjecttransform(item.get(), &placed), item.get());
      NMR::MODELTRANSFORM transform = kIdentity;
      if (placed != 0) check_lib3mf(NMR::lib3mf_builditem_getobjecttransform(item.get(), &transform), item.get());
      check_lib3mf(NMR::lib3mf_builditem_getobjectresource(item.get(), object.slot()), item.get());
      append_3mf_object(object.get(), lib3mf_transform(transform), 0, build);
    }
  }

private:
  Lib3mfHandle& kept(LIB3MFRESULT (*add)(NMR::PLib3MFModel*, Lib3mfInstance*)) {
    objects_.emplace_back();
    check_lib3mf(add(model_.get(), objects_.back().slot()), model_.get());
    return objects_.back();
  }

  Lib3mfHandle model_;
  std::vector<Lib3mfHandle> objects_;
};

std::vector<double> vertex(const BuildTriangles& build, std::size_t i) {
  const std::vector<double>& p = build.triangles.positions;
  return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

TEST(Append3mfObject, OffsetsEachItemsTrianglesPastTheVerticesBefore) {
  ThreeMfFile file;
  file.item(file.cube());
  file.item(file.square(), translation(0, 0, 5));
  const BuildTriangles build = file.read_back();
  ASSERT_EQ(build.triangles.positions.size(), 3u * 12u);
  ASSERT_EQ(build.triangles.triangles.size(), 3u * 14u);
  EXPECT_THAT(std::vector<std::uint32_t>(build.triangles.triangles.begin() + 36, build.triangles.triangles.end()),
              ElementsAre(8, 9, 10, 8, 10, 11));
  EXPECT_EQ(vertex(build, 10), (std::vector<double>{1, 1, 5}));
  EXPECT_FALSE(build.too_deep || build.too_many);
}

TEST(Append3mfObject, PlacesComponentsByTheirOwnTransformFirst) {
  ThreeMfFile file;
  const Lib3mfInstance square = file.square();
  file.item(file.components({{square, translation(0, 0, 10)}, {square, translation(0, 0, 20)}}));
  file.item(file.components({{square, kQuarterTurn}}), translation(10, 0, 0));
  const BuildTriangles build = file.read_back();
  ASSERT_EQ(build.triangles.positions.size(), 3u * 12u);
  EXPECT_EQ(vertex(build, 1), (std::vector<double>{1, 0, 10}));
  EXPECT_EQ(vertex(build, 5), (std::vector<double>{1, 0, 20}));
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
  for (const Case& c : {Case{32, false, 8}, Case{33, true, 4}}) {
    ThreeMfFile file;
    const Lib3mfInstance square = file.square();
    file.item(square);
    file.item(file.chain(square, c.levels));
    const BuildTriangles build = file.read_back();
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
    const BuildTriangles build = file.read_back();
    EXPECT_EQ(build.too_many, c.too_many) << c.levels;
    EXPECT_EQ(build.triangles.triangles.size(), 3 * c.triangles) << c.levels;
  }
  KernelError error;
  error.set(k3mfTooManyTriangles, {{"limit", kMax3mfTriangles}});
  EXPECT_THAT(error.message, HasSubstr("50000000"));
}

TEST(Append3mfObject, AnObjectWithoutTrianglesAddsNothing) {
  ThreeMfFile file;
  file.item(file.square());
  file.item(file.mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}));
  const BuildTriangles build = file.read_back();
  EXPECT_EQ(build.triangles.positions.size(), 3u * 4u);
}

TEST(ShapeTo3mfMesh, NarrowsTheWeldedTriangles) {
  const TopoDS_Shape box = test::box_shape(1, 2, 3);
  BRepMesh_IncrementalMesh(box, 0.1, Standard_False, 0.5, Standard_False);
  const Lib3mfMesh mesh = shape_to_3mf_mesh(box);
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.triangles.size(), 12u);
  float highest = 0;
  for (const NMR::MODELMESHVERTEX& vertex : mesh.vertices) highest = std::max(highest, vertex.m_fPosition[2]);
  EXPECT_EQ(highest, 3.0f);
}

}  // namespace
}  // namespace kelvo::kernel
