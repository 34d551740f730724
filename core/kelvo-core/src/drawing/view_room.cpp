/*
 * Works out how much paper a view needs and finds room for it among what already stands on the
 * sheet. Pictures are measured as boxes in page millimetres, widened by with_view_room for
 * dimensions and caption, and collected with the title block and tables by taken_room. find_place
 * then tests an anchor against that list and the page, moving over a grid when the preferred spot
 * is blocked; place_on_sheet ties these steps together for a single box. even_offset answers a
 * separate question, how far a folded view should stand from its parent. Nothing here changes the
 * document or the sheet.
 */
#include "drawing/view_room.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "document/bill_of_materials.hpp"
#include "drawing/callouts.hpp"
#include "drawing/mark_places.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_layout.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::drawing {
namespace view_room_detail {

// Paper millimetres two boxes may share, or a box may stand past the page, and still count as
// apart, or on it.
constexpr double touch_tolerance = 1e-6;

}  // namespace view_room_detail

using namespace view_room_detail;

// The tolerance is taken off, so boxes that merely share an edge are apart: with 0 to 10 beside 10
// to 20, the test 10 < 10 - 0.000001 fails.
bool PaperBox::overlaps(const PaperBox& other) const {
  return min_x < other.max_x - touch_tolerance && other.min_x < max_x - touch_tolerance &&
         min_y < other.max_y - touch_tolerance && other.min_y < max_y - touch_tolerance;
}

bool PaperBox::within(double width, double height) const {
  return min_x >= -touch_tolerance && min_y >= -touch_tolerance && max_x <= width + touch_tolerance &&
         max_y <= height + touch_tolerance;
}

PaperBox PaperBox::moved(double dx, double dy) const { return {min_x + dx, min_y + dy, max_x + dx, max_y + dy}; }

