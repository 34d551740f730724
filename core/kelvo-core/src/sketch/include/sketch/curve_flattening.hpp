#pragma once
// A sketch curve as runs of straight segments, as curvature samples, and measured along its own
// length. Every function reads one curve and answers a value: nothing here refuses or throws for
// geometry, and a curve that cannot be measured answers false or an empty result for the caller
// to word.
#include <cstddef>
#include <vector>

#include "sketch/sketch.hpp"

namespace kelvo::sketch {

struct CurvePolyline {
  std::vector<Vec2> points;      // in the curve's direction of travel
  bool closed = false;           // a loop: the first point is not repeated at the end
  bool within_tolerance = true;  // false when the segment ceiling stopped the flattening first

  bool operator==(const CurvePolyline&) const = default;
};

struct CurvatureStation {
  double u = 0.0;  // the curve's own parameter
  double x = 0.0;
  double y = 0.0;
  double tx = 0.0;  // unit tangent
  double ty = 0.0;
  double curvature = 0.0;  // 1/mm, positive turning left

  bool operator==(const CurvatureStation&) const = default;
};

struct CurvatureComb {
  std::vector<CurvatureStation> stations;
  bool closed = false;
};

struct ParamRange {
  double t0 = 0.0;
  double t1 = 0.0;
  bool periodic = false;
  bool valid = false;
};

struct ArcLengthTable {
  std::vector<double> params;   // non-decreasing
  std::vector<double> lengths;  // from params[0] to each entry; lengths[0] = 0
};

struct PointAndTangent {
  double x = 0.0;
  double y = 0.0;
  double tx = 0.0;
  double ty = 0.0;
};

// The most segments one arc, circle or ellipse is flattened into.
inline constexpr std::size_t kMaxChordSegments = 4096;
inline constexpr std::size_t kMaxCurvatureStations = 512;

struct ChordCount {
  std::size_t count = 2;
  bool capped = false;
};
// Segments that keep every chord of a sweep of radius r within tol of the arc.
ChordCount chord_segment_count(double r, double sweep, double tol);

// tol is brought into [0.001, 10] mm; one that is not finite counts as 0.01.
CurvePolyline curve_polyline(const SketchCurve& curve, double tolerance);
// count is brought into [2, 512]; a station where the curve has no direction is left out.
CurvatureComb curve_curvature_stations(const SketchCurve& curve, std::size_t count);

ParamRange curve_param_range(const SketchCurve& curve);

// False for a point, a line shorter than the smallest feature, a curve without a positive radius
// and a spline without two distinct knots.
bool curve_length(const SketchCurve& curve, double& length);
// Closed curves wrap the distance round; an open curve answers false off its ends.
bool curve_point_at_length(const SketchCurve& curve, double distance, PointAndTangent& out);

// One curve measured for many points along it: its length table is built once, where each
// curve_point_at_length builds its own. Answers are those two functions' doubles. The curve must
// outlive the measure.
class CurveMeasure {
public:
  explicit CurveMeasure(const SketchCurve& curve);

  bool length(double& length) const;
  bool point_at_length(double distance, PointAndTangent& out) const;

private:
  const SketchCurve& curve_;
  ParamRange range_;
  ArcLengthTable table_;  // empty for lines, circles and arcs: they measure in closed form
  double length_ = 0.0;
};

}  // namespace kelvo::sketch
