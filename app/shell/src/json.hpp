#pragma once
// The window program's JSON: members keep the order they were written in, because every record it
// hands the page has a fixed member order.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo::shell {

using json = nlohmann::ordered_json;

inline constexpr int json_depth_cap = 512;

// Parses outside text without throwing; nothing when it is not JSON or nests deeper than the cap.
std::optional<json> parse_json_capped(std::string_view text, int max_depth = json_depth_cap);

// Like parse_json_capped, but an object that names one member twice is not JSON either.
std::optional<json> parse_json_strict(std::string_view text, int max_depth = json_depth_cap);

// Compact text; bytes that are not UTF-8 are replaced rather than thrown over.
std::string dump_json(const json& value);

}  // namespace kelvo::shell
