/*
 * Converts sketch curves into the plain records used for plotting, reading the parameters through
 * the view types. Each parameter count is checked before a view reads it, and curves that are too
 * short are dropped.
 */
#include "sketch/plot_curves.hpp"

#include <cmath>

#include "sketch/curve_views.hpp"
#include "sketch/spline.hpp"

namespace kelvo::sketch {

std::optional<plot::Curve> plot_curve(const SketchCurve& curve) {
  plot::Curve out;
  out.number = curve.number;
  // Centerline is tested first, so a curve with both flags set gets the centerline pen.
  out.pen = curve.centerline ? plot::Pen::centerline : curve.construction ? plot::Pen::construction : plot::Pen::outline;
  const std::size_t size = curve.params.size();
  switch (curve.kind) {
    case CurveKind::point:
      if (size < 2) return std::nullopt;
      out.kind = plot::CurveKind::point;
      out.start = PointView{curve}.at();
      return out;
    case CurveKind::line: {
      if (size < 4) return std::nullopt;
      const LineView line{curve};
      out.kind = plot::CurveKind::line;
      out.start = line.start();
      out.end = line.end();
      return out;
    }
    case CurveKind::circle: {
      if (size < 3) return std::nullopt;
      const CircleView circle{curve};
      out.kind = plot::CurveKind::circle;
      out.center = circle.center();
      out.radius = circle.radius();
      return out;
    }
    case CurveKind::arc: {
      if (size < 5) return std::nullopt;
      const ArcView arc{curve};
      out.kind = plot::CurveKind::arc;
      out.center = arc.center();
      out.radius = arc.radius();
      out.start_angle = arc.start_angle();
      out.end_angle = arc.end_angle();
      return out;
    }
    case CurveKind::ellipse: {
      if (size < 5) return std::nullopt;
      const EllipseView ellipse{curve};
      out.kind = plot::CurveKind::ellipse;
      out.center = ellipse.center();
      // The focus lies on the major axis, at the focal distance from the centre.
      out.major_axis = {ellipse.focus().x - out.center.x, ellipse.focus().y - out.center.y};
      out.minor_radius = ellipse.minor_radius();
      // The major radius follows from the minor one and the focal distance: 3 and 4 give 5.
      // major_axis therefore gives the direction, but its length is the focal distance, not this
      // radius.
      out.radius = std::hypot(out.minor_radius, std::hypot(out.major_axis.x, out.major_axis.y));
      return out;
    }
    case CurveKind::spline: {
      out.kind = plot::CurveKind::spline;
      // A spline without its data is still returned, with its number, pen and kind but an empty
      // spline member, so a reader has to test that member first.
      if (!curve.spline) return out;
      const SplineView spline{curve};
      plot::Spline& drawn = out.spline.emplace();
      drawn.degree = curve.spline->degree;
      drawn.periodic = curve.spline->periodic;
      const std::size_t poles = spline.pole_count();
      drawn.poles.reserve(poles);
      drawn.weights.reserve(poles);
      for (std::size_t i = 0; i < poles; ++i) {
        drawn.poles.push_back(spline.pole(i));
        drawn.weights.push_back(spline.weight(i));
      }
      drawn.knots = spline_flat_knots(curve);
      return out;
    }
  }
  return std::nullopt;
}

// Order is kept, but dropped curves shift the positions after them, so match results to sketch
// curves by number and not by index.
std::vector<plot::Curve> plot_curves(const std::vector<SketchCurve>& curves) {
  std::vector<plot::Curve> drawn;
  drawn.reserve(curves.size());
  for (const SketchCurve& curve : curves) {
    if (std::optional<plot::Curve> one = plot_curve(curve)) drawn.push_back(std::move(*one));
  }
  return drawn;
}

}  // namespace kelvo::sketch
