#pragma once
// A stored picture (PNG or JPEG bytes) decoded on demand into plain 8-bit pixels at exactly the
// size its header promised, flattened onto white; or refused, within fixed limits, before anything
// large is allocated. Nothing is kept between calls. An import decodes once to refuse what would
// not decode later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"

namespace kelvo::picture {

struct DecodedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Row-major from the top row, no padding: 1 byte a pixel (grey) or 3 (red, green, blue).
  std::vector<std::uint8_t> pixels;
};

// The most pixels one picture may hold, and the most bytes a stored picture may have.
inline constexpr std::uint64_t max_picture_pixels = 100'000'000;
inline constexpr std::uint64_t max_picture_bytes = 2'147'483'647;

// Grey, for the consumers of a canvas: a refusal is a Reason with its message id and arguments.
std::optional<DecodedPicture> decode_picture_grey(std::string_view bytes, std::uint32_t width, std::uint32_t height,
                                                  Reason& reason);
// Whether the picture decodes whole at the size its header states, within the limits above, as
// decode_picture_grey would decode it: what an import checks before the document keeps the bytes,
// so that a picture is never taken whole and refused only when first used. Nothing is kept.
bool decodes_whole(std::string_view bytes, std::uint32_t width, std::uint32_t height, Reason& reason);
// Colour: a refusal is a plain sentence written into `refusal`.
std::optional<DecodedPicture> decode_picture_rgb(std::string_view bytes, std::uint32_t width, std::uint32_t height,
                                                 std::string& refusal);

}  // namespace kelvo::picture
