/*
 * Turns a plotted sheet into ink items, one for each view, mark, table and title block, and
 * decides which of them print over one another or past the page. sheet_ink hands the plot's texts
 * and curves to their items by the owners recorded during plotting, and mark_ink does the like for
 * one mark alone. inks_meet is the test for a pair of items, and sheet_findings and findings_for
 * run it over the sheet. Curves are weighed as straight strokes and words as turned boxes, in
 * sheet coordinates, so view points are placed and scaled first.
 */
#include "drawing/sheet_ink.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "drawing/gdt_cells.hpp"
#include "drawing/vocabulary.hpp"
#include "plot/pdf_writer.hpp"
#include "plot_ink.hpp"

namespace kelvo::drawing {
namespace sheet_ink_detail {

using Kind = InkOwner::Kind;

// Sample points along an arc or a circle, so that its strokes can be weighed as lines.
constexpr int kArcPieces = 16;
// How far a stroke may run into a word's box, or two words' boxes into one another, and still
// only graze it: the boxes reach a little past the glyphs they hold.
constexpr double kGraze = 0.05;
// Paper two frames may share and still stand apart.
constexpr double kTouch = 1e-6;

PaperBox paper_box(const TextBox& box) { return {box.x0, box.y0, box.x1, box.y1}; }

// The first point sets the box outright, so that whatever the box held before does not count
// towards its extent.
void add_to(PaperBox& box, bool& started, double x, double y) {
  if (!started) {
    box = {x, y, x, y};
    started = true;
    return;
  }
  box = {std::min(box.min_x, x), std::min(box.min_y, y), std::max(box.max_x, x), std::max(box.max_y, y)};
}

// A curve as the straight strokes that follow it.
void append_strokes(const CurveGeometry& curve, std::vector<Stroke>& strokes) {
  if (curve.kind == CurveGeometryKind::line) {
    strokes.push_back({curve.start, curve.end});
    return;
  }
  // An ellipse is followed through its whole turn: each point is found along its two radii, then
  // turned by the rotation about the centre.
  if (curve.kind == CurveGeometryKind::ellipse) {
    const double c = std::cos(curve.rotation), s = std::sin(curve.rotation);
    const auto at = [&](double a) {
      const double u = curve.radius * std::cos(a), v = curve.minor_radius * std::sin(a);
      return Vec2{curve.center.x + c * u - s * v, curve.center.y + s * u + c * v};
    };
    Vec2 last = at(0.0);
    for (int i = 1; i <= kArcPieces; ++i) {
      const Vec2 next = at(2.0 * 3.141592653589793 * i / kArcPieces);
      strokes.push_back({last, next});
      last = next;
    }
    return;
  }
  if (curve.kind == CurveGeometryKind::spline) {
    // A spline that cannot be flattened adds no strokes.
    if (const std::optional<plot::SplinePolyline> flat = sheet_spline_polyline(curve, 0.05)) {
      for (std::size_t i = 1; i < flat->points.size(); ++i) strokes.push_back({flat->points[i - 1], flat->points[i]});
    }
    return;
  }
  if (curve.kind != CurveGeometryKind::arc && curve.kind != CurveGeometryKind::circle) return;
  // A circle is an arc of a full turn. Sixteen pieces give it steps of 22.5 degrees, so at radius
  // 10 a chord strays about 0.19 from the curve at its middle; a quarter arc has steps of 5.625
  // degrees.
  const double from = curve.kind == CurveGeometryKind::arc ? curve.start_angle : 0.0;
  const double to = curve.kind == CurveGeometryKind::arc ? curve.end_angle : 2.0 * 3.141592653589793;
  Vec2 last{curve.center.x + curve.radius * std::cos(from), curve.center.y + curve.radius * std::sin(from)};
  for (int i = 1; i <= kArcPieces; ++i) {
    const double a = from + (to - from) * i / kArcPieces;
    const Vec2 next{curve.center.x + curve.radius * std::cos(a), curve.center.y + curve.radius * std::sin(a)};
    // Each stroke starts exactly where the last one ended, which joint_crossing needs to see the
    // pieces as one curve.
    strokes.push_back({last, next});
    last = next;
  }
}

PaperBox curve_box(const CurveGeometry& curve) {
  plot::PageBox bounds;
  add_drawn_bounds(curve, bounds);
  return bounds.valid ? PaperBox{bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y} : PaperBox{};
}

// The frame of a GD&T symbol's row of boxes on the sheet.
PaperBox gdt_frame(const SceneView& view, const SceneGdt& symbol) {
  double width = 0.0;
  for (const double w : gdt_cell_widths(gdt_cells(symbol))) width += w;
  const double x = view.x + view.scale * symbol.x, y = view.y + view.scale * symbol.y;
  return {x, y, x + width, y + kGdtBoxHeight};
}

std::vector<Vec2> annotation_lands(const SceneView& view, const SceneAnnotation& annotation) {
  std::vector<Vec2> lands;
  for (const Vec2 p : annotation.points) lands.push_back({view.x + view.scale * p.x, view.y + view.scale * p.y});
  return lands;
}

// Which of the sheet's views put the `index`-th mark of a kind on `parent`, in sheet order.
std::optional<std::size_t> child_of(const doc::Sheet& sheet, std::size_t parent, Kind kind, std::size_t index) {
  // Counts just the children of the asked kind, in the order add_child_marks lists them. Index 1
  // of the section marks is thus the second child with a section, whatever other children stand
  // between.
  std::size_t met = 0;
  for (std::size_t j = 0; j < sheet.views.size(); ++j) {
    const doc::View& child = sheet.views[j];
    if (child.parent != doc::number_of(sheet.views[parent])) continue;
    const bool of_kind = kind == Kind::section_mark    ? child.section.has_value()
                         : kind == Kind::detail_circle ? child.detail.has_value()
                                                       : child.auxiliary.has_value();
    if (!of_kind) continue;
    if (met++ == index) return j;
  }
  return std::nullopt;
}

PaperBox stroke_box(const Stroke& s) {
  return {std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)};
}

// Compares boxes alone, with a touch counted as a miss. A true answer settles the matter; a false
// one means the stroke may still pass by, so callers follow it with an exact test.
bool stroke_misses_box(const Stroke& s, const PaperBox& box) {
  return std::max(s.a.x, s.b.x) <= box.min_x || std::min(s.a.x, s.b.x) >= box.max_x ||
         std::max(s.a.y, s.b.y) <= box.min_y || std::min(s.a.y, s.b.y) >= box.max_y;
}

// Whether the segment from p to q runs through the inside of the box [lo, hi].
bool segment_enters(Vec2 p, Vec2 q, Vec2 lo, Vec2 hi) {
  // Boxes shrunk by a graze on both sides can turn inside out: one 0.08 wide ends up at -0.02.
  // Nothing can enter such a box.
  if (!(lo.x < hi.x) || !(lo.y < hi.y)) return false;
  return segment_inside(p, q, {lo.x, lo.y, hi.x, hi.y}).has_value();
}

// The four corners of a word on the sheet.
std::array<Vec2, 4> corners_of(const InkWord& w) {
  // u runs along the text and v across it; both are turned by the word's angle about its origin.
  // The corners come in order around the box.
  const double c = std::cos(w.angle), s = std::sin(w.angle);
  const auto at = [&](double u, double v) { return Vec2{w.origin.x + c * u - s * v, w.origin.y + s * u + c * v}; };
  return {at(w.u0, w.v0), at(w.u1, w.v0), at(w.u1, w.v1), at(w.u0, w.v1)};
}

// Whether the word's own box, shrunk by a graze, and the corners given lie apart along the
// word's two axes.
bool apart_along_axes(const InkWord& w, const std::array<Vec2, 4>& corners) {
  // Reads the corners in the word's own axes, where its box is upright, and compares ranges. An
  // overlap of 0.05 or less along either axis still counts as apart. This tries the axes of one
  // word only, so InkWord::meets asks it both ways.
  const double c = std::cos(w.angle), s = std::sin(w.angle);
  double lo_u = HUGE_VAL, hi_u = -HUGE_VAL, lo_v = HUGE_VAL, hi_v = -HUGE_VAL;
  for (const Vec2 p : corners) {
    const double dx = p.x - w.origin.x, dy = p.y - w.origin.y;
    const double u = c * dx + s * dy, v = -s * dx + c * dy;
    lo_u = std::min(lo_u, u), hi_u = std::max(hi_u, u), lo_v = std::min(lo_v, v), hi_v = std::max(hi_v, v);
  }
  return hi_u <= w.u0 + kGraze || lo_u >= w.u1 - kGraze || hi_v <= w.v0 + kGraze || lo_v >= w.v1 - kGraze;
}

bool is_table(const InkItem& item) { return item.kind == Kind::table || item.kind == Kind::title_block; }

// The words a child view prints on its parent count as its own here. The pointers lead into the
// item and hold only while its lists stay unchanged.
std::vector<const InkWord*> all_words(const InkItem& item) {
  std::vector<const InkWord*> words;
  for (const InkWord& w : item.words) words.push_back(&w);
  for (const InkWord& w : item.parent_words) words.push_back(&w);
  return words;
}

// Its lines: a view's edges and its marks on its parent, a mark's lines, a table's rulings.
std::vector<const Stroke*> all_strokes(const InkItem& item) {
  // `outline` and `measure_lines` are left out because the lines they hold are already among the
  // edges or the strokes.
  std::vector<const Stroke*> strokes;
  for (const Stroke& s : item.edges) strokes.push_back(&s);
  for (const Stroke& s : item.strokes) strokes.push_back(&s);
  return strokes;
}


// Whether the words or lines of `mark` stand on the table or title block `table`.
bool on_table(const InkItem& mark, const InkItem& table) {
  // A table gets its frame from its rulings; without one there is no area to stand on.
  if (!table.frame) return false;
  const PaperBox& f = *table.frame;
  // Shrinking the frame lets a line that runs along the table's border pass as not standing on it.
  const PaperBox inside{f.min_x + kGraze, f.min_y + kGraze, f.max_x - kGraze, f.max_y - kGraze};
  for (const InkWord* w : all_words(mark)) {
    if (w->box.overlaps(inside)) return true;
  }
  for (const Stroke* s : all_strokes(mark)) {
    // The box test is cheap and spares most far-off strokes the exact one.
    if (!stroke_misses_box(*s, inside) &&
        segment_enters(s->a, s->b, {inside.min_x, inside.min_y}, {inside.max_x, inside.max_y})) {
      return true;
    }
  }
  return false;
}

// Compares whole pictures, so a view's frame counts as filled even where its edges leave blank
// paper. Frames that merely share an edge stand apart: 0 to 50 beside 50 to 90 do not meet.
bool frames_meet(const InkItem& a, const InkItem& b) {
  const bool pictured_a = a.kind == Kind::view || is_table(a), pictured_b = b.kind == Kind::view || is_table(b);
  if (!pictured_a || !pictured_b || !a.frame || !b.frame) return false;
  const PaperBox& p = *a.frame;
  const PaperBox& q = *b.frame;
  return p.min_x < q.max_x - kTouch && q.min_x < p.max_x - kTouch && p.min_y < q.max_y - kTouch &&
         q.min_y < p.max_y - kTouch;
}

}  // namespace sheet_ink_detail

