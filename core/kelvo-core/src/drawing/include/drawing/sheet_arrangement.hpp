#pragma once
// Where an item placed by default goes on its sheet, and what of the items placed by default
// before it moves to make room, as a drafter lays a sheet out: the title block in the lower-right
// corner, the parts list directly above it (or beside it where the sheet has no room above), a
// view with the views folded off it along its lines as one group whose pictures, dimension lanes
// and captions are placed together in free room, the isometric and other free views in the room
// left, a detail beside its parent. An item whose place someone gave never moves: it is what the
// rest keeps clear of. A view folded off a group that cannot hold it evenly spaced goes on along its
// line past what stands there; where no place is clear, an item stands where it prints over least
// on the page (a picture on a picture counting before room on room), off the page only where
// nothing on it is. The search weighs the paper each item takes on a draft of the sheet (a
// view's picture with its dimension lanes and caption, its marks, the marks its child views put
// on it; a table's frame), so it knows every kind of item. Nothing in the document changes.
#include <cstdint>
#include <optional>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"

namespace kelvo::drawing {

// The number the item being placed carries on the trial sheet it is weighed on: the largest an id
// can hold, which no record reaches.
inline constexpr std::uint64_t newcomer_number = 9007199254740991;

// The item being placed: a record of the trial sheet of this kind numbered `newcomer_number`,
// standing where its own rule puts it (a base view anywhere, a child at its spaced offset, a
// detail beside its parent, a table at its family's corner); a coordinate someone sent stays.
struct Newcomer {
  doc::EntityKind kind = doc::EntityKind::drawing_view;
  std::optional<double> sent_x;
  std::optional<double> sent_y;
};

struct Arrangement {
  // Where the newcomer goes; a view along its parent's line reads `x` as its offset.
  Vec2 at;
  // Where items placed by default before it go to make room, and which they are.
  std::vector<doc::SheetItemMove> moves;
  std::vector<SheetItem> moved;
  // Whether everything it placed stands clear of the rest and on the page; where not, the largest
  // standard scale at which the sheet would hold it all so (none when no standard scale would).
  bool clear = true;
  std::optional<double> fits_at_scale;
};
Arrangement arrange_sheet(const doc::Document& document, const doc::Sheet& trial, const Newcomer& newcomer,
                          const FaceReader& faces);

// The drawing scales of ISO 5455, largest first: 50:1 down to 1:1000.
const std::vector<double>& standard_scales();
// Where the items placed by default on `sheet` do not all stand clear and on the page: the largest
// standard scale under its own at which, laid out again, they would; none when they already could
// at its own, or no standard scale would do.
std::optional<double> fitting_scale(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces);

// The sheet with `record` added (a view at the end of its views, a table at the end of its list,
// a hole or bend chart on the view it belongs to), numbered `newcomer_number` and placed by default.
// Made for a view, a parts list, a revision table and a title block.
template <typename Item>
doc::Sheet with_newcomer(doc::Sheet sheet, Item item);
// A chart on the sheet's view `view`, after the charts it holds: made for hole and bend charts.
template <typename Chart>
doc::Sheet with_newcomer(doc::Sheet sheet, doc::ViewNumber view, Chart chart);

}  // namespace kelvo::drawing
