#include "drawing/sheet_arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "drawing/mark_places.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_room.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {
namespace sheet_arrangement_detail {

using Kind = InkOwner::Kind;

constexpr double kTouch = 1e-6;
// How far a view folded off another may be spaced beyond the even gap to clear its own group's
// marks, and in what steps.
constexpr double kFurthestSpacing = 200.0;

// What a unit of the layout is; the layout places them in this order.
enum class Role : std::uint8_t { title_block, parts_list, revision_table, chart, group, single, slider, detail };

// Something the layout places as a whole: a title block or a table by its corner, a base view
// with the views folded off it along their lines by the base view's place, a detail by its own,
// or a view folded off a base view someone placed, along its line by its offset.
struct Unit {
  Role role = Role::group;
  doc::EntityKind kind = doc::EntityKind::drawing_view;
  std::uint64_t number = 0;
  SheetItem item;
  Vec2 at;  // where its place is stored now; a slider's offset in x
  std::vector<PaperBox> boxes;  // the paper it takes where it stands now
  PaperBox page;
  bool movable = false;
  bool newcomer = false;
  std::size_t order = 0;
  Vec2 along{};  // a slider: the paper direction its offset runs in
  std::optional<std::size_t> parent_unit;  // a detail: the unit of the view it enlarges
  std::optional<std::uint64_t> parent_view;  // a detail: the number of the view it enlarges
  bool grows_up = false;  // a table whose rows stack up from its header
  std::optional<double> sent_x;
  std::optional<double> sent_y;
  // Beside each box, the number of the view whose ink it holds (0 for a table's) and, for a
  // view's picture room, the picture.
  std::vector<std::uint64_t> owners;
  std::vector<std::optional<PaperBox>> pictures;
};

void add_boxes(Unit& unit, const std::vector<PaperBox>& boxes, std::uint64_t owner,
               const std::vector<std::optional<PaperBox>>& pictures) {
  unit.boxes.insert(unit.boxes.end(), boxes.begin(), boxes.end());
  unit.owners.insert(unit.owners.end(), boxes.size(), owner);
  unit.pictures.insert(unit.pictures.end(), pictures.begin(), pictures.end());
}

// The union of the unit's pictures, or of its boxes where it draws none.
PaperBox pictured(const Unit& unit);

PaperBox joined(std::span<const PaperBox> boxes) {
  PaperBox all = boxes.front();
  for (const PaperBox& b : boxes) {
    all = {std::min(all.min_x, b.min_x), std::min(all.min_y, b.min_y), std::max(all.max_x, b.max_x),
           std::max(all.max_y, b.max_y)};
  }
  return all;
}

PaperBox stroke_box(const Stroke& s) {
  return {std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)};
}

bool meet(const PaperBox& a, const PaperBox& b) {
  return a.min_x < b.max_x - kTouch && b.min_x < a.max_x - kTouch && a.min_y < b.max_y - kTouch &&
         b.min_y < a.max_y - kTouch;
}

bool inside(const PaperBox& box, const PaperBox& page) {
  return box.min_x >= page.min_x - kTouch && box.min_y >= page.min_y - kTouch && box.max_x <= page.max_x + kTouch &&
         box.max_y <= page.max_y + kTouch;
}

// Whether `boxes` moved by `by` lie on the page and clear every obstacle.
bool fits(std::span<const PaperBox> boxes, Vec2 by, const PaperBox& page, std::span<const PaperBox> obstacles) {
  if (boxes.empty()) return true;
  const PaperBox all = joined(boxes).moved(by.x, by.y);
  if (!inside(all, page)) return false;
  for (const PaperBox& obstacle : obstacles) {
    if (!meet(all, obstacle)) continue;
    for (const PaperBox& box : boxes) {
      if (meet(box.moved(by.x, by.y), obstacle)) return false;
    }
  }
  return true;
}

// The first of `firsts`, then of every anchor on the grid through `near` in order of distance
// from it (ties in grid order), where the unit's boxes lie on its page clear of the obstacles; a
// coordinate someone sent stays.
std::optional<Vec2> seek(const Unit& unit, std::span<const Vec2> firsts, std::optional<Vec2> near,
                         std::span<const PaperBox> obstacles) {
  constexpr double kMaxSteps = 1e7;
  const auto pinned = [&](Vec2 at) { return Vec2{unit.sent_x.value_or(at.x), unit.sent_y.value_or(at.y)}; };
  for (const Vec2 first : firsts) {
    const Vec2 at = pinned(first);
    if (fits(unit.boxes, {at.x - unit.at.x, at.y - unit.at.y}, unit.page, obstacles)) return at;
  }
  if (!near || unit.boxes.empty()) return std::nullopt;
  const Vec2 from = pinned(*near);
  const PaperBox all = joined(unit.boxes);
  // The grid steps that keep the boxes' extent on the page.
  const auto span = [&](double at, double lo, double hi, double page_lo, double page_hi, bool sent) {
    std::pair<long, long> steps{0, 0};
    if (sent) return steps;
    const double first = std::ceil((page_lo - lo - (at) - kTouch) / place_step);
    const double last = std::floor((page_hi - hi - (at) + kTouch) / place_step);
    // Boxes no page can hold, or a place no step count can reach, have no grid at all.
    if (!(first <= last) || !(std::fabs(first) < kMaxSteps) || !(std::fabs(last) < kMaxSteps)) {
      return std::pair<long, long>{1, 0};
    }
    steps = {static_cast<long>(first), static_cast<long>(last)};
    return steps;
  };
  const auto [i0, i1] = span(from.x - unit.at.x, all.min_x, all.max_x, unit.page.min_x, unit.page.max_x, unit.sent_x.has_value());
  const auto [j0, j1] = span(from.y - unit.at.y, all.min_y, all.max_y, unit.page.min_y, unit.page.max_y, unit.sent_y.has_value());
  if (i1 < i0 || j1 < j0) return std::nullopt;
  std::vector<std::pair<long, long>> grid;
  grid.reserve(static_cast<std::size_t>((i1 - i0 + 1) * (j1 - j0 + 1)));
  for (long i = i0; i <= i1; ++i) {
    for (long j = j0; j <= j1; ++j) grid.push_back({i, j});
  }
  std::stable_sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) {
    return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
  });
  for (const auto& [i, j] : grid) {
    const Vec2 at{from.x + place_step * static_cast<double>(i), from.y + place_step * static_cast<double>(j)};
    if (fits(unit.boxes, {at.x - unit.at.x, at.y - unit.at.y}, unit.page, obstacles)) return at;
  }
  return std::nullopt;
}

