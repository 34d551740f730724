#pragma once
// Bytes carried inside JSON: base64url without padding, standard base64 with it, one decoder for
// both.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

std::string base64url_encode(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
// The same decoding over `text` itself, which ends as the bytes; false, with `text` overwritten
// part way, when it is not base64. A file sent as base64 is decoded so without a second buffer.
bool base64_decode_in_place(std::string& text);

}  // namespace kelvo
