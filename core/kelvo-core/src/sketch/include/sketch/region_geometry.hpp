#pragma once
// Sketch curves as the typed records the kernel builds from (kelvo/curve_geometry.hpp), and a
// profile as the region of such records a feature hands to the kernel.
#include <cstdint>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::sketch {

using kelvo::CurveGeometry;
using kelvo::CurveGeometryKind;
using kelvo::SketchRegion;

// Fills `out` afresh from the curve, used in the direction `forward` says, which is copied in
// whatever the answer. False for a curve no record describes: a point, a spline without its data
// or with fewer than two poles or knots, or a list too short for its kind.
bool curve_geometry(const SketchCurve& curve, bool forward, CurveGeometry& out);

// Every number of the record is finite: only such a record may become sketch geometry.
bool curve_geometry_finite(const CurveGeometry& geometry);

// Appends one record per step, in order. False at the first step whose curve is missing or cannot
// be described; `out` then holds the records made before it.
bool boundary_geometry(const Sketch& sketch, const std::vector<BoundaryStep>& steps, std::vector<CurveGeometry>& out);

// The answers of profile_region_loops.
inline constexpr int kRegionMade = 0;
inline constexpr int kRegionHoleMissing = 1;    // a hole number names no profile of the set
inline constexpr int kRegionCurveUnusable = 2;  // a boundary curve is missing or cannot be described

// The sketch's frame, the profile's boundary as the outer loop and each hole's own boundary (also
// counter-clockwise) as an inner loop, in hole order; area, centroid and id are left for the
// caller. Any status but kRegionMade comes with an empty region.
SketchRegion profile_region_loops(const Sketch& sketch, const ProfileSet& set, const Profile& profile, int& status);

}  // namespace kelvo::sketch