using namespace sheet_ink_detail;

// Measures a text twice: as a box in its own axes, which turns with it and serves the exact tests,
// and as an upright box on the page, which serves the quick ones.
InkWord InkWord::of(const plot::PlotText& text) {
  const double h = plot::text_height(text.style);
  const double w = plot::pdf_text_width(text.text, h);
  InkWord word;
  // Align 1 centres the text on its origin, 2 ends it there, and other values start it there. For
  // a width of 20, u0 is -10, -20 or 0.
  word.u0 = text.align == 1 ? -w / 2.0 : text.align == 2 ? -w : 0.0;
  word.u1 = word.u0 + w;
  // A text set on its middle has its base lowered by 0.36 of its height. At height 5 the box then
  // runs from -3.05 to 2.2, against -1.25 to 4 for a text standing on its base.
  const double base = text.middle != 0 ? -0.36 * h : 0.0;
  word.v0 = base - 0.25 * h;
  word.v1 = base + 0.8 * h;
  word.origin = {text.x, text.y};
  // An angle that is not finite is read as 0, since its cosine and sine would spoil the later
  // comparisons.
  word.angle = std::isfinite(text.angle) ? text.angle : 0.0;
  word.box = paper_box(text_box(text));
  return word;
}

// Gives an upright box the form of a word, so that a GD&T frame is weighed against words and lines
// like a text. The origin is the box's lower left corner.
InkWord InkWord::square(const PaperBox& box) {
  InkWord word;
  word.box = box;
  word.origin = {box.min_x, box.min_y};
  word.u1 = box.max_x - box.min_x;
  word.v1 = box.max_y - box.min_y;
  return word;
}

