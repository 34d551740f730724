#pragma once
// The fits contour segmentation makes on runs of boundary points. A run is a closed list of points
// and two indices a <= b; it holds P[a mod N] .. P[b mod N], so it may pass the list's end and carry
// on from its start. Indices are signed 64-bit so that the wrap-around arithmetic cannot underflow.
#include <cstdint>
#include <span>
#include <vector>

#include "boundary_walk.hpp"
#include "picture/picture_tracing.hpp"

namespace kelvo::picture {

using PointIndex = std::int64_t;

struct LineFit {
  PixelPoint point;  // the run's mean
  PixelPoint direction{1.0, 0.0};  // unit, from the run's first point towards its last
  double rms = 0.0;
  double maxDeviation = 0.0;
};

struct CircleFit {
  PixelPoint center;
  double radius = 0.0;
  double rms = 0.0;
  double maxDeviation = 0.0;
  bool valid = false;
};

// One working piece of a chain: a line, or an arc turning by `winding` (+1 clockwise on screen).
struct ContourPiece {
  bool isArc = false;
  PointIndex first = 0;
  PointIndex last = 0;  // may be N or more
  LineFit line;
  CircleFit circle;
  std::int32_t winding = 1;
};

// Total least squares.
LineFit fit_line(std::span<const PixelPoint> points, PointIndex a, PointIndex b);
// Algebraic start refined by Gauss-Newton on the geometric distances; invalid below three points or
// for points on a line.
CircleFit fit_circle(std::span<const PixelPoint> points, PointIndex a, PointIndex b);
std::int32_t arc_winding(std::span<const PixelPoint> points, PointIndex a, PointIndex b, PixelPoint center);
// Douglas-Peucker, the split indices in increasing order. It stops once `limit` indices are found:
// a boundary that needs that many is given up on anyway, and the worst case is quadratic.
std::vector<PointIndex> split_polyline(std::span<const PixelPoint> points, PointIndex a, PointIndex b, double tolerance,
                                       std::size_t limit = SIZE_MAX);
// The same split of the list each point of which is the mean of itself and its two neighbours, without
// writing that list out: a boundary may hold millions of points.
std::vector<PointIndex> split_smoothed_polyline(std::span<const PixelPoint> points, PointIndex a, PointIndex b,
                                                double tolerance, std::size_t limit = SIZE_MAX);
std::vector<PointIndex> split_smoothed_polyline(const BoundaryWalk& points, PointIndex a, PointIndex b, double tolerance,
                                                std::size_t limit = SIZE_MAX);
// Where `before` ends and `after` begins; `near` (the last point of before's run) picks between
// two candidates.
PixelPoint corner_point(const ContourPiece& before, const ContourPiece& after, PixelPoint near, bool tangent);
// Moves the arc's centre onto the bisector of the two lines so that it touches both, when that still
// follows the arc's points within the tolerance; otherwise leaves it as it is.
void refit_fillet(std::span<const PixelPoint> points, const ContourPiece& before, ContourPiece& arc,
                  const ContourPiece& after, double tolerance);

// A closed boundary as lines and arcs within `tolerance`, or untraced with the pieces it would take.
TracedContour segment_contour(const BoundaryWalk& boundary, double tolerance, double maxRadius, bool light);

}  // namespace kelvo::picture
