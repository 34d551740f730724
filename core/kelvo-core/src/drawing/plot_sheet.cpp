// The sheet's edge and every view's edges, hatching, child-view marks, break lines, tags and
// caption, and the clearing that keeps the texts it places off one another; the dimensions,
// annotations, frames and tables have plotters of their own.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <utility>

#include "drawing/section_hatching.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/table_layout.hpp"
#include "drawing/view_room.hpp"
#include "plot/pdf_writer.hpp"
#include "plot_ink.hpp"
#include "sketch/curve_flattening.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::drawing {

namespace ink {

void line(plot::SheetPlot& plot, std::uint8_t pen, Vec2 from, Vec2 to, bool highlight) {
  // A stroke of no length prints as a dot where nothing was meant.
  if (!(length2(sub2(to, from)) > 1e-9)) return;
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
// How closely a spline's flattening follows it where only where its ink lies is wanted.
constexpr double kBoundsTolerance = 0.05;
// Paper millimetres under which a stroke would print as a dot.
constexpr double kShortestPiece = 0.01;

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

// The bounds of the lists taken together, without copying a view's curves to join them.
PageBox joined_bounds(std::initializer_list<const std::vector<CurveGeometry>*> lists) {
  PageBox all;
  for (const auto* list : lists) {
    for (const CurveGeometry& curve : *list) add_drawn_bounds(curve, all);
  }
  return all;
}

// What the view's shown material spans, hidden edges included whether or not they are drawn: the
// marks of child views stand clear of all of it.
PageBox material_box(const SceneView& view) { return joined_bounds({&view.visible, &view.hidden, &view.cut}); }

void grow_caption_box(PageBox& box, Vec2 p) {
  if (finite(p)) box.add(p.x, p.y);
}

// The straight pieces that follow a curve placed on the sheet: arcs and circles in short chords,
// an ellipse likewise, a spline by its flattening (its poles where it has none).
void append_pieces(const CurveGeometry& curve, std::vector<std::pair<Vec2, Vec2>>& pieces) {
  constexpr int kChords = 24;
  const auto chain = [&](const auto& point_at) {
    Vec2 last = point_at(0.0);
    for (int i = 1; i <= kChords; ++i) {
      const Vec2 next = point_at(static_cast<double>(i) / kChords);
      pieces.emplace_back(last, next);
      last = next;
    }
  };
  switch (curve.kind) {
    case CurveGeometryKind::line: pieces.emplace_back(curve.start, curve.end); return;
    case CurveGeometryKind::circle:
    case CurveGeometryKind::arc: {
      const double from = curve.kind == CurveGeometryKind::arc ? curve.start_angle : 0.0;
      const double to = curve.kind == CurveGeometryKind::arc ? curve.end_angle : 2.0 * std::numbers::pi;
      chain([&](double t) {
        const double a = from + (to - from) * t;
        return Vec2{curve.center.x + curve.radius * std::cos(a), curve.center.y + curve.radius * std::sin(a)};
      });
      return;
    }
    case CurveGeometryKind::ellipse: {
      const double c = std::cos(curve.rotation), s = std::sin(curve.rotation);
      chain([&](double t) {
        const double a = 2.0 * std::numbers::pi * t;
        const double u = curve.radius * std::cos(a), v = curve.minor_radius * std::sin(a);
        return Vec2{curve.center.x + c * u - s * v, curve.center.y + s * u + c * v};
      });
      return;
    }
    case CurveGeometryKind::spline: {
      if (const std::optional<plot::SplinePolyline> flat = sheet_spline_polyline(curve, kBoundsTolerance)) {
        for (std::size_t i = 1; i < flat->points.size(); ++i) pieces.emplace_back(flat->points[i - 1], flat->points[i]);
      } else {
        for (std::size_t i = 3; i < curve.poles.size(); i += 2) {
          pieces.emplace_back(Vec2{curve.poles[i - 3], curve.poles[i - 2]}, Vec2{curve.poles[i - 1], curve.poles[i]});
        }
      }
      return;
    }
  }
}

// The lines of the view's picture as it prints, on the sheet.
std::vector<std::pair<Vec2, Vec2>> picture_lines(const SceneView& view) {
  std::vector<std::pair<Vec2, Vec2>> lines;
  const std::vector<CurveGeometry> none;
  for (const std::vector<CurveGeometry>* list :
       {&view.visible, view.hidden_lines ? &view.hidden : &none, view.tangent_edges ? &view.tangent : &none, &view.cut,
        &view.detail_boundary}) {
    for (const CurveGeometry& curve : *list) append_pieces(plot::place_curve(curve, {view.x, view.y}, view.scale), lines);
  }
  return lines;
}

// The pieces of the segment from a to b that run outside every box (by the gap between texts);
// the whole segment when it crosses none.
std::vector<std::pair<Vec2, Vec2>> outside_boxes(Vec2 a, Vec2 b, std::span<const TextBox> boxes) {
  std::vector<std::pair<double, double>> cuts;
  const Vec2 step = sub2(b, a);
  for (const TextBox& box : boxes) {
    const PaperBox kept{box.x0 - kTextGap, box.y0 - kTextGap, box.x1 + kTextGap, box.y1 + kTextGap};
    if (const auto span = segment_inside(a, b, kept)) cuts.push_back(*span);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<Vec2, Vec2>> pieces;
  double t = 0.0;
  const auto at = [&](double s) { return add2(a, scale2(step, s)); };
  // A piece a box leaves too short to see would print as a dot: it is left out.
  const double shortest = length2(step) > 0.0 ? kShortestPiece / length2(step) : 1.0;
  for (const auto& [t0, t1] : cuts) {
    if (t0 > t + shortest) pieces.emplace_back(t == 0.0 ? a : at(t), at(t0));
    t = std::max(t, t1);
  }
  if (t < 1.0 - shortest) pieces.emplace_back(t == 0.0 ? a : at(t), b);
  return pieces;
}

// Whether any of the lines runs through the box, more than grazing it.
bool runs_through(const std::vector<std::pair<Vec2, Vec2>>& lines, const TextBox& box) {
  const PaperBox inner{box.x0 + 0.05, box.y0 + 0.05, box.x1 - 0.05, box.y1 - 0.05};
  for (const auto& [a, b] : lines) {
    if (std::max(a.x, b.x) <= inner.min_x || std::min(a.x, b.x) >= inner.max_x || std::max(a.y, b.y) <= inner.min_y ||
        std::min(a.y, b.y) >= inner.max_y) {
      continue;
    }
    if (segment_inside(a, b, inner)) return true;
  }
  return false;
}

}  // namespace

void add_drawn_bounds(const CurveGeometry& curve, plot::PageBox& box) {
  const auto add = [&](double x, double y) {
    if (std::isfinite(x) && std::isfinite(y)) box.add(x, y);
  };
  const auto add_box = [&](const plot::PageBox& extent) {
    if (!extent.valid) return;
    add(extent.min_x, extent.min_y);
    add(extent.max_x, extent.max_y);
  };
  switch (curve.kind) {
    case CurveGeometryKind::line:
      add(curve.start.x, curve.start.y);
      add(curve.end.x, curve.end.y);
      return;
    case CurveGeometryKind::arc: {
      plot::PageBox arc;
      plot::add_arc_bounds(arc, curve.center, curve.radius, curve.start_angle, curve.end_angle);
      add_box(arc);
      return;
    }
    case CurveGeometryKind::ellipse: {
      plot::PageBox ellipse;
      plot::add_ellipse_bounds(ellipse, curve.center, curve.radius, curve.minor_radius, curve.rotation);
      add_box(ellipse);
      return;
    }
    case CurveGeometryKind::spline:
      // A rational spline's poles can stand far off the curve: its flattened points are what prints.
      if (const std::optional<plot::SplinePolyline> flat = sheet_spline_polyline(curve, kBoundsTolerance)) {
        for (const Vec2& p : flat->points) add(p.x, p.y);
        return;
      }
      for (std::size_t i = 0; i + 1 < curve.poles.size(); i += 2) add(curve.poles[i], curve.poles[i + 1]);
      return;
    case CurveGeometryKind::circle:
      add(curve.center.x - curve.radius, curve.center.y - curve.radius);
      add(curve.center.x + curve.radius, curve.center.y + curve.radius);
      return;
  }
}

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
  place_all(plot, view, view.detail_boundary, plot::pens::annotation);
  place_all(plot, view, view.bend_lines, plot::pens::centre);
  // Over the hatching, which a thread's root runs across in a section; not counted among the
  // edges, as the hatching is not.
  for (const ThreadStroke& stroke : view.threads) {
    if (stroke.hidden && !view.hidden_lines) continue;
    plot::PlotCurve placed;
    placed.pen = stroke.thread_end ? (stroke.hidden ? plot::pens::hidden : plot::pens::visible)
                                   : (stroke.dashed ? plot::pens::thread_dashed : plot::pens::thread);
    placed.curve = plot::place_curve(stroke.curve, {view.x, view.y}, view.scale);
    plot.curves.push_back(std::move(placed));
  }
}

void plot_section_lines(plot::SheetPlot& plot, const SceneView& view, bool asme) {
  TextRoom room;
  plot_section_lines(plot, view, asme, room);
}

namespace {

// One cutting line of `view`, whose shown material spans `box`.
void plot_section_line(plot::SheetPlot& plot, const SceneView& view, const PageBox& box, const SceneSectionMark& mark,
                       bool asme, TextRoom& room) {
  const Placement place = placement(view);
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
  const std::array<Vec2, 2> reach = cutting_line_ends(view, box, mark);
  Vec2 ends[2] = {reach[0], reach[1]};
  // Each end's way out along the line, in the view and on the sheet.
  Vec2 out[2]{};
  Vec2 out_on_sheet[2]{};
  for (std::size_t i = 0; i < 2; ++i) {
    const Vec2 along = sub2(ends[i], ends[1 - i]);
    const Vec2 on_sheet = sub2(place.at(ends[i]), place.at(ends[1 - i]));
    if (length2(along) > 0.0) out[i] = scale2(along, 1.0 / length2(along));
    if (length2(on_sheet) > 0.0) out_on_sheet[i] = scale2(on_sheet, 1.0 / length2(on_sheet));
  }
  // A reader matches the line to its view by the letter, so it stands at both ends: past the
  // arrowhead, or past the line's end when there is no arrow to follow. A letter that would meet
  // another text goes a little further out with its end of the line, so letter and arrow stay
  // together beside the view.
  const double end_piece = std::min(place.mm(5.0), length2(sub2(ends[1], ends[0])) / 2.0);
  std::optional<plot::PlotText> labels[2];
  for (std::size_t i = 0; i < 2; ++i) {
    if (mark.label.empty()) continue;
    Vec2 letter_at = place.at(ends[i]);
    Vec2 away = sub2(ends[i], ends[1 - i]);
    if (arrows) {
      letter_at = place.at(add2(ends[i], scale2(d, place.mm(5.0))));
      away = d;
    }
    const double span = length2(away);
    if (!(span > 0.0)) continue;
    const Vec2 u = scale2(away, 1.0 / span);
    plot::PlotText label;
    label.style = plot::TextStyle::annotation;
    label.x = letter_at.x + u.x * view.tag_gap;
    label.y = letter_at.y + u.y * view.tag_gap;
    label.align = u.x < -0.5 ? 2 : u.x > 0.5 ? 0 : 1;
    label.middle = 1;
    label.text = mark.label;
    if (arrows && label.align == 1 && std::fabs(out_on_sheet[i].x) > 0.5) {
      // Centred over its arrow a long word would reach back over the outline: it stands instead
      // with its inner end a gap past the outline, growing outwards along the line.
      const double outward = out_on_sheet[i].x < 0.0 ? -1.0 : 1.0;
      double edge = outward < 0.0 ? HUGE_VAL : -HUGE_VAL;
      for (const Vec2 corner : {Vec2{box.min_x, box.min_y}, Vec2{box.max_x, box.max_y}, Vec2{box.min_x, box.max_y},
                                Vec2{box.max_x, box.min_y}}) {
        edge = outward < 0.0 ? std::min(edge, place.at(corner).x) : std::max(edge, place.at(corner).x);
      }
      const double limit = edge + outward * kTextGap * 2.0;
      const TextBox centred = text_box(label);
      if (std::isfinite(limit) && (outward < 0.0 ? centred.x1 > limit : centred.x0 < limit)) {
        label.align = outward < 0.0 ? 2 : 0;
        label.x = limit;
      }
    }
    // The letter moves with the line's end (as far in as a thick end reaches) and the arrow,
    // so all three come clear together.
    TextBox group = text_box(label);
    const Vec2 reach[3] = {place.at(ends[i]), place.at(sub2(ends[i], scale2(out[i], end_piece))),
                           arrows ? place.at(add2(ends[i], scale2(d, place.mm(5.0)))) : place.at(ends[i])};
    for (const Vec2 p : reach) {
      group = {std::min(group.x0, p.x), std::min(group.y0, p.y), std::max(group.x1, p.x), std::max(group.y1, p.y)};
    }
    const double shift = room.shift(group, out_on_sheet[i], kLetterReach, text_box(label));
    if (shift > 0.0) {
      ends[i] = add2(ends[i], scale2(out[i], place.mm(shift)));
      label.x += out_on_sheet[i].x * shift;
      label.y += out_on_sheet[i].y * shift;
    }
    room.taken.push_back(text_box(label));
    labels[i] = std::move(label);
  }
  // The line is broken where it passes a word; a table it runs into is what the print shows.
  const auto stroke = [&](std::uint8_t pen, Vec2 from, Vec2 to) {
    for (const auto& [a, b] : outside_boxes(place.at(from), place.at(to), room.taken)) line(plot, pen, a, b, false);
  };
  if (asme) {
    stroke(plot::pens::section, ends[0], ends[1]);
  } else {
    // ISO draws the cutting line thin and chained, thick where it ends. A thick end is shorter
    // than the chain's first dash, so it prints solid on the section's own pen.
    const double thick = std::min(place.mm(5.0), length2(sub2(ends[1], ends[0])) / 2.0);
    const Vec2 inner[2] = {sub2(ends[0], scale2(out[0], thick)), sub2(ends[1], scale2(out[1], thick))};
    stroke(plot::pens::section, ends[0], inner[0]);
    if (length2(sub2(inner[1], inner[0])) > 0.0) stroke(plot::pens::thin_section, inner[0], inner[1]);
    stroke(plot::pens::section, inner[1], ends[1]);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (arrows) {
      const Vec2 shaft_end = add2(ends[i], scale2(d, place.mm(5.0)));
      view_line(plot, place, plot::pens::section, ends[i], shaft_end, false);
      arrowhead(plot, plot::pens::section, place.at(shaft_end), d, kMarkArrowLength, kMarkArrowHalfAngle, false);
    }
    if (labels[i]) plot.texts.push_back(std::move(*labels[i]));
  }
}

}  // namespace

void plot_section_lines(plot::SheetPlot& plot, const SceneView& view, bool asme, TextRoom& room, RecordEnds* ends) {
  if (view.section_marks.empty()) return;
  const PageBox box = material_box(view);
  for (const SceneSectionMark& mark : view.section_marks) {
    if (box.valid && std::isfinite(mark.section)) plot_section_line(plot, view, box, mark, asme, room);
    if (ends) ends->close(plot);
  }
}

void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view) {
  TextRoom room;
  plot_view_arrows(plot, view, room);
}

