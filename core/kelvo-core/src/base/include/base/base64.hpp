#pragma once
// Bytes carried inside JSON: base64url without padding, standard base64 with it, one decoder for
// both; and the two small JSON helpers of hand-written cursor texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"

namespace kelvo {

std::string base64url_encode(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
// The same decoding over `text` itself, which ends as the bytes; false, with `text` overwritten
// part way, when it is not base64. A file sent as base64 is decoded so without a second buffer.
bool base64_decode_in_place(std::string& text);

// The object a page cursor carries: base64 (either alphabet) of a small JSON object whose "v" is 1.
// Nothing for anything else.
std::optional<json> decode_cursor_object(std::string_view text);

std::string quote_json_string(std::string_view text);
// True when `value` is an object whose `name` member is a JSON integer of 0 or more.
bool read_unsigned_member(const json& value, std::string_view name, std::uint64_t& out);

}  // namespace kelvo
