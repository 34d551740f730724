#include "drawing/mark_places.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "drawing/callouts.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_ink.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_frames.hpp"

namespace kelvo::drawing {
namespace mark_places_detail {

using Kind = InkOwner::Kind;

// The first dimension line stands this far off the picture, each further one this much further.
constexpr double kFirstLine = 10.0;
constexpr double kNextLine = 7.0;
// Words and frames keep this far from other ink, lines a little less.
constexpr double kClearance = 1.0;
constexpr double kLineClearance = 0.5;
// Marks keep this far inside the sheet's edge, where the border is drawn.
constexpr double kPageMargin = 5.0;
// How far out a leader's words are tried, and in what steps, beyond the picture.
constexpr double kLeaderReach = 4.0;
constexpr double kLeaderStep = 3.0;
constexpr int kSteps = 24;
// The height a dimension's number takes above its line, and a little.
constexpr double kLaneText = 4.0;
// How much longer a leader square to the page's edges is taken to be than it is.
constexpr double kSquareLeader = 15.0;
// How far apart the places tried across the part are.
constexpr double kAcrossStep = 2.5;
// The shortest arc an angle is given: room for its two arrowheads and its number.
constexpr double kShortestArc = 8.0;
// How far past its window a detail's marks may reach, paper millimetres: two dimension lines and
// their numbers.
constexpr double kDetailReach = 25.0;
// How many places that would be clear, were what stands in their way moved, a search hands back.
constexpr std::size_t kRoomPlaces = 6;

Vec2 unit(Vec2 a) {
  const double n = length2(a);
  return n > 1e-12 ? scale2(a, 1.0 / n) : Vec2{1.0, 0.0};
}

PaperBox grown(const PaperBox& box, double by) { return {box.min_x - by, box.min_y - by, box.max_x + by, box.max_y + by}; }

// Whether the segment runs through the box's inside.
bool crosses(const Stroke& s, const PaperBox& box) { return segment_inside(s.a, s.b, box).has_value(); }

double point_to_segment(Vec2 p, const Stroke& s) {
  const Vec2 d = sub2(s.b, s.a);
  const double l2 = dot2(d, d);
  const double t = l2 > 1e-18 ? std::clamp(dot2(sub2(p, s.a), d) / l2, 0.0, 1.0) : 0.0;
  return length2(sub2(p, add2(s.a, scale2(d, t))));
}

// Whether two strokes lie along one line and come nearer than `gap`: a leader that would read as
// one line with another mark's, or meet it arrow to arrow.
bool runs_along(const Stroke& s, const Stroke& t, double gap) {
  constexpr double kSameWay = 0.035;  // two degrees, as a sine
  const Vec2 d = sub2(s.b, s.a), e = sub2(t.b, t.a);
  const double ls = length2(d), lt = length2(e);
  if (ls < 1e-9 || lt < 1e-9) return false;
  if (std::abs(d.x * e.y - d.y * e.x) / (ls * lt) > kSameWay) return false;
  return std::min({point_to_segment(s.a, t), point_to_segment(s.b, t), point_to_segment(t.a, s),
                   point_to_segment(t.b, s)}) < gap;
}

// How far along the unit direction `u` from `p` the box `box` ends; 0 when p lies outside it.
double exit_distance(Vec2 p, Vec2 u, const PaperBox& box) {
  if (p.x < box.min_x || p.x > box.max_x || p.y < box.min_y || p.y > box.max_y) return 0.0;
  double t = HUGE_VAL;
  if (u.x > 1e-12) t = std::min(t, (box.max_x - p.x) / u.x);
  if (u.x < -1e-12) t = std::min(t, (box.min_x - p.x) / u.x);
  if (u.y > 1e-12) t = std::min(t, (box.max_y - p.y) / u.y);
  if (u.y < -1e-12) t = std::min(t, (box.min_y - p.y) / u.y);
  return std::isfinite(t) ? t : 0.0;
}

// A detail's window on the paper, where its marks keep near.
struct PaperWindow {
  Vec2 centre;
  double radius = 0.0;
};

// What stands on the sheet, and the view the mark goes on.
struct Ground {
  std::vector<InkItem> items;
  std::size_t own = 0;  // the view's item
  // The view's item as a mark weighs it: its caption left out, which moves with the mark.
  InkItem own_uncaptioned;
  PaperBox picture;
  std::optional<PaperBox> reserved;
  PaperBox page;
  SceneView drawn;  // the view as it is drawn now, marks and all
  plot::PageBox drawn_bounds;  // what its lines span
  bool asme = false;
  std::optional<PaperWindow> window;  // on a detail view
  std::optional<std::size_t> parent;  // the item of the view a detail enlarges
  // Beside each item, the paper all its ink reaches (none for an item that prints nothing): a mark
  // far from an item cannot print over it, which spares weighing the two ink by ink.
  std::vector<std::optional<PaperBox>> reach;
};

// Where a linear dimension's place stands against what it measures: beside the picture on the
// nearer side, on the far side (its extension lines across the picture), or across the part.
enum class Lane : std::uint8_t { near, far, across };


// Whether a candidate's boxes, and the view's caption where it would push it, stay on the page and
// off the title block's corner.
bool on_clear_paper(const Ground& ground, const InkItem& mine, const std::optional<PaperBox>& caption) {
  std::vector<PaperBox> boxes = mine.boxes;
  if (caption) boxes.push_back(*caption);
  for (const PaperBox& box : boxes) {
    if (box.min_x < ground.page.min_x || box.min_y < ground.page.min_y || box.max_x > ground.page.max_x ||
        box.max_y > ground.page.max_y) {
      return false;
    }
    if (ground.reserved && grown(box, kClearance).overlaps(*ground.reserved)) return false;
  }
  return true;
}

// A candidate, drawn, is clear: its boxes and the view's caption where it would push it keep
// off every other item's boxes and the title block's corner and stay on the page; its lines run
// through no other item's boxes but the view's own picture, nor along another mark's line but
// where two dimensions share an extension line; no other item's line runs through its boxes.
// With `in_the_way`, every item it fails to keep clear of is listed there, in the items' order,
// rather than the first ending the weighing.
bool clear(const Ground& ground, const InkItem& mine, const std::optional<PaperBox>& caption, bool on_own_picture,
           std::vector<std::size_t>* in_the_way = nullptr) {
  if (!on_clear_paper(ground, mine, caption)) return false;
  std::vector<PaperBox> boxes = mine.boxes;
  if (caption) boxes.push_back(*caption);
  std::optional<PaperBox> near = ink_extent(mine);
  if (near && caption) near = PaperBox{std::min(near->min_x, caption->min_x), std::min(near->min_y, caption->min_y),
                                       std::max(near->max_x, caption->max_x), std::max(near->max_y, caption->max_y)};
  if (near) near = grown(*near, kClearance);
  // Whether the candidate keeps clear of the other item.
  const auto clear_of = [&](std::size_t n) {
    const InkItem& other = ground.items[n];
    const bool own = n == ground.own;
    std::vector<PaperBox> their_boxes = other.boxes;
    their_boxes.insert(their_boxes.end(), other.on_parent.begin(), other.on_parent.end());
    for (const PaperBox& theirs : their_boxes) {
      // The caption the view had moves with the mark, and is weighed where it goes.
      if (own && other.caption && theirs == *other.caption) continue;
      // A mark written across the part stands on its own picture by design.
      if (own && on_own_picture && other.frame && theirs == *other.frame) continue;
      for (const PaperBox& box : boxes) {
        if (grown(box, kClearance).overlaps(theirs)) return false;
      }
      const bool own_picture = own && other.frame && theirs == *other.frame;
      if (own_picture) continue;
      for (const Stroke& line : mine.strokes) {
        if (crosses(line, grown(theirs, kLineClearance))) return false;
      }
    }
    for (const Stroke& line : other.strokes) {
      for (const PaperBox& box : boxes) {
        if (crosses(line, grown(box, kLineClearance))) return false;
      }
      // Dimensions stacked on one feature share their extension lines by design.
      if (mine.kind == Kind::dimension && other.kind == Kind::dimension) continue;
      for (const Stroke& mine_line : mine.strokes) {
        if (runs_along(mine_line, line, kLineClearance)) return false;
      }
    }
    return true;
  };
  bool all = true;
  for (std::size_t n = 0; n < ground.items.size(); ++n) {
    if (near && ground.reach[n] && !near->overlaps(*ground.reach[n])) continue;
    if (clear_of(n)) continue;
    if (!in_the_way) return false;
    in_the_way->push_back(n);
    all = false;
  }
  return all;
}

// How many items the mark's ink prints over, as the findings name them, or stands inside the
// picture of (a mark among another view's lines reads as that view's), and whether the caption it
// pushes down lands on another; counted no further than past `most`. With `met_items`, each item
// counted is listed there, and the item the caption lands on.
int items_met(const Ground& ground, const InkItem& mine, const std::optional<PaperBox>& caption, int most,
              std::vector<std::size_t>* met_items = nullptr) {
  int met = 0;
  const std::optional<PaperBox> near = ink_extent(mine);
  for (std::size_t n = 0; n < ground.items.size() && met <= most; ++n) {
    if (!near || !ground.reach[n] || !near->overlaps(*ground.reach[n])) continue;
    const InkItem& other = n == ground.own ? ground.own_uncaptioned : ground.items[n];
    const bool among_lines =
        n != ground.own && other.kind == Kind::view && other.frame &&
        (std::any_of(mine.boxes.begin(), mine.boxes.end(),
                     [&](const PaperBox& b) { return b.overlaps(*other.frame); }) ||
         std::any_of(mine.strokes.begin(), mine.strokes.end(),
                     [&](const Stroke& s) { return crosses(s, grown(*other.frame, kLineClearance)); }));
    if (among_lines || inks_meet(mine, other)) {
      ++met;
      if (met_items) met_items->push_back(n);
    }
  }
  if (!caption || (ground.items[ground.own].caption && *ground.items[ground.own].caption == *caption)) return met;
  InkItem moved;
  moved.kind = Kind::caption;
  moved.boxes = {*caption};
  moved.words = {InkWord::square(*caption)};
  for (std::size_t n = 0; n < ground.items.size(); ++n) {
    if (n == ground.own || !ground.reach[n] || !ground.reach[n]->overlaps(*caption)) continue;
    if (inks_meet(moved, ground.items[n])) {
      if (met_items) met_items->push_back(n);
      return met + 1;
    }
  }
  return met;
}

// Whether all of the mark's ink lies within `reach` of a detail's window.
bool near_window(const PaperWindow& window, const InkItem& ink, double reach) {
  const double far = window.radius + reach;
  const auto near = [&](Vec2 p) { return length2(sub2(p, window.centre)) <= far; };
  for (const PaperBox& box : ink.boxes) {
    if (!near({box.min_x, box.min_y}) || !near({box.max_x, box.min_y}) || !near({box.min_x, box.max_y}) ||
        !near({box.max_x, box.max_y})) {
      return false;
    }
  }
  return std::all_of(ink.strokes.begin(), ink.strokes.end(), [&](const Stroke& s) { return near(s.a) && near(s.b); });
}

// Whether a dimension on a detail stands in a row with one of the view's it enlarges: its line
// along the same line as the other's, where a reader takes the two for one chain of the parent's.
bool in_a_row(const Ground& ground, const InkItem& mine) {
  constexpr double kSameLine = 1.5;
  constexpr double kSameWay = 0.02;
  if (!ground.parent || mine.kind != Kind::dimension || mine.along_arc) return false;
  for (const InkItem& other : ground.items) {
    if (other.kind != Kind::dimension || other.view != ground.items[*ground.parent].view || other.along_arc) continue;
    for (const Stroke& s : mine.measure_lines) {
      for (const Stroke& t : other.measure_lines) {
        const Vec2 d = sub2(s.b, s.a), e = sub2(t.b, t.a);
        const double ls = length2(d), lt = length2(e);
        if (ls < 1e-9 || lt < 1e-9 || std::abs(d.x * e.y - d.y * e.x) / (ls * lt) > kSameWay) continue;
        const Vec2 n{-e.y / lt, e.x / lt};
        if (std::abs(dot2(sub2(s.a, t.a), n)) < kSameLine) return true;
      }
    }
  }
  return false;
}

// A hole's circle as the view draws it on the paper.
struct PaperCircle {
  Vec2 centre;
  double radius = 0.0;
};

// The circles and arcs of the view's picture on the paper, the ones a reader takes for holes.
std::vector<PaperCircle> picture_circles(const SceneView& view) {
  std::vector<PaperCircle> circles;
  const auto add = [&](const kernel::Curve2d& curve) {
    if (curve.kind != kernel::Curve2dKind::circle && curve.kind != kernel::Curve2dKind::arc) return;
    if (!(curve.radius > 0.0) || !std::isfinite(curve.radius)) return;
    circles.push_back({{view.x + view.scale * curve.center.x, view.y + view.scale * curve.center.y},
                       view.scale * curve.radius});
  };
  const std::vector<kernel::Curve2d> none;
  for (const std::vector<kernel::Curve2d>* list : {&view.visible, view.hidden_lines ? &view.hidden : &none, &view.cut}) {
    for (const kernel::Curve2d& curve : *list) add(curve);
  }
  // A tapped hole's circles are its thread's.
  for (const ThreadStroke& stroke : view.threads) {
    if (!stroke.hidden || view.hidden_lines) add(stroke.curve);
  }
  return circles;
}

// The circles of the holes the view looks down, as its picture draws them round their centres:
// the drill's, a head's, a thread's, whichever reaches furthest. A draft of the sheet draws no
// edges, so they are read off the holes the bodies hold.
std::vector<PaperCircle> hole_circles(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                                      const SceneView& probe) {
  constexpr double kEndOn = 1e-6;
  std::vector<PaperCircle> circles;
  const doc::Drawing* drawing = document.drawings().locate<doc::Sheet>(sheet.number).drawing;
  const ViewBasis basis = view_basis_of(sheet, view, drawing ? drawing->projection : doc::ProjectionAngle::first);
  for (const feature::BodyHole& hole : view_body_holes(document, view).holes) {
    if (std::abs(std::abs(dot3(hole.direction, basis.normal)) - 1.0) > kEndOn) continue;
    double diameter = std::max(hole.measured.diameter, hole.measured.head_diameter);
    if (hole.thread) diameter = std::max({diameter, hole.thread->diameter, hole.thread->size.nominal});
    if (!(diameter > 0.0) || !std::isfinite(diameter)) continue;
    const ViewPoint at = project_to_view(basis, hole.entry.x, hole.entry.y, hole.entry.z);
    circles.push_back({{probe.x + probe.scale * at.u, probe.y + probe.scale * at.v}, probe.scale * diameter / 2.0});
  }
  return circles;
}

// Whether a line of the mark runs into a hole it does not point at: a circle no line of it ends
// on or in, nor round `through`, where a diameter's line runs by rule. A leader or a radius line
// that crosses another hole reads as naming it.
bool crosses_other_holes(const InkItem& mine, std::span<const PaperCircle> circles, std::optional<Vec2> through) {
  constexpr double kOnCircle = 0.5;
  constexpr double kInside = 0.1;
  for (const PaperCircle& circle : circles) {
    if (through && length2(sub2(*through, circle.centre)) < circle.radius) continue;
    const auto ends_here = [&](Vec2 p) { return length2(sub2(p, circle.centre)) <= circle.radius + kOnCircle; };
    const bool aimed_at = std::any_of(mine.strokes.begin(), mine.strokes.end(),
                                      [&](const Stroke& s) { return ends_here(s.a) || ends_here(s.b); });
    if (aimed_at) continue;
    for (const Stroke& line : mine.strokes) {
      if (point_to_segment(circle.centre, line) < circle.radius - kInside) return true;
    }
  }
  return false;
}

// Whether the mark's words and lines all lie on the page, within its margin.
bool on_page(const Ground& ground, const InkItem& mine) {
  const PaperBox& page = ground.page;
  const auto holds = [&](Vec2 p) { return p.x >= page.min_x && p.y >= page.min_y && p.x <= page.max_x && p.y <= page.max_y; };
  for (const PaperBox& box : mine.boxes) {
    if (!holds({box.min_x, box.min_y}) || !holds({box.max_x, box.max_y})) return false;
  }
  return std::all_of(mine.strokes.begin(), mine.strokes.end(), [&](const Stroke& s) { return holds(s.a) && holds(s.b); });
}

// Where the view's caption prints once the mark is on it: lower when the mark stands below it.
// The mark joins the view as drawn for the reading and leaves it after, the view kept as it was.
// `drawn_bounds` is what the view's lines span, which no mark changes.
std::optional<PaperBox> caption_with(SceneView& drawn, const plot::PageBox& drawn_bounds, const SceneView& mark,
                                     Kind kind) {
  const auto read_with = [&](auto& list, const auto& one) {
    list.push_back(one);
    std::optional<plot::PlotText> caption = view_caption_text(drawn, drawn_bounds);
    list.pop_back();
    return caption;
  };
  const std::optional<plot::PlotText> caption = kind == Kind::dimension ? read_with(drawn.dimensions, mark.dimensions.front())
                                                : kind == Kind::annotation
                                                    ? read_with(drawn.annotations, mark.annotations.front())
                                                    : read_with(drawn.gdt, mark.gdt.front());
  if (!caption) return std::nullopt;
  const TextBox box = text_box(*caption);
  return PaperBox{box.x0, box.y0, box.x1, box.y1};
}

Vec2 on_paper(const SceneView& view, Vec2 p) { return {view.x + view.scale * p.x, view.y + view.scale * p.y}; }

// Whether the mark's words or frames stand in the bands beside the picture's four sides where its
// first two dimension lines and their numbers go, or its leader runs through the band under it,
// where the caption goes under those lines.
bool in_lanes(const PaperBox& picture, const InkItem& ink) {
  constexpr double depth = kFirstLine + kNextLine + kLaneText;
  const PaperBox under{picture.min_x, picture.min_y - depth, picture.max_x, picture.min_y};
  const std::array<PaperBox, 4> lanes{{{picture.min_x, picture.max_y, picture.max_x, picture.max_y + depth},
                                       under,
                                       {picture.max_x, picture.min_y, picture.max_x + depth, picture.max_y},
                                       {picture.min_x - depth, picture.min_y, picture.min_x, picture.max_y}}};
  for (const PaperBox& box : ink.boxes) {
    for (const PaperBox& lane : lanes) {
      if (box.overlaps(lane)) return true;
    }
  }
  return std::any_of(ink.strokes.begin(), ink.strokes.end(), [&](const Stroke& s) { return crosses(s, under); });
}

// Whether the segment runs along the part's own lines over its whole length, as an extension line
// continuing a step's side does.
bool along_outline(Vec2 a, Vec2 b, std::span<const Stroke> outline) {
  constexpr double kStep = 0.5;
  constexpr double kOn = 0.1;
  constexpr double kSameWay = 0.02;
  const double length = length2(sub2(b, a));
  if (length < 1e-9) return true;
  const Vec2 u = scale2(sub2(b, a), 1.0 / length);
  for (double t = 0.0; t <= length + 1e-9; t += kStep) {
    const Vec2 p = add2(a, scale2(u, std::min(t, length)));
    const bool on = std::any_of(outline.begin(), outline.end(), [&](const Stroke& s) {
      const Vec2 e = sub2(s.b, s.a);
      const double l = length2(e);
      return l > 1e-9 && std::abs(u.x * e.y - u.y * e.x) / l < kSameWay && point_to_segment(p, s) < kOn;
    });
    if (!on) return false;
  }
  return true;
}

// A linear dimension's places: its line on each side of what it measures, the nearer side first,
// at the first line's distance off the picture and then each further line's.
// `lanes`, beside them, holds where each stands against what it measures.
std::vector<Vec2> linear_places(const Ground& ground, const SceneView& probe, std::vector<Lane>& lanes) {
  const SceneDimension& d = probe.dimensions.front();
  if (d.points.size() < 2) return {};
  const Vec2 p0 = on_paper(probe, d.points[0]), p1 = on_paper(probe, d.points[1]);
  const Vec2 along = d.kind == "horizontal" ? Vec2{1.0, 0.0} : d.kind == "vertical" ? Vec2{0.0, 1.0} : unit(sub2(p1, p0));
  const Vec2 n{-along.y, along.x};
  const Vec2 mid = scale2(add2(p0, p1), 0.5);
  const PaperBox& b = ground.picture;
  const std::array<Vec2, 4> corners{{{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}}};
  struct Side {
    double sign;
    double reach;  // how far the picture reaches past the measured points on this side
  };
  std::array<Side, 2> sides{{{1.0, 0.0}, {-1.0, 0.0}}};
  for (Side& side : sides) {
    side.reach = std::max(0.0, side.sign * dot2(sub2(p1, p0), n));
    for (const Vec2& c : corners) side.reach = std::max(side.reach, side.sign * dot2(sub2(c, p0), n));
  }
  // The side the measured points stand nearer; above or to the right when they stand alike.
  if (sides[1].reach + 1e-9 < sides[0].reach) std::swap(sides[0], sides[1]);
  // Every line on the nearer side before the far one, whose extension lines would cross the picture.
  std::vector<Vec2> places;
  for (const Side& side : sides) {
    for (int k = 0; k < kSteps; ++k) {
      const double offset = side.sign * (side.reach + kFirstLine + kNextLine * k);
      places.push_back(add2(mid, scale2(n, offset - dot2(sub2(mid, p0), n))));
      lanes.push_back(&side != &sides[0] ? Lane::far : Lane::near);
    }
  }
  // A diameter seen on edge is written across the step it measures first, where its extension
  // lines run along the step's own sides, and the lanes beside the picture are left to lengths.
  if (d.edge_on) {
    const std::vector<Stroke>& outline = ground.items[ground.own].outline;
    std::vector<Vec2> across;
    for (double inside = kAcrossStep; inside < std::max(sides[0].reach, sides[1].reach); inside += kAcrossStep) {
      for (const Side& side : sides) {
        const Vec2 by = scale2(n, side.sign * inside);
        const bool along = along_outline(p0, add2(p0, by), outline) && along_outline(p1, add2(p1, by), outline);
        if (inside < side.reach && along) {
          across.push_back(add2(mid, scale2(n, side.sign * inside - dot2(sub2(mid, p0), n))));
        }
      }
    }
    places.insert(places.begin(), across.begin(), across.end());
    lanes.insert(lanes.begin(), across.size(), Lane::across);
  }
  return places;
}

// Places out along rays from `from` in each direction, beyond the picture by a little and then
// further step by step: the shortest leaders first, where what runs across the picture counts half
// (the picture's box is no outline: across a round part every way is as long) and a leader square
// to the page's edges counts longer than it is, as it would run along the lines dimensions take;
// of leaders as long, the directions in the order given.
std::vector<Vec2> rays(const Ground& ground, Vec2 from, const std::vector<Vec2>& directions, double beyond) {
  struct Ray {
    double weight;
    Vec2 at;
  };
  std::vector<Ray> found;
  for (const Vec2& u : directions) {
    const double across = exit_distance(from, u, ground.picture);
    for (int k = 0; k < kSteps; ++k) {
      const double t = across + beyond + kLeaderStep * k;
      const bool square = std::abs(u.x) < 1e-9 || std::abs(u.y) < 1e-9;
      found.push_back({t - 0.5 * across + (square ? kSquareLeader : 0.0), add2(from, scale2(u, t))});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Ray& a, const Ray& b) { return a.weight < b.weight - 1e-9; });
  std::vector<Vec2> places;
  for (const Ray& ray : found) places.push_back(ray.at);
  return places;
}

// The eight ways out of a picture from a point: the slants first, whose leaders keep off the lines
// dimensions run level with the picture's edges, then straight out; of each, the ones leading away
// from the picture's middle first.
std::vector<Vec2> ways_out(const Ground& ground, Vec2 from) {
  const double d = 0.7071067811865476;
  std::vector<Vec2> slants{{d, d}, {-d, d}, {d, -d}, {-d, -d}};
  std::vector<Vec2> straight{{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const Vec2 middle{(ground.picture.min_x + ground.picture.max_x) / 2.0,
                    (ground.picture.min_y + ground.picture.max_y) / 2.0};
  const Vec2 away = sub2(from, middle);
  const auto outward = [&](Vec2 a, Vec2 b) { return dot2(a, away) > dot2(b, away) + 1e-9; };
  std::stable_sort(slants.begin(), slants.end(), outward);
  std::stable_sort(straight.begin(), straight.end(), outward);
  slants.insert(slants.end(), straight.begin(), straight.end());
  return slants;
}

// The eight ways halfway between those, for a crowded view where none of those is clear: the ones
// leading away from the picture's middle first.
std::vector<Vec2> ways_between(const Ground& ground, Vec2 from) {
  const double c = 0.9238795325112867, s = 0.3826834323650898;  // 22.5 degrees off the page's edges
  std::vector<Vec2> ways{{c, s}, {s, c}, {-s, c}, {-c, s}, {-c, -s}, {-s, -c}, {s, -c}, {c, -s}};
  const Vec2 away = sub2(from, Vec2{(ground.picture.min_x + ground.picture.max_x) / 2.0,
                                   (ground.picture.min_y + ground.picture.max_y) / 2.0});
  std::stable_sort(ways.begin(), ways.end(), [&](Vec2 a, Vec2 b) { return dot2(a, away) > dot2(b, away) + 1e-9; });
  return ways;
}

// The words' box around an anchor at the origin, as the mark draws them.
PaperBox words_box(const InkItem& ink, Vec2 anchor) {
  if (ink.boxes.empty()) return {anchor.x, anchor.y, anchor.x, anchor.y};
  PaperBox box = ink.boxes.front();
  for (const PaperBox& b : ink.boxes) {
    box = {std::min(box.min_x, b.min_x), std::min(box.min_y, b.min_y), std::max(box.max_x, b.max_x),
           std::max(box.max_y, b.max_y)};
  }
  return box.moved(-anchor.x, -anchor.y);
}

// The anchor that sets the words' box, drawn around an anchor at `words`, on the far side of `q`
// along `u`: a leader's end meets the words where they begin.
Vec2 anchor_beyond(Vec2 q, Vec2 u, const PaperBox& words) {
  const double w = words.max_x - words.min_x, h = words.max_y - words.min_y;
  double x = q.x - words.min_x, y = q.y - words.min_y;
  if (u.x < -0.3) x -= w;
  else if (u.x <= 0.3) x -= w / 2.0;
  if (u.y < -0.3) y -= h;
  else if (u.y <= 0.3) y -= h / 2.0;
  return {x, y};
}

std::vector<Vec2> candidates(const Ground& ground, const SceneView& probe, Kind kind, const InkItem& probe_ink,
                             std::vector<Lane>& lanes) {
  if (kind == Kind::dimension) {
    const SceneDimension& d = probe.dimensions.front();
    if (d.points.size() < 2) return {};
    if (d.kind == "radial" || (d.kind == "diameter" && !d.edge_on)) {
      const Vec2 a = on_paper(probe, d.points[0]), b = on_paper(probe, d.points[1]);
      const Vec2 centre = d.kind == "radial" ? a : scale2(add2(a, b), 0.5);
      std::vector<Vec2> places = rays(ground, centre, ways_out(ground, centre), kLeaderReach);
      const std::vector<Vec2> between = rays(ground, centre, ways_between(ground, centre), kLeaderReach);
      places.insert(places.end(), between.begin(), between.end());
      return places;
    }
    if (d.kind == "angular") {
      if (d.points.size() < 3) return {};
      const Vec2 v = on_paper(probe, d.points[0]);
      const Vec2 l1 = unit(sub2(on_paper(probe, d.points[1]), v)), l2 = unit(sub2(on_paper(probe, d.points[2]), v));
      Vec2 bisector = add2(l1, l2);
      bisector = length2(bisector) > 1e-9 ? unit(bisector) : Vec2{-l1.y, l1.x};
      // Out past the picture first; then any radius from the shortest that holds its arrows, where
      // the arc keeps inside the part's corner when nothing outside is clear.
      std::vector<Vec2> places = rays(ground, v, {bisector}, kFirstLine);
      for (double r = kShortestArc; r < exit_distance(v, bisector, ground.picture) + kFirstLine; r += kLeaderStep) {
        places.push_back(add2(v, scale2(bisector, r)));
      }
      return places;
    }
    if (d.kind == "ordinate_x" || d.kind == "ordinate_y") {
      const Vec2 c = on_paper(probe, d.points[1]);
      const bool x = d.kind == "ordinate_x";
      std::vector<Vec2> places;
      for (int k = 0; k < kSteps; ++k) {
        const double out = kFirstLine + kNextLine * k;
        if (x) {
          places.push_back({c.x, ground.picture.max_y + out});
          places.push_back({c.x, ground.picture.min_y - out});
        } else {
          places.push_back({ground.picture.max_x + out, c.y});
          places.push_back({ground.picture.min_x - out, c.y});
        }
      }
      return places;
    }
    return linear_places(ground, probe, lanes);
  }
  // A note, a callout, a frame or a datum: its words or boxes out beyond the point its leader goes to.
  std::vector<Vec2> points;
  if (kind == Kind::annotation) {
    for (const Vec2& p : probe.annotations.front().points) points.push_back(on_paper(probe, p));
  } else {
    for (const Vec2& p : probe.gdt.front().points) points.push_back(on_paper(probe, p));
  }
  const PaperBox words = words_box(probe_ink, kind == Kind::gdt ? on_paper(probe, {probe.gdt.front().x, probe.gdt.front().y})
                                                                 : on_paper(probe, {probe.annotations.front().x,
                                                                                    probe.annotations.front().y}));
  std::vector<Vec2> places;
  if (points.empty()) {
    // A note or a frame that points at nothing stands under the picture's lower-left corner.
    const Vec2 corner{ground.picture.min_x, ground.picture.min_y};
    for (const Vec2& q : rays(ground, corner, {{0, -1}, {-1, 0}, {0, 1}, {1, 0}}, kLeaderReach)) {
      places.push_back(anchor_beyond(q, {1, -1}, words));
    }
  } else {
    // The point farthest out of the picture, so that its leader is the one drawn and is short.
    const Vec2 middle{(ground.picture.min_x + ground.picture.max_x) / 2.0,
                      (ground.picture.min_y + ground.picture.max_y) / 2.0};
    const Vec2 target = *std::max_element(points.begin(), points.end(), [&](Vec2 a, Vec2 b) {
      return length2(sub2(a, middle)) < length2(sub2(b, middle));
    });
    for (const auto& ways : {ways_out(ground, target), ways_between(ground, target)}) {
      for (const Vec2& q : rays(ground, target, ways, kLeaderReach)) {
        places.push_back(anchor_beyond(q, unit(sub2(q, target)), words));
      }
    }
  }
  return places;
}

}  // namespace mark_places_detail

using namespace mark_places_detail;

PaperBox title_block_corner(const doc::Sheet& sheet) {
  const double x = sheet.width - table_margin - title_block_width();
  return {x, table_margin, x + title_block_width(), table_margin + title_block_height()};
}

MarkPlace find_mark_place(const doc::Document& document, const MarkSearch& search, const FaceReader& faces) {
  const doc::Sheet& sheet = search.sheet;
  Ground ground;
  SheetScene scene = draft_sheet(document, sheet, faces, search.references);
  const auto own = std::find_if(sheet.views.begin(), sheet.views.end(),
                                [&](const doc::View& v) { return v.number == search.view.number; });
  ground.own = static_cast<std::size_t>(own - sheet.views.begin());
  const SceneView probe = search.mark_at({search.sent_x.value_or(0.0), search.sent_y.value_or(0.0)});
  const Vec2 fallback{search.sent_x.value_or(0.0), search.sent_y.value_or(0.0)};
  if (ground.own >= scene.views.size()) return {fallback};
  PlotOwners owners;
  plot::SheetPlot plot;
  // What the sheet prints as it stands; what of it a mark weighs itself against.
  const auto settle = [&] {
    owners = {};
    plot = plot_sheet(scene, &owners);
    ground.items = sheet_ink(sheet, scene, plot, owners);
    ground.drawn = scene.views[ground.own];
    ground.drawn_bounds = view_drawn_bounds(ground.drawn);
    ground.own_uncaptioned = ground.items[ground.own];
    std::erase_if(ground.own_uncaptioned.words, [&](const InkWord& w) {
      return ground.items[ground.own].caption && w.box == *ground.items[ground.own].caption;
    });
    ground.reach.clear();
    for (const InkItem& item : ground.items) ground.reach.push_back(ink_extent(item));
  };
  settle();
  ground.asme = scene.standard == "asme";
  ground.page = {kPageMargin, kPageMargin, sheet.width - kPageMargin, sheet.height - kPageMargin};
  if (!sheet.titleBlock) ground.reserved = title_block_corner(sheet);
  ground.picture = ground.items[ground.own].frame.value_or(PaperBox{probe.x, probe.y, probe.x, probe.y});
  std::vector<PaperCircle> circles;
  const auto find_circles = [&] {
    circles = picture_circles(ground.drawn);
    const std::vector<PaperCircle> holes = hole_circles(document, sheet, search.view, probe);
    circles.insert(circles.end(), holes.begin(), holes.end());
  };
  find_circles();
  // The draft draws the view as its bodies' box. A mark keeps off the part's own lines, not only
  // its box, but those cost a projection: they are drawn in once a place comes near the box, the
  // places weighed before it standing clear of it whatever the lines inside.
  std::optional<OwnPicture> drawn_here;
  bool drawn_in = false;
  const PaperBox near_part = grown(ground.picture, kLineClearance);
  const auto draw_in = [&] {
    if (drawn_in) return;
    drawn_in = true;
    const OwnPicture* picture = search.picture;
    if (picture == nullptr) picture = &drawn_here.emplace(own_picture(document, search.view, faces));
    if (!picture->drawn) return;
    put_own_picture(*picture, scene.views[ground.own]);
    settle();
    find_circles();
  };
  if (search.view.detail) {
    const doc::DetailWindow& w = *search.view.detail;
    ground.window = PaperWindow{on_paper(probe, {w.x, w.y}), w.radius * probe.scale};
    for (std::size_t i = 0; i < sheet.views.size() && i < scene.views.size(); ++i) {
      if (doc::number_of(sheet.views[i]) == search.view.parent) ground.parent = i;
    }
  }

  const InkItem probe_ink = mark_ink(probe, search.kind, ground.asme);
  // A diameter written across the step it measures is sought along the step's own lines.
  if (search.kind == Kind::dimension && !probe.dimensions.empty() && probe.dimensions.front().edge_on) draw_in();
  std::vector<Lane> lanes;
  std::vector<Vec2> places = candidates(ground, probe, search.kind, probe_ink, lanes);
  const SceneDimension* measured =
      search.kind == Kind::dimension && !probe.dimensions.empty() ? &probe.dimensions.front() : nullptr;
  const std::string dimension_kind = measured ? measured->kind : std::string();
  const bool round = dimension_kind == "radial" || (dimension_kind == "diameter" && !measured->edge_on);
  // Dimensions other than radii and diameters run their lines past holes by rule, off the picture.
  const bool leads_to_holes = search.kind != Kind::dimension || round;
  // A diameter's line runs through its circle's centre, and a radius's from it.
  std::optional<Vec2> through;
  if (round && measured->points.size() >= 2) {
    const Vec2 a = on_paper(probe, measured->points[0]);
    const Vec2 b = on_paper(probe, measured->points[1]);
    through = dimension_kind == "radial" ? a : scale2(add2(a, b), 0.5);
  }
  const auto at_of = [&](Vec2 paper) {
    return Vec2{search.sent_x.value_or((paper.x - probe.x) / probe.scale),
                search.sent_y.value_or((paper.y - probe.y) / probe.scale)};
  };
  const auto usable = [&](Vec2 paper) {
    return probe.scale > 0.0 && std::isfinite(probe.scale) && std::isfinite(paper.x) && std::isfinite(paper.y);
  };
  // What a place costs, least first: off the page; out of a detail's reach; the items it prints
  // over, as the reply would name them; short of the gap words keep; across a hole it does not
  // name; in a row with the dimensions of the view a detail enlarges; words in the lanes the view's
  // dimensions take (a dimension takes them, words and frames leave them to it); extension lines
  // across the picture; then the order the places were found in.
  using Cost = std::array<int, 9>;
  std::optional<std::pair<Cost, Vec2>> best;
  // A place is weighed no further than it takes to see that it costs more than the best so far.
  const auto weigh = [&](Vec2 paper, std::size_t order, Lane lane, bool keep_lanes) {
    const SceneView mark = search.mark_at(at_of(paper));
    InkItem ink = mark_ink(mark, search.kind, ground.asme);
    if (!drawn_in && reaches_into(ink, near_part)) draw_in();
    const std::optional<PaperBox> caption = caption_with(ground.drawn, ground.drawn_bounds, mark, search.kind);
    const bool page = on_page(ground, ink);
    Cost cost{};
    cost[0] = page ? 0 : 1;
    cost[1] = ground.window && !near_window(*ground.window, ink, kDetailReach) ? 1 : 0;
    cost.back() = static_cast<int>(std::min<std::size_t>(order, 1u << 30));
    constexpr int kWorse = 1 << 20;
    if (best && std::pair(cost[0], cost[1]) > std::pair(best->first[0], best->first[1])) {
      cost[2] = kWorse;
      return cost;
    }
    const bool level = best && std::pair(cost[0], cost[1]) == std::pair(best->first[0], best->first[1]);
    cost[2] = items_met(ground, ink, caption, level ? best->first[2] : kWorse);
    if (level && cost[2] > best->first[2]) return cost;
    return Cost{cost[0],
                cost[1],
                cost[2],
                page && clear(ground, ink, caption, lane == Lane::across) ? 0 : 1,
                leads_to_holes && crosses_other_holes(ink, circles, through) ? 1 : 0,
                in_a_row(ground, ink) ? 1 : 0,
                keep_lanes && search.kind != Kind::dimension && in_lanes(ground.picture, ink) ? 1 : 0,
                lane == Lane::far ? 1 : 0,
                static_cast<int>(std::min<std::size_t>(order, 1u << 30))};
  };
  const auto perfect = [](const Cost& cost) {
    return std::all_of(cost.begin(), cost.end() - 1, [](int c) { return c == 0; });
  };
  // Clear, whatever its lane: on the page, within reach, over nothing and near nothing, across no
  // hole and in no row.
  const auto stands_clear = [](const Cost& cost) {
    return std::all_of(cost.begin(), cost.begin() + 6, [](int c) { return c == 0; });
  };
  const auto consider = [&](Vec2 paper, std::size_t order, Lane lane, bool keep_lanes = true) {
    const Cost cost = weigh(paper, order, lane, keep_lanes);
    if (!best || cost < best->first) best = {cost, at_of(paper)};
    return perfect(cost);
  };
  const auto found = [&] { return MarkPlace{best->second, stands_clear(best->first), {}}; };
  if (search.preferred) {
    const Vec2 first = on_paper(probe, *search.preferred);
    if (usable(first) && consider(first, 0, Lane::near, false)) return found();
    if (search.preferred_only) return best ? found() : MarkPlace{fallback};
  }
  std::size_t tried = 0;
  for (; tried < places.size() && usable(places[tried]); ++tried) {
    if (consider(places[tried], tried + 1, tried < lanes.size() ? lanes[tried] : Lane::near)) return found();
  }
  if (!best) return {fallback};
  MarkPlace place = found();
  if (place.clear || !search.movable) return place;

  // No place is clear: the places that would be, were the items in their way moved, each of
  // those one the caller may move, the fewest in the way first, then the nearer lane.
  struct Roomy {
    RoomToMake room;
    bool far = false;
  };
  std::vector<Roomy> roomy;
  for (std::size_t n = 0; n < tried; ++n) {
    const Lane lane = n < lanes.size() ? lanes[n] : Lane::near;
    // Written across its step, a diameter stands on its own picture, which no room made clears.
    if (lane == Lane::across) continue;
    const SceneView mark = search.mark_at(at_of(places[n]));
    const InkItem ink = mark_ink(mark, search.kind, ground.asme);
    if (!drawn_in && reaches_into(ink, near_part)) draw_in();
    const std::optional<PaperBox> caption = caption_with(ground.drawn, ground.drawn_bounds, mark, search.kind);
    if (!on_page(ground, ink) || !on_clear_paper(ground, ink, caption)) continue;
    if (ground.window && !near_window(*ground.window, ink, kDetailReach)) continue;
    if ((leads_to_holes && crosses_other_holes(ink, circles, through)) || in_a_row(ground, ink)) continue;
    std::vector<std::size_t> way;
    items_met(ground, ink, caption, std::numeric_limits<int>::max(), &way);
    clear(ground, ink, caption, false, &way);
    std::sort(way.begin(), way.end());
    way.erase(std::unique(way.begin(), way.end()), way.end());
    const bool movable = !way.empty() && std::all_of(way.begin(), way.end(), [&](std::size_t i) {
      return i != ground.own && search.movable(ground.items[i].item.record);
    });
    if (!movable) continue;
    Roomy found_room{{at_of(places[n]), {}}, lane == Lane::far};
    for (const std::size_t i : way) found_room.room.in_the_way.push_back(ground.items[i].item.record);
    roomy.push_back(std::move(found_room));
  }
  std::stable_sort(roomy.begin(), roomy.end(), [](const Roomy& a, const Roomy& b) {
    return std::pair(a.room.in_the_way.size(), a.far) < std::pair(b.room.in_the_way.size(), b.far);
  });
  for (std::size_t n = 0; n < roomy.size() && n < kRoomPlaces; ++n) place.room.push_back(std::move(roomy[n].room));
  return place;
}

Vec2 place_mark(const doc::Document& document, const MarkSearch& search, const FaceReader& faces) {
  return find_mark_place(document, search, faces).at;
}

}  // namespace kelvo::drawing
