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

// A member's text when it is a string; any other value reads as the empty text.
inline std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

inline std::string text_member(const json& args, const char* key) {
  const json* value = argument_member(args, key);
  return value ? text_of(*value) : std::string();
}

}  // namespace kelvo::drawing
