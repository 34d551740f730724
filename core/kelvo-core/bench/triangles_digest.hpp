#pragma once
// An FNV-1a digest of a triangle mesh's bytes, as a benchmark's label: two runs that print the
// same one made the same mesh, to the bit.
#include <cstdint>
#include <cstdio>
#include <string>

#include "kelvo/mesh_triangles.hpp"

namespace kelvo::bench {

inline std::string triangles_digest(const mesh::Triangles& m) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto add = [&](const void* data, std::size_t size) {
    for (std::size_t b = 0; b < size; ++b) hash = (hash ^ static_cast<const unsigned char*>(data)[b]) * 0x100000001b3ull;
  };
  add(m.positions.data(), m.positions.size() * sizeof(double));
  add(m.triangles.data(), m.triangles.size() * sizeof(std::uint32_t));
  char text[32];
  std::snprintf(text, sizeof text, "digest %016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace kelvo::bench
