// Notes, callouts, bend callouts, balloons, surface-finish and weld symbols, centre marks and
// centrelines of a view in the ISO or the ASME manner, and the ruled grids of tables and title
// blocks, their words wrapped or cut to keep within their cells.
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "drawing/sheet_plotting.hpp"
#include "drawing/table_layout.hpp"
#include "plot/pdf_writer.hpp"
#include "plot_ink.hpp"

namespace kelvo::drawing {
namespace {

using namespace ink;

constexpr double kNoteArrowLength = 2.0;
constexpr double kNoteArrowHalfAngle = std::numbers::pi / 6.0;

void centre_cross(plot::SheetPlot& plot, const Placement& place, Vec2 c, bool highlight) {
  const double t = place.mm(2.2);
  view_line(plot, place, plot::pens::centre, {c.x - t, c.y}, {c.x + t, c.y}, highlight);
  view_line(plot, place, plot::pens::centre, {c.x, c.y - t}, {c.x, c.y + t}, highlight);
}

void plot_centre_marking(plot::SheetPlot& plot, const Placement& place, const SceneAnnotation& note, Vec2 anchor) {
  if (!note.dangling && note.kind == "centre_mark" && !note.points.empty()) {
    if (finite(note.points[0])) centre_cross(plot, place, note.points[0], false);
    return;
  }
  if (!note.dangling && note.kind == "centreline" && note.points.size() >= 2) {
    const Vec2 p1 = note.points[0], p2 = note.points[1];
    if (!finite(p1) || !finite(p2) || p1 == p2) return;
    const Vec2 u = scale2(sub2(p2, p1), 1.0 / length2(sub2(p2, p1)));
    const double overshoot = place.mm(3.0);
    view_line(plot, place, plot::pens::centre, sub2(p1, scale2(u, overshoot)), add2(p2, scale2(u, overshoot)), false);
    return;
  }
  // Lost its reference, or has nothing to mark: an amber cross where it was put says so.
  centre_cross(plot, place, anchor, true);
}

// A leader from the rim of a circle of `gap` mm round the anchor to p, when p lies beyond it.
void note_leader(plot::SheetPlot& plot, const Placement& place, Vec2 anchor, Vec2 p, double gap) {
  if (!finite(p)) return;
  const double distance = length2(sub2(p, anchor));
  if (!(distance > place.mm(gap))) return;
  const Vec2 u = scale2(sub2(p, anchor), 1.0 / distance);
  view_line(plot, place, plot::pens::leader, add2(anchor, scale2(u, place.mm(gap))), p, false);
}

// A callout's leader from the rim of a circle of `gap` mm round the anchor towards p, ending in an
// arrowhead on the circle of radius `rim` round p, or on p itself where none is drawn: it touches
// the outline of what it names and points at its centre, as a leader to an outline is drawn. None
// when the anchor lies that close to p or inside the circle.
void arrowed_leader(plot::SheetPlot& plot, const Placement& place, Vec2 anchor, Vec2 p, double gap, double rim) {
  if (!finite(p) || !std::isfinite(rim)) return;
  const double distance = length2(sub2(p, anchor));
  if (!(distance > std::max(rim, 0.0) + place.mm(gap))) return;
  const Vec2 u = scale2(sub2(p, anchor), 1.0 / distance);
  const Vec2 end = sub2(p, scale2(u, std::max(rim, 0.0)));
  view_line(plot, place, plot::pens::leader, add2(anchor, scale2(u, place.mm(gap))), end, false);
  arrowhead(plot, plot::pens::leader, place.at(end), u, kNoteArrowLength, kNoteArrowHalfAngle, false);
}

// The lines of a text, split at its line feeds.
std::vector<std::string> text_lines(const std::string& words) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = words.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(words.substr(from, at - from));
  }
  lines.push_back(words.substr(from));
  return lines;
}

constexpr double kLinePitch = kAnnotationLinePitch;

// Where a note's leader leaves its words: the end nearer the point it goes to, so that the leader
// never runs back under the words, of the first line where the point stands above them and of the
// last where it stands below, so that it never runs down through the lines under the first; the
// widest line sets that end.
Vec2 text_end_toward(const Placement& place, Vec2 anchor, Vec2 p, const std::string& words) {
  double widest = 0.0;
  const std::vector<std::string> lines = text_lines(words);
  for (const std::string& line : lines) {
    widest = std::max(widest, plot::pdf_text_width(line, plot::text_height(plot::TextStyle::annotation)));
  }
  const double width = place.mm(widest);
  const double last = place.mm(kLinePitch * plot::text_height(plot::TextStyle::annotation) *
                               static_cast<double>(lines.size() - 1));
  const double y = p.y < anchor.y - last ? anchor.y - last : anchor.y;
  return {p.x > anchor.x + width / 2.0 ? anchor.x + width : anchor.x, y};
}

