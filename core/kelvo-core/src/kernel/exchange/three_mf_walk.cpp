/*
 * Flattens a lib3mf build into one triangle list, and turns a shape into the vertex and triangle
 * arrays lib3mf takes. For reading, gather_3mf_build steps through the build items and hands each
 * object to append_3mf_object, which counts what the object expands to, refuses it past the
 * limits, reserves room and only then lets walk copy the meshes. BuildTriangles is the state they
 * all share: its too_deep, too_many and flat marks report a refusal and also stop the items that
 * follow. Counting has to come before walking, because the walk itself checks no totals.
 */
#include "exchange/three_mf_walk.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "exchange/export_meshing.hpp"
#include "mesh/clean_triangles.hpp"

namespace kelvo::kernel {

namespace {

// What an object places, vertices and triangles, counted up to just past the larger limit.
struct Expansion {
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
};

// One past the larger limit, so a count cut off here still compares as over either limit: with
// both at 50,000,000 the ceiling is 50,000,001.
constexpr std::uint64_t kCountCeiling = std::max(kMax3mfTriangles, kMax3mfVertices) + 1;

// The running total never passes the ceiling and a mesh's own counts are 32-bit, so the sum cannot
// overflow 64 bits before it is cut.
void add_capped(std::uint64_t& total, std::uint64_t more) { total = std::min(kCountCeiling, total + more); }

// By resource id and depth: an object named again and again is counted once per level it sits at.
using ExpansionMemo = std::map<std::pair<DWORD, std::uint32_t>, Expansion>;

bool is_mesh_object(Lib3mfInstance object) {
  BOOL answer = 0;
  check_lib3mf(NMR::lib3mf_object_ismeshobject(object, &answer), object);
  return answer != 0;
}

bool is_components_object(Lib3mfInstance object) {
  BOOL answer = 0;
  check_lib3mf(NMR::lib3mf_object_iscomponentsobject(object, &answer), object);
  return answer != 0;
}

DWORD component_count(Lib3mfInstance components) {
  DWORD count = 0;
  check_lib3mf(NMR::lib3mf_componentsobject_getcomponentcount(components, &count), components);
  return count;
}

// A call that succeeded without giving an instance is a failure all the same.
void check_given(const Lib3mfHandle& handle, Lib3mfInstance asked) {
  if (!handle) check_lib3mf(LIB3MF_POINTER, asked);
}

// The object component `index` names, with the component's own transform when one is wanted.
Lib3mfHandle component_object(Lib3mfInstance components, DWORD index, AffineTransform* transform) {
  Lib3mfHandle component;
  check_lib3mf(NMR::lib3mf_componentsobject_getcomponent(components, index, component.slot()), components);
  check_given(component, components);
  if (transform != nullptr) {
    BOOL has_transform = 0;
    // Without a transform of its own the component keeps the identity set below, so callers can
    // compose the result either way.
    check_lib3mf(NMR::lib3mf_component_hastransform(component.get(), &has_transform), component.get());
    *transform = AffineTransform{};
    if (has_transform != 0) {
      NMR::MODELTRANSFORM own{};
      check_lib3mf(NMR::lib3mf_component_gettransform(component.get(), &own), component.get());
      *transform = lib3mf_transform(own);
    }
  }
  Lib3mfHandle object;
  check_lib3mf(NMR::lib3mf_component_getobjectresource(component.get(), object.slot()), component.get());
  check_given(object, component.get());
  return object;
}

std::pair<DWORD, DWORD> mesh_counts(Lib3mfInstance mesh) {
  DWORD vertices = 0, triangles = 0;
  check_lib3mf(NMR::lib3mf_meshobject_getvertexcount(mesh, &vertices), mesh);
  check_lib3mf(NMR::lib3mf_meshobject_gettrianglecount(mesh, &triangles), mesh);
  return {vertices, triangles};
}

// Adds up an object's meshes without reading their vertices. The depth is part of the memo's key
// because the same object can count for less further down, where its lower levels fall past
// kMax3mfDepth. The memo keeps this cheap: a chain of 32 objects each naming the next twice would
// otherwise take about 2^32 visits. An object that reaches itself ends too, since each step goes
// one level deeper.
Expansion count_expansion(Lib3mfInstance object, std::uint32_t depth, ExpansionMemo& memo) {
  if (depth > kMax3mfDepth) return {};
  DWORD id = 0;
  check_lib3mf(NMR::lib3mf_resource_getresourceid(object, &id), object);
  const auto known = memo.find({id, depth});
  if (known != memo.end()) return known->second;
  Expansion total;
  if (is_mesh_object(object)) {
    const auto [vertices, triangles] = mesh_counts(object);
    // Vertices without triangles, or the reverse, count as nothing, just as append_mesh adds
    // nothing for them.
    if (vertices > 0 && triangles > 0) total = {vertices, triangles};
  } else if (is_components_object(object)) {
    const DWORD count = component_count(object);
    // Two components of 30,000,000 triangles each leave the total at 50,000,001, not 60,000,000.
    // The loop ends early only once both totals stand at the ceiling.
    for (DWORD i = 0; i < count && (total.vertices < kCountCeiling || total.triangles < kCountCeiling); ++i) {
      const Lib3mfHandle child = component_object(object, i, nullptr);
      const Expansion more = count_expansion(child.get(), depth + 1, memo);
      add_capped(total.vertices, more.vertices);
      add_capped(total.triangles, more.triangles);
    }
  }
  memo.emplace(std::make_pair(id, depth), total);
  return total;
}

// The component's transform first, then the parent's.
AffineTransform compose(const AffineTransform& parent, const AffineTransform& child) {
  const std::array<double, 12>& p = parent.values;
  const std::array<double, 12>& c = child.values;
  AffineTransform result;
  // The matrix part is parent times child, and the child's translation goes through the parent's
  // matrix before the parent's is added. With a parent that doubles and moves x by 10, and a child
  // that moves x by 3, values[9] is 2 * 3 + 10 = 16, so x = 1 lands at 18, the same as (1 + 3) * 2
  // + 10.
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t k = 0; k < 3; ++k) {
      result.values[3 * j + k] = p[3 * j] * c[k] + p[3 * j + 1] * c[3 + k] + p[3 * j + 2] * c[6 + k];
    }
    result.values[9 + j] = p[3 * j] * c[9] + p[3 * j + 1] * c[10] + p[3 * j + 2] * c[11] + p[9 + j];
  }
  return result;
}

