#pragma once
// What a view draws and the readers drawing.set_view shares with the commands that make views.
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

struct ViewBodies {
  bool given = false;
  std::vector<std::string> ids;
  std::optional<DrawingRefusal> refusal;
};
ViewBodies read_view_bodies(const doc::Document& document, const json& args);

struct DetailWindowArgument {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> radius;
  std::optional<DrawingRefusal> refusal;
};
DetailWindowArgument read_detail_window(const json& value, const std::string& parent_name);

// The axis-aligned boxes of the exact shapes of the bodies the view draws.
std::vector<Box> view_source_boxes(const doc::Document& document, const doc::View& view);
struct Extent {
  double min = 0.0;
  double max = 0.0;
};
Extent boxes_extent_along(const std::vector<Box>& boxes, const Vec3& direction);

json view_created_reply(const doc::Document& document, const std::string& view_id);

}  // namespace kelvo::drawing
