#pragma once
// The core's JSON value: nlohmann's default type, whose objects keep their members in ascending
// byte order of their names, which is the order every object the core writes must have.
#include <nlohmann/json.hpp>

#include <string>

namespace kelvo {

using json = nlohmann::json;

// Every JSON text the core writes goes through here: invalid UTF-8 (file names on Linux are
// bytes) is replaced instead of throwing in the middle of a reply or a file.
std::string dump_json(const json& value, int indent = -1);

}  // namespace kelvo
