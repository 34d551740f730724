#pragma once
// How the drawing readers and edits look at one member of a command's arguments. Arguments that
// no schema checked (a replay's) may be any JSON value, so nothing here assumes an object.
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The member, or null when the arguments are no object or lack it; what it holds does not matter.
inline const json* argument_member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

// The member, or a null value when the object is no object or lacks it.
inline const json& member_or_null(const json& object, const char* key) {
  static const json null_value;
  const json* member = argument_member(object, key);
  return member ? *member : null_value;
}

// A member's number; anything else, or no member, reads as 0.
inline double number_or_zero(const json& object, const char* key) {
  const json& value = member_or_null(object, key);
  return value.is_number() ? value.get<double>() : 0.0;
}

// A member's text when it is a string; any other value reads as the empty text.
inline std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

inline std::string text_member(const json& args, const char* key) {
  const json* value = argument_member(args, key);
  return value ? text_of(*value) : std::string();
}

}  // namespace kelvo::drawing
