// The sheet's edge and every view's edges, hatching, child-view marks, break lines, tags and
// caption; the dimensions, annotations, frames and tables have plotters of their own.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "drawing/section_hatching.hpp"
#include "drawing/sheet_plotting.hpp"
#include "plot_ink.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::drawing {

namespace ink {

void line(plot::SheetPlot& plot, std::uint8_t pen, Vec2 from, Vec2 to, bool highlight) {
  plot.curves.push_back(plot::plot_line(pen, from, to, highlight ? 1 : 0));
}

void view_line(plot::SheetPlot& plot, const Placement& place, std::uint8_t pen, Vec2 from, Vec2 to, bool highlight) {
  line(plot, pen, place.at(from), place.at(to), highlight);
}

void circle(plot::SheetPlot& plot, std::uint8_t pen, Vec2 centre, double radius, bool highlight) {
  plot.curves.push_back(plot::plot_circle(pen, centre, radius, highlight ? 1 : 0));
}

void arrowhead(plot::SheetPlot& plot, std::uint8_t pen, Vec2 tip, Vec2 direction, double length, double half_angle,
               bool highlight) {
  plot::add_arrowhead(plot.curves, pen, tip, direction, length, half_angle, highlight ? 1 : 0);
}

void text(plot::SheetPlot& plot, plot::TextStyle style, bool highlight, Vec2 at, std::uint8_t align, bool middle,
          std::string words, double angle) {
  plot::PlotText placed;
  placed.style = style;
  placed.highlight = highlight ? 1 : 0;
  placed.x = at.x;
  placed.y = at.y;
  placed.align = align;
  placed.middle = middle ? 1 : 0;
  placed.text = std::move(words);
  placed.angle = angle;
  plot.texts.push_back(std::move(placed));
}

}  // namespace ink

namespace {

using namespace ink;
using plot::PageBox;

constexpr double kMarkArrowLength = 2.0;
constexpr double kMarkArrowHalfAngle = std::numbers::pi / 6.0;

void place_all(plot::SheetPlot& plot, const SceneView& view, const std::vector<CurveGeometry>& curves,
               std::uint8_t pen) {
  for (const CurveGeometry& curve : curves) {
    plot::PlotCurve placed;
    placed.pen = pen;
    placed.curve = plot::place_curve(curve, {view.x, view.y}, view.scale);
    plot.curves.push_back(std::move(placed));
    ++plot.counters.curves;
  }
}

std::vector<CurveGeometry> joined(std::initializer_list<const std::vector<CurveGeometry>*> lists) {
  std::vector<CurveGeometry> all;
  for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
  return all;
}

// What the view's shown material spans, hidden edges included whether or not they are drawn: the
// marks of child views stand clear of all of it.
PageBox material_box(const SceneView& view) {
  return plot::plot_bounds(joined({&view.visible, &view.hidden, &view.cut}));
}

void grow_caption_box(PageBox& box, Vec2 p) {
  if (finite(p)) box.add(p.x, p.y);
}

}  // namespace

void plot_view_edges(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  place_all(plot, view, view.visible, plot::pens::visible);
  if (view.hidden_lines) place_all(plot, view, view.hidden, plot::pens::hidden);
  if (view.tangent_edges) place_all(plot, view, view.tangent, plot::pens::tangent);
  if (!view.cut.empty()) {
    const LoopSet loops = chain_closed_loops(view.cut, place.mm(0.05));
    plot.counters.unhatched += loops.left_out;
    // The hatch goes down first so the cut outline is drawn over it.
    for (const HatchSegment& s : hatch_loops(loops.loops, place.mm(2.4))) {
      view_line(plot, place, plot::pens::hatch, {s.x1, s.y1}, {s.x2, s.y2}, false);
    }
    place_all(plot, view, view.cut, plot::pens::cut);
  }
  place_all(plot, view, view.breakout_boundary, plot::pens::annotation);
  place_all(plot, view, view.bend_lines, plot::pens::centre);
}