void plot_annotation(plot::SheetPlot& plot, const Placement& place, const SceneAnnotation& note, bool asme) {
  const double t = std::tan(std::numbers::pi / 6.0);
  const Vec2 a{note.x, note.y};
  if (!finite(a)) return;
  const bool h = note.dangling || (note.kind == "balloon" && note.text.empty());
  const auto mm = [&](double x, double y) { return Vec2{place.mm(x), place.mm(y)}; };
  Vec2 offset{};
  std::uint8_t align = 0;
  bool middle = false;
  if (note.kind == "centre_mark" || note.kind == "centreline") {
    plot_centre_marking(plot, place, note, a);
    return;
  }
  const std::string words = annotation_label(note);
  if (note.kind == "surface_finish") {
    view_line(plot, place, plot::pens::annotation, a, add2(a, mm(-2.5 * t, 2.5)), h);
    const Vec2 top = add2(a, mm(5.0 * t, 5.0));
    view_line(plot, place, plot::pens::annotation, a, top, h);
    if (!asme) view_line(plot, place, plot::pens::annotation, top, add2(top, mm(5.0, 0.0)), h);
    offset = asme ? Vec2{-2.5 * t - 0.8, 2.5} : Vec2{5.0 * t + 0.8, 5.0 + 0.8};
    align = asme ? 2 : 0;
  } else if (note.kind == "weld") {
    const Vec2 w = add2(a, mm(10.0, 0.0));
    view_line(plot, place, plot::pens::annotation, a, w, h);
    if (!asme) view_line(plot, place, plot::pens::annotation_dashed, sub2(a, mm(0.0, 1.5)), sub2(w, mm(0.0, 1.5)), h);
    if (!note.points.empty() && finite(note.points[0])) {
      const Vec2 p = note.points[0];
      const Vec2 start = p.x > a.x + place.mm(5.0) ? w : a;
      const double d = length2(sub2(p, start));
      if (d > 0.0) {
        view_line(plot, place, plot::pens::annotation, start, p, h);
        arrowhead(plot, plot::pens::annotation, place.at(p), scale2(sub2(p, start), 1.0 / d), kNoteArrowLength, kNoteArrowHalfAngle, h);
      }
    }
    offset = asme ? Vec2{0.8, -0.8 - 3.2} : Vec2{0.8, 0.8};
  } else if (note.kind == "balloon") {
    circle(plot, plot::pens::annotation, place.at(a), 3.2, h);
    if (!note.points.empty()) note_leader(plot, place, a, note.points[0], 3.2);
    align = 1;
    middle = true;
  } else if (note.kind == "note") {
    for (const Vec2 p : note.points) note_leader(plot, place, text_end_toward(place, a, p, words), p, 3.0);
  } else if (note.kind == "callout" || note.kind == "bend_callout") {
    // A callout names one feature: its leader goes to the nearest of its points only; a bend
    // callout's to the middle of its fold line.
    std::optional<std::size_t> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < note.points.size(); ++i) {
      const Vec2& p = note.points[i];
      if (!finite(p)) continue;
      const double d = length2(sub2(p, a));
      if (!nearest || d < best) {
        nearest = i;
        best = d;
      }
    }
    if (nearest) {
      Vec2 p = note.points[*nearest];
      const double rim = *nearest < note.rims.size() ? note.rims[*nearest] : 0.0;
      const Vec2 leaves = text_end_toward(place, a, p, words);
      // A wall seen from the side: the leader ends on its outline, on the words' side of its axis.
      const Vec2 out = *nearest < note.outlines.size() ? note.outlines[*nearest] : Vec2{};
      if (finite(out) && length2(out) > 0.0) {
        const Vec2 towards = sub2(leaves, p);
        p = dot2(towards, out) >= 0.0 ? add2(p, out) : sub2(p, out);
      }
      arrowed_leader(plot, place, leaves, p, 3.0, rim);
    }
  } else {
    return;  // kinds this plot does not know draw nothing
  }
  const Vec2 at = place.at(add2(a, mm(offset.x, offset.y)));
  const double pitch = kLinePitch * plot::text_height(plot::TextStyle::annotation);
  const std::vector<std::string> lines = text_lines(words);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    text(plot, plot::TextStyle::annotation, h, {at.x, at.y - pitch * static_cast<double>(k)}, align, middle, lines[k]);
  }
}

}  // namespace

std::string annotation_label(const SceneAnnotation& annotation) {
  if (annotation.text.empty()) {
    return annotation.kind == "callout" || annotation.kind == "balloon" || annotation.kind == "bend_callout"
               ? "?"
               : "(no words)";
  }
  return annotation.text;
}

