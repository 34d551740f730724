#pragma once
// How a composer reads the JSON the system wrote itself (a view's listing, its geometry reply, a
// table's layout): a number is its value, a flag is true only when it holds true, a text is the
// string, a list is the array; anything else, a missing key or a value that is not an object
// included, reads as the default. Nothing refuses.
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing::scene_json {

inline const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The member, or null when there is none.
inline const json& value_of(const json& object, std::string_view key) {
  static const json none;
  const json* value = member(object, key);
  return value != nullptr ? *value : none;
}

inline double number(const json& object, std::string_view key, double fallback = 0.0) {
  const json* value = member(object, key);
  return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

inline bool flag(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

inline std::string text(const json& object, std::string_view key, std::string_view fallback = {}) {
  const json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

inline const json& list(const json& object, std::string_view key) {
  static const json empty = json::array();
  const json* value = member(object, key);
  return value != nullptr && value->is_array() ? *value : empty;
}

// The "x" and "y" of every item of the list.
inline std::vector<Vec2> points(const json& object, std::string_view key) {
  std::vector<Vec2> read;
  for (const json& point : list(object, key)) read.push_back({number(point, "x"), number(point, "y")});
  return read;
}

}  // namespace kelvo::drawing::scene_json