void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view, TextRoom& room, RecordEnds* ends) {
  if (view.auxiliary_arrows.empty()) return;
  const PageBox box = material_box(view);
  const Placement place = placement(view);
  const Vec2 c{(box.min_x + box.max_x) / 2.0, (box.min_y + box.max_y) / 2.0};
  const Vec2 corners[4] = {{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y}, {box.min_x, box.max_y}};
  const double margin = place.mm(kCuttingOverhang);
  const auto plot_arrow = [&](const SceneAuxiliaryArrow& arrow) {
    if (!box.valid || !std::isfinite(arrow.dx) || !std::isfinite(arrow.dy)) return;
    const Vec2 d{arrow.dx, arrow.dy};
    double reach = 0.0;
    for (const Vec2 corner : corners) reach = std::max(reach, (corner.x - c.x) * d.x + (corner.y - c.y) * d.y);
    const Vec2 near = add2(c, scale2(d, margin + reach));
    Vec2 far = add2(near, scale2(d, place.mm(5.0)));
    std::optional<plot::PlotText> label;
    if (!arrow.label.empty()) {
      // A letter that would meet another text goes further out, the arrow's tail growing with it.
      const Vec2 at = add2(place.at(far), scale2(d, view.tag_gap));
      label = plot::PlotText{plot::TextStyle::annotation, 0, at.x, at.y,
                             static_cast<std::uint8_t>(arrow.dx < -0.5 ? 2 : arrow.dx > 0.5 ? 0 : 1), 0, arrow.label};
      const double span = length2(d);
      const double shift = span > 0.0 ? room.shift(text_box(*label), scale2(d, 1.0 / span), kLetterReach) : 0.0;
      if (shift > 0.0) {
        far = add2(far, scale2(d, place.mm(shift) / span));
        label->x += d.x / span * shift;
        label->y += d.y / span * shift;
      }
      room.taken.push_back(text_box(*label));
    }
    view_line(plot, place, plot::pens::section, far, near, false);
    arrowhead(plot, plot::pens::section, place.at(near), scale2(d, -1.0), kMarkArrowLength, kMarkArrowHalfAngle, false);
    if (label) plot.texts.push_back(std::move(*label));
  };
  for (const SceneAuxiliaryArrow& arrow : view.auxiliary_arrows) {
    plot_arrow(arrow);
    if (ends) ends->close(plot);
  }
}

