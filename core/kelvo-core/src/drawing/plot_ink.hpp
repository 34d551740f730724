#pragma once
// The small steps every sheet plotter takes: where a view point lands, how long n paper
// millimetres are in a view, and appending lines, circles, arrowheads and texts to the plot.
#include <cmath>
#include <cstdint>
#include <string>

#include "drawing/sheet_scene.hpp"
#include "plot/sheet_plot.hpp"

namespace kelvo::drawing::ink {

inline bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A view's placement. Points land with the scale as given; paper lengths use the guarded scale
// (1 for a scale that is not a positive number), so a collapsed view still gets readable marks.
struct Placement {
  Vec2 origin{};
  double scale = 1.0;
  double guarded = 1.0;

  Vec2 at(Vec2 p) const { return {origin.x + scale * p.x, origin.y + scale * p.y}; }
  double mm(double n) const { return n / guarded; }
};

inline Placement placement(const SceneView& view) {
  const double guarded = std::isfinite(view.scale) && view.scale > 0.0 ? view.scale : 1.0;
  return {{view.x, view.y}, view.scale, guarded};
}

void line(plot::SheetPlot& plot, std::uint8_t pen, Vec2 from, Vec2 to, bool highlight);
void view_line(plot::SheetPlot& plot, const Placement& place, std::uint8_t pen, Vec2 from, Vec2 to, bool highlight);
void circle(plot::SheetPlot& plot, std::uint8_t pen, Vec2 centre, double radius, bool highlight);
void arrowhead(plot::SheetPlot& plot, std::uint8_t pen, Vec2 tip, Vec2 direction, double length, double half_angle,
               bool highlight);
void text(plot::SheetPlot& plot, plot::TextStyle style, bool highlight, Vec2 at, std::uint8_t align, bool middle,
          std::string words, double angle = 0.0);

}  // namespace kelvo::drawing::ink