// Stands for a balloon's circle. The radius above zero switches crossed_by to a distance test, and
// that test reads the origin as the centre, hence the move.
InkWord InkWord::disc(Vec2 centre, double radius) {
  InkWord word = square({centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius});
  word.origin = centre;
  word.radius = radius;
  return word;
}

bool InkWord::crossed_by(const Stroke& stroke) const {
  if (stroke_misses_box(stroke, box)) return false;
  if (radius > 0.0) {
    const Vec2 d{stroke.b.x - stroke.a.x, stroke.b.y - stroke.a.y};
    const double l2 = d.x * d.x + d.y * d.y;
    // Finds how far along the stroke its nearest point to the centre lies, held between its ends.
    // A stroke of no length is taken as its start point, which avoids a division by zero.
    const double t =
        l2 > 1e-18 ? std::clamp(((origin.x - stroke.a.x) * d.x + (origin.y - stroke.a.y) * d.y) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(stroke.a.x + t * d.x - origin.x, stroke.a.y + t * d.y - origin.y) < radius - kGraze;
  }
  const double c = std::cos(angle), s = std::sin(angle);
  // The stroke is turned into the word's axes instead of the word into the sheet's, so that the
  // box to test is upright.
  const auto own = [&](Vec2 p) {
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return Vec2{c * dx + s * dy, -s * dx + c * dy};
  };
  return segment_enters(own(stroke.a), own(stroke.b), {u0 + kGraze, v0 + kGraze}, {u1 - kGraze, v1 - kGraze});
}

// Two turned boxes are apart when an axis of either one parts them, so both are asked. The page
// boxes of two slanted words can overlap while the words themselves stand clear, and this is why
// the first test alone does not settle it.
bool InkWord::meets(const InkWord& other) const {
  if (!box.overlaps(other.box)) return false;
  return !apart_along_axes(*this, corners_of(other)) && !apart_along_axes(other, corners_of(*this));
}

// The box around everything the item prints, its marks on its parent included; none for an item
// without ink.
std::optional<PaperBox> ink_extent(const InkItem& item) {
  std::optional<PaperBox> all;
  const auto add = [&](const PaperBox& b) {
    all = all ? PaperBox{std::min(all->min_x, b.min_x), std::min(all->min_y, b.min_y), std::max(all->max_x, b.max_x),
                         std::max(all->max_y, b.max_y)}
              : b;
  };
  for (const PaperBox& b : item.boxes) add(b);
  for (const PaperBox& b : item.on_parent) add(b);
  for (const InkWord& w : item.words) add(w.box);
  for (const InkWord& w : item.parent_words) add(w.box);
  if (item.frame) add(*item.frame);
  for (const std::vector<Stroke>* strokes : {&item.strokes, &item.edges, &item.measure_lines}) {
    for (const Stroke& s : *strokes) add(stroke_box(s));
  }
  // This margin is wider than the distances inks_meet allows for, such as the 0.1 a line may stand
  // off another in lies_along. Two items that meet therefore have extents that overlap, and
  // extents can be compared first.
  constexpr double kNear = 1.0;
  if (all) all = PaperBox{all->min_x - kNear, all->min_y - kNear, all->max_x + kNear, all->max_y + kNear};
  return all;
}

// Asks whether a mark comes near enough to a view's picture for the real edges to matter. Words,
// boxes and measured lines count; other strokes, such as extension lines and leaders, do not.
bool reaches_into(const InkItem& mark, const PaperBox& picture) {
  const auto inside = [&](const PaperBox& b) { return b.overlaps(picture); };
  if (std::any_of(mark.words.begin(), mark.words.end(), [&](const InkWord& w) { return inside(w.box); })) return true;
  if (std::any_of(mark.boxes.begin(), mark.boxes.end(), inside)) return true;
  // A radius or a diameter runs across its circle by rule.
  if (mark.kind == Kind::dimension && !mark.lands.empty()) return false;
  return std::any_of(mark.measure_lines.begin(), mark.measure_lines.end(),
                     [&](const Stroke& s) { return segment_inside(s.a, s.b, picture).has_value(); });
}

// Must list the tables in the order printed_tables builds them, because sheet_ink gives entry t
// the ink of the scene's table t.
std::vector<SheetItem> table_items(const doc::Sheet& sheet) {
  std::vector<SheetItem> items;
  for (const doc::View& view : sheet.views) {
    for (const doc::HoleTable& table : view.holeTables) items.push_back({sheet_record(table), "hole table"});
    for (const doc::BendTable& table : view.bendTables) items.push_back({sheet_record(table), "bend table"});
  }
  for (const doc::BomTable& table : sheet.boms) items.push_back({sheet_record(table), "parts list"});
  for (const doc::RevisionTable& table : sheet.revisionTables) items.push_back({sheet_record(table), "revision table"});
  return items;
}

namespace sheet_ink_detail {

bool is_mark(const InkItem& item) {
  return item.kind == Kind::dimension || item.kind == Kind::annotation || item.kind == Kind::gdt;
}

// Where the two segments cross at a point inside both, by more than a graze: two lines that only
// meet end to end, or touch, do not.
std::optional<Vec2> crossing(const Stroke& s, const Stroke& t) {
  // Segments whose boxes stand apart cannot cross; this settles most pairs without a division.
  if (std::max(s.a.x, s.b.x) < std::min(t.a.x, t.b.x) || std::max(t.a.x, t.b.x) < std::min(s.a.x, s.b.x) ||
      std::max(s.a.y, s.b.y) < std::min(t.a.y, t.b.y) || std::max(t.a.y, t.b.y) < std::min(s.a.y, s.b.y)) {
    return std::nullopt;
  }
  const Vec2 d{s.b.x - s.a.x, s.b.y - s.a.y}, e{t.b.x - t.a.x, t.b.y - t.a.y};
  const double dd = d.x * d.x + d.y * d.y, ee = e.x * e.x + e.y * e.y;
  if (dd < 1e-18 || ee < 1e-18) return std::nullopt;
  const double denominator = d.x * e.y - d.y * e.x;
  // Divided by both lengths the cross product is the sine of the angle between the lines, so the
  // limit does not depend on how long they are. Parallel lines have no single crossing and are
  // left to lies_along.
  if (std::fabs(denominator) < 1e-12 * std::sqrt(dd * ee)) return std::nullopt;
  const Vec2 w{t.a.x - s.a.x, t.a.y - s.a.y};
  // u and v tell how far along s and t the lines meet, as fractions. For s from (0, 0) to (10, 0)
  // and t from (4, -5) to (4, 5), u is 0.4, v is 0.5 and the point is (4, 0).
  const double u = (w.x * e.y - w.y * e.x) / denominator;
  const double v = (w.x * d.y - w.y * d.x) / denominator;
  if (!(u > 0.0 && u < 1.0 && v > 0.0 && v < 1.0)) return std::nullopt;
  const double ls = std::sqrt(dd), lt = std::sqrt(ee);
  // The fractions are turned into lengths so that the graze is the same for short and long lines.
  // The point must lie more than 0.05 from all four ends, so a corner or a line that stops on
  // another is no crossing.
  if (!(u * ls > kGraze && (1.0 - u) * ls > kGraze && v * lt > kGraze && (1.0 - v) * lt > kGraze)) return std::nullopt;
  return Vec2{s.a.x + u * d.x, s.a.y + u * d.y};
}

bool strokes_cross(const Stroke& s, const Stroke& t) { return crossing(s, t).has_value(); }

// Where a curve drawn in short strokes, each starting where the last ended, passes through the
// inside of `t` at a joint, from one side of it to the other: a crossing no one stroke of it shows.
std::optional<Vec2> joint_crossing(std::span<const Stroke> chain, const Stroke& t) {
  const Vec2 e{t.b.x - t.a.x, t.b.y - t.a.y};
  const double ee = e.x * e.x + e.y * e.y;
  if (ee < 1e-18) return std::nullopt;
  const double lt = std::sqrt(ee);
  const double x0 = std::min(t.a.x, t.b.x) - kGraze, x1 = std::max(t.a.x, t.b.x) + kGraze;
  const double y0 = std::min(t.a.y, t.b.y) - kGraze, y1 = std::max(t.a.y, t.b.y) + kGraze;
  // Signed distance from the line through t, positive on the left as one goes from t.a to t.b.
  const auto side = [&](Vec2 p) { return (e.x * (p.y - t.a.y) - e.y * (p.x - t.a.x)) / lt; };
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const Vec2 p = chain[i].a;
    if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
    const Vec2 q = chain[i - 1].b;
    // Strokes that follow one another in the list without touching are separate lines, not a
    // joint.
    if ((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) > 1e-18) continue;
    const double along = ((p.x - t.a.x) * e.x + (p.y - t.a.y) * e.y) / lt;
    // The joint has to lie on t within a graze and clear of its ends. crossing passes over this
    // case because each of the two strokes has its end there.
    if (along <= kGraze || along >= lt - kGraze || std::fabs(side(p)) > kGraze) continue;
    // Opposite signs mean that the curve goes from one side to the other. A curve that touches t
    // and turns back gives equal signs and does not count.
    if (side(chain[i - 1].a) * side(chain[i].b) < 0.0) return p;
  }
  return std::nullopt;
}

// Whether the two segments lie along one line over more than a graze of their lengths, as a line
// drawn over another reads as one.
bool lies_along(const Stroke& s, const Stroke& t) {
  constexpr double kSameWay = 0.01;  // about half a degree, as a sine
  constexpr double kOnLine = 0.1;
  const Vec2 d{s.b.x - s.a.x, s.b.y - s.a.y}, e{t.b.x - t.a.x, t.b.y - t.a.y};
  const double ls = std::hypot(d.x, d.y), lt = std::hypot(e.x, e.y);
  if (ls < 1e-9 || lt < 1e-9) return false;
  if (std::fabs(d.x * e.y - d.y * e.x) / (ls * lt) > kSameWay) return false;
  const Vec2 u{d.x / ls, d.y / ls};
  // Distance from the endless line through s. Both ends of t must keep within 0.1 of it, as the
  // angle test alone would let a parallel line far away pass.
  const auto off = [&](Vec2 p) { return std::fabs((p.x - s.a.x) * u.y - (p.y - s.a.y) * u.x); };
  if (off(t.a) > kOnLine || off(t.b) > kOnLine) return false;
  // Places t's ends along s, measured from s.a. With s 10 long and t from 8 to 15, the shared part
  // is 10 - 8 = 2; lines laid end to end share 0 and do not count.
  const double ta = (t.a.x - s.a.x) * u.x + (t.a.y - s.a.y) * u.y, tb = (t.b.x - s.a.x) * u.x + (t.b.y - s.a.y) * u.y;
  return std::min(ls, std::max(ta, tb)) - std::max(0.0, std::min(ta, tb)) > kGraze;
}

// A crossing where either mark's lines run by rule: through a circle's centre that a radius or a
// diameter is measured from (concentric diameters cross there), or in a datum's triangle, which
// stands on the line of what it marks.
bool by_rule(Vec2 at, const InkItem& a, const InkItem& b) {
  constexpr double kSamePlace = 0.5;
  constexpr double kTriangle = 3.0;
  for (const InkItem* item : {&a, &b}) {
    if (item->kind != Kind::dimension && item->kind != Kind::gdt) continue;
    // A triangle takes up room around its point, so a GD&T symbol excuses crossings within 3 of
    // its points, while a dimension does so only within 0.5 of its centre. Annotations excuse none
    // here.
    const double near = item->kind == Kind::gdt ? kTriangle : kSamePlace;
    for (const Vec2 p : item->lands) {
      if (std::hypot(p.x - at.x, p.y - at.y) < near) return true;
    }
  }
  return false;
}

std::vector<Vec2> gdt_lands(const SceneView& view, const SceneGdt& symbol) {
  std::vector<Vec2> lands;
  for (const Vec2 p : symbol.points) lands.push_back({view.x + view.scale * p.x, view.y + view.scale * p.y});
  return lands;
}

// Tries single strokes first and then the joints of either list, since either may be the bent
// curve. Both spans must be in drawn order, as joint_crossing reads neighbours.
bool strokes_cross_any(std::span<const Stroke> a, std::span<const Stroke> b) {
  for (const Stroke& s : a) {
    for (const Stroke& t : b) {
      if (strokes_cross(s, t)) return true;
    }
  }
  for (const Stroke& t : b) {
    if (joint_crossing(a, t)) return true;
  }
  for (const Stroke& s : a) {
    if (joint_crossing(b, s)) return true;
  }
  return false;
}

// The lines a dimension measures along, placed on the sheet: its dimension line, the line of a
// radius or a diameter, an angle's arc in short strokes; and the centre a radius or a diameter is
// measured from.
void add_measured(const SceneView& view, const SceneDimension& dimension, InkItem& item) {
  const ink::Placement place = ink::placement(view);
  if (dimension.kind == "angular") {
    const AngularLayout layout = angular_layout(dimension);
    // A dimension that cannot be laid out gets no measured lines, and the tests that rest on them
    // find nothing.
    if (!layout.valid) return;
    CurveGeometry arc;
    arc.kind = CurveGeometryKind::arc;
    arc.center = place.at(layout.vertex);
    // The layout's radius is in the view's units and grows with its scale; a scale that is zero,
    // negative or not finite counts as 1.
    arc.radius = layout.radius * (std::isfinite(place.scale) && place.scale > 0.0 ? place.scale : 1.0);
    arc.start_angle = layout.start_angle;
    arc.end_angle = layout.end_angle;
    append_strokes(arc, item.measure_lines);
    // Tells mark_crosses_view to object to mere crossings of the part's lines, which it lets pass
    // for straight dimension lines.
    item.along_arc = true;
    return;
  }
  // Ordinate dimensions are given no measured line, so two of them do not count as crossing in
  // mark_lines_cross.
  if (dimension.kind == "ordinate_x" || dimension.kind == "ordinate_y") return;
  const LinearLayout layout = linear_layout(dimension);
  if (!layout.valid) return;
  if (layout.radial) {
    item.measure_lines.push_back({place.at(layout.first), place.at(layout.second)});
    // A radius starts at its centre, so its first point is taken; otherwise the centre is halfway,
    // as (6, 0) is for ends at (2, 0) and (10, 0). by_rule excuses crossings at this point.
    item.lands.push_back(place.at(dimension.kind == "radial" ? layout.first
                                                              : scale2(add2(layout.first, layout.second), 0.5)));
  } else {
    item.measure_lines.push_back({place.at(layout.first_foot), place.at(layout.second_foot)});
  }
}

}  // namespace sheet_ink_detail