void plot_section_lines(plot::SheetPlot& plot, const SceneView& view) {
  if (view.section_marks.empty()) return;
  const PageBox box = material_box(view);
  if (!box.valid) return;
  const Placement place = placement(view);
  for (const SceneSectionMark& mark : view.section_marks) {
    if (!std::isfinite(mark.section)) continue;
    Vec2 d{};
    bool arrows = true;
    if (mark.arrow == "left") {
      d = {-1.0, 0.0};
    } else if (mark.arrow == "right") {
      d = {1.0, 0.0};
    } else if (mark.arrow == "up") {
      d = {0.0, 1.0};
    } else if (mark.arrow == "down") {
      d = {0.0, -1.0};
    } else {
      arrows = false;
    }
    Vec2 ends[2];
    if (mark.side == "left" || mark.side == "right") {
      const double e = std::max(0.12 * std::fabs(box.max_y - box.min_y), 2.0);
      ends[0] = {mark.section, box.min_y - e};
      ends[1] = {mark.section, box.max_y + e};
    } else {
      const double e = std::max(0.12 * std::fabs(box.max_x - box.min_x), 2.0);
      ends[0] = {box.min_x - e, mark.section};
      ends[1] = {box.max_x + e, mark.section};
    }
    view_line(plot, place, plot::pens::section, ends[0], ends[1], false);
    // A reader matches the line to its view by the letter, so it stands at both ends: past the
    // arrowhead, or past the line's end when there is no arrow to follow.
    for (std::size_t i = 0; i < 2; ++i) {
      Vec2 letter_at = place.at(ends[i]);
      Vec2 away = sub(ends[i], ends[1 - i]);
      if (arrows) {
        const Vec2 shaft_end = add(ends[i], mul(d, place.mm(5.0)));
        view_line(plot, place, plot::pens::section, ends[i], shaft_end, false);
        arrowhead(plot, plot::pens::section, place.at(shaft_end), d, kMarkArrowLength, kMarkArrowHalfAngle, false);
        letter_at = place.at(shaft_end);
        away = d;
      }
      if (mark.label.empty()) continue;
      const double span = length(away);
      if (!(span > 0.0)) continue;
      const Vec2 u = mul(away, 1.0 / span);
      const std::uint8_t align = u.x < -0.5 ? 2 : u.x > 0.5 ? 0 : 1;
      text(plot, plot::TextStyle::annotation, false, add(letter_at, mul(u, view.tag_gap)), align, true, mark.label);
    }
  }
}

void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view) {
  if (view.auxiliary_arrows.empty()) return;
  const PageBox box = material_box(view);
  if (!box.valid) return;
  const Placement place = placement(view);
  const Vec2 c{(box.min_x + box.max_x) / 2.0, (box.min_y + box.max_y) / 2.0};
  const Vec2 corners[4] = {{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y}, {box.min_x, box.max_y}};
  const double margin = std::max(0.12 * std::max(box.max_y - box.min_y, box.max_x - box.min_x), 2.0);
  for (const SceneAuxiliaryArrow& arrow : view.auxiliary_arrows) {
    if (!std::isfinite(arrow.dx) || !std::isfinite(arrow.dy)) continue;
    const Vec2 d{arrow.dx, arrow.dy};
    double reach = 0.0;
    for (const Vec2 corner : corners) reach = std::max(reach, (corner.x - c.x) * d.x + (corner.y - c.y) * d.y);
    const Vec2 near = add(c, mul(d, margin + reach));
    const Vec2 far = add(near, mul(d, place.mm(5.0)));
    view_line(plot, place, plot::pens::section, far, near, false);
    arrowhead(plot, plot::pens::section, place.at(near), mul(d, -1.0), kMarkArrowLength, kMarkArrowHalfAngle, false);
    if (arrow.label.empty()) continue;
    const std::uint8_t align = arrow.dx < -0.5 ? 2 : arrow.dx > 0.5 ? 0 : 1;
    text(plot, plot::TextStyle::annotation, false, add(place.at(far), mul(d, view.tag_gap)), align, false, arrow.label);
  }
}

void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  for (const SceneDetailCircle& detail : view.detail_circles) {
    const Vec2 centre{detail.x, detail.y};
    if (!finite(centre) || !(detail.radius > 0.0)) continue;
    const double r = detail.radius * place.guarded;
    const Vec2 at = place.at(centre);
    circle(plot, plot::pens::annotation, at, r, false);
    if (detail.label.empty()) continue;
    const double off = r * 0.7071067811865476 + view.tag_gap;
    text(plot, plot::TextStyle::annotation, false, {at.x + off, at.y + off}, 0, false, detail.label);
  }
}

void plot_break_lines(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  for (const SceneBreakLine& cut : view.break_lines) {
    if (!std::isfinite(cut.at) || !std::isfinite(cut.lo) || !std::isfinite(cut.hi)) continue;
    const double top = std::max(cut.lo, cut.hi) + place.mm(2.0);
    const double bottom = std::min(cut.lo, cut.hi) - place.mm(2.0);
    const double m = (top + bottom) / 2.0;
    const double h = place.mm(1.5);
    // Along the line, then across it: one zig-zag in the middle of a straight run.
    const double along[6] = {bottom, m - h, m - h / 2.0, m + h / 2.0, m + h, top};
    const double across[6] = {cut.at, cut.at, cut.at + h, cut.at - h, cut.at, cut.at};
    Vec2 points[6];
    for (int i = 0; i < 6; ++i) points[i] = cut.along_y ? Vec2{along[i], across[i]} : Vec2{across[i], along[i]};
    for (int i = 0; i < 5; ++i) view_line(plot, place, plot::pens::annotation, points[i], points[i + 1], false);
  }
}