void shift_unit(Unit& unit, Vec2 by) {
  for (PaperBox& box : unit.boxes) box = box.moved(by.x, by.y);
  for (std::optional<PaperBox>& picture : unit.pictures) {
    if (picture) picture = picture->moved(by.x, by.y);
  }
}

void move_unit(Unit& unit, Vec2 to) {
  shift_unit(unit, {to.x - unit.at.x, to.y - unit.at.y});
  unit.at = to;
}

// A slider's boxes moved along its line to `offset`.
void slide_unit(Unit& unit, double offset) {
  const double by = offset - unit.at.x;
  shift_unit(unit, {unit.along.x * by, unit.along.y * by});
  unit.at.x = offset;
}

PaperBox pictured(const Unit& unit) {
  std::vector<PaperBox> pictures;
  for (const std::optional<PaperBox>& picture : unit.pictures) {
    if (picture) pictures.push_back(*picture);
  }
  return pictures.empty() ? joined(unit.boxes) : joined(pictures);
}

// The least offset from the slider's own on whose place its boxes lie on the page and clear the
// obstacles, moving on past whatever is in the way.
std::optional<double> seek_offset(const Unit& unit, std::span<const PaperBox> obstacles) {
  for (double extra = 0.0; extra <= 1000.0; extra += place_step) {
    const Vec2 by{unit.along.x * extra, unit.along.y * extra};
    if (!inside(joined(unit.boxes).moved(by.x, by.y), unit.page)) return std::nullopt;
    if (fits(unit.boxes, by, unit.page, obstacles)) return unit.at.x + extra;
  }
  return std::nullopt;
}

// What stands in the way of an item where nothing is clear: the paper the others take, and of that
// what prints solid (a view's picture, a table, its words), which is worse to stand on than room.
struct Obstacles {
  std::vector<PaperBox> room;
  std::vector<PaperBox> solid;
};

// A unit's boxes as they print solid: each view's picture in place of its room.
std::vector<PaperBox> solids_of(const Unit& unit, std::size_t from = 0, std::size_t count = SIZE_MAX) {
  std::vector<PaperBox> solid;
  for (std::size_t b = from; b < unit.boxes.size() && b - from < count; ++b) {
    solid.push_back(b < unit.pictures.size() && unit.pictures[b] ? *unit.pictures[b] : unit.boxes[b]);
  }
  return solid;
}

double shared_paper(std::span<const PaperBox> boxes, Vec2 by, std::span<const PaperBox> others) {
  double shared = 0.0;
  for (const PaperBox& box : boxes) {
    const PaperBox at = box.moved(by.x, by.y);
    for (const PaperBox& other : others) {
      const double w = std::min(at.max_x, other.max_x) - std::max(at.min_x, other.min_x);
      const double h = std::min(at.max_y, other.max_y) - std::max(at.min_y, other.min_y);
      if (w > kTouch && h > kTouch) shared += w * h;
    }
  }
  return shared;
}

// How badly a unit moved by `by` stands: how far its boxes reach past the page, then how much of
// what it prints solid stands on what others print solid, then how much paper its boxes share with
// theirs. Compared as they stand, least first.
using Crossing = std::tuple<double, double, double>;
Crossing crossing(const Unit& unit, Vec2 by, const Obstacles& obstacles) {
  double past = 0.0;
  for (const PaperBox& box : unit.boxes) {
    const PaperBox at = box.moved(by.x, by.y);
    past += std::max(0.0, unit.page.min_x - at.min_x) + std::max(0.0, unit.page.min_y - at.min_y) +
            std::max(0.0, at.max_x - unit.page.max_x) + std::max(0.0, at.max_y - unit.page.max_y);
  }
  return {past, shared_paper(solids_of(unit), by, obstacles.solid), shared_paper(unit.boxes, by, obstacles.room)};
}

