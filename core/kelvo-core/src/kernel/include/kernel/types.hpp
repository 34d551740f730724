#pragma once
// The kernel's own plain values (2-D curves) beside the geometric values every library shares.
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

}  // namespace kelvo::kernel
