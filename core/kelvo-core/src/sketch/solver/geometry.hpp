#pragma once
// Views of sketch geometry as the solver sees it: every number is a pointer into storage the
// caller owns (a parameter block that never reallocates, or a deque of constants), so a solve
// writes its answer straight into the caller's block and nothing is copied across calls.
namespace kelvo::sketch::gcs {

struct Point {
  double* x = nullptr;
  double* y = nullptr;
};

struct Line {
  Point p1;
  Point p2;
};

struct Circle {
  Point center;
  double* rad = nullptr;
};

// An arc runs counter-clockwise from its start angle to its end angle. Its end points are numbers
// of their own beside the angles; the arc rules keep the two in step.
struct Arc : Circle {
  double* start_angle = nullptr;
  double* end_angle = nullptr;
  Point start;
  Point end;
};

}  // namespace kelvo::sketch::gcs
