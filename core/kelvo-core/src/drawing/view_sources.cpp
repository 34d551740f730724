/*
 * Reads view arguments from JSON, gathers the boxes of the bodies a view draws, and builds the
 * reply for a newly made view. The box helpers work as a pair: view_source_boxes collects and
 * boxes_extent_along measures the result along a direction.
 */
#include "view_sources.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "argument_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_json.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

ViewBodies read_view_bodies(const doc::Document& document, const json& args) {
  ViewBodies read;
  const json* member = argument_member(args, "bodies");
  if (member == nullptr || !member->is_array()) return read;
  read.given = true;
  for (const json& item : *member) {
    const std::string id = text_of(item);
    if (document.find_body(id) != nullptr) read.ids.push_back(id);
  }
  return read;
}

DetailWindowArgument read_detail_window(const json& value, const std::string&) {
  DetailWindowArgument read;
  if (!value.is_object()) return read;
  const auto number = [&](const char* key) -> std::optional<double> {
    const json* member = argument_member(value, key);
    return member && member->is_number() ? std::optional<double>(member->get<double>()) : std::nullopt;
  };
  read.x = number("x");
  read.y = number("y");
  read.radius = number("radius");
  return read;
}

std::vector<Box> view_source_boxes(const doc::Document& document, const doc::View& view) {
  std::vector<Box> boxes;
  const auto add = [&](const doc::Body& body) {
    if (body.representation == "brep" && body.shape) boxes.push_back(body.shape->bounds());
  };
  // A view that names no bodies draws the whole document. Otherwise a named id that is no longer
  // found is passed over, as is a body without an exact shape.
  if (view.bodies.empty()) {
    for (const doc::Body& body : document.bodies()) add(body);
  } else {
    for (const std::string& id : view.bodies) {
      if (const doc::Body* body = document.find_body(id)) add(*body);
    }
  }
  return boxes;
}

Extent boxes_extent_along(const std::vector<Box>& boxes, const Vec3& d) {
  if (boxes.empty()) return {};
  // Starts inside out so that the first corner sets both ends. That is why an empty list returns
  // earlier, as 0 to 0 instead of infinities.
  Extent extent{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Box& box : boxes) {
    // The three bits of `corner` choose max or min for x, y and z: 5 is max x, min y, max z. A box
    // from (0,0,0) to (2,3,4) along (1,-1,0) gives -3 to 2. The direction is not normalised, so a
    // longer one stretches the result.
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                   corner & 4 ? box.max.z : box.min.z};
      const double along = dot3(p, d);
      extent.min = std::min(extent.min, along);
      extent.max = std::max(extent.max, along);
    }
  }
  return extent;
}

json view_created_reply(const doc::Document& document, const std::string& view_id) {
  const doc::View* view = doc::find_drawing_view(document, view_id);
  const doc::Sheet* sheet = doc::find_sheet_of_view(document, view_id);
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, view_id);
  json reply = view && sheet ? view_to_json(*sheet, *view, drawing ? drawing->projection : doc::ProjectionAngle::first)
                             : json::object();
  // These three keys are set whatever was found, with null for a missing sheet or drawing, so a
  // reader can count on them being there.
  reply["view"] = view_id;
  reply["sheet"] = sheet ? json(sheet->id) : json(nullptr);
  reply["drawing"] = drawing ? json(drawing->id) : json(nullptr);
  return reply;
}

}  // namespace kelvo::drawing
