#pragma once
// The plane geometry of features that stand on one flat face: whether a rectangular footprint lies
// wholly on the face, a closed polygon as the loop of lines a prism is extruded from, and a
// cantilever snap-fit's side profile with the strain of bending it. Pure functions of their
// arguments.
#include <vector>

#include "feature/joint_faces.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::feature {

// A rectangle on a face: its centre, two unit axes and its sizes along each (positive, mm).
struct Footprint {
  Vec2 centre;
  Vec2 axis_a;
  double size_a = 0.0;
  Vec2 axis_b;
  double size_b = 0.0;
};

// True when the footprint's four corners, each pulled 1e-6 mm inwards along both axes, and the
// centres of a 16 x 16 grid of its cells (stepping along A outside, along B inside) all lie on the
// region. Otherwise false, with the first sample off the region written to `off`. A hole that
// misses every sample goes unnoticed.
bool footprint_covered(const FaceRegion2d& region, const Footprint& footprint, Vec2& off);

// One line from each point to the next, the last back to the first, in the order given; nothing is
// checked.
std::vector<CurveGeometry> polygon_loop(const std::vector<Vec2>& points);

// A cantilever beam's side profile in its own frame: x across the beam towards the hook, y along it
// from the root.
struct HookProfile {
  std::vector<Vec2> outline;  // six points, closed: root, retaining face, hook's point, lead-in, top
  double bend_length = 0.0;   // where the retaining face meets the beam: what is left to bend
  double tip_start = 0.0;     // the height of the hook's outermost point
  double needed = 0.0;        // the length the hook's two faces take up along the beam
  bool fits = false;          // some beam is left below the hook
};

// The profile of a beam `length` long and `thickness` thick whose hook stands `hook` proud, its
// lead-in at `insert_angle` and its retaining face at `retain_angle` degrees from the beam's axis.
HookProfile hook_profile(double length, double thickness, double hook, double insert_angle, double retain_angle);

// The surface strain of a cantilever bent by `hook` at its tip: 1.5 x thickness x hook / length^2.
double beam_strain(double thickness, double hook, double length);

}  // namespace kelvo::feature