// The paper a list of strokes reaches, grown by a graze; none for no strokes.
std::optional<PaperBox> strokes_extent(std::span<const Stroke> strokes) {
  if (strokes.empty()) return std::nullopt;
  PaperBox all = stroke_box(strokes.front());
  for (const Stroke& s : strokes) {
    const PaperBox b = stroke_box(s);
    all = {std::min(all.min_x, b.min_x), std::min(all.min_y, b.min_y), std::max(all.max_x, b.max_x),
           std::max(all.max_y, b.max_y)};
  }
  // joint_crossing accepts a joint up to a graze off a line, so the reach needs this margin or
  // strokes_within could drop such a line.
  return PaperBox{all.min_x - kGraze, all.min_y - kGraze, all.max_x + kGraze, all.max_y + kGraze};
}

// The strokes whose boxes reach `reach`, edges included.
std::vector<const Stroke*> strokes_within(std::span<const Stroke> strokes, const PaperBox& reach) {
  // Leaving strokes out breaks the run of neighbours, so the result suits tests of single strokes
  // but cannot serve as a chain for joint_crossing. The pointers lead into the caller's strokes.
  std::vector<const Stroke*> near;
  for (const Stroke& s : strokes) {
    if (std::max(s.a.x, s.b.x) >= reach.min_x && std::min(s.a.x, s.b.x) <= reach.max_x &&
        std::max(s.a.y, s.b.y) >= reach.min_y && std::min(s.a.y, s.b.y) <= reach.max_y) {
      near.push_back(&s);
    }
  }
  return near;
}

