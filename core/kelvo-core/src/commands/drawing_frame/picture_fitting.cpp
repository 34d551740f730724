/*
 * Fits JSON rows measured in the whole picture to what a view draws, by dropping rows and moving
 * points. Every window, band and pocket test compares whole-picture coordinates, so it has to run
 * before shorten_xy_keys overwrites them. fit_snap_rows chains both stages, while the dimension
 * and hole-table functions only move points.
 */
#include "drawing_frame/picture_fitting.hpp"

#include "drawing/view_frames.hpp"

namespace kelvo::drawing {
namespace {

// Guards the coordinate reads below: each get<double> on a point's keys runs only after this has
// found two numbers.
bool holds_point(const json& row, std::string_view x_key, std::string_view y_key) {
  if (!row.is_object()) return false;
  const auto x = row.find(x_key);
  const auto y = row.find(y_key);
  return x != row.end() && y != row.end() && x->is_number() && y->is_number();
}

bool inside_window(const doc::DetailWindow& window, const json& row, std::string_view x_key,
                   std::string_view y_key) {
  if (!holds_point(row, x_key, y_key)) return false;
  const double dx = row[x_key].get<double>() - window.x;
  const double dy = row[y_key].get<double>() - window.y;
  return dx * dx + dy * dy <= window.radius * window.radius;
}

// The break works along one picture axis, so a single coordinate decides: y when axis is set, x
// otherwise.
bool in_band(const PictureFit& fit, const json& row, std::string_view x_key, std::string_view y_key) {
  if (!fit.cut || !holds_point(row, x_key, y_key)) return false;
  return break_removes(*fit.cut, row[fit.cut->axis ? y_key : x_key].get<double>());
}

bool is_edge_row(const json& row) { return row.is_object() && row.contains("x1"); }

}  // namespace

json keep_inside_detail_window(const PictureFit& fit, json rows) {
  if (!fit.window || !rows.is_array()) return rows;
  json kept = json::array();
  for (json& row : rows) {
    bool keep = true;
    if (holds_point(row, "x", "y")) {
      keep = inside_window(*fit.window, row, "x", "y");
    } else if (is_edge_row(row)) {
      keep = inside_window(*fit.window, row, "x1", "y1") || inside_window(*fit.window, row, "x2", "y2");
    }
    if (keep) kept.push_back(std::move(row));
  }
  return kept;
}

// Depth runs opposite to height along the normal, hence the negated floor. With a floor height of
// 4, a depth of -6 is cut away, while -4 lies on the floor and stays. A row without a numeric
// depth is never cut.
bool cut_by_pocket(const PictureFit& fit, const json& row, std::string_view x_key, std::string_view y_key) {
  if (!fit.breakout || !fit.floor_height || !holds_point(row, x_key, y_key)) return false;
  const auto depth = row.find("depth");
  if (depth == row.end() || !depth->is_number()) return false;
  const double dx = row[x_key].get<double>() - fit.breakout->x;
  const double dy = row[y_key].get<double>() - fit.breakout->y;
  if (!(dx * dx + dy * dy < fit.breakout->radius * fit.breakout->radius)) return false;
  return depth->get<double>() < -*fit.floor_height;
}

void shorten_xy_keys(const PictureFit& fit, json& object, std::string_view x_key, std::string_view y_key) {
  if (!fit.cut || !holds_point(object, x_key, y_key)) return;
  // Both coordinates are read before either is written back, so the mapping sees the original
  // point.
  const Vec2 moved =
      break_point_to_picture(*fit.cut, {object[x_key].get<double>(), object[y_key].get<double>()});
  object[x_key] = moved.x;
  object[y_key] = moved.y;
}

json fit_snap_rows(const PictureFit& fit, json rows) {
  rows = keep_inside_detail_window(fit, std::move(rows));
  if ((!fit.cut && !fit.floor_height) || !rows.is_array()) return rows;
  json kept = json::array();
  for (json& row : rows) {
    if (holds_point(row, "x", "y")) {
      if (in_band(fit, row, "x", "y") || cut_by_pocket(fit, row, "x", "y")) continue;
      shorten_xy_keys(fit, row, "x", "y");
    } else if (is_edge_row(row)) {
      // Losing one end drops the whole edge, whereas the detail window keeps an edge with just one
      // end inside.
      if (in_band(fit, row, "x1", "y1") || in_band(fit, row, "x2", "y2") || cut_by_pocket(fit, row, "x1", "y1") ||
          cut_by_pocket(fit, row, "x2", "y2")) {
        continue;
      }
      shorten_xy_keys(fit, row, "x1", "y1");
      shorten_xy_keys(fit, row, "x2", "y2");
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

json shorten_row_points(const PictureFit& fit, json rows) {
  if (!fit.cut || !rows.is_array()) return rows;
  for (json& row : rows) {
    if (!row.is_object()) continue;
    const auto points = row.find("points");
    if (points == row.end() || !points->is_array()) continue;
    for (json& point : *points) shorten_xy_keys(fit, point, "x", "y");
  }
  return rows;
}

// Only originPoint and landing move; a row's own x and y keep their measured values. A null in
// either place is skipped, and no row is dropped.
json shorten_hole_table_points(const PictureFit& fit, json tables) {
  if (!fit.cut || !tables.is_array()) return tables;
  for (json& table : tables) {
    if (!table.is_object()) continue;
    if (const auto origin = table.find("originPoint"); origin != table.end() && origin->is_object()) {
      shorten_xy_keys(fit, *origin, "x", "y");
    }
    const auto rows = table.find("rows");
    if (rows == table.end() || !rows->is_array()) continue;
    for (json& row : *rows) {
      if (!row.is_object()) continue;
      if (const auto landing = row.find("landing"); landing != row.end() && landing->is_object()) {
        shorten_xy_keys(fit, *landing, "x", "y");
      }
    }
  }
  return tables;
}

}  // namespace kelvo::drawing
