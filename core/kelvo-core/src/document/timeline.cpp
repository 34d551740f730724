/*
 * Converts parameter kinds to and from their text: parsing accepts only the three exact lowercase
 * words, while naming gives "length" for every value except angle and count.
 */
#include "document/timeline.hpp"

namespace kelvo::doc {

std::optional<ParameterKind> parse_parameter_kind(std::string_view text) {
  if (text == "length") return ParameterKind::length;
  if (text == "angle") return ParameterKind::angle;
  if (text == "count") return ParameterKind::count;
  return std::nullopt;
}

std::string_view parameter_kind_name(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::angle: return "angle";
    case ParameterKind::count: return "count";
    default: return "length";
  }
}

}  // namespace kelvo::doc