// Decides whether the lines of two marks could be misread. The order matters: dimension lines laid
// along one another count before any excuse is weighed, then leaders to one place are let off, and
// only then are crossings sought.
bool mark_lines_cross(const InkItem& a, const InkItem& b) {
  if (!is_mark(a) || !is_mark(b)) return false;
  // The lines a dimension measures along are among its strokes.
  const std::optional<PaperBox> reach_a = strokes_extent(a.strokes), reach_b = strokes_extent(b.strokes);
  if (!reach_a || !reach_b || !reach_a->overlaps(*reach_b)) return false;
  // Two dimension lines laid along one another read as one chain.
  for (const Stroke& s : a.measure_lines) {
    for (const Stroke& t : b.measure_lines) {
      // Asked both ways because the distance is taken from the first line. From a short line, the
      // far ends of a long one at a slight angle stray beyond 0.1; from the long one, the short
      // line's ends may not.
      if (lies_along(s, t) || lies_along(t, s)) return true;
    }
  }
  if (a.kind == Kind::annotation || b.kind == Kind::annotation) {
    // Leaders that point at one place cannot be followed to the wrong one.
    constexpr double kSamePlace = 0.5;
    for (const Vec2 p : a.lands) {
      for (const Vec2 q : b.lands) {
        if (std::hypot(p.x - q.x, p.y - q.y) < kSamePlace) return false;
      }
    }
  }
  const auto crossed = [&](std::span<const Stroke> mine, std::span<const Stroke> theirs) {
    // A line meets the other mark's lines, at a point or at a joint, only within their reach: of
    // two crowded marks, few lines of either come near the other, and only those are weighed.
    const std::optional<PaperBox> reach_mine = strokes_extent(mine), reach_theirs = strokes_extent(theirs);
    if (!reach_mine || !reach_theirs) return false;
    const std::vector<const Stroke*> near_mine = strokes_within(mine, *reach_theirs);
    const std::vector<const Stroke*> near_theirs = strokes_within(theirs, *reach_mine);
    for (const Stroke* s : near_mine) {
      for (const Stroke* t : near_theirs) {
        const std::optional<Vec2> at = crossing(*s, *t);
        if (at && !by_rule(*at, a, b)) return true;
      }
    }
    // The chain is passed whole, as its joints need every neighbour; only the lines it is tried
    // against are narrowed down. Each mark takes its turn as the chain.
    for (const auto& [chain, lines] : {std::pair{mine, &near_theirs}, std::pair{theirs, &near_mine}}) {
      for (const Stroke* t : *lines) {
        const std::optional<Vec2> at = joint_crossing(chain, *t);
        if (at && !by_rule(*at, a, b)) return true;
      }
    }
    return false;
  };
  // Two dimensions' extension lines may cross where they meet at a corner the part rounds off, as a
  // print marks the corner; a dimension's line or arc across the other's lines reads wrong.
  if (a.kind == Kind::dimension && b.kind == Kind::dimension) {
    // Measured lines are tried against all strokes of the other, which leaves out the pairs where
    // neither is a measured line.
    return crossed(a.measure_lines, b.strokes) || crossed(b.measure_lines, a.strokes);
  }
  return crossed(a.strokes, b.strokes);
}