// Where along its line a slider prints over least, from its own offset out to where it leaves the
// page (its own offset when it already leaves it there): off the page only where nothing on it is.
double least_crossed_offset(const Unit& unit, const Obstacles& obstacles) {
  double chosen = unit.at.x;
  Crossing least{HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (double extra = 0.0; extra <= 1000.0; extra += place_step) {
    const Crossing cost = crossing(unit, {unit.along.x * extra, unit.along.y * extra}, obstacles);
    if (extra > 0.0 && std::get<0>(cost) > kTouch) break;
    if (cost < least) least = cost, chosen = unit.at.x + extra;
  }
  return chosen;
}

// The anchor on the grid through `near` at which the unit, on its page, prints over least, the
// nearest of those alike; none when its boxes are larger than the page.
std::optional<Vec2> least_crossed_anchor(const Unit& unit, Vec2 near, const Obstacles& obstacles) {
  if (unit.boxes.empty()) return std::nullopt;
  const PaperBox all = joined(unit.boxes);
  const double dx = near.x - unit.at.x, dy = near.y - unit.at.y;
  const double i0 = std::ceil((unit.page.min_x - all.min_x - dx - kTouch) / place_step);
  const double i1 = std::floor((unit.page.max_x - all.max_x - dx + kTouch) / place_step);
  const double j0 = std::ceil((unit.page.min_y - all.min_y - dy - kTouch) / place_step);
  const double j1 = std::floor((unit.page.max_y - all.max_y - dy + kTouch) / place_step);
  constexpr double kMostSteps = 4000.0;
  if (!(i0 <= i1) || !(j0 <= j1) || !(i1 - i0 < kMostSteps) || !(j1 - j0 < kMostSteps)) return std::nullopt;
  std::optional<Vec2> chosen;
  std::pair<Crossing, double> least{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, HUGE_VAL};
  for (double i = i0; i <= i1; ++i) {
    for (double j = j0; j <= j1; ++j) {
      const Vec2 at{near.x + place_step * i, near.y + place_step * j};
      const std::pair<Crossing, double> cost{crossing(unit, {at.x - unit.at.x, at.y - unit.at.y}, obstacles),
                                             i * i + j * j};
      if (cost < least) least = cost, chosen = at;
    }
  }
  return chosen;
}

// The base or detail view at the top of the view's chain of views folded along their parents'
// lines, by its place in the sheet's views.
std::size_t root_of(const doc::Sheet& sheet, std::size_t index) {
  std::size_t at = index;
  for (int links = 0; links < kMaxViewParentLinks; ++links) {
    const doc::View& view = sheet.views[at];
    if (!view.parent || view.detail) break;
    const auto parent = std::find_if(sheet.views.begin(), sheet.views.end(),
                                     [&](const doc::View& v) { return doc::number_of(v) == view.parent; });
    if (parent == sheet.views.end()) break;
    at = static_cast<std::size_t>(parent - sheet.views.begin());
  }
  return at;
}

Vec2 side_direction(const doc::View& view, doc::ProjectionAngle projection) {
  if (view.auxiliary) {
    const double a = view.auxiliary->angle * 3.141592653589793 / 180.0;
    const double sign = projection == doc::ProjectionAngle::third ? 1.0 : -1.0;
    return {sign * std::cos(a), sign * std::sin(a)};
  }
  switch (view.side) {
    case doc::ProjectionSide::left: return {-1.0, 0.0};
    case doc::ProjectionSide::above: return {0.0, 1.0};
    case doc::ProjectionSide::below: return {0.0, -1.0};
    default: return {1.0, 0.0};
  }
}

// The paper a view takes where it stands: its picture with the lanes its dimensions take and the
// room its caption prints in (and, beside it, the picture), its caption where it printed, each of
// its marks, the marks its child views put on it (each owned by the child).
struct ViewPaper {
  std::vector<PaperBox> boxes;
  std::vector<std::uint64_t> owners;
  std::vector<std::optional<PaperBox>> pictures;
};
ViewPaper view_paper(const doc::Sheet& sheet, std::span<const InkItem> ink, std::size_t view) {
  ViewPaper paper;
  const std::uint64_t own = sheet.views[view].number;
  const auto add = [&](const PaperBox& box, std::uint64_t owner, std::optional<PaperBox> picture = std::nullopt) {
    paper.boxes.push_back(box);
    paper.owners.push_back(owner);
    paper.pictures.push_back(picture);
  };
  // Words and marks keep the gap texts keep from other ink; the room round a picture is its own.
  const auto spaced = [](const PaperBox& box) {
    return PaperBox{box.min_x - kTextGap, box.min_y - kTextGap, box.max_x + kTextGap, box.max_y + kTextGap};
  };
  for (const InkItem& item : ink) {
    if (item.kind == Kind::view && item.view == view) {
      if (item.frame) add(with_view_room(*item.frame), own, *item.frame);
      if (item.caption) add(spaced(*item.caption), own);
    }
    const bool mark = item.kind == Kind::dimension || item.kind == Kind::annotation || item.kind == Kind::gdt;
    if (mark && item.view == view) {
      std::vector<PaperBox> all = item.boxes;
      for (const Stroke& s : item.strokes) all.push_back(stroke_box(s));
      if (!all.empty()) add(spaced(joined(all)), own);
    }
    if (item.kind == Kind::view && item.parent == view && item.view < sheet.views.size()) {
      std::vector<PaperBox> all = item.on_parent;
      for (const Stroke& s : item.strokes) all.push_back(stroke_box(s));
      if (!all.empty()) add(spaced(joined(all)), sheet.views[item.view].number);
    }
  }
  return paper;
}

struct Layout {
  std::vector<Unit> units;
  std::optional<std::size_t> newcomer;  // its unit, or the unit of the group it joins
  // The offset of a newcomer placed along its base's line in a group that may move, which of the
  // group's boxes are its own (its picture's room, its caption) and the paper direction its offset
  // runs in.
  std::optional<double> folded_offset;
  std::size_t folded_first = 0;
  std::size_t folded_count = 0;
  Vec2 folded_along{};
  // The corner the title block takes by default, kept free while the sheet carries none.
  std::optional<PaperBox> reserved;
  PaperBox title_corner;
};

template <typename Table>
Unit table_unit(Role role, const Table& table, const SheetItem& item, const InkItem* ink, const PaperBox& page,
                const Newcomer& newcomer) {
  Unit unit;
  unit.role = role;
  unit.kind = doc::drawing_item_kind<Table>();
  unit.number = table.number;
  unit.item = item;
  unit.at = {table.x, table.y};
  if (ink != nullptr && ink->frame) add_boxes(unit, {*ink->frame}, 0, {std::nullopt});
  unit.page = page;
  unit.newcomer = table.number == newcomer_number && unit.kind == newcomer.kind;
  if constexpr (requires { table.direction; }) unit.grows_up = table.direction == doc::TableGrowth::up;
  unit.movable = table.placedByDefault || unit.newcomer;
  if (unit.newcomer) {
    unit.sent_x = newcomer.sent_x;
    unit.sent_y = newcomer.sent_y;
  }
  return unit;
}

Layout build_layout(const doc::Document& document, const doc::Sheet& trial, const Newcomer& newcomer,
                    doc::ProjectionAngle projection, const FaceReader& faces) {
  Layout layout;
  const SheetScene scene = draft_sheet(document, trial, faces);
  PlotOwners owners;
  const plot::SheetPlot plot = plot_sheet(scene, &owners);
  const std::vector<InkItem> ink = sheet_ink(trial, scene, plot, owners);
  const auto ink_of = [&](const SheetRecord& record) -> const InkItem* {
    const auto found = std::find_if(ink.begin(), ink.end(), [&](const InkItem& i) { return i.item.record == record; });
    return found == ink.end() ? nullptr : &*found;
  };
  const PaperBox table_page{table_margin, table_margin, trial.width - table_margin, trial.height - table_margin};
  const PaperBox whole{0.0, 0.0, trial.width, trial.height};
  layout.title_corner = title_block_corner(trial);
  if (!trial.titleBlock) layout.reserved = layout.title_corner;

  if (const std::optional<doc::TitleBlock>& block = trial.titleBlock) {
    layout.units.push_back(table_unit(Role::title_block, *block, {sheet_record(*block), "title block"},
                                      ink_of(sheet_record(*block)), table_page, newcomer));
  }
  for (const doc::BomTable& table : trial.boms) {
    layout.units.push_back(
        table_unit(Role::parts_list, table, {sheet_record(table), "parts list"}, ink_of(sheet_record(table)), table_page, newcomer));
  }
  for (const doc::RevisionTable& table : trial.revisionTables) {
    layout.units.push_back(table_unit(Role::revision_table, table, {sheet_record(table), "revision table"},
                                      ink_of(sheet_record(table)), table_page, newcomer));
  }
  for (const doc::View& view : trial.views) {
    for (const doc::HoleTable& table : view.holeTables) {
      layout.units.push_back(
          table_unit(Role::chart, table, {sheet_record(table), "hole table"}, ink_of(sheet_record(table)), table_page, newcomer));
    }
    for (const doc::BendTable& table : view.bendTables) {
      layout.units.push_back(
          table_unit(Role::chart, table, {sheet_record(table), "bend table"}, ink_of(sheet_record(table)), table_page, newcomer));
    }
  }

  // Views: a group per base view, holding the views folded along its lines; a detail of its own;
  // a view folded off a base someone placed slides along its line when it is the one placed.
  std::map<std::size_t, std::size_t> group_of_root;
  std::vector<std::size_t> unit_of_view(trial.views.size(), 0);
  const bool newcomer_view = newcomer.kind == doc::EntityKind::drawing_view;
  for (std::size_t i = 0; i < trial.views.size(); ++i) {
    const doc::View& view = trial.views[i];
    const bool is_new = newcomer_view && view.number == newcomer_number;
    const std::size_t root = root_of(trial, i);
    const doc::View& base = trial.views[root];
    const bool base_moves = base.placedByDefault || (newcomer_view && base.number == newcomer_number);
    if (root != i && !base_moves && is_new && !view.detail) {
      Unit slider;
      slider.role = Role::slider;
      slider.number = view.number;
      slider.item = {sheet_record(view), view.name};
      slider.at = {view.offset, 0.0};
      const ViewPaper paper = view_paper(trial, ink, i);
      add_boxes(slider, paper.boxes, view.number, paper.pictures);
      slider.page = whole;
      slider.movable = true;
      slider.newcomer = true;
      slider.along = side_direction(view, projection);
      unit_of_view[i] = layout.units.size();
      layout.units.push_back(std::move(slider));
      continue;
    }
    if (view.detail || root == i) {
      Unit unit;
      unit.role = view.detail ? Role::detail : Role::single;
      unit.number = view.number;
      unit.item = {sheet_record(view), view.name};
      unit.at = {view.x, view.y};
      unit.page = whole;
      unit.movable = view.placedByDefault || is_new;
      unit.newcomer = is_new;
      if (is_new) {
        unit.sent_x = newcomer.sent_x;
        unit.sent_y = newcomer.sent_y;
      }
      unit.order = i;
      if (view.detail) {
        unit.parent_view = view.parent.value;
        const auto parent = std::find_if(trial.views.begin(), trial.views.end(),
                                         [&](const doc::View& v) { return doc::number_of(v) == view.parent; });
        if (parent != trial.views.end()) {
          const std::size_t p = static_cast<std::size_t>(parent - trial.views.begin());
          if (p < i) unit.parent_unit = unit_of_view[p];
        }
      } else {
        group_of_root[i] = layout.units.size();
      }
      unit_of_view[i] = layout.units.size();
      const ViewPaper paper = view_paper(trial, ink, i);
      unit.boxes = paper.boxes;
      unit.owners = paper.owners;
      unit.pictures = paper.pictures;
      layout.units.push_back(std::move(unit));
      continue;
    }
    // A member of its base view's group, which sorts after its base in the sheet's views unless
    // the sheet lists a child before its parent.
    const auto group = group_of_root.find(root);
    if (group == group_of_root.end()) continue;
    Unit& unit = layout.units[group->second];
    unit.role = Role::group;
    unit_of_view[i] = group->second;
    ViewPaper paper = view_paper(trial, ink, i);
    if (is_new) {
      // Evenly spaced off its parent unless its own group's marks stand in the way.
      const Vec2 along = side_direction(view, projection);
      const PaperBox anywhere{-1e300, -1e300, 1e300, 1e300};
      double extra = 0.0;
      while (extra < kFurthestSpacing &&
             !fits(paper.boxes, {along.x * extra, along.y * extra}, anywhere, unit.boxes)) {
        extra += place_step;
      }
      if (extra >= kFurthestSpacing) extra = 0.0;
      for (PaperBox& box : paper.boxes) box = box.moved(along.x * extra, along.y * extra);
      for (std::optional<PaperBox>& picture : paper.pictures) {
        if (picture) picture = picture->moved(along.x * extra, along.y * extra);
      }
      layout.newcomer = group->second;
      layout.folded_offset = view.offset + extra;
      layout.folded_first = unit.boxes.size();
      layout.folded_count = paper.boxes.size();
      layout.folded_along = along;
    }
    add_boxes(unit, paper.boxes, view.number, paper.pictures);
  }
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    if (layout.units[u].newcomer) layout.newcomer = u;
  }
  return layout;
}

