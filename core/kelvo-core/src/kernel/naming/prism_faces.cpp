/*
 * Puts the faces of a prism in a repeatable order, labels them as start, end or side, and wraps
 * them with the shape into a Solid. wrap_prism works out a sort key per face and hands over to
 * wrap_faces_by_key, which sorts and labels. Keys and faces are matched by position until the
 * sort.
 */
#include "naming/prism_faces.hpp"

#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "extrusion/extrusion_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

const char* role_label(std::int32_t role, const CapLabels& words) {
  switch (role) {
    case 0: return words.start;
    case 1: return words.end;
    default: return words.side;
  }
}

}  // namespace

std::vector<TopoDS_Face> explored_faces(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    faces.push_back(TopoDS::Face(explorer.Current()));
  }
  return faces;
}

Solid wrap_faces_by_key(TopoDS_Shape shape, std::vector<TopoDS_Face> faces,
                        const std::vector<FaceKey>& keys, const CapLabels& words,
                        std::vector<std::int32_t>* roles) {
  std::vector<std::size_t> order(faces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indexes are sorted instead of faces, so keys[i] still belongs to faces[i] afterwards; `keys`
  // needs an entry for each face. Being stable, the sort leaves faces with equal keys in the order
  // they came in.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<TopoDS_Face> sorted;
  std::vector<std::string> labels;
  sorted.reserve(order.size());
  labels.reserve(order.size());
  for (const std::size_t i : order) {
    sorted.push_back(std::move(faces[i]));
    labels.emplace_back(role_label(keys[i].role, words));
    // Roles are appended in sorted order, and what the caller's vector already held stays in
    // front.
    if (roles != nullptr) roles->push_back(keys[i].role);
  }
  return wrap_shape_with_faces(std::move(shape), std::move(sorted), std::move(labels));
}

Solid wrap_prism(TopoDS_Shape shape, const gp_Pnt& start_point, const gp_Dir& normal,
                 double travel, KernelError& error, const MessageTemplate* no_volume) {
  std::vector<TopoDS_Face> faces = explored_faces(shape);
  // A prism with volume has two caps and at least one side face.
  if (faces.size() < 3) {
    error.set(no_volume != nullptr ? *no_volume : kSweptWithoutVolume);
    return {};
  }
  // A cap alone in its role is ordered by the role alone: measuring it (the largest faces, with
  // every edge of the profile) would decide nothing.
  std::vector<std::optional<std::int32_t>> roles;
  roles.reserve(faces.size());
  std::array<std::size_t, 3> holding{};
  // One unknown role makes the counts unreliable, since that face may turn out to share a cap's
  // role; every face is then measured.
  bool all_known = true;
  for (const TopoDS_Face& face : faces) {
    roles.push_back(prism_cap_role(face, start_point, normal, travel));
    if (roles.back()) {
      ++holding[static_cast<std::size_t>(*roles.back())];
    } else {
      all_known = false;
    }
  }
  std::vector<FaceKey> keys;
  keys.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::optional<std::int32_t> role = roles[i];
    // all_known is tested first because it makes reading *role valid. With roles 0, 0, 1, 2 the
    // single end cap gets a key of its role alone, while both start faces are measured to order
    // them; side faces are measured even when there is just one.
    if (all_known && *role != 2 && holding[static_cast<std::size_t>(*role)] == 1) {
      keys.push_back({.role = *role});
    } else {
      keys.push_back(prism_face_key(faces[i], start_point, normal, travel));
    }
  }
  return wrap_faces_by_key(std::move(shape), std::move(faces), keys);
}

}  // namespace kelvo::kernel
