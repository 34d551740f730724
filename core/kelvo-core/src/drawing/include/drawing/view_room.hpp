#pragma once
// The paper a view needs beside its picture - room for the dimensions a person adds around it
// and, under them, its caption - and the boxes already taken on a sheet. A view placed where its
// caller left the place out is kept clear of every other view's room, the title block and the
// tables.
#include <span>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/view_frames.hpp"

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

PaperBox with_view_room(const PaperBox& picture);
// The paper between two pictures side by side on `side`, so that neither's room reaches the other.
double projected_view_gap(doc::ProjectionSide side);
// The picture of `view` as its bodies' axis-aligned boxes along its paper axes, at its scale and
// place, shortened by its break; a detail view is its window.
PaperBox view_picture_box(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                          doc::ProjectionAngle projection);
// The title block and the tables with their rows (a hole or bend chart by its header row, as its
// rows are worked out from the picture), then every view's picture with its room.
std::vector<PaperBox> taken_boxes(const doc::Document& document, const doc::Sheet& sheet,
                                  doc::ProjectionAngle projection);
bool clear_of(const PaperBox& box, std::span<const PaperBox> taken);

}  // namespace kelvo::drawing