// Decides whether a mark's lines clash with a view's. A straight dimension line may cross the
// part's outline but not run along it, where it would read as an edge; an angle's arc may do
// neither.
bool mark_crosses_view(const InkItem& mark, const InkItem& view) {
  if (!is_mark(mark) || view.kind != Kind::view) return false;
  // For a view with a parent, `strokes` holds the marks it puts on that parent, such as a section
  // line. All of the mark's lines are tried against those, not just the measured ones.
  if (view.parent && strokes_cross_any(mark.strokes, view.strokes)) return true;
  for (const Stroke& line : mark.measure_lines) {
    for (const Stroke& part : view.outline) {
      if (lies_along(line, part) || (mark.along_arc && strokes_cross(line, part))) return true;
    }
  }
  if (mark.along_arc) {
    for (const Stroke& part : view.outline) {
      // The arc is in short strokes and may pass through an edge right at a joint, which
      // strokes_cross does not see.
      if (joint_crossing(mark.measure_lines, part)) return true;
    }
  }
  return false;
}

// Holds if any one of the tests does. Each test that treats its two items differently is asked
// both ways, so the order of a and b does not change the answer.
bool inks_meet(const InkItem& a, const InkItem& b) {
  // Walked in place: a search weighs every item against every place it tries.
  const auto any_word = [](const InkItem& item, const auto& is) {
    return std::any_of(item.words.begin(), item.words.end(), is) ||
           std::any_of(item.parent_words.begin(), item.parent_words.end(), is);
  };
  const auto any_stroke = [](const InkItem& item, const auto& is) {
    return std::any_of(item.edges.begin(), item.edges.end(), is) ||
           std::any_of(item.strokes.begin(), item.strokes.end(), is);
  };
  if (any_word(a, [&](const InkWord& p) { return any_word(b, [&](const InkWord& q) { return p.meets(q); }); })) {
    return true;
  }
  const auto lines_cross_words = [&](const InkItem& lines, const InkItem& words) {
    return any_word(words, [&](const InkWord& w) {
      return any_stroke(lines, [&](const Stroke& s) { return w.crossed_by(s); });
    });
  };
  if (lines_cross_words(a, b) || lines_cross_words(b, a)) return true;
  if (mark_lines_cross(a, b)) return true;
  if (mark_crosses_view(a, b) || mark_crosses_view(b, a)) return true;
  if (frames_meet(a, b)) return true;
  // Two tables are left to the tests of words, lines and frames above; this one is for other items
  // that stand on a table, even on a blank part of it.
  if (is_table(b) && !is_table(a) && on_table(a, b)) return true;
  if (is_table(a) && !is_table(b) && on_table(b, a)) return true;
  return false;
}