DWORD resource_id(Lib3mfInstance object) {
  DWORD id = 0;
  check_lib3mf(NMR::lib3mf_resource_getresourceid(object, &id), object);
  return id;
}

// Appends one mesh: indices first, checked and offset in place, then the vertices. Nothing is
// recorded in `placed` or `positions` until the indices have passed.
void append_mesh(Lib3mfInstance mesh, const AffineTransform& transform, BuildTriangles& build) {
  const auto [vertex_count, triangle_count] = mesh_counts(mesh);
  if (vertex_count == 0 || triangle_count == 0) return;
  // lib3mf fills the buffer whole, so it needs no clearing first.
  const std::unique_ptr<NMR::MODELMESHVERTEX[]> vertices(new NMR::MODELMESHVERTEX[vertex_count]);
  check_lib3mf(NMR::lib3mf_meshobject_getvertices(mesh, vertices.get(), vertex_count, nullptr), mesh);
  // The triangles land straight in the list, three indices each as lib3mf lays them out, and are
  // then moved past the vertices already there.
  static_assert(sizeof(NMR::MODELMESHTRIANGLE) == 3 * sizeof(std::uint32_t));
  std::vector<std::uint32_t>& indices = build.triangles.triangles;
  // Kept so that a failed read can cut the list back to where it stood.
  const std::size_t first_index = indices.size();
  indices.resize(first_index + 3 * std::size_t{triangle_count});
  std::uint32_t* const added = indices.data() + first_index;
  const LIB3MFRESULT read = NMR::lib3mf_meshobject_gettriangleindices(
      mesh, reinterpret_cast<NMR::MODELMESHTRIANGLE*>(added), triangle_count, nullptr);
  std::vector<double>& positions = build.triangles.positions;
  // The vertices already in the list, three doubles each: with 12 values present the base is 4,
  // and the mesh's index 0 becomes 4. The cast loses nothing, since append_3mf_object has held the
  // build to 50,000,000 vertices.
  const auto base = static_cast<std::uint32_t>(positions.size() / 3);
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < 3 * std::size_t{triangle_count}; ++i) {
    // Taken before the offset, so it compares directly with this mesh's own vertex count. The loop
    // also runs after a failed read, whose values are then dropped.
    highest = std::max(highest, added[i]);
    added[i] += base;
  }
  // Indices run from 0, so a mesh of 8 vertices may name 0 to 7 and 8 is refused. The list is
  // restored before either throw; check_lib3mf throws for a failed read, which leaves the second
  // throw for a bad index.
  if (read != LIB3MF_OK || highest >= vertex_count) {
    indices.resize(first_index);
    check_lib3mf(read, mesh);
    throw Lib3mfError(LIB3MF_FAIL, "a triangle of a mesh object names a vertex the object does not have");
  }
  const std::size_t first_value = positions.size();
  // Only the start of the run is kept; it ends where the next entry starts, or at the end of the
  // positions.
  build.placed.push_back({first_value / 3, build.item, resource_id(mesh)});
  positions.resize(first_value + 3 * std::size_t{vertex_count});
  double* out = positions.data() + first_value;
  const std::array<double, 12>& m = transform.values;
  for (DWORD v = 0; v < vertex_count; ++v, out += 3) {
    const float* xyz = vertices[v].m_fPosition;
    // Widened before the matrix is applied, so the placing is done in double precision.
    const double x = xyz[0], y = xyz[1], z = xyz[2];
    out[0] = m[0] * x + m[1] * y + m[2] * z + m[9];
    out[1] = m[3] * x + m[4] * y + m[5] * z + m[10];
    out[2] = m[6] * x + m[7] * y + m[8] * z + m[11];
  }
}