bool is_group(const Unit& unit) { return unit.role == Role::group || unit.role == Role::single; }

// The obstacles every placed unit but `skip` makes, and the corner kept for the title block.
std::vector<PaperBox> obstacles_but(const Layout& layout, std::optional<std::size_t> skip, bool keep_corner) {
  std::vector<PaperBox> obstacles;
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    if (u == skip) continue;
    obstacles.insert(obstacles.end(), layout.units[u].boxes.begin(), layout.units[u].boxes.end());
  }
  if (keep_corner && layout.reserved) obstacles.push_back(*layout.reserved);
  return obstacles;
}

// What every placed unit but `skip` takes and prints solid, and the corner kept for the title block.
Obstacles obstacles_of(const Layout& layout, std::optional<std::size_t> skip, bool keep_corner) {
  Obstacles obstacles;
  obstacles.room = obstacles_but(layout, skip, keep_corner);
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    if (u == skip) continue;
    const std::vector<PaperBox> solid = solids_of(layout.units[u]);
    obstacles.solid.insert(obstacles.solid.end(), solid.begin(), solid.end());
  }
  if (keep_corner && layout.reserved) obstacles.solid.push_back(*layout.reserved);
  return obstacles;
}

// The anchors a unit is tried at before a search: for a title block its corner; for a parts list
// directly above the title block (and the lists already there), then beside it; for a view
// placed for the first time its pictures' middle on the sheet's middle.
std::vector<Vec2> preferred(const Layout& layout, const Unit& unit, const doc::Sheet& sheet,
                            std::span<const PaperBox> placed_lists) {
  std::vector<Vec2> at;
  if (unit.boxes.empty()) return {unit.at};
  const PaperBox all = joined(unit.boxes);
  if (unit.role == Role::title_block) {
    at.push_back({unit.at.x + layout.title_corner.min_x - all.min_x, unit.at.y + layout.title_corner.min_y - all.min_y});
  } else if (unit.role == Role::parts_list && unit.grows_up) {
    PaperBox block = layout.title_corner;
    for (const Unit& other : layout.units) {
      if (other.role == Role::title_block && !other.boxes.empty()) block = joined(other.boxes);
    }
    double top = block.max_y;
    for (const PaperBox& list : placed_lists) {
      if (list.min_x < block.max_x && list.max_x > block.min_x && list.min_y >= block.max_y - kTouch) {
        top = std::max(top, list.max_y);
      }
    }
    at.push_back({unit.at.x + block.max_x - all.max_x, unit.at.y + top - all.min_y});
    at.push_back({unit.at.x + block.min_x - all.max_x, unit.at.y + block.min_y - all.min_y});
  } else if (is_group(unit) && unit.newcomer) {
    // Where its family puts its model origin (the sheet's middle), then its pictures' middle there.
    const PaperBox picture = pictured(unit);
    at.push_back(unit.at);
    at.push_back({unit.at.x + sheet.width / 2.0 - (picture.min_x + picture.max_x) / 2.0,
                  unit.at.y + sheet.height / 2.0 - (picture.min_y + picture.max_y) / 2.0});
  } else {
    at.push_back(unit.at);
  }
  return at;
}

