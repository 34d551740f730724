#pragma once
// A circle or an ellipse seen along another plane's normal lands on that plane as c + u cos t +
// v sin t, with u and v the images of two perpendicular radii: conjugate semi-diameters of the
// image. Turning them into the image's own axes is plain arithmetic, shared by the kernel's
// projection of conic edges and the sketch's projection of sketch curves, so it lives with the
// shared geometric values and the sketch needs no Open CASCADE for it.
#include "kelvo/geometry.hpp"

namespace kelvo {

struct EllipseAxes {
  double major = 0.0;
  double minor = 0.0;     // 0 for a conic seen exactly edge-on
  double rotation = 0.0;  // of the major axis from x, in (-pi/2, pi/2]; 0 for a circle

  bool operator==(const EllipseAxes&) const = default;
};

// Never fails: every square root is taken of its argument clamped at 0, so rounding never makes a
// radius that is not a number. Non-finite input gives non-finite axes, which callers refuse.
EllipseAxes ellipse_from_conjugate_radii(Vec2 u, Vec2 v);

}  // namespace kelvo
