#pragma once
// The paper a view needs beside its picture - room for the dimensions a person adds around it
// and, under them, its caption - the room already taken on a sheet, and the one search that puts
// whatever is placed by default (a view, a chart, a table, a title block) where it keeps clear of
// all of it.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::drawing {

// The first dimension line stands about 10 mm off the outline, its text above it.
inline constexpr double view_dimension_room = 12.0;
// The caption prints under the lowest dimension.
inline constexpr double view_caption_room = 8.0;

// Paper millimetres from the sheet's lower-left corner.
struct PaperBox {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;

  // Boxes that only touch do not overlap.
  bool overlaps(const PaperBox& other) const;
  bool within(double width, double height) const;
  PaperBox moved(double dx, double dy) const;
  bool operator==(const PaperBox&) const = default;
};

// The part of the segment from `a` to `b` inside the box (not on its edge), as fractions of the
// segment, if any.
std::optional<std::pair<double, double>> segment_inside(Vec2 a, Vec2 b, const PaperBox& box);

PaperBox with_view_room(const PaperBox& picture);
// The paper between two pictures side by side on `side`, so that neither's room reaches the other.
double projected_view_gap(doc::ProjectionSide side);
// The offset at which `view`, folded off its parent on `sheet` (projected, section or auxiliary;
// it need not be on the sheet itself), stands evenly spaced: a projected view's picture's room just
// clears its parent's, an auxiliary view's picture stands 10 mm clear of its parent's along its
// face's direction; the gap where its bodies draw nothing.
double even_offset(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                   doc::ProjectionAngle projection);
// The blank a flat-pattern view draws, at `scale` from the view's place: the box of the developed
// pattern, empty when its body develops none.
PaperBox flat_blank_box(const doc::Document& document, const doc::View& view, double scale);
// The picture of `view` as its bodies' axis-aligned boxes along its paper axes, at its scale and
// place, shortened by its break; a detail view is its window, a flat-pattern view its blank.
PaperBox view_picture_box(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                          doc::ProjectionAngle projection);
// Room an item takes; a room with no id is kept free for an item not there yet.
struct TakenRoom {
  PaperBox box;
  SheetItem item;
};
// The title block - or, with `keep_title_corner`, the corner it takes by default where the sheet
// carries none yet - and the tables with every row they list now, each row grown to hold its
// words (a hole chart's rows are the holes its view draws; a bend chart's the bends of its blank),
// then every view's picture with its room, each list in the sheet's order.
std::vector<TakenRoom> taken_room(const doc::Document& document, const doc::Sheet& sheet,
                                  doc::ProjectionAngle projection, bool keep_title_corner = true);
bool clear_of(const PaperBox& box, std::span<const TakenRoom> taken);
// What `box` lands over, in the sheet's order; room kept free for an item not there yet is not named.
std::vector<SheetItem> covered_by(const PaperBox& box, std::span<const TakenRoom> taken);

// How finely a default place is searched, paper millimetres: every anchor on this grid over the
// sheet is tried, so the answer depends on what stands on the sheet alone.
inline constexpr double place_step = 2.5;

// What is to be placed: its boxes around the anchor (the first its own; the rest room it would
// like kept free too, such as the places of the views a base view may have projected off it),
// the anchor it would take on an empty sheet, the coordinates that were sent and stay, the paper
// its boxes must keep within, a point the grid runs through (a table's own corner, so that tables
// moved aside stay flush with the margins they keep), and the anchor a place is sought nearest
// to when the preferred one will not do (the preferred one when none is given).
struct PlaceSearch {
  std::vector<PaperBox> footprint;
  Vec2 preferred;
  std::optional<double> sent_x;
  std::optional<double> sent_y;
  PaperBox page;
  Vec2 grid_origin{};
  std::optional<Vec2> nearest;
};
// Where it goes, and what its own box covers there: nothing when a clear place was found.
struct FoundPlace {
  Vec2 at;
  std::vector<SheetItem> overlaps;
};
// The preferred anchor where the whole footprint is clear and on the page, or, on a sheet where
// nothing stands yet, where the item's own box is. Otherwise the grid's anchor nearest the one
// sought (ties in grid order) where the whole footprint is clear and on the page; failing that,
// where the item's own box is; failing both, the preferred anchor, saying what it covers there.
FoundPlace find_place(const PlaceSearch& search, std::span<const TakenRoom> taken);

// The pattern of a flat-pattern view's one body, developed as its picture is; none when it cannot be.
std::optional<kernel::FlatPattern> developed_blank(const doc::Document& document, const doc::View& view);
// The rows a bend chart on `view` lists now: one per bend of its blank, none when it develops none.
std::size_t bend_chart_rows(const doc::Document& document, const doc::View& view);
// Where a table or a title block goes: where it was sent, or for what was left out the clear place
// nearest the anchor its family gives it (`preferred`), `footprint` being its box around its
// anchor, kept within the margin a table keeps from the sheet's edges and, but for the title
// block itself (`keep_title_corner` false), off the title block's corner.
FoundPlace place_on_sheet(const doc::Document& document, const doc::Sheet& sheet, const PaperBox& footprint,
                          Vec2 preferred, std::optional<double> sent_x, std::optional<double> sent_y,
                          bool keep_title_corner = true);

}  // namespace kelvo::drawing