// Clips the segment against the box one axis at a time and returns the stretch inside as fractions
// of the way from a to b. From (-5, 5) to (15, 5) with a box from 0 to 10 both ways, x gives 5/20
// and 15/20, so the result is 0.25 to 0.75.
std::optional<std::pair<double, double>> segment_inside(Vec2 a, Vec2 b, const PaperBox& box) {
  double t0 = 0.0, t1 = 1.0;
  const double from[2] = {a.x, a.y}, by[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {box.min_x, box.min_y}, hi[2] = {box.max_x, box.max_y};
  for (int k = 0; k < 2; ++k) {
    // A segment parallel to this pair of sides would divide by nearly zero. It is either between
    // them for its whole length or outside, and lying right on a side counts as outside.
    if (std::fabs(by[k]) < 1e-12) {
      if (from[k] <= lo[k] || from[k] >= hi[k]) return std::nullopt;
      continue;
    }
    double p = (lo[k] - from[k]) / by[k], q = (hi[k] - from[k]) / by[k];
    // A segment running towards smaller values meets the high side first, so the two are swapped
    // to keep p as the entry and q as the exit.
    if (p > q) std::swap(p, q);
    t0 = std::max(t0, p);
    t1 = std::min(t1, q);
  }
  // Equality means a touch at a single point, such as a corner, which is not counted as inside.
  if (t0 >= t1) return std::nullopt;
  return std::pair{t0, t1};
}

// The caption room is added below only, which is why projected_view_gap needs it for views stacked
// one over the other and not for views side by side.
PaperBox with_view_room(const PaperBox& picture) {
  return {picture.min_x - view_dimension_room, picture.min_y - view_dimension_room - view_caption_room,
          picture.max_x + view_dimension_room, picture.max_y + view_dimension_room};
}

double projected_view_gap(doc::ProjectionSide side) {
  const bool across = side == doc::ProjectionSide::left || side == doc::ProjectionSide::right;
  return across ? 2.0 * view_dimension_room : 2.0 * view_dimension_room + view_caption_room;
}

// Gives the distance between the two view origins, not between the pictures, so both extents enter
// at their own scales. With a parent reaching 50 and a new view starting at -20, both at scale 1,
// a view on the right stands at 50 + 20 + gap.
double even_offset(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                   doc::ProjectionAngle projection) {
  constexpr double kPictureGap = 10.0;
  const doc::View* parent = sheet.find_view(view.parent);
  if (parent == nullptr) return kPictureGap;
  const ViewBasis parent_basis = view_basis_of(sheet, *parent, projection);
  const ViewBasis basis = view_basis_of(sheet, view, projection);
  const double ps = view_effective_scale(sheet, *parent);
  const double ns = view.scale.value_or(ps);
  const std::vector<const kernel::Solid*> parent_shapes = view_source_shapes(document, *parent);
  const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, view);
  // Unequal scales on a model far from its origin can push the sum below zero: 1 * 100 - 2 * 90 +
  // 10 is -70. Such a value, or one that is not finite, falls back to 10, so the offset returned
  // is positive.
  const auto sure = [&](double offset) { return offset > 0.0 && std::isfinite(offset) ? offset : kPictureGap; };
  if (view.auxiliary) {
    // The fold direction is one direction on the page but a different model vector in each view,
    // so it is rebuilt from each basis before the solids are measured along it.
    const Vec2 along = hinge_direction(view.auxiliary->angle, projection);
    const Vec3 seen_in_parent = add3(scale3(parent_basis.right, along.x), scale3(parent_basis.up, along.y));
    const Vec3 seen_in_view = add3(scale3(basis.right, along.x), scale3(basis.up, along.y));
    const double pmax = shapes_extent_along(parent_shapes, seen_in_parent).second;
    const double nmin = shapes_extent_along(shapes, seen_in_view).first;
    return sure(ps * pmax - ns * nmin + kPictureGap);
  }
  const bool across = view.side == doc::ProjectionSide::left || view.side == doc::ProjectionSide::right;
  const auto [pmin, pmax] = view_paper_extent(
      sheet, *parent, shapes_extent_along(parent_shapes, across ? parent_basis.right : parent_basis.up), across ? 0 : 1);
  const auto [nmin, nmax] = shapes_extent_along(shapes, across ? basis.right : basis.up);
  // To the right or above, the parent's high edge faces the new view's low edge; to the left or
  // below it is the reverse. The result is a plain distance, and the side carries the direction.
  const bool forward = view.side == doc::ProjectionSide::right || view.side == doc::ProjectionSide::above;
  const double gap = projected_view_gap(view.side);
  return sure(forward ? ps * pmax - ns * nmin + gap : ns * nmax - ps * pmin + gap);
}

PaperBox flat_blank_box(const doc::Document& document, const doc::View& view, double scale) {
  const std::optional<kernel::FlatPattern> blank = developed_blank(document, view);
  if (!blank) return {};
  return {0.0, 0.0, scale * blank->width, scale * blank->height};
}

// The flat pattern and detail cases must return first, since their outlines come from the blank
// and the circle and not from the extents of the bodies. For other views the break is applied in
// model units, before the scale.
PaperBox view_picture_box(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                          doc::ProjectionAngle projection) {
  const Vec2 place = view_page_position(sheet, view, projection);
  const double scale = view_effective_scale(sheet, view);
  if (view.flatPattern) return flat_blank_box(document, view, scale).moved(place.x, place.y);
  if (view.detail) {
    // The circle stands where its centre lands at the detail's scale, off the detail's own origin.
    const double r = view.detail->radius * scale;
    const double cx = place.x + scale * view.detail->x;
    const double cy = place.y + scale * view.detail->y;
    return {cx - r, cy - r, cx + r, cy + r};
  }
  const ViewBasis basis = view_basis_of(sheet, view, projection);
  const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, view);
  const auto [x0, x1] = view_paper_extent(sheet, view, shapes_extent_along(shapes, basis.right), 0);
  const auto [y0, y1] = view_paper_extent(sheet, view, shapes_extent_along(shapes, basis.up), 1);
  return {place.x + scale * x0, place.y + scale * y0, place.x + scale * x1, place.y + scale * y1};
}