// Room for what the item adds, growing at least twofold so that many small items do not copy
// the list over and over.
template <typename Value>
void reserve_growing(std::vector<Value>& list, std::uint64_t wanted) {
  // With a capacity of 300 and 360 wanted, 600 are reserved. A single item larger than twice the
  // capacity gets just what it needs.
  if (wanted > list.capacity()) list.reserve(std::max<std::uint64_t>(wanted, 2 * list.capacity()));
}

// Looks at the nine matrix entries alone, so a zero matrix with a translation still counts as
// zero.
bool all_zero(const AffineTransform& transform) {
  for (std::size_t i = 0; i < 9; ++i) {
    if (transform.values[i] != 0.0) return false;
  }
  return true;
}

// Goes depth first and carries the composed transform down, so a mesh is placed once, at the leaf.
// The depth test matches count_expansion's, which keeps the reserved room and the copied amount in
// step. Going too deep cuts off only that branch, and its siblings are still added; a flat
// component ends the whole walk.
void walk(Lib3mfInstance object, const AffineTransform& transform, std::uint32_t depth, BuildTriangles& build) {
  if (depth > kMax3mfDepth) {
    build.too_deep = true;
    return;
  }
  if (is_mesh_object(object)) {
    append_mesh(object, transform, build);
    return;
  }
  if (!is_components_object(object)) return;
  const DWORD count = component_count(object);
  for (DWORD i = 0; i < count && !build.flat; ++i) {
    AffineTransform own;
    const Lib3mfHandle child = component_object(object, i, &own);
    // The component's own transform is tested, not the composed one, so the report names the very
    // component that flattens. It is tested before the child is opened, whatever the child holds.
    if (flattens(own)) {
      // The item stays 0 here, and gather_3mf_build fills it in once the walk returns. The index
      // is widened before 1 is added, so it cannot wrap.
      build.flat = FlatPlacement{0, i + std::uint64_t{1}, resource_id(object), resource_id(child.get()), all_zero(own)};
      return;
    }
    walk(child.get(), compose(transform, own), depth + 1, build);
  }
}

}  // namespace

// A scale by 0.001 has rows of length 0.001 and a determinant of 1e-9, equal to the rows' product,
// so it passes however small. Rows (1,0,0), (0,1,0), (1,0,0) give a determinant of 0 against a
// product of 1 and are flat.
bool flattens(const AffineTransform& transform) {
  const std::array<double, 12>& m = transform.values;
  double rows = 1.0;
  for (std::size_t r = 0; r < 3; ++r) rows *= std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]);
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  for (const double value : m) {
    // Covers the translation as well as the matrix. The comparisons below are negated so that a
    // NaN arising from finite but huge entries also counts as flat.
    if (!std::isfinite(value)) return true;
  }
  // The determinant against the product of the rows' lengths (which bounds it): 1 for a turn or a
  // uniform scale, whatever its size, and 0 for a matrix that folds space onto a plane.
  return !(rows > 0.0) || !(std::abs(det) > 1e-9 * rows);
}

