#pragma once
// The answers of a view that are worked out on the whole model in the whole, unbroken picture
// (snap rows, the points of dimensions, annotations and GD&T symbols, hole-chart landings), fitted
// to what the view actually draws: rows the picture no longer shows are dropped and everything
// beyond a break slides back with the part. Measured values are never touched, so a dimension
// across a break still states the part's real length.
#include <optional>
#include <vector>

#include "document/drawing.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

// What the view is drawn with, in its own millimetres.
struct PictureFit {
  std::optional<doc::ViewBreak> cut;            // own or inherited
  std::optional<doc::DetailWindow> window;      // on a detail view, centre in the whole picture
  std::optional<doc::ViewBreakout> breakout;    // the view's own
  std::optional<double> floor_height;           // of that break-out, along the view's normal

  bool operator==(const PictureFit&) const = default;
};

// On or inside the window's circle; everything is, without a window.
bool inside_detail_window(const PictureFit& fit, Vec2 point);
// Whether the picture no longer shows the point: inside a break's removed band, or strictly inside
// the break-out window and nearer the eye (`depth`, along the line of sight) than its floor.
bool fitted_away(const PictureFit& fit, Vec2 point, double depth);
// The point through the break.
Vec2 fitted_point(const PictureFit& fit, Vec2 point);
// Every point through the break: nothing is dropped, so a point inside the removed band is pulled
// into the gap.
void fit_points(const PictureFit& fit, std::vector<Vec2>& points);

// Snap rows fitted in place: the window keeps a row at a point on or inside its circle (a straight
// edge stays whole when either end is in), then a row the break's band or the pocket removes is
// dropped, then the rest are shortened; survivors keep their order. `ends` gives pointers to a
// row's one or two points, `depth` its depth along the line of sight.
template <typename Row, typename Ends, typename Depth>
void fit_rows(const PictureFit& fit, std::vector<Row>& rows, Ends ends, Depth depth) {
  if (!fit.window && !fit.cut && !fit.floor_height) return;
  std::erase_if(rows, [&](Row& row) {
    const auto points = ends(row);
    bool shown = !fit.window;
    for (const Vec2* point : points) shown = shown || inside_detail_window(fit, *point);
    if (!shown) return true;
    for (const Vec2* point : points) {
      if (fitted_away(fit, *point, depth(row))) return true;
    }
    return false;
  });
  for (Row& row : rows) {
    for (Vec2* point : ends(row)) *point = fitted_point(fit, *point);
  }
}

}  // namespace kelvo::drawing