std::vector<TakenRoom> taken_room(const doc::Document& document, const doc::Sheet& sheet,
                                  doc::ProjectionAngle projection, bool keep_title_corner) {
  std::vector<TakenRoom> taken;
  if (const std::optional<doc::TitleBlock>& block = sheet.titleBlock) {
    taken.push_back({{block->x, block->y, block->x + title_block_width(), block->y + title_block_height()},
                     {sheet_record(*block), "title block"}});
  } else if (keep_title_corner) {
    // The corner is held without a name. covered_by and the `standing` test in find_place look at
    // the record number, so an entry whose number is zero blocks a place but is not reported.
    taken.push_back({title_block_corner(sheet), {}});
  }
  const std::vector<SceneTable> tables = printed_tables(document, sheet);
  const std::vector<SheetItem> items = table_items(sheet);
  // Tables and items are paired by index, so printed_tables and table_items must list in the same
  // order. The loop ends with the shorter list.
  for (std::size_t i = 0; i < tables.size() && i < items.size(); ++i) {
    taken.push_back({table_frame(tables[i]), items[i]});
  }
  for (const doc::View& view : sheet.views) {
    taken.push_back({with_view_room(view_picture_box(document, sheet, view, projection)), {sheet_record(view), view.name}});
  }
  return taken;
}

bool clear_of(const PaperBox& box, std::span<const TakenRoom> taken) {
  return std::none_of(taken.begin(), taken.end(), [&](const TakenRoom& other) { return box.overlaps(other.box); });
}

std::vector<SheetItem> covered_by(const PaperBox& box, std::span<const TakenRoom> taken) {
  std::vector<SheetItem> covered;
  for (const TakenRoom& other : taken) {
    if (other.item.record.number != 0 && box.overlaps(other.box)) covered.push_back(other.item);
  }
  return covered;
}

// Footprint boxes are relative to the anchor, and the first one matters most: it is the one kept
// when the whole footprint fits nowhere. A sent coordinate is fixed, and the search then moves
// along the other axis alone.
FoundPlace find_place(const PlaceSearch& search, std::span<const TakenRoom> taken) {
  const Vec2 preferred{search.sent_x.value_or(search.preferred.x), search.sent_y.value_or(search.preferred.y)};
  if (search.footprint.empty()) return {preferred, {}};
  const auto fits = [&](Vec2 at, std::size_t boxes) {
    for (std::size_t i = 0; i < boxes; ++i) {
      const PaperBox box = search.footprint[i].moved(at.x, at.y);
      // within measures from the page corner at zero, so the lower margins in search.page need
      // their own two tests.
      if (!box.within(search.page.max_x, search.page.max_y) || box.min_x < search.page.min_x - touch_tolerance ||
          box.min_y < search.page.min_y - touch_tolerance || !clear_of(box, taken)) {
        return false;
      }
    }
    return true;
  };
  // Every grid line through `origin` from 0 to `length`.
  const auto steps = [](std::optional<double> sent, double origin, double length) {
    if (sent) return std::vector<double>{*sent};
    std::vector<double> at;
    if (!std::isfinite(origin)) origin = 0.0;
    // Shifts the origin back to the first grid line at or above zero: an origin of 2.5 steps
    // starts at 0.5 of a step, and one of -0.25 steps at 0.75. Clamping the length below keeps a
    // negative count out of the unsigned cast.
    const double first = origin - std::floor(origin / place_step) * place_step;
    const auto count = static_cast<std::size_t>(std::floor(std::max(length - first, 0.0) / place_step));
    for (std::size_t i = 0; i <= count; ++i) at.push_back(first + static_cast<double>(i) * place_step);
    return at;
  };
  // The preferred anchor, where all of it is clear; on a sheet where nothing stands yet, where its
  // own box lies on the page.
  const bool standing =
      std::any_of(taken.begin(), taken.end(), [](const TakenRoom& room) { return room.item.record.number != 0; });
  if (fits(preferred, search.footprint.size()) || (!standing && fits(preferred, 1))) return {preferred, {}};
  std::vector<Vec2> candidates;
  for (const double x : steps(search.sent_x, search.grid_origin.x, search.page.max_x)) {
    for (const double y : steps(search.sent_y, search.grid_origin.y, search.page.max_y)) candidates.push_back({x, y});
  }
  const Vec2 near{search.sent_x.value_or(search.nearest.value_or(preferred).x),
                  search.sent_y.value_or(search.nearest.value_or(preferred).y)};
  const auto distance = [&](Vec2 p) { return (p.x - near.x) * (p.x - near.x) + (p.y - near.y) * (p.y - near.y); };
  // The sort is stable, so equally near candidates keep the order they were made in, smaller x
  // first and then smaller y, and the same sheet gives the same place.
  std::stable_sort(candidates.begin(), candidates.end(), [&](Vec2 a, Vec2 b) { return distance(a) < distance(b); });
  // The whole footprint is tried at all candidates before the first box alone is, so a distant
  // place with full room wins over a near one with part of it.
  for (const std::size_t boxes : {search.footprint.size(), std::size_t{1}}) {
    const auto found = std::find_if(candidates.begin(), candidates.end(), [&](Vec2 at) { return fits(at, boxes); });
    if (found != candidates.end()) return {*found, {}};
  }
  // Nothing fits, so the preferred anchor is returned with the named items its first box covers.
  // That list can be empty when the page edge is what stood in the way.
  return {preferred, covered_by(search.footprint.front().moved(preferred.x, preferred.y), taken)};
}

