#pragma once
// The kernel's own plain values (2-D curves) beside the geometric values every library shares.
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::kernel {

using kelvo::AxisFrame;
using kelvo::Box;
using kelvo::PlaneFrame;
using kelvo::Vec2;
using kelvo::Vec3;

// One curve segment in the coordinates of a plane frame: the record sketches hand over.
using Curve2dKind = kelvo::CurveGeometryKind;
using Curve2d = kelvo::CurveGeometry;

// A run of curves a feature follows (a path, a rail, a centerline), on one sketch plane, in the
// order the run passes them.
struct CurveChain {
  PlaneFrame frame;
  std::vector<Curve2d> curves;

  bool operator==(const CurveChain&) const = default;
};

}  // namespace kelvo::kernel
