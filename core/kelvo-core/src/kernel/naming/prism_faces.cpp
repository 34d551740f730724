#include "naming/prism_faces.hpp"

#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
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
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<TopoDS_Face> sorted;
  std::vector<std::string> labels;
  sorted.reserve(order.size());
  labels.reserve(order.size());
  for (const std::size_t i : order) {
    sorted.push_back(std::move(faces[i]));
    labels.emplace_back(role_label(keys[i].role, words));
    if (roles != nullptr) roles->push_back(keys[i].role);
  }
  return wrap_shape_with_faces(std::move(shape), std::move(sorted), std::move(labels));
}

Solid wrap_prism(TopoDS_Shape shape, const gp_Pnt& start_point, const gp_Dir& normal,
                 double travel, KernelError& error, const MessageTemplate* no_volume) {
  std::vector<TopoDS_Face> faces = explored_faces(shape);
  if (faces.size() < 3) {
    error.set(no_volume != nullptr ? *no_volume : kSweptWithoutVolume);
    return {};
  }
  std::vector<FaceKey> keys;
  keys.reserve(faces.size());
  for (const TopoDS_Face& face : faces) {
    keys.push_back(prism_face_key(face, start_point, normal, travel));
  }
  return wrap_faces_by_key(std::move(shape), std::move(faces), keys);
}

}  // namespace kelvo::kernel