void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view) {
  TextRoom room;
  plot_detail_circles(plot, view, room);
}

void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view, TextRoom& room, RecordEnds* ends) {
  const Placement place = placement(view);
  std::vector<std::pair<Vec2, Vec2>> lines;
  const auto plot_circle = [&](const SceneDetailCircle& detail) {
    const Vec2 centre{detail.x, detail.y};
    if (!finite(centre) || !(detail.radius > 0.0)) return;
    const double r = detail.radius * place.guarded;
    const Vec2 at = place.at(centre);
    circle(plot, plot::pens::annotation, at, r, false);
    if (detail.label.empty()) return;
    // Up and to the right of the circle, further out on the same diagonal off the picture's lines
    // and, a little, past another text there.
    constexpr double kDiagonal = 0.7071067811865476;
    const double off = r * kDiagonal + view.tag_gap;
    const plot::PlotText start{plot::TextStyle::annotation, 0, at.x + off, at.y + off, 0, 0, detail.label};
    if (lines.empty()) lines = picture_lines(view);
    const auto out_by = [&](double step) {
      plot::PlotText moved = start;
      moved.x += step * kDiagonal;
      moved.y += step * kDiagonal;
      return moved;
    };
    // Off the picture's lines, and off the lines already printed beside it (a cutting line's).
    const auto on_a_line = [&](double step) {
      return runs_through(lines, text_box(out_by(step))) || runs_through(room.lines, text_box(out_by(step)));
    };
    constexpr double kStep = 0.25;
    double off_lines = 0.0;
    while (off_lines < 4.0 * kLetterReach && on_a_line(off_lines)) off_lines += kStep;
    if (on_a_line(off_lines)) off_lines = 0.0;
    double chosen = off_lines;
    for (double step = off_lines; step <= off_lines + kLetterReach; step += kStep) {
      if (on_a_line(step)) continue;
      if (clearing_shift(text_box(out_by(step)), {kDiagonal, kDiagonal}, room.taken) > 0.0) continue;
      if (clearing_shift(text_box(out_by(step)), {kDiagonal, kDiagonal}, room.blocks) > 0.0) continue;
      chosen = step;
      break;
    }
    plot::PlotText label = out_by(chosen);
    room.taken.push_back(text_box(label));
    plot.texts.push_back(std::move(label));
  };
  for (const SceneDetailCircle& detail : view.detail_circles) {
    plot_circle(detail);
    if (ends) ends->close(plot);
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

namespace {

constexpr double kDiagonal = 0.7071067811865476;

// The radius of the hole the ink draws round `at`, its thread's circle or its counterbore's with
// it, 0 where none is: a tag stands outside what it names, which a box clear of every line inside a
// wide hole would not. A circle wider than the last by more than a counterbore or a countersink
// ever is, 1.9 times, is the part's own outline round the hole (a flange round its bore), which
// the tag stays inside.
double rim_round(std::span<const std::pair<Vec2, Vec2>> lines, Vec2 at) {
  constexpr double kWidest = 60.0;
  // The turn the chords at each radius sweep round `at`: a circle round it (or the three quarters
  // of a thread's) sweeps at least half a turn, where a chord of another hole's circle that only
  // happens to stand square to `at` sweeps a sliver.
  std::vector<std::pair<double, double>> swept;  // radius, turn
  for (const auto& [a, b] : lines) {
    const double ra = length2(sub2(a, at)), rb = length2(sub2(b, at));
    if (!(ra > 1e-6) || !(ra < kWidest) || std::abs(ra - rb) > 1e-3 * ra + 1e-6) continue;
    const double rm = length2(sub2(scale2(add2(a, b), 0.5), at));
    if (ra - rm > 0.02 * ra + 0.05) continue;
    const Vec2 u = sub2(a, at), v = sub2(b, at);
    const double turn = std::abs(std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y));
    const auto same = std::find_if(swept.begin(), swept.end(),
                                   [&](const auto& seen) { return std::abs(seen.first - ra) < 1e-3 * ra + 1e-6; });
    if (same == swept.end()) swept.emplace_back(ra, turn);
    else same->second += turn;
  }
  std::vector<double> rings;
  for (const auto& [radius, turn] : swept) {
    if (turn >= std::numbers::pi) rings.push_back(radius);
  }
  std::sort(rings.begin(), rings.end());
  double rim = 0.0;
  for (const double ring : rings) {
    if (rim > 0.0 && ring > 1.9 * rim) break;
    rim = ring;
  }
  return rim;
}

}  // namespace

void plot_tags_and_origins(plot::SheetPlot& plot, const SceneView& view) {
  const Placement place = placement(view);
  // Everything already inked: the picture with its threads, and the dimensions, leaders and words
  // of this view and the views before it, so that a tag lands on no line and no word of them.
  std::vector<std::pair<Vec2, Vec2>> inked;
  std::vector<TextBox> words;
  if (!view.tags.empty()) {
    for (const plot::PlotCurve& curve : plot.curves) {
      if (curve.pen != plot::pens::border) append_pieces(curve.curve, inked);
    }
    for (const plot::PlotText& text : plot.texts) words.push_back(text_box(text));
  }
  std::vector<std::pair<Vec2, Vec2>> lines;
  std::vector<TextBox> placed;
  for (const SceneTag& tag : view.tags) {
    const Vec2 p{tag.x, tag.y};
    if (!finite(p)) continue;
    const Vec2 at = place.at(p);
    const double rim = rim_round(inked, at);
    // The furthest the search below takes a tag's box from what it names, the box's width with it.
    const double far = rim + view.tag_gap + 7.0 * kLetterReach;
    const auto near = [&](double x0, double y0, double x1, double y1) {
      return x1 >= at.x - far && x0 <= at.x + far && y1 >= at.y - far && y0 <= at.y + far;
    };
    lines.clear();
    for (const auto& [a, b] : inked) {
      if (near(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y))) lines.emplace_back(a, b);
    }
    std::vector<TextBox> taken;
    for (const std::vector<TextBox>* list : {&words, &placed}) {
      for (const TextBox& w : *list) {
        if (near(w.x0, w.y0, w.x1, w.y1)) taken.push_back(w);
      }
    }
    const double rise = 0.8 * plot::text_height(plot::TextStyle::annotation);
    // Up-right, up-left, down-right, down-left of what it names, the gap off it (inside a hole wide
    // enough to hold it clear of its rim, as a bore is tagged); where the hole's outline takes all
    // four, from just past it further out along the same diagonals, so that the tag stands beside
    // the hole rather than on its rim.
    const auto trial_at = [&](int corner, double g) {
      const bool right = corner % 2 == 0, up = corner < 2;
      return plot::PlotText{plot::TextStyle::annotation, 0, right ? at.x + g : at.x - g,
                            up ? at.y + g : at.y - g - rise, static_cast<std::uint8_t>(right ? 0 : 2), 0, tag.tag};
    };
    const double start = std::max(view.tag_gap, (rim + view.tag_gap) * kDiagonal);
    plot::PlotText chosen = trial_at(0, start);
    constexpr double kStep = 0.25;
    bool found = false;
    for (double g = view.tag_gap; !found && g <= start + 4.0 * kLetterReach; g = g < start ? start : g + kStep) {
      for (int corner = 0; corner < 4 && !found; ++corner) {
        const plot::PlotText trial = trial_at(corner, g);
        const TextBox box = text_box(trial);
        if (!runs_through(lines, box) &&
            std::none_of(taken.begin(), taken.end(), [&](const TextBox& t) { return t.meets(box, kTextGap); })) {
          chosen = trial;
          found = true;
        }
      }
    }
    placed.push_back(text_box(chosen));
    plot.texts.push_back(std::move(chosen));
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

std::array<Vec2, 2> cutting_line_ends(const SceneView& view, const PageBox& box, const SceneSectionMark& mark) {
  const double e = placement(view).mm(kCuttingOverhang);
  if (mark.side == "left" || mark.side == "right") return {Vec2{mark.section, box.min_y - e}, Vec2{mark.section, box.max_y + e}};
  return {Vec2{box.min_x - e, mark.section}, Vec2{box.max_x + e, mark.section}};
}

namespace {

// What the marks of child views take on the view, in its own millimetres, as the plotters draw
// them before any letter moves: each cutting line with its arrows and letters, each detail circle,
// each auxiliary view's arrow and letter.
void grow_by_child_marks(PageBox& box, const SceneView& view) {
  for (const SceneDetailCircle& detail : view.detail_circles) {
    if (detail.radius > 0.0 && finite({detail.x, detail.y})) grow_caption_box(box, {detail.x, detail.y - detail.radius});
  }
  if (view.section_marks.empty() && view.auxiliary_arrows.empty()) return;
  const PageBox material = material_box(view);
  if (!material.valid) return;
  const Placement place = placement(view);
  const double letter = plot::text_height(plot::TextStyle::annotation);
  // An arrow's shaft, then the letter past its head.
  const double reach = place.mm(5.0 + view.tag_gap + letter);
  for (const SceneSectionMark& mark : view.section_marks) {
    if (!std::isfinite(mark.section)) continue;
    const std::array<Vec2, 2> ends = cutting_line_ends(view, material, mark);
    for (const Vec2 end : ends) {
      grow_caption_box(box, end);
      // How far below the end its letter reaches: past a downward arrow, beside a sideways one,
      // past the line's own end where it has none.
      double below = 0.0;
      if (mark.arrow == "down") below = reach;
      else if (mark.arrow == "left" || mark.arrow == "right") below = place.mm(letter / 2.0);
      else if (mark.arrow != "up" && end.y < ends[0].y + ends[1].y - end.y) below = place.mm(view.tag_gap + letter);
      grow_caption_box(box, {end.x, end.y - below});
    }
  }
  for (const SceneAuxiliaryArrow& arrow : view.auxiliary_arrows) {
    if (!std::isfinite(arrow.dx) || !std::isfinite(arrow.dy) || arrow.dy >= 0.0) continue;
    grow_caption_box(box, {(material.min_x + material.max_x) / 2.0,
                           material.min_y - place.mm(kCuttingOverhang) - reach * -arrow.dy});
  }
}

}  // namespace

PageBox view_drawn_bounds(const SceneView& view) {
  const std::vector<CurveGeometry> none;
  return joined_bounds({&view.visible, view.hidden_lines ? &view.hidden : &none,
                        view.tangent_edges ? &view.tangent : &none, &view.cut, &view.detail_boundary});
}

std::optional<plot::PlotText> view_caption_text(const SceneView& view) {
  if (view.caption.empty()) return std::nullopt;
  return view_caption_text(view, view_drawn_bounds(view));
}

std::optional<plot::PlotText> view_caption_text(const SceneView& view, const PageBox& drawn) {
  if (view.caption.empty()) return std::nullopt;
  PageBox box = drawn;
  for (const SceneDimension& dimension : view.dimensions) {
    grow_caption_box(box, {dimension.x, dimension.y});
    for (const Vec2 p : dimension.points) grow_caption_box(box, p);
  }
  // Notes and frames beside the picture push the caption down; one further off is no reason for
  // the caption to leave its picture.
  const PageBox picture = box;
  const double reach = placement(view).mm(kCaptionReach);
  const auto near_picture = [&](Vec2 p) {
    return !picture.valid || (p.x >= picture.min_x - reach && p.x <= picture.max_x + reach &&
                              p.y >= picture.min_y - reach && p.y <= picture.max_y + reach);
  };
  // They only push it down: a note off to one side does not pull the caption from under its
  // picture. A note whose leader lands on the picture is the picture's however far off it stands,
  // and its leader would run through a caption set above its words; the caption keeps under all
  // of its lines.
  const auto lands_on_picture = [&](const SceneAnnotation& annotation) {
    return picture.valid && std::any_of(annotation.points.begin(), annotation.points.end(), [&](Vec2 p) {
             return finite(p) && p.x >= picture.min_x && p.x <= picture.max_x && p.y >= picture.min_y &&
                    p.y <= picture.max_y;
           });
  };
  double lowest = box.valid ? box.min_y : std::numeric_limits<double>::infinity();
  const double letter = plot::text_height(plot::TextStyle::annotation);
  for (const SceneAnnotation& annotation : view.annotations) {
    if (!finite({annotation.x, annotation.y})) continue;
    if (!near_picture({annotation.x, annotation.y}) && !lands_on_picture(annotation)) continue;
    const std::string words = annotation_label(annotation);
    const double below = kAnnotationLinePitch * letter * static_cast<double>(std::count(words.begin(), words.end(), '\n')) +
                         0.25 * letter;
    lowest = std::min(lowest, annotation.y - placement(view).mm(below));
  }
  for (const SceneGdt& symbol : view.gdt) {
    if (near_picture({symbol.x, symbol.y})) lowest = std::min(lowest, symbol.y);
  }
  grow_by_child_marks(box, view);
  if (std::isfinite(lowest)) box.min_y = std::min(box.min_y, lowest);
  Vec2 at{view.x, view.y - 6.0};
  if (box.valid) {
    at = {((view.x + view.scale * box.min_x) + (view.x + view.scale * box.max_x)) / 2.0,
          view.y + view.scale * box.min_y - 6.0};
  }
  plot::PlotText caption;
  caption.style = plot::TextStyle::caption;
  caption.x = at.x;
  caption.y = at.y;
  caption.align = 1;
  caption.text = view.caption;
  return caption;
}

void plot_view_caption(plot::SheetPlot& plot, const SceneView& view, double drop) {
  std::optional<plot::PlotText> caption = view_caption_text(view);
  if (!caption) return;
  caption->y -= drop;
  plot.texts.push_back(std::move(*caption));
}

bool TextBox::meets(const TextBox& other, double gap) const {
  return x0 < other.x1 + gap && other.x0 < x1 + gap && y0 < other.y1 + gap && other.y0 < y1 + gap;
}

TextBox text_box(const plot::PlotText& text) {
  const double h = plot::text_height(text.style);
  const double w = plot::pdf_text_width(text.text, h);
  const double left = text.align == 1 ? -w / 2.0 : text.align == 2 ? -w : 0.0;
  const double base = text.middle != 0 ? -0.36 * h : 0.0;
  const Vec2 corners[4] = {{left, base - 0.25 * h}, {left + w, base - 0.25 * h}, {left + w, base + 0.8 * h},
                           {left, base + 0.8 * h}};
  const double angle = std::isfinite(text.angle) ? text.angle : 0.0;
  const double c = std::cos(angle), s = std::sin(angle);
  TextBox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const Vec2 p : corners) {
    const double x = text.x + c * p.x - s * p.y, y = text.y + s * p.x + c * p.y;
    box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
  }
  return box;
}

double clearing_shift(const TextBox& box, Vec2 d, std::span<const TextBox> taken) {
  constexpr double kEps = 1e-12;
  if (!(std::fabs(d.x) > kEps || std::fabs(d.y) > kEps)) return 0.0;
  double shift = 0.0;
  // Each round clears one box for good (moving on along d only takes the box further from it),
  // so there are never more rounds than boxes.
  for (std::size_t round = 0; round <= taken.size(); ++round) {
    const TextBox here = box.moved(scale2(d, shift));
    const auto blocking = std::find_if(taken.begin(), taken.end(), [&](const TextBox& t) { return here.meets(t, kTextGap); });
    if (blocking == taken.end()) return shift;
    const TextBox& t = *blocking;
    double need = HUGE_VAL;
    if (d.x > kEps) need = std::min(need, (t.x1 + kTextGap - here.x0) / d.x);
    if (d.x < -kEps) need = std::min(need, (here.x1 - (t.x0 - kTextGap)) / -d.x);
    if (d.y > kEps) need = std::min(need, (t.y1 + kTextGap - here.y0) / d.y);
    if (d.y < -kEps) need = std::min(need, (here.y1 - (t.y0 - kTextGap)) / -d.y);
    if (!std::isfinite(need) || !(need > 0.0)) return shift;
    // A hair more, so rounding never leaves the two exactly one gap apart and still meeting.
    shift += need + 1e-9;
  }
  return shift;
}

double TextRoom::shift(const TextBox& box, Vec2 d, double reach, std::optional<TextBox> inked) const {
  std::vector<TextBox> all = taken;
  all.insert(all.end(), blocks.begin(), blocks.end());
  const auto on_paper = [&](double by) {
    const TextBox there = box.moved(scale2(d, by));
    return there.x0 >= paper.x0 && there.y0 >= paper.y0 && there.x1 <= paper.x1 && there.y1 <= paper.y1;
  };
  const double t = clearing_shift(box, d, all);
  const double cleared = !(t > 0.0) || t > reach || !on_paper(t) ? 0.0 : t;
  // A line keeps a gap off the letters as a text does.
  const TextBox held = inked.value_or(box);
  const TextBox ink{held.x0 - kTextGap, held.y0 - kTextGap, held.x1 + kTextGap, held.y1 + kTextGap};
  const auto on_a_line = [&](double by) { return runs_through(lines, ink.moved(scale2(d, by))); };
  if (lines.empty() || !on_a_line(cleared)) return cleared;
  constexpr double kLineStep = 0.25;
  for (double by = cleared + kLineStep; by <= std::min(reach, cleared + 4.0 * kLetterReach); by += kLineStep) {
    if (!on_paper(by) || on_a_line(by)) continue;
    // A place found by stepping keeps a gap's more room from the texts than clearing leaves, as
    // it is not pressed against the text it cleared.
    const TextBox there = box.moved(scale2(d, by));
    const TextBox roomy{there.x0 - kTextGap, there.y0 - kTextGap, there.x1 + kTextGap, there.y1 + kTextGap};
    if (clearing_shift(roomy, d, all) > 0.0) continue;
    return by;
  }
  return cleared;
}

namespace {

// Hands what the plot gained since the owners were last brought up to date to `owner`.
void claim(const plot::SheetPlot& plot, PlotOwners* owners, InkOwner owner) {
  if (owners == nullptr) return;
  owners->texts.resize(plot.texts.size(), owner);
  owners->curves.resize(plot.curves.size(), owner);
}

// Hands each record's ink, as a plotter closed `ends`, to that record.
void claim_records(const plot::SheetPlot& plot, PlotOwners* owners, const RecordEnds& ends, InkOwner::Kind kind,
                   std::size_t view) {
  if (owners == nullptr) return;
  for (std::size_t k = 0; k < ends.texts.size(); ++k) {
    owners->texts.resize(ends.texts[k], {kind, view, k});
    owners->curves.resize(ends.curves[k], {kind, view, k});
  }
  claim(plot, owners, {InkOwner::Kind::view, view, 0});
}

}  // namespace

plot::SheetPlot plot_sheet(const SheetScene& scene, PlotOwners* owners) {
  const bool asme = scene.standard == "asme";
  // The texts that stay where they are put, plotted once on a draft to learn where they fall.
  plot::SheetPlot draft;
  for (const SceneView& view : scene.views) {
    plot_dimensions(draft, view, asme);
    plot_annotations(draft, view, asme);
    plot_gdt_symbols(draft, view);
    plot_tags_and_origins(draft, view);
  }
  TextRoom room;
  // A sheet of no size (a plot made only to be measured) holds its texts anywhere.
  if (scene.width > 0.0 && scene.height > 0.0) room.paper = {0.0, 0.0, scene.width, scene.height};
  std::vector<TextBox>& taken = room.taken;
  taken.reserve(draft.texts.size() + 3 * scene.views.size());
  for (const plot::PlotText& text : draft.texts) taken.push_back(text_box(text));
  // A table or title block is taken whole, its texts with it, so nothing is set inside its grid.
  for (const SceneTable& table : scene.tables) {
    const TableLayout layout = table_layout(table);
    const double y0 = layout.bottom(table.y, table.grows_up);
    room.blocks.push_back({table.x, y0, table.x + layout.width, y0 + layout.height()});
  }
  for (const SceneTitleBlock& block : scene.title_blocks) {
    room.blocks.push_back({block.x, block.y, block.x + block.width, block.y + block.height});
  }
  for (const SceneView& view : scene.views) {
    std::vector<std::pair<Vec2, Vec2>> lines = picture_lines(view);
    room.lines.insert(room.lines.end(), lines.begin(), lines.end());
  }
  // Captions drop a little below what they would meet, in view order, each clear of those before it.
  std::vector<double> drops(scene.views.size(), 0.0);
  for (std::size_t i = 0; i < scene.views.size(); ++i) {
    const std::optional<plot::PlotText> caption = view_caption_text(scene.views[i]);
    if (!caption) continue;
    const TextBox box = text_box(*caption);
    drops[i] = room.shift(box, {0.0, -1.0}, kCaptionDrop);
    taken.push_back(box.moved({0.0, -drops[i]}));
  }

  plot::SheetPlot plot;
  plot.width = scene.width;
  plot.height = scene.height;
  const double w = scene.width, h = scene.height;
  line(plot, plot::pens::border, {0.0, 0.0}, {w, 0.0}, false);
  line(plot, plot::pens::border, {w, 0.0}, {w, h}, false);
  line(plot, plot::pens::border, {w, h}, {0.0, h}, false);
  line(plot, plot::pens::border, {0.0, h}, {0.0, 0.0}, false);
  claim(plot, owners, {});
  for (std::size_t i = 0; i < scene.views.size(); ++i) {
    const SceneView& view = scene.views[i];
    ++plot.counters.views;
    plot_view_edges(plot, view);
    claim(plot, owners, {InkOwner::Kind::view, i, 0});
    RecordEnds sections, details, arrows, dimensions, annotations, symbols;
    // A cutting line's letters, a detail's and an arrow's keep off the view's own marks, words and
    // lines, which stand where they were placed whatever is set beside them.
    {
      plot::SheetPlot marks;
      plot_dimensions(marks, view, asme);
      plot_annotations(marks, view, asme);
      plot_gdt_symbols(marks, view);
      for (const plot::PlotText& t : marks.texts) room.taken.push_back(text_box(t));
      for (const plot::PlotCurve& c : marks.curves) append_pieces(c.curve, room.lines);
    }
    // A cutting line's letters keep off the circles its view's details put on it, as off its lines.
    for (const SceneDetailCircle& detail : view.detail_circles) {
      if (!(detail.radius > 0.0) || !finite({detail.x, detail.y})) continue;
      CurveGeometry circle;
      circle.kind = CurveGeometryKind::circle;
      circle.center = placement(view).at({detail.x, detail.y});
      circle.radius = detail.radius * placement(view).guarded;
      append_pieces(circle, room.lines);
    }
    const std::size_t before_sections = plot.curves.size();
    plot_section_lines(plot, view, asme, room, &sections);
    claim_records(plot, owners, sections, InkOwner::Kind::section_mark, i);
    // A letter set after them keeps off the cutting lines as off the pictures' own.
    for (std::size_t c = before_sections; c < plot.curves.size(); ++c) append_pieces(plot.curves[c].curve, room.lines);
    plot_detail_circles(plot, view, room, &details);
    claim_records(plot, owners, details, InkOwner::Kind::detail_circle, i);
    plot_view_arrows(plot, view, room, &arrows);
    claim_records(plot, owners, arrows, InkOwner::Kind::auxiliary_arrow, i);
    plot_break_lines(plot, view);
    claim(plot, owners, {InkOwner::Kind::view, i, 0});
    plot_dimensions(plot, view, asme, &dimensions);
    claim_records(plot, owners, dimensions, InkOwner::Kind::dimension, i);
    plot_annotations(plot, view, asme, &annotations);
    claim_records(plot, owners, annotations, InkOwner::Kind::annotation, i);
    plot_gdt_symbols(plot, view, &symbols);
    claim_records(plot, owners, symbols, InkOwner::Kind::gdt, i);
    plot_tags_and_origins(plot, view);
    // The tags are their chart's words; the origin marks stand on the corner, as the picture does.
    if (owners != nullptr) owners->texts.resize(plot.texts.size(), {InkOwner::Kind::tag, i, 0});
    claim(plot, owners, {InkOwner::Kind::view, i, 0});
    plot_view_caption(plot, view, drops[i]);
    claim(plot, owners, {InkOwner::Kind::caption, i, 0});
  }
  for (std::size_t t = 0; t < scene.tables.size(); ++t) {
    plot_table(plot, scene.tables[t]);
    claim(plot, owners, {InkOwner::Kind::table, 0, t});
  }
  for (std::size_t b = 0; b < scene.title_blocks.size(); ++b) {
    plot_title_block(plot, scene.title_blocks[b]);
    claim(plot, owners, {InkOwner::Kind::title_block, 0, b});
  }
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
