#pragma once
// The camera's wire form, as replies and events send it.
#include "document/view_camera.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

// {"target": {"x", "y", "z"}, "distance", "azimuth", "elevation", "projection"}.
json camera_to_json(const ViewCamera& camera);

}  // namespace kelvo::doc
