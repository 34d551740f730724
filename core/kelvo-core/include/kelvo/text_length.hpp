#pragma once
// Lengths of texts as people count them: characters (Unicode code points of the UTF-8 text), not
// bytes, so that a limit means the same in every script.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kelvo {

// Every byte that does not continue a multi-byte sequence starts a character.
inline std::size_t character_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace kelvo