// What a detail keeps clear of: everything but its own marks on the view it enlarges, and of that
// view no more than its picture and the gap a detail keeps from it, its room left to share.
std::vector<PaperBox> detail_obstacles(const Layout& layout, std::size_t u, std::span<const PaperBox> obstacles) {
  const Unit& unit = layout.units[u];
  if (unit.role != Role::detail) return {obstacles.begin(), obstacles.end()};
  std::vector<PaperBox> kept;
  kept.reserve(obstacles.size());
  const auto owned = [&](const PaperBox& box) -> std::pair<const Unit*, std::size_t> {
    for (const Unit& other : layout.units) {
      for (std::size_t b = 0; b < other.boxes.size(); ++b) {
        if (other.boxes[b] == box) return {&other, b};
      }
    }
    return {nullptr, 0};
  };
  // A detail's picture stands 10 mm off its parent's, so its room reaches this far into the
  // parent's picture.
  constexpr double kInset = view_dimension_room - 10.0;
  for (const PaperBox& box : obstacles) {
    const auto [other, b] = owned(box);
    if (other != nullptr && b < other->owners.size()) {
      if (other->owners[b] == unit.number) continue;
      if (unit.parent_view && other->owners[b] == *unit.parent_view && other->pictures[b]) {
        const PaperBox& picture = *other->pictures[b];
        kept.push_back({picture.min_x + kInset, picture.min_y + kInset, picture.max_x - kInset, picture.max_y - kInset});
        continue;
      }
    }
    kept.push_back(box);
  }
  return kept;
}