// Runs in a fixed order: make all items, hand out the texts, hand out the curves, set the frames,
// and then add what only the scene knows, such as measured lines and lands. Ink whose owner has no
// item is passed over.
std::vector<InkItem> sheet_ink(const doc::Sheet& sheet, const SheetScene& scene, const plot::SheetPlot& plot,
                               const PlotOwners& owners) {
  std::vector<InkItem> items;
  // Leads from a kind, a view and an index to the item's place in `items`.
  std::map<std::tuple<Kind, std::size_t, std::size_t>, std::size_t> slot;
  const std::size_t views = std::min(sheet.views.size(), scene.views.size());
  // Views come first, so that a view's index is also its item's index; item_of counts on this when
  // it sets a child's parent.
  for (std::size_t i = 0; i < views; ++i) {
    slot[{Kind::view, i, 0}] = items.size();
    items.push_back({{sheet_record(sheet.views[i]), sheet.views[i].name}, Kind::view, i, 0});
  }
  for (std::size_t i = 0; i < views; ++i) {
    const doc::View& view = sheet.views[i];
    for (std::size_t k = 0; k < view.dimensions.size(); ++k) {
      slot[{Kind::dimension, i, k}] = items.size();
      items.push_back({{sheet_record(view.dimensions[k]), "dimension"}, Kind::dimension, i, k});
    }
    for (std::size_t k = 0; k < view.annotations.size(); ++k) {
      slot[{Kind::annotation, i, k}] = items.size();
      items.push_back({{sheet_record(view.annotations[k]), std::string(annotation_kind_name(view.annotations[k].kind))},
                       Kind::annotation, i, k});
    }
    for (std::size_t k = 0; k < view.gdt.size(); ++k) {
      slot[{Kind::gdt, i, k}] = items.size();
      items.push_back({{sheet_record(view.gdt[k]), std::string(gdt_kind_name(view.gdt[k].kind))}, Kind::gdt, i, k});
    }
  }
  const std::vector<SheetItem> tables = table_items(sheet);
  // A view's tags are the words of its first chart, which the scene lists first among its tables.
  std::map<std::size_t, std::size_t> chart_of_view;
  {
    // Runs over the charts of all views to find where each view's charts begin. If the first view
    // has two hole tables and a bend table, its tags go to table 0 and those of the next view with
    // charts to table 3.
    std::size_t t = 0;
    for (std::size_t i = 0; i < sheet.views.size(); ++i) {
      const std::size_t charts = sheet.views[i].holeTables.size() + sheet.views[i].bendTables.size();
      if (charts > 0 && i < views) chart_of_view[i] = t;
      t += charts;
    }
  }
  // The two lists match by position, so a table missing from either end gets no item.
  for (std::size_t t = 0; t < tables.size() && t < scene.tables.size(); ++t) {
    slot[{Kind::table, 0, t}] = items.size();
    items.push_back({tables[t], Kind::table, 0, t});
  }
  if (sheet.titleBlock && !scene.title_blocks.empty()) {
    slot[{Kind::title_block, 0, 0}] = items.size();
    items.push_back({{sheet_record(*sheet.titleBlock), "title block"}, Kind::title_block, 0, 0});
  }

  // A child view's marks on its parent are the child's own ink.
  const auto child_mark = [](Kind kind) {
    return kind == Kind::section_mark || kind == Kind::detail_circle || kind == Kind::auxiliary_arrow;
  };
  // Finds the item that an owner's ink belongs to: a caption goes to its view, a tag to the view's
  // first chart, a child's mark to the child. The pointer stays good because `items` no longer
  // grows after this point.
  const auto item_of = [&](const InkOwner& owner) -> InkItem* {
    InkOwner key = owner;
    if (owner.kind == Kind::caption) key = {Kind::view, owner.view, 0};
    if (owner.kind == Kind::tag) {
      const auto chart = chart_of_view.find(owner.view);
      if (chart == chart_of_view.end()) return nullptr;
      key = {Kind::table, 0, chart->second};
    }
    if (child_mark(owner.kind)) {
      if (owner.view >= views) return nullptr;
      const std::optional<std::size_t> child = child_of(sheet, owner.view, owner.kind, owner.index);
      if (!child) return nullptr;
      key = {Kind::view, *child, 0};
      // Besides finding the child, this notes which view carries its marks; mark_crosses_view
      // relies on it.
      items[*child].parent = owner.view;
    }
    const auto found = slot.find({key.kind, key.view, key.index});
    return found == slot.end() ? nullptr : &items[found->second];
  };

  for (std::size_t n = 0; n < plot.texts.size() && n < owners.texts.size(); ++n) {
    const InkOwner& owner = owners.texts[n];
    InkItem* item = item_of(owner);
    if (item == nullptr) continue;
    const InkWord word = InkWord::of(plot.texts[n]);
    if (child_mark(owner.kind)) {
      // Kept apart from the child's own boxes, so that past_edges does not judge the child by
      // words that stand on its parent.
      item->on_parent.push_back(word.box);
      item->parent_words.push_back(word);
      continue;
    }
    item->boxes.push_back(word.box);
    item->words.push_back(word);
    if (owner.kind == Kind::caption) item->caption = word.box;
  }
  // A view's edges make one picture; a table's or a title block's rulings its frame.
  std::vector<std::pair<PaperBox, bool>> frames(items.size(), {PaperBox{}, false});
  for (std::size_t n = 0; n < plot.curves.size() && n < owners.curves.size(); ++n) {
    const InkOwner& owner = owners.curves[n];
    InkItem* item = item_of(owner);
    if (item == nullptr) continue;
    const CurveGeometry& curve = plot.curves[n].curve;
    const bool whole = owner.kind == Kind::view || owner.kind == Kind::table || owner.kind == Kind::title_block;
    if (whole) {
      // The distance from the start of `items` gives the item's index, and so its frame.
      auto& [box, started] = frames[static_cast<std::size_t>(item - items.data())];
      const PaperBox one = curve_box(curve);
      add_to(box, started, one.min_x, one.min_y);
      add_to(box, started, one.max_x, one.max_y);
      append_strokes(curve, item->edges);
      const std::uint8_t pen = plot.curves[n].pen;
      // Only lines of the part itself go into the outline. Lines in other pens count as edges but
      // are not held against a dimension laid along them.
      const bool part = pen == plot::pens::visible || pen == plot::pens::cut || pen == plot::pens::thread ||
                        pen == plot::pens::thread_dashed;
      if (owner.kind == Kind::view && part) append_strokes(curve, item->outline);
    } else if (owner.kind == Kind::annotation && curve.kind == CurveGeometryKind::circle) {
      // A balloon's circle is as solid as its number.
      item->boxes.push_back(curve_box(curve));
      item->words.push_back(InkWord::disc(curve.center, curve.radius));
    } else {
      append_strokes(curve, item->strokes);
    }
  }
  for (std::size_t n = 0; n < items.size(); ++n) {
    // An item without such curves keeps no frame, and frames_meet and on_table then leave it out.
    if (!frames[n].second) continue;
    items[n].boxes.insert(items[n].boxes.begin(), frames[n].first);
    items[n].frame = frames[n].first;
  }
  for (InkItem& item : items) {
    // The index is checked because the scene may hold fewer marks than the sheet; such a mark
    // keeps the ink it has.
    if (item.kind == Kind::dimension && item.index < scene.views[item.view].dimensions.size()) {
      add_measured(scene.views[item.view], scene.views[item.view].dimensions[item.index], item);
    }
    if (item.kind == Kind::annotation && item.index < scene.views[item.view].annotations.size()) {
      item.lands = annotation_lands(scene.views[item.view], scene.views[item.view].annotations[item.index]);
    }
    if (item.kind == Kind::gdt && item.index < scene.views[item.view].gdt.size()) {
      item.lands = gdt_lands(scene.views[item.view], scene.views[item.view].gdt[item.index]);
      const PaperBox frame = gdt_frame(scene.views[item.view], scene.views[item.view].gdt[item.index]);
      item.boxes.push_back(frame);
      // The frame also counts as a word, so that a line through a blank part of it is found.
      item.words.push_back(InkWord::square(frame));
    }
  }
  return items;
}

