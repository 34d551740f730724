#pragma once
// The longest text frame the bus takes. A file's bytes sent as base64 come in one frame, so the
// most characters a schema lets such a text hold is this figure too (kMostFileCharacters): one
// bound, so that a file the schema admits can come, and one past it is refused in the same words
// whichever check meets it first. It is what the largest document file (256 MiB) takes so written,
// which is what an import kept in a document may come to when it is replayed; the frame's other
// members count towards it too.
#include <cstdint>

namespace kelvo::bus {

inline constexpr std::uint64_t kMostFrameBytes = (std::uint64_t{256} << 20) / 3 * 4 + 4;

}  // namespace kelvo::bus