// Places unit `u` among the obstacles: at its own place (where it stands already), at the
// anchors its family prefers, else (unless `exact`) at the clear anchor nearest its own place or,
// placed for the first time, the first preferred one.
std::optional<Vec2> place_unit(const Layout& layout, std::size_t u, const doc::Sheet& sheet,
                               std::span<const PaperBox> obstacles, std::span<const PaperBox> placed_lists, bool exact) {
  const Unit& unit = layout.units[u];
  std::vector<Vec2> firsts;
  const bool anchored = unit.role == Role::title_block || (unit.role == Role::parts_list && unit.grows_up);
  if (!unit.newcomer && !anchored) firsts.push_back(unit.at);
  const std::vector<Vec2> wanted = preferred(layout, unit, sheet, placed_lists);
  firsts.insert(firsts.end(), wanted.begin(), wanted.end());
  // Moved at all, a view placed for the first time keeps its pictures nearest the middle.
  const Vec2 nearest = is_group(unit) && unit.newcomer ? wanted.back() : firsts.front();
  const std::optional<Vec2> near = exact ? std::nullopt : std::optional<Vec2>(nearest);
  return seek(unit, firsts, near, detail_obstacles(layout, u, obstacles));
}

struct Outcome {
  Layout layout;
  bool clear = false;
};

// How a layout done again packs the views: each where it stands if it can, else nearest there; or
// the groups of views into one upper corner and the views that stand alone into the other, or the
// groups into the lower-left corner; the first of these that holds everything wins.
enum class Packing : std::uint8_t { keep, groups_left, groups_right, groups_low };
constexpr Packing kPackings[] = {Packing::keep, Packing::groups_left, Packing::groups_right, Packing::groups_low};

// The anchor that puts the unit's paper into a corner of its page.
Vec2 cornered(const Unit& unit, bool right, bool top) {
  const PaperBox all = joined(unit.boxes);
  return {unit.at.x + (right ? unit.page.max_x - all.max_x : unit.page.min_x - all.min_x),
          unit.at.y + (top ? unit.page.max_y - all.max_y : unit.page.min_y - all.min_y)};
}

std::optional<Vec2> packed_place(const Unit& unit, Packing packing, std::span<const PaperBox> obstacles) {
  const bool group = unit.role == Role::group;
  Vec2 corner;
  switch (packing) {
    case Packing::groups_left: corner = cornered(unit, !group, true); break;
    case Packing::groups_right: corner = cornered(unit, group, true); break;
    default: corner = group ? cornered(unit, false, false) : cornered(unit, true, true); break;
  }
  return seek(unit, std::span(&corner, 1), corner, obstacles);
}

// Every movable unit laid out again in the family order, the fixed ones standing where they are.
Outcome lay_out_all(Layout layout, const doc::Sheet& sheet, Packing packing) {
  std::vector<std::size_t> order;
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    if (layout.units[u].movable) order.push_back(u);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return static_cast<int>(layout.units[a].role) < static_cast<int>(layout.units[b].role);
  });
  std::vector<PaperBox> obstacles;
  for (const Unit& unit : layout.units) {
    if (!unit.movable) obstacles.insert(obstacles.end(), unit.boxes.begin(), unit.boxes.end());
  }
  const bool has_block =
      std::any_of(layout.units.begin(), layout.units.end(), [](const Unit& u) { return u.role == Role::title_block; });
  if (!has_block && layout.reserved) obstacles.push_back(*layout.reserved);
  std::vector<PaperBox> lists;
  std::map<std::size_t, Vec2> moved_by;
  for (const std::size_t u : order) {
    Unit& unit = layout.units[u];
    if (unit.role == Role::detail && unit.parent_unit) {
      const auto delta = moved_by.find(*unit.parent_unit);
      if (delta != moved_by.end()) move_unit(unit, {unit.at.x + delta->second.x, unit.at.y + delta->second.y});
    }
    if (unit.role == Role::slider) {
      const std::optional<double> offset = seek_offset(unit, obstacles);
      if (!offset) return {std::move(layout), false};
      slide_unit(unit, *offset);
    } else {
      const Vec2 was = unit.at;
      const bool packed = packing != Packing::keep && is_group(unit) && !unit.boxes.empty();
      const std::optional<Vec2> at =
          packed ? packed_place(unit, packing, obstacles) : place_unit(layout, u, sheet, obstacles, lists, false);
      if (!at) return {std::move(layout), false};
      move_unit(unit, *at);
      moved_by[u] = {at->x - was.x, at->y - was.y};
    }
    obstacles.insert(obstacles.end(), unit.boxes.begin(), unit.boxes.end());
    if (unit.role == Role::parts_list && !unit.boxes.empty()) lists.push_back(joined(unit.boxes));
  }
  return {std::move(layout), true};
}

// The first packing that holds every movable unit clear, else the first one tried.
Outcome lay_out_again(const Layout& layout, const doc::Sheet& sheet) {
  for (const Packing packing : kPackings) {
    Outcome outcome = lay_out_all(layout, sheet, packing);
    if (outcome.clear) return outcome;
  }
  return {layout, false};
}

// The newcomer alone placed among the rest as they stand. A title block or a parts list goes only
// at the places its family keeps for it; `first_only`, only at the first of them (a parts list
// directly above the title block rather than beside it).
Outcome place_newcomer(Layout layout, const doc::Sheet& sheet, bool first_only) {
  if (!layout.newcomer) return {std::move(layout), true};
  const std::size_t n = *layout.newcomer;
  Unit& unit = layout.units[n];
  const bool keep_corner = unit.role != Role::title_block;
  const std::vector<PaperBox> obstacles = obstacles_but(layout, n, keep_corner);
  std::vector<PaperBox> lists;
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    if (u != n && layout.units[u].role == Role::parts_list && !layout.units[u].boxes.empty()) {
      lists.push_back(joined(layout.units[u].boxes));
    }
  }
  if (unit.role == Role::slider) {
    const std::optional<double> offset = seek_offset(unit, obstacles);
    if (!offset) return {std::move(layout), false};
    slide_unit(unit, *offset);
    return {std::move(layout), true};
  }
  const bool exact = unit.role == Role::title_block || (unit.role == Role::parts_list && unit.grows_up);
  std::optional<Vec2> at;
  if (exact && first_only) {
    const Vec2 first = preferred(layout, unit, sheet, lists).front();
    at = seek(unit, std::span(&first, 1), std::nullopt, obstacles);
  } else {
    at = place_unit(layout, n, sheet, obstacles, lists, exact);
  }
  if (!at) return {std::move(layout), false};
  move_unit(unit, *at);
  return {std::move(layout), true};
}

