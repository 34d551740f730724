/*
 * Decides which points of a view its detail window, break and breakout leave in the picture, and
 * shifts points to where the break puts them; a part that is unset changes nothing.
 */
#include "drawing/picture_fitting.hpp"

#include "drawing/view_frames.hpp"

namespace kelvo::drawing {

bool inside_detail_window(const PictureFit& fit, Vec2 point) {
  if (!fit.window) return true;
  const double dx = point.x - fit.window->x;
  const double dy = point.y - fit.window->y;
  return dx * dx + dy * dy <= fit.window->radius * fit.window->radius;
}

bool fitted_away(const PictureFit& fit, Vec2 point, double depth) {
  if (fit.cut && break_removes(*fit.cut, fit.cut->axis ? point.y : point.x)) return true;
  if (!fit.breakout || !fit.floor_height) return false;
  const double dx = point.x - fit.breakout->x;
  const double dy = point.y - fit.breakout->y;
  // Strict, so a point on the rim stays, as does one whose distance is NaN.
  if (!(dx * dx + dy * dy < fit.breakout->radius * fit.breakout->radius)) return false;
  // With a floor height of 5, depth -6 is removed while -5, on the floor itself, stays.
  return depth < -*fit.floor_height;
}

Vec2 fitted_point(const PictureFit& fit, Vec2 point) {
  return fit.cut ? break_point_to_picture(*fit.cut, point) : point;
}

void fit_points(const PictureFit& fit, std::vector<Vec2>& points) {
  if (!fit.cut) return;
  for (Vec2& point : points) point = fitted_point(fit, point);
}

}  // namespace kelvo::drawing