void plot_annotations(plot::SheetPlot& plot, const SceneView& view, bool asme, RecordEnds* ends) {
  const Placement place = placement(view);
  for (const SceneAnnotation& note : view.annotations) {
    ++plot.counters.annotations;
    plot_annotation(plot, place, note, asme);
    if (ends) ends->close(plot);
  }
}

void plot_table(plot::SheetPlot& plot, const SceneTable& table) {
  ++plot.counters.tables;
  const bool h = table.dangling;
  const TableLayout layout = table_layout(table);
  const double r = layout.row_height;
  const std::size_t n = table.rows.size();
  const double width = layout.width;
  const double x = table.x, y = table.y;
  const bool up = table.grows_up;
  const double y0 = layout.bottom(y, up);
  const double y1 = y0 + layout.height();
  // Each row's lower edge: above the header when the rows stack up, below it when they read down.
  std::vector<double> bottoms(n);
  double edge = up ? y + layout.heights[0] : y;
  for (std::size_t k = 0; k < n; ++k) {
    if (up) {
      bottoms[k] = edge;
      edge += layout.heights[k + 1];
    } else {
      edge -= layout.heights[k + 1];
      bottoms[k] = edge;
    }
  }
  line(plot, plot::pens::thick_table, {x, y0}, {x + width, y0}, h);
  line(plot, plot::pens::thick_table, {x + width, y0}, {x + width, y1}, h);
  line(plot, plot::pens::thick_table, {x + width, y1}, {x, y1}, h);
  line(plot, plot::pens::thick_table, {x, y1}, {x, y0}, h);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = up ? bottoms[i] : bottoms[i] + layout.heights[i + 1];
    line(plot, i == 0 ? plot::pens::thick_table : plot::pens::thin_table, {x, v}, {x + width, v}, h);
  }
  double left = x;
  for (std::size_t j = 0; j < table.columns.size(); ++j) {
    if (j > 0) line(plot, plot::pens::thin_table, {left, y0}, {left, y1}, h);
    left += table.columns[j].width;
  }
  left = x;
  const double first_line = 0.65 * r, pitch = cell_line_pitch * r;
  for (std::size_t j = 0; j < table.columns.size(); ++j) {
    const SceneTableColumn& column = table.columns[j];
    text(plot, layout.headings[j].style, h, {left + cell_padding, y + 0.35 * r}, 0, false, layout.headings[j].text);
    for (std::size_t k = 0; k < n; ++k) {
      const double indent = column.key == "name" ? 3.0 * static_cast<double>(table.rows[k].level) : 0.0;
      const double top = bottoms[k] + layout.heights[k + 1];
      const std::vector<std::string>& lines = layout.cells[k][j];
      for (std::size_t l = 0; l < lines.size(); ++l) {
        text(plot, plot::TextStyle::cell, h, {left + cell_padding + indent, top - first_line - pitch * static_cast<double>(l)},
             0, false, lines[l]);
      }
    }
    left += column.width;
  }
}

void plot_title_block(plot::SheetPlot& plot, const SceneTitleBlock& block) {
  ++plot.counters.title_blocks;
  const double x = block.x, y = block.y, w = block.width, h = block.height;
  line(plot, plot::pens::thick_table, {x, y}, {x + w, y}, false);
  line(plot, plot::pens::thick_table, {x + w, y}, {x + w, y + h}, false);
  line(plot, plot::pens::thick_table, {x + w, y + h}, {x, y + h}, false);
  line(plot, plot::pens::thick_table, {x, y + h}, {x, y}, false);
  for (const SceneTitleCell& cell : block.cells) {
    const double cx = x + cell.x, cy = y + cell.y, cw = cell.width, ch = cell.height;
    line(plot, plot::pens::thin_table, {cx, cy}, {cx + cw, cy}, false);
    line(plot, plot::pens::thin_table, {cx + cw, cy}, {cx + cw, cy + ch}, false);
    line(plot, plot::pens::thin_table, {cx + cw, cy + ch}, {cx, cy + ch}, false);
    line(plot, plot::pens::thin_table, {cx, cy + ch}, {cx, cy}, false);
    // A cell of the block cannot grow: words wider than it are set smaller, or cut with an ellipsis.
    const double room = cw - 2.0 * cell_padding;
    const FittedWords label = fit_cell_words(cell.label, room, plot::TextStyle::heading);
    text(plot, label.style, false, {cx + cell_padding, cy + ch - 2.8 - 0.8}, 0, false, label.text);
    if (!cell.value.empty()) {
      const FittedWords value = fit_cell_words(cell.value, room, plot::TextStyle::cell);
      text(plot, value.style, false, {cx + cell_padding, cy + 0.2 * ch}, 0, false, value.text);
    }
  }
}

}  // namespace kelvo::drawing
