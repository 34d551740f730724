#pragma once
// The longest text frame the bus takes, and so the most characters a file's bytes sent as base64
// may hold (kMostFileCharacters): what one such frame carries beside its envelope. One home for
// the figure, so that a schema never admits a file that cannot come in one frame, and a frame past
// the bound never gets as far as a schema: it closes its connection as soon as its length is known.
// A larger file comes by path; the core runs on the same machine as its clients.
#include <cstdint>

namespace kelvo::bus {

inline constexpr std::uint64_t kMostFrameBytes = std::uint64_t{32} << 20;
// Room in a frame for its envelope beside a file's bytes: the id, the command's name and its other
// members (a name, a scale, the JSON between them), far more than any command's needs.
inline constexpr std::uint64_t kFrameEnvelopeBytes = std::uint64_t{64} << 10;
inline constexpr std::uint64_t kMostFileCharacters = kMostFrameBytes - kFrameEnvelopeBytes;

}  // namespace kelvo::bus
