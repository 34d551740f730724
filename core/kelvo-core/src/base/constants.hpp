#pragma once
// Vocabularies shared by several command schemas, so every schema offers the same names in the
// same order; and the line-type dash patterns of drawing output.
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::constants {

const json& display_styles();   // "shaded", "shaded_edges", "wireframe", "zebra", "curvature"
const json& standard_views();   // "front", "back", "left", "right", "top", "bottom", "home", "iso"
// The dash pattern of "CENTER", "HIDDEN", "DASHED2" or "CONTINUOUS" (empty); null for others.
const std::vector<double>* line_type_pattern(std::string_view name);
double tan_30_degrees();

}  // namespace kelvo::constants
