#pragma once
// The answers of a view that are worked out on the whole model in the whole, unbroken picture
// (snap rows, the points of dimensions, annotations and GD&T symbols, hole-table landings), fitted
// to what the view actually draws: rows the picture no longer shows are dropped and everything
// beyond a break slides back with the part. Measured values are never touched, so a dimension
// across a break still states the part's real length. Nothing here refuses: rows without the keys
// a rule reads pass unchanged.
#include <optional>
#include <string_view>

#include "document/drawing.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// What the view is drawn with, in its own millimetres.
struct PictureFit {
  std::optional<doc::ViewBreak> cut;            // own or inherited
  std::optional<doc::DetailWindow> window;      // on a detail view, centre in the whole picture
  std::optional<doc::ViewBreakout> breakout;    // the view's own
  std::optional<double> floor_height;           // of that break-out, along the view's normal

  bool operator==(const PictureFit&) const = default;
};

// The window keeps a row at a point on or inside its circle; a straight edge stays whole when
// either end is in. Rows holding neither a point nor two ends stay.
json keep_inside_detail_window(const PictureFit& fit, json rows);
// Whether the pocket took the point away: strictly inside the break-out window and nearer the eye
// than its floor.
bool cut_by_pocket(const PictureFit& fit, const json& row, std::string_view x_key, std::string_view y_key);
// The point under the two keys through the break, when both hold numbers.
void shorten_xy_keys(const PictureFit& fit, json& object, std::string_view x_key, std::string_view y_key);

// Corners, circles, straight edges and holes: the window, then the removed band and the pocket,
// then the shortening; survivors keep their order.
json fit_snap_rows(const PictureFit& fit, json rows);
// Every entry of each row's `points`; nothing is dropped, so a point inside the removed band is
// pulled into the gap.
json shorten_row_points(const PictureFit& fit, json rows);
// Each table's `originPoint` and each row's `landing`.
json shorten_hole_table_points(const PictureFit& fit, json tables);

}  // namespace kelvo::drawing
