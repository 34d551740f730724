/*
 * Builds a sketch frame whose third direction is x crossed with y.
 */
#include "document/construction.hpp"

namespace kelvo::doc {

sketch::PlaneFrame coordinate_system_frame(const CoordinateSystem& system) {
  return {system.origin, system.x_axis, system.y_axis, cross3(system.x_axis, system.y_axis)};
}

}  // namespace kelvo::doc
