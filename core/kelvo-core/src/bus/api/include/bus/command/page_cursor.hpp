#pragma once
// A query's page cursor: base64 (either alphabet) of a small JSON object whose "v" is 1, written by
// hand and read back with the two helpers below.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"

namespace kelvo {

// The object a page cursor carries; nothing for anything else.
std::optional<json> decode_cursor_object(std::string_view text);

std::string quote_json_string(std::string_view text);
// True when `value` is an object whose `name` member is a JSON integer of 0 or more.
bool read_unsigned_member(const json& value, std::string_view name, std::uint64_t& out);

}  // namespace kelvo