// A newcomer folded off a base view in a group that may move, slid alone along its line with the
// group where it stands: to the first offset out from its even spacing where it stands clear, or
// (not `clear_only`) where it prints over least, off the page only where nothing on it is. None
// when it is not such a newcomer, or `clear_only` and no offset is clear.
std::optional<Layout> slid_alone(Layout layout, bool clear_only) {
  if (!layout.newcomer || !layout.folded_offset) return std::nullopt;
  const std::size_t n = *layout.newcomer;
  Unit& group = layout.units[n];
  const std::size_t first = layout.folded_first, count = layout.folded_count;
  if (first + count > group.boxes.size() || first + count > group.pictures.size()) return std::nullopt;
  Unit alone;
  alone.role = Role::slider;
  alone.at = {*layout.folded_offset, 0.0};
  alone.along = layout.folded_along;
  alone.page = group.page;
  const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(first + count);
  alone.boxes.assign(group.boxes.begin() + from, group.boxes.begin() + to);
  alone.pictures.assign(group.pictures.begin() + from, group.pictures.begin() + to);
  // Its group's other boxes stand in its way as the other units' do.
  Obstacles obstacles = obstacles_of(layout, n, true);
  const std::vector<PaperBox> before = solids_of(group, 0, first), after = solids_of(group, first + count);
  obstacles.room.insert(obstacles.room.end(), group.boxes.begin(), group.boxes.begin() + from);
  obstacles.room.insert(obstacles.room.end(), group.boxes.begin() + to, group.boxes.end());
  obstacles.solid.insert(obstacles.solid.end(), before.begin(), before.end());
  obstacles.solid.insert(obstacles.solid.end(), after.begin(), after.end());
  std::optional<double> offset = seek_offset(alone, obstacles.room);
  if (!offset && clear_only) return std::nullopt;
  if (!offset) offset = least_crossed_offset(alone, obstacles);
  const double by = *offset - alone.at.x;
  for (std::size_t b = first; b < first + count; ++b) {
    group.boxes[b] = group.boxes[b].moved(alone.along.x * by, alone.along.y * by);
    if (group.pictures[b]) group.pictures[b] = group.pictures[b]->moved(alone.along.x * by, alone.along.y * by);
  }
  layout.folded_offset = *offset;
  return layout;
}

// Where nothing is clear: a title block or a parts list at its family's place; a view folded off
// another along its line where it prints over least, or its group moved with it evenly spaced where
// that prints over less; any other newcomer where its own boxes stand clear nearest its family's
// place, else on the page where it prints over least, off the page only where nothing on it is.
Layout fall_back(Layout layout, const doc::Sheet& sheet) {
  if (!layout.newcomer) return layout;
  const std::size_t n = *layout.newcomer;
  Unit& unit = layout.units[n];
  const Obstacles obstacles = obstacles_of(layout, n, unit.role != Role::title_block);
  if (std::optional<Layout> slid = slid_alone(layout, false)) {
    const Crossing kept = crossing(slid->units[n], {0.0, 0.0}, obstacles);
    if (is_group(unit) && unit.movable) {
      if (const std::optional<Vec2> at = least_crossed_anchor(unit, unit.at, obstacles)) {
        if (crossing(unit, {at->x - unit.at.x, at->y - unit.at.y}, obstacles) < kept) {
          move_unit(unit, *at);
          return layout;
        }
      }
    }
    return std::move(*slid);
  }
  if (unit.role == Role::slider) {
    slide_unit(unit, least_crossed_offset(unit, obstacles));
    return layout;
  }
  const std::vector<Vec2> wanted = preferred(layout, unit, sheet, {});
  if (unit.role == Role::title_block || unit.role == Role::parts_list) {
    move_unit(unit, {unit.sent_x.value_or(wanted.front().x), unit.sent_y.value_or(wanted.front().y)});
    return layout;
  }
  if (!unit.newcomer) return layout;
  if (is_group(unit) && !unit.boxes.empty()) {
    Unit own = unit;
    own.boxes.resize(1);
    if (const std::optional<Vec2> at = seek(own, wanted, wanted.back(), obstacles.room)) {
      move_unit(unit, *at);
      return layout;
    }
  }
  Vec2 at{wanted.front()};
  if (!unit.sent_x && !unit.sent_y) {
    const Obstacles kept{detail_obstacles(layout, n, obstacles.room), obstacles.solid};
    if (const std::optional<Vec2> least = least_crossed_anchor(unit, wanted.back(), kept)) at = *least;
  }
  move_unit(unit, {unit.sent_x.value_or(at.x), unit.sent_y.value_or(at.y)});
  return layout;
}

// The sheet drawn at `scale`, each view's own scale in proportion, each view folded off another by
// default as far beyond its even spacing at that scale as it stood beyond it at the sheet's own.
doc::Sheet scaled(const doc::Document& document, const doc::Sheet& sheet, double scale,
                  doc::ProjectionAngle projection) {
  const double factor = scale / sheet.scale;
  doc::Sheet rescaled = sheet;
  rescaled.scale = scale;
  for (doc::View& view : rescaled.views) {
    if (view.scale) view.scale = *view.scale * factor;
  }
  for (std::size_t i = 0; i < rescaled.views.size(); ++i) {
    doc::View& view = rescaled.views[i];
    if (!view.parent || view.detail || !view.placedByDefault) continue;
    const double beyond = view.offset - even_offset(document, sheet, sheet.views[i], projection);
    view.offset = even_offset(document, rescaled, view, projection) + std::max(beyond, 0.0);
  }
  return rescaled;
}

