#pragma once
// The camera of a view, on its own so that what keeps one (a session's view, a named view) needs
// none of the assembly's records.
#include <string>

#include "kelvo/geometry.hpp"

namespace kelvo::doc {

// A turntable camera: no roll. A default one looks at the origin from the front, a little above.
struct ViewCamera {
  Vec3 target;
  double distance = 250.0;  // from the target to the eye
  double azimuth = -90.0;   // degrees about +Z from +X, wrapped into (-180, 180]
  double elevation = 30.0;  // degrees above the XY plane
  std::string projection = "perspective";  // or "orthographic"

  bool operator==(const ViewCamera&) const = default;
};

}  // namespace kelvo::doc