// Needs a flat pattern view that resolves to exactly one body with a sheet metal rule. Anything
// else, or a failure in the kernel, gives no blank, which flat_blank_box turns into an empty box
// and bend_chart_rows into zero.
std::optional<kernel::FlatPattern> developed_blank(const doc::Document& document, const doc::View& view) {
  const std::vector<const doc::Body*> bodies = view_source_bodies(document, view);
  if (!view.flatPattern || bodies.size() != 1 || !bodies.front()->sheet_metal_rule) return std::nullopt;
  const doc::Body& body = *bodies.front();
  kernel::KernelError error;
  kernel::FlatPattern blank =
      kernel::flat_pattern(body.brep_solid(), body.sheet_metal_rule->kFactor, body.sheet_metal_rule->thickness, error);
  if (error.reports_failure()) return std::nullopt;
  return blank;
}

std::size_t bend_chart_rows(const doc::Document& document, const doc::View& view) {
  const std::optional<kernel::FlatPattern> blank = developed_blank(document, view);
  return blank ? blank->bend_lines.size() : 0;
}

FoundPlace place_on_sheet(const doc::Document& document, const doc::Sheet& sheet, const PaperBox& footprint,
                          Vec2 preferred, std::optional<double> sent_x, std::optional<double> sent_y,
                          bool keep_title_corner) {
  // A position sent in full is taken as it is, with no test for overlap or page and no covered
  // items reported.
  if (sent_x && sent_y) return {{*sent_x, *sent_y}, {}};
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  const std::vector<TakenRoom> taken = taken_room(document, sheet, drawing ? drawing->projection : doc::ProjectionAngle::first, keep_title_corner);
  // The grid runs through the preferred point, so a moved view keeps to whole steps from it. The
  // page is inset by the table margin on its four sides.
  return find_place({.footprint = {footprint},
                     .preferred = preferred,
                     .sent_x = sent_x,
                     .sent_y = sent_y,
                     .page = {table_margin, table_margin, sheet.width - table_margin, sheet.height - table_margin},
                     .grid_origin = preferred},
                    taken);
}

}  // namespace kelvo::drawing
