#pragma once
// Where a dimension, an annotation or a GD&T symbol goes when its caller leaves its place out:
// where it reads beside what it points at - a dimension's line outside the picture on either side
// of what it measures, the nearer first, at each distance its lanes allow; a radius, a diameter or
// an angle out along its own line, in each direction and at each radius; a note's, a callout's or
// a frame's words at the end of a leader out of the picture in each direction - with its words and
// lines clear of every other item's ink and of the part's own lines (an angle's arc across none, no
// dimension line along one), its lines across no other mark's line, arrow or cutting line, its
// view's caption still clear once the mark pushes it down, all on the page and off the title
// block's corner, its leader or radius line across no hole it does not name. A detail's marks stay
// within reach of its window and out of a row with the dimensions of the view it enlarges. Failing
// that, the place that prints over the fewest items, weighed as its reply would name them, and,
// for a caller that may move some of the items, the places that would be clear were those in
// their way moved. A sent coordinate stays. Nothing in the document changes.
#include <functional>
#include <optional>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_room.hpp"

namespace kelvo::drawing {

// The view the mark goes on, standing where it stands, holding the one mark at `at` (view
// millimetres) and nothing else: its measured points follow the place where they depend on it.
using MarkAt = std::function<SceneView(Vec2 at)>;

struct OwnPicture;

struct MarkSearch {
  const doc::Sheet& sheet;
  const doc::View& view;
  InkOwner::Kind kind;  // dimension, annotation or gdt
  MarkAt mark_at;
  std::optional<double> sent_x;
  std::optional<double> sent_y;
  // Where the mark's own rule puts it first (view millimetres), tried before the places the search
  // finds: a balloon's standoff up and to the right of its corner.
  std::optional<Vec2> preferred = std::nullopt;
  // The caller's resolver over the document, for a caller placing one mark after another.
  ReferenceResolver* references = nullptr;
  // The view's own picture, drawn by a caller placing one mark after another on it; drawn here
  // when not given.
  const OwnPicture* picture = nullptr;
  // The items the caller may move to make room where no place is clear; none when not given.
  std::function<bool(const SheetRecord&)> movable = nullptr;
  // Only the preferred place is weighed, for whether it stands clear.
  bool preferred_only = false;
};
// A place that would be clear were the items in its way moved (view millimetres).
struct RoomToMake {
  Vec2 at;
  std::vector<SheetRecord> in_the_way;
};
// The mark's place in view millimetres, whether it stands clear there, and where it does not,
// the places that would be, were items the search may move moved: the fewest in the way first.
struct MarkPlace {
  Vec2 at;
  bool clear = false;
  std::vector<RoomToMake> room;
};
MarkPlace find_mark_place(const doc::Document& document, const MarkSearch& search, const FaceReader& faces);
// The mark's place alone.
Vec2 place_mark(const doc::Document& document, const MarkSearch& search, const FaceReader& faces);

// The paper a title block takes in its corner by default, whether or not the sheet carries one:
// no item placed by default lands there.
PaperBox title_block_corner(const doc::Sheet& sheet);

}  // namespace kelvo::drawing