// Moves the fourth entry of each row behind the nine matrix entries: m_fFields[1][3] lands in
// values[10].
AffineTransform lib3mf_transform(const NMR::MODELTRANSFORM& transform) {
  AffineTransform result;
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t k = 0; k < 3; ++k) result.values[3 * j + k] = transform.m_fFields[j][k];
    result.values[9 + j] = transform.m_fFields[j][3];
  }
  return result;
}

void append_3mf_object(Lib3mfInstance object, const AffineTransform& transform, std::uint32_t depth,
                       BuildTriangles& build) {
  ExpansionMemo memo;
  const Expansion adds = count_expansion(object, depth, memo);
  // The limits hold for the build so far plus this object: 30,000,000 triangles present and
  // 25,000,000 to add are refused, and the 30,000,000 stay in the list.
  const std::uint64_t vertices = build.triangles.positions.size() / 3 + adds.vertices;
  const std::uint64_t triangles = build.triangles.triangles.size() / 3 + adds.triangles;
  if (vertices > kMax3mfVertices || triangles > kMax3mfTriangles) {
    build.too_many = true;
    return;
  }
  reserve_growing(build.triangles.positions, 3 * vertices);
  reserve_growing(build.triangles.triangles, 3 * triangles);
  walk(object, transform, depth, build);
}

BuildTriangles gather_3mf_build(Lib3mfInstance model) {
  Lib3mfHandle items;
  check_lib3mf(NMR::lib3mf_model_getbuilditems(model, items.slot()), model);
  BuildTriangles build;
  for (std::uint64_t number = 1;; ++number) {
    BOOL more = 0;
    check_lib3mf(NMR::lib3mf_builditemiterator_movenext(items.get(), &more), items.get());
    // Tested after the iterator has moved on, so the item that set a mark is the last one handled.
    if (more == 0 || build.too_deep || build.too_many || build.flat) return build;
    Lib3mfHandle item, object;
    check_lib3mf(NMR::lib3mf_builditemiterator_getcurrent(items.get(), item.slot()), items.get());
    BOOL placed = 0;
    check_lib3mf(NMR::lib3mf_builditem_hasobjecttransform(item.get(), &placed), item.get());
    AffineTransform transform;
    if (placed != 0) {
      NMR::MODELTRANSFORM own{};
      check_lib3mf(NMR::lib3mf_builditem_getobjecttransform(item.get(), &own), item.get());
      transform = lib3mf_transform(own);
    }
    check_lib3mf(NMR::lib3mf_builditem_getobjectresource(item.get(), object.slot()), item.get());
    if (!object) check_lib3mf(LIB3MF_POINTER, item.get());
    if (flattens(transform)) {
      // A component and parent of 0 tell that the item's own transform is at fault.
      build.flat = FlatPlacement{number, 0, 0, resource_id(object.get()), all_zero(transform)};
      return build;
    }
    // Set before the object is added, because append_mesh copies it into each `placed` entry.
    build.item = number;
    append_3mf_object(object.get(), transform, 0, build);
    if (build.flat) build.flat->item = number;
  }
}

Lib3mfMesh shape_to_3mf_mesh(const TopoDS_Shape& shape) {
  TriangulatedShape welded = shape_triangles(shape);
  // Welded again as the file holds them, in single precision: corners a float cannot tell apart
  // become one vertex, and a triangle between them goes.
  for (double& value : welded.mesh.positions) value = static_cast<float>(value);
  // Has to follow the rounding above, since it is the rounding that can make two corners equal.
  // The sizes below are read after it, as the lists may have shrunk.
  mesh::clean_triangles(welded.mesh);
  Lib3mfMesh mesh;
  const std::vector<double>& positions = welded.mesh.positions;
  mesh.vertices.resize(positions.size() / 3);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      mesh.vertices[i].m_fPosition[axis] = static_cast<float>(positions[3 * i + axis]);
    }
  }
  const std::vector<std::uint32_t>& indices = welded.mesh.triangles;
  mesh.triangles.resize(indices.size() / 3);
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    for (std::size_t corner = 0; corner < 3; ++corner) mesh.triangles[t].m_nIndices[corner] = indices[3 * t + corner];
  }
  return mesh;
}

}  // namespace kelvo::kernel