void plot_tags_and_origins(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  for (const SceneTag& tag : view.tags) {
    const Vec2 p{tag.x, tag.y};
    if (!finite(p)) continue;
    const Vec2 at = place.at(p);
    text(plot, plot::TextStyle::annotation, false, {at.x + view.tag_gap, at.y + view.tag_gap}, 0, false, tag.tag);
  }
  for (const SceneOriginMark& mark : view.origin_marks) {
    const Vec2 p{mark.x, mark.y};
    if (!finite(p)) continue;
    const Vec2 at = place.at(p);
    const double r = mark.radius;
    circle(plot, plot::pens::annotation, at, r, false);
    line(plot, plot::pens::annotation, {at.x - 2 * r, at.y}, {at.x + 2 * r, at.y}, false);
    line(plot, plot::pens::annotation, {at.x, at.y - 2 * r}, {at.x, at.y + 2 * r}, false);
  }
}

void plot_view_caption(plot::SheetPlot& plot, const SceneView& view) {
  if (view.caption.empty()) return;
  std::vector<CurveGeometry> shown = view.visible;
  if (view.hidden_lines) shown.insert(shown.end(), view.hidden.begin(), view.hidden.end());
  if (view.tangent_edges) shown.insert(shown.end(), view.tangent.begin(), view.tangent.end());
  shown.insert(shown.end(), view.cut.begin(), view.cut.end());
  PageBox box = plot::plot_bounds(shown);
  for (const SceneDimension& dimension : view.dimensions) {
    grow_caption_box(box, {dimension.x, dimension.y});
    for (const Vec2 p : dimension.points) grow_caption_box(box, p);
  }
  for (const SceneAnnotation& annotation : view.annotations) grow_caption_box(box, {annotation.x, annotation.y});
  for (const SceneGdt& symbol : view.gdt) grow_caption_box(box, {symbol.x, symbol.y});
  Vec2 at{view.x, view.y - 6.0};
  if (box.valid) {
    at = {((view.x + view.scale * box.min_x) + (view.x + view.scale * box.max_x)) / 2.0,
          view.y + view.scale * box.min_y - 6.0};
  }
  text(plot, plot::TextStyle::caption, false, at, 1, false, view.caption);
}

plot::SheetPlot plot_sheet(const SheetScene& scene) {
  plot::SheetPlot plot;
  plot.width = scene.width;
  plot.height = scene.height;
  const bool asme = scene.standard == "asme";
  const double w = scene.width, h = scene.height;
  line(plot, plot::pens::border, {0.0, 0.0}, {w, 0.0}, false);
  line(plot, plot::pens::border, {w, 0.0}, {w, h}, false);
  line(plot, plot::pens::border, {w, h}, {0.0, h}, false);
  line(plot, plot::pens::border, {0.0, h}, {0.0, 0.0}, false);
  for (const SceneView& view : scene.views) {
    ++plot.counters.views;
    plot_view_edges(plot, view);
    plot_section_lines(plot, view);
    plot_detail_circles(plot, view);
    plot_view_arrows(plot, view);
    plot_break_lines(plot, view);
    plot_dimensions(plot, view, asme);
    plot_annotations(plot, view, asme);
    plot_gdt_symbols(plot, view);
    plot_tags_and_origins(plot, view);
    plot_view_caption(plot, view);
  }
  for (const SceneTable& table : scene.tables) plot_table(plot, table);
  for (const SceneTitleBlock& block : scene.title_blocks) plot_title_block(plot, block);
  return plot;
}

std::optional<plot::SplinePolyline> sheet_spline_polyline(const CurveGeometry& spline, double tolerance) {
  const sketch::SketchCurve curve = sketch::sketch_curve_from_edge(spline);
  if (!curve.spline || curve.params.size() < 8) return std::nullopt;
  sketch::CurvePolyline flat = sketch::curve_polyline(curve, tolerance);
  if (flat.points.size() < 2) return std::nullopt;
  return plot::SplinePolyline{std::move(flat.points), flat.closed};
}

}  // namespace kelvo::drawing