// Gives the ink of the first mark of a kind in the view without plotting a sheet. The words,
// boxes, strokes and lands are gathered as sheet_ink gathers them, so inks_meet judges the result
// alike. The item's record, view and index are not filled in here.
InkItem mark_ink(const SceneView& view, InkOwner::Kind kind, bool asme) {
  plot::SheetPlot plot;
  RecordEnds ends;
  if (kind == Kind::dimension) plot_dimensions(plot, view, asme, &ends);
  else if (kind == Kind::annotation) plot_annotations(plot, view, asme, &ends);
  else plot_gdt_symbols(plot, view, &ends);
  InkItem ink;
  ink.kind = kind;
  // The ends tell where each record's ink stops, so the first end is the number of texts, or
  // curves, that the first mark plotted. With no ends nothing is taken.
  const std::size_t texts = ends.texts.empty() ? 0 : ends.texts.front();
  const std::size_t curves = ends.curves.empty() ? 0 : ends.curves.front();
  for (std::size_t n = 0; n < texts; ++n) {
    ink.boxes.push_back(paper_box(text_box(plot.texts[n])));
    ink.words.push_back(InkWord::of(plot.texts[n]));
  }
  for (std::size_t n = 0; n < curves; ++n) {
    const CurveGeometry& curve = plot.curves[n].curve;
    if (kind == Kind::annotation && curve.kind == CurveGeometryKind::circle) {
      ink.boxes.push_back(curve_box(curve));
      ink.words.push_back(InkWord::disc(curve.center, curve.radius));
    } else {
      append_strokes(curve, ink.strokes);
    }
  }
  if (kind == Kind::gdt && !view.gdt.empty()) {
    ink.lands = gdt_lands(view, view.gdt.front());
    ink.boxes.push_back(gdt_frame(view, view.gdt.front()));
    // The box is the frame added on the line before, so the order of these two steps matters.
    ink.words.push_back(InkWord::square(ink.boxes.back()));
  }
  if (kind == Kind::annotation && !view.annotations.empty()) ink.lands = annotation_lands(view, view.annotations.front());
  if (kind == Kind::dimension && !view.dimensions.empty()) add_measured(view, view.dimensions.front(), ink);
  return ink;
}

// Gives the furthest reach of the boxes past each edge of the page. On a page 297 wide, a box from
// -2 to 300 is 2 past the left and 3 past the right.
PastEdges past_edges(std::span<const PaperBox> boxes, double width, double height) {
  constexpr double kTolerance = 1e-6;
  PastEdges past;
  for (const PaperBox& box : boxes) {
    past.left = std::max(past.left, -box.min_x);
    past.bottom = std::max(past.bottom, -box.min_y);
    past.right = std::max(past.right, box.max_x - width);
    past.top = std::max(past.top, box.max_y - height);
  }
  for (double* edge : {&past.left, &past.right, &past.bottom, &past.top}) {
    // Rounding can leave an edge a hair outside the page; anything up to the tolerance is put back
    // to 0 so that it does not count.
    if (!(*edge > kTolerance)) *edge = 0.0;
  }
  return past;
}

namespace sheet_ink_detail {

// What of the item's own ink the page must hold: a view's picture and caption without its marks on
// its parent; a mark's or a table's words and lines.
std::vector<PaperBox> own_ink(const InkItem& item) {
  std::vector<PaperBox> boxes = item.boxes;
  // A view's `strokes` are its marks on its parent and are skipped; its picture is already in the
  // boxes through its frame. For the rest, the strokes are added, as their boxes hold only words,
  // circles and frames.
  if (item.kind != Kind::view) {
    for (const Stroke& s : item.strokes) {
      boxes.push_back({std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)});
    }
  }
  return boxes;
}

}  // namespace sheet_ink_detail

SheetFindings sheet_findings(std::span<const InkItem> items, double width, double height) {
  SheetFindings found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Starts after i, so each pair is weighed once and reported once, and no item is weighed
    // against itself.
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (inks_meet(items[i], items[j])) found.overlaps.push_back({items[i].item, items[j].item});
    }
  }
  for (const InkItem& item : items) {
    const PastEdges past = past_edges(own_ink(item), width, height);
    if (past.any()) found.off_sheet.push_back({item.item, past});
  }
  return found;
}

// Looks at the sheet from the named records' side: it lists the other items they meet, and the
// edges that they themselves pass. Trouble between items that are not named is left out.
ItemFindings findings_for(std::span<const InkItem> items, std::span<const SheetRecord> records, double width,
                          double height) {
  const auto named = [&](const InkItem& item) {
    return std::find(records.begin(), records.end(), item.item.record) != records.end();
  };
  ItemFindings found;
  for (std::size_t j = 0; j < items.size(); ++j) {
    // Named items are not listed as overlapped, so two named marks that print over one another are
    // not reported here.
    if (named(items[j])) continue;
    bool covered = false;
    // Stops at the first named item that meets this one, so an item under several marks is listed
    // once.
    for (std::size_t i = 0; i < items.size() && !covered; ++i) {
      covered = named(items[i]) && inks_meet(items[i], items[j]);
    }
    if (covered) found.overlaps.push_back(items[j].item);
  }
  for (const InkItem& item : items) {
    if (!named(item)) continue;
    const PastEdges past = past_edges(own_ink(item), width, height);
    if (past.any()) found.off_sheet.push_back({item.item, past});
  }
  return found;
}

}  // namespace kelvo::drawing
