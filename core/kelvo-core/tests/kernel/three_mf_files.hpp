/*
 * Builds 3MF models in memory through lib3mf and turns them into file bytes that a test can read
 * back. Meshes and component groups come back as raw instances, which can be placed inside further
 * groups or put into the build with a transform. The handles behind those instances stay with the
 * model object, so an instance must not be used after that object is gone. Serializing comes last,
 * once the objects and build items are in place.
 */
#pragma once
// 3MF files written by lib3mf itself, for the tests of the kernel's 3MF reading and walk.
#include <string>
#include <utility>
#include <vector>

#include "exchange/lib3mf.hpp"
#include "test_meshes.hpp"

namespace kelvo::kernel::test {

// Three rows of four, with the offset in the last column: the row {1, 0, 0, x} gives x' = x +
// offset.
inline NMR::MODELTRANSFORM translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }
// A quarter turn about Z: x goes to y.
inline const NMR::MODELTRANSFORM kQuarterTurn{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
inline const NMR::MODELTRANSFORM kIdentity = translation(0, 0, 0);

// A model built object by object; the objects live as long as it does.
class ThreeMfFile {
public:
  ThreeMfFile() { check_lib3mf(NMR::lib3mf_createmodel(model_.slot()), nullptr); }

  // Takes flat lists, three floats to a vertex and three indices to a triangle, so 12 floats make
  // 4 vertices. The division drops an incomplete trailing group, and indices are passed on
  // unchecked.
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
    const TestMesh cube = cube_mesh(1.0);
    return mesh(std::vector<float>(cube.positions.begin(), cube.positions.end()),
                std::vector<DWORD>(cube.triangles.begin(), cube.triangles.end()));
  }
  Lib3mfInstance square() { return mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}); }

  Lib3mfInstance components(const std::vector<std::pair<Lib3mfInstance, NMR::MODELTRANSFORM>>& parts) {
    Lib3mfHandle& group = kept(NMR::lib3mf_model_addcomponentsobject);
    // Taken by value because the call wants a pointer to a transform that is not const, while the
    // list is const.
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
    // Each round wraps the previous result in one new group, so 22 levels at two copies add 22
    // groups yet place the object 2^22 times. Zero levels return the object itself.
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

  void unit(DWORD unit) { check_lib3mf(NMR::lib3mf_model_setunit(model_.get(), unit), model_.get()); }

  // The file's bytes as lib3mf writes them.
  std::string bytes() {
    Lib3mfHandle writer;
    check_lib3mf(NMR::lib3mf_model_querywriter(model_.get(), "3mf", writer.slot()), model_.get());
    // The size is asked for first because the write fills a buffer the caller has already
    // allocated.
    ULONG64 size = 0;
    check_lib3mf(NMR::lib3mf_writer_getstreamsize(writer.get(), &size), writer.get());
    std::string bytes(size, '\0');
    check_lib3mf(NMR::lib3mf_writer_writetobuffer(writer.get(), reinterpret_cast<BYTE*>(bytes.data()), size),
                 writer.get());
    return bytes;
  }

private:
  // The reference holds until the next call, since growing the vector can move the handles.
  // Callers hand out the raw instance instead.
  Lib3mfHandle& kept(LIB3MFRESULT (*add)(NMR::PLib3MFModel*, Lib3mfInstance*)) {
    objects_.emplace_back();
    check_lib3mf(add(model_.get(), objects_.back().slot()), model_.get());
    return objects_.back();
  }

  // Declared before the objects so that it is destroyed after them.
  Lib3mfHandle model_;
  std::vector<Lib3mfHandle> objects_;
};

}  // namespace kelvo::kernel::test
