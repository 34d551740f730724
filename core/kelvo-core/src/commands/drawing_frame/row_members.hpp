#pragma once
// How the frame reads back a member of rows it wrote or a flat pattern recorded: anything may be
// missing or of another type, so nothing here assumes an object.
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The member, or a null value when the object is no object or lacks it.
inline const json& member_or_null(const json& object, const char* key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  const auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

// A member's number; anything else, or no member, reads as 0.
inline double number_or_zero(const json& object, const char* key) {
  const json& value = member_or_null(object, key);
  return value.is_number() ? value.get<double>() : 0.0;
}

}  // namespace kelvo::drawing