doc::ProjectionAngle arranged_projection(const doc::Document& document, const doc::Sheet& sheet) {
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  return drawing ? drawing->projection : doc::ProjectionAngle::first;
}

bool has_movable(const Layout& layout) {
  return std::any_of(layout.units.begin(), layout.units.end(), [](const Unit& u) { return u.movable; });
}

// The largest standard scale under the sheet's own at which every item placed by default would
// stand clear, laid out again.
std::optional<double> smaller_scale_that_fits(const doc::Document& document, const doc::Sheet& trial,
                                              const Newcomer& newcomer, const FaceReader& faces) {
  const doc::ProjectionAngle projection = arranged_projection(document, trial);
  for (const double scale : standard_scales()) {
    if (!(scale < trial.scale - 1e-12)) continue;
    const doc::Sheet smaller = scaled(document, trial, scale, projection);
    if (lay_out_again(build_layout(document, smaller, newcomer, projection, faces), smaller).clear) return scale;
  }
  return std::nullopt;
}

}  // namespace sheet_arrangement_detail

using namespace sheet_arrangement_detail;

const std::vector<double>& standard_scales() {
  static const std::vector<double> scales{50.0, 20.0, 10.0, 5.0, 2.0, 1.0, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001};
  return scales;
}

Arrangement arrange_sheet(const doc::Document& document, const doc::Sheet& trial, const Newcomer& newcomer,
                          const FaceReader& faces) {
  const doc::ProjectionAngle projection = arranged_projection(document, trial);
  const Layout start = build_layout(document, trial, newcomer, projection, faces);
  // Placed alone where its family puts it first; else with everything placed by default laid out
  // again; else alone wherever else its family allows.
  Outcome outcome = place_newcomer(start, trial, true);
  if (!outcome.clear) {
    Outcome all = lay_out_again(start, trial);
    outcome = all.clear ? std::move(all) : place_newcomer(start, trial, false);
  }
  // A view folded off a group that cannot move to hold it evenly spaced goes further along its
  // line, past what stands there, the group where it stands.
  if (!outcome.clear) {
    if (std::optional<Layout> slid = slid_alone(start, true)) outcome = {std::move(*slid), true};
  }
  Arrangement arranged;
  arranged.clear = outcome.clear;
  const Layout layout = outcome.clear ? std::move(outcome.layout) : fall_back(start, trial);
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    const Unit& now = layout.units[u];
    const Unit& was = start.units[u];
    if (layout.newcomer == u && now.newcomer) {
      arranged.at = now.at;
      continue;
    }
    if (layout.newcomer == u && layout.folded_offset) arranged.at = {*layout.folded_offset, 0.0};
    if (now.at == was.at) continue;
    arranged.moves.push_back({now.kind, now.number, now.at.x, now.at.y});
    arranged.moved.push_back(now.item);
  }
  if (!arranged.clear) arranged.fits_at_scale = smaller_scale_that_fits(document, trial, newcomer, faces);
  return arranged;
}

std::optional<double> fitting_scale(const doc::Document& document, const doc::Sheet& sheet, const FaceReader& faces) {
  const doc::ProjectionAngle projection = arranged_projection(document, sheet);
  const Newcomer none{doc::EntityKind::sheet, std::nullopt, std::nullopt};
  const Layout layout = build_layout(document, sheet, none, projection, faces);
  if (!has_movable(layout) || lay_out_again(layout, sheet).clear) return std::nullopt;
  return smaller_scale_that_fits(document, sheet, none, faces);
}

namespace {

// Every newcomer is numbered and placed alike; where it joins depends on what it is.
template <typename Item>
Item placed_newcomer(Item item) {
  item.number = newcomer_number;
  item.placedByDefault = true;
  return item;
}

void join(doc::Sheet& sheet, doc::View view) {
  // Named as the sheet will name it, so that its caption and its letters print as they will.
  if (view.name.empty()) view.name = "View" + std::to_string(sheet.views.size() + 1);
  sheet.views.push_back(std::move(view));
}
void join(doc::Sheet& sheet, doc::BomTable table) { sheet.boms.push_back(std::move(table)); }
void join(doc::Sheet& sheet, doc::RevisionTable table) { sheet.revisionTables.push_back(std::move(table)); }
void join(doc::Sheet& sheet, doc::TitleBlock block) { sheet.titleBlock = std::move(block); }
void join(doc::View& view, const doc::HoleTable& table) { view.holeTables.push_back(table); }
void join(doc::View& view, const doc::BendTable& table) { view.bendTables.push_back(table); }

}  // namespace

template <typename Item>
doc::Sheet with_newcomer(doc::Sheet sheet, Item item) {
  join(sheet, placed_newcomer(std::move(item)));
  return sheet;
}

template <typename Chart>
doc::Sheet with_newcomer(doc::Sheet sheet, doc::ViewNumber view, Chart chart) {
  chart = placed_newcomer(std::move(chart));
  for (doc::View& v : sheet.views) {
    if (doc::number_of(v) == view) join(v, chart);
  }
  return sheet;
}

template doc::Sheet with_newcomer(doc::Sheet, doc::View);
template doc::Sheet with_newcomer(doc::Sheet, doc::BomTable);
template doc::Sheet with_newcomer(doc::Sheet, doc::RevisionTable);
template doc::Sheet with_newcomer(doc::Sheet, doc::TitleBlock);
template doc::Sheet with_newcomer(doc::Sheet, doc::ViewNumber, doc::HoleTable);
template doc::Sheet with_newcomer(doc::Sheet, doc::ViewNumber, doc::BendTable);

}  // namespace kelvo::drawing
