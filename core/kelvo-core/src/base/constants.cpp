/*
 * Builds each shared value once, on the first call that asks for it, in a function-local static;
 * the lists and patterns go out by reference or pointer and stay valid until static destruction.
 */
#include "constants.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace kelvo::constants {

const json& display_styles() {
  static const json styles = {"shaded", "shaded_edges", "wireframe", "zebra", "curvature"};
  return styles;
}

const json& standard_views() {
  static const json views = {"front", "back", "left", "right", "top", "bottom", "home", "iso"};
  return views;
}

const std::vector<double>* line_type_pattern(std::string_view name) {
  static const std::pair<std::string_view, std::vector<double>> patterns[] = {
      {"CENTER", {8, 1.5, 1.5, 1.5}},
      {"HIDDEN", {4, 1.5}},
      {"DASHED2", {2, 1.5}},
      {"CONTINUOUS", {}},
  };
  // The match is exact and case-sensitive, so "hidden" ends in null.
  for (const auto& [key, pattern] : patterns) {
    if (key == name) return &pattern;
  }
  return nullptr;
}

double tan_30_degrees() {
  static const double value = std::tan(std::numbers::pi / 6.0);
  return value;
}

}  // namespace kelvo::constants
