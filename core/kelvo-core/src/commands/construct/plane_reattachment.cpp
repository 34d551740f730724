/*
 * Answers whether one plane rests on another by walking the document's stored bases, and words the
 * undo label of a reattachment. The two functions share no state: the walk reads the document,
 * while the label reads just the plane's name and the targets it is given.
 */
#include "plane_reattachment.hpp"

#include <algorithm>

#include "document/construction.hpp"

namespace kelvo::bus {

// With pl:3 built on pl:2 and pl:2 on pl:1, asking about pl:3 and pl:1 visits pl:3, pl:2, then
// matches pl:1 and returns true.
bool plane_depends_on(const doc::Document& document, std::string_view candidate, std::string_view plane) {
  // Explicit stack and visited list: a document read from a file may hold any graph of bases, and
  // recursion over it could neither be bounded nor be sure to end.
  std::vector<std::string> stack{std::string(candidate)};
  std::vector<std::string> visited;
  while (!stack.empty()) {
    const std::string id = std::move(stack.back());
    stack.pop_back();
    // Tested before the lookup, so a plane counts as depending on itself even when the document
    // holds no record of it.
    if (id == plane) return true;
    if (std::find(visited.begin(), visited.end(), id) != visited.end()) continue;
    visited.push_back(id);
    const doc::ConstructionPlane* found = document.find(doc::parse_number<doc::PlaneNumber>(id));
    if (!found) continue;
    for (const sketch::Support& base : found->bases) {
      // Kind 2 is a base that is itself a construction plane; other kinds cannot lead to another
      // plane, so the walk stops there.
      if (base.kind == 2) stack.push_back(base.construction_plane);
    }
  }
  return false;
}

// The first group that is filled decides the wording, in the order base, points, point or normal,
// curve, then edge or cylinder.
std::string reattach_label(const doc::ConstructionPlane& plane, const ReattachTargets& targets) {
  std::string label = "Reattach " + plane.name + " to ";
  if (targets.base_sent) {
    const sketch::Support& base = targets.base;
    if (base.kind == 0) {
      label += "plane " + std::string(sketch::base_plane_name(base.plane));
    } else if (base.kind == 1) {
      label += "face " + base.face;
    } else {
      label += "construction plane " + base.construction_plane;
    }
    // Edge and cylinder qualify a base here; without a base they become the target themselves in
    // the last return.
    if (!targets.edge.empty()) label += " and edge " + targets.edge;
    if (!targets.cylinder.empty()) label += " and cylinder " + targets.cylinder;
    return label;
  }
  if (!targets.points.empty()) {
    label += "points ";
    for (std::size_t i = 0; i < targets.points.size(); ++i) label += (i ? ", " : "") + targets.points[i];
    return label;
  }
  if (!targets.point.empty() || !targets.normal.empty()) {
    if (!targets.point.empty()) label += "point " + targets.point;
    if (!targets.point.empty() && !targets.normal.empty()) label += " and ";
    if (!targets.normal.empty()) label += "normal " + targets.normal;
    return label;
  }
  if (!targets.curve.empty()) return label + "curve " + targets.curve;
  return label + (!targets.edge.empty() ? "edge " + targets.edge : "cylinder " + targets.cylinder);
}

}  // namespace kelvo::bus
