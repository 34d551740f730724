#pragma once
// Scattering the bits of a word, so that inputs differing in one bit come out differing in about
// half of them: the last step of the content digests and the seed of the procedural patterns and
// lattices, which must give the same numbers on every machine and in every release.
#include <cstdint>

namespace kelvo::bits {

// A 64-bit word scattered by two multiply-xorshift rounds.
constexpr std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// A 32-bit word scattered the same way, with its own constants.
constexpr std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return x;
}

}  // namespace kelvo::bits
