/*
 * Writes a view camera as JSON, with the target as a nested x, y, z object beside the other
 * settings.
 */
#include "modelling/camera_json.hpp"

namespace kelvo::doc {

json camera_to_json(const ViewCamera& camera) {
  return {{"target", {{"x", camera.target.x}, {"y", camera.target.y}, {"z", camera.target.z}}},
          {"distance", camera.distance},
          {"azimuth", camera.azimuth},
          {"elevation", camera.elevation},
          {"projection", camera.projection}};
}

}  // namespace kelvo::doc
