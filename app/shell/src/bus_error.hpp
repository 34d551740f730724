#pragma once
// The failure record that the bus commands and the window's own file commands hand the page: what
// happened and what to do next, in plain English, without message ids.
#include <string>

#include "json.hpp"

namespace kelvo::shell::bus {

struct BusError {
  std::string message;
  std::string hint;
};

inline json to_json(const BusError& error) {
  json value = json::object();
  value["message"] = error.message;
  value["hint"] = error.hint;
  return value;
}

}  // namespace kelvo::shell::bus
