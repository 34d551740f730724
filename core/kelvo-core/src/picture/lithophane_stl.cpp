#include <bit>
#include <cmath>
#include <cstring>

#include "picture/lithophane.hpp"

namespace kelvo::picture {

namespace {

constexpr std::string_view kHeaderText = "Kelvo lithophane - binary STL, millimetres, Z up";
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kFacetBytes = 50;

std::uint32_t u32_at(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

std::uint64_t pattern_hash(const std::array<std::uint32_t, 3>& key) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::uint32_t word : key) {
    hash ^= word;
    hash *= 1099511628211ULL;
  }
  return hash ^ (hash >> 29);
}

// Vertices by their exact float patterns. Open addressing over a power-of-two table: a closed mesh
// of N facets has about N / 2 vertices, so a table of N slots takes a 4-million-facet file in one
// pass, without a node per vertex and without growing.
class VertexMap {
public:
  explicit VertexMap(std::uint64_t expected) { rehash(std::bit_ceil(std::max<std::uint64_t>(16, expected))); }

  // The index of the pattern, entered as `next` when it is new.
  std::uint32_t find_or_add(const std::array<std::uint32_t, 3>& key, std::uint32_t next, bool& added) {
    // Neighbouring facets share most of their corners: a small table of the corners met lately
    // answers most look-ups from the cache, and the large one is probed about once per vertex.
    const std::uint64_t hash = pattern_hash(key);
    Slot& recent = recent_[(hash * 0x9E3779B97F4A7C15ULL) >> 51];
    if (recent.index_after != 0 && recent.key == key) {
      added = false;
      return recent.index_after - 1;
    }
    const std::uint32_t index = find_or_add_in_table(key, hash, next, added);
    recent = {key, index + 1};
    return index;
  }

private:
  struct Slot {
    std::array<std::uint32_t, 3> key{};
    std::uint32_t index_after = 0;  // the vertex's index + 1; 0 marks an empty slot
  };

  std::uint32_t find_or_add_in_table(const std::array<std::uint32_t, 3>& key, std::uint64_t hash, std::uint32_t next,
                                     bool& added) {
    if (4 * (count_ + 1) > 3 * slots_.size()) rehash(2 * slots_.size());
    std::size_t at = slot_of(hash);
    while (slots_[at].index_after != 0) {
      if (slots_[at].key == key) {
        added = false;
        return slots_[at].index_after - 1;
      }
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {key, next + 1};
    ++count_;
    added = true;
    return next;
  }

  // The hash's high bits after a Fibonacci spread: coordinates on a regular grid share their low
  // mantissa bits, which the hash alone would leave clustered in the low bits.
  std::size_t slot_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    shift_ = 64 - std::countr_zero(size);
    for (const Slot& slot : old) {
      if (slot.index_after == 0) continue;
      std::size_t at = slot_of(pattern_hash(slot.key));
      while (slots_[at].index_after != 0) at = (at + 1) & (size - 1);
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::array<Slot, 8192> recent_{};  // 2^13, the spread hash's top 13 bits
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace

void append_u32_le(std::string& bytes, std::uint32_t value) {
  const char out[4] = {static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255),
                       static_cast<char>((value >> 16) & 255), static_cast<char>((value >> 24) & 255)};
  bytes.append(out, 4);
}

void append_stl_facet(std::string& bytes, const FloatPoint& a, const FloatPoint& b, const FloatPoint& c) {
  const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
  const double v[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt((n[1] * n[1] + n[0] * n[0]) + n[2] * n[2]);
  if (length > 0) {
    for (double& component : n) component /= length;
  }
  // One record assembled whole and appended once: millions of facets make the appends the cost.
  char record[kFacetBytes] = {};
  char* at = record;
  const auto put = [&](float value) {
    const std::uint32_t word = std::bit_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, &word, 4);
      at += 4;
    } else {
      for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<char>((word >> shift) & 255);
    }
  };
  for (const double component : n) put(static_cast<float>(component));
  for (const FloatPoint* corner : {&a, &b, &c}) {
    for (const float coordinate : *corner) put(coordinate);
  }
  bytes.append(record, kFacetBytes);
}

std::string write_lithophane_stl(const HeightField& field) {
  const std::uint32_t count = static_cast<std::uint32_t>(field.triangles);
  std::string bytes;
  bytes.reserve(kHeaderBytes + 4 + kFacetBytes * std::size_t{count});
  bytes.append(kHeaderText);
  bytes.append(kHeaderBytes - kHeaderText.size(), '\0');
  append_u32_le(bytes, count);
  height_field_triangles(field, [&](const FloatPoint& a, const FloatPoint& b, const FloatPoint& c) {
    append_stl_facet(bytes, a, b, c);
  });
  return bytes;
}

mesh::Triangles read_binary_stl(std::string_view bytes) {
  mesh::Triangles mesh;
  if (bytes.size() < kHeaderBytes + 4) return mesh;
  const std::uint64_t count = u32_at(bytes, kHeaderBytes);
  if (bytes.size() < kHeaderBytes + 4 + kFacetBytes * count) return mesh;
  mesh.positions.reserve(3 * count);
  mesh.triangles.reserve(3 * count);
  VertexMap vertices(count);
  std::uint32_t next = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t facet = kHeaderBytes + 4 + kFacetBytes * i;
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t at = facet + 12 + 12 * j;
      const std::array<std::uint32_t, 3> key{u32_at(bytes, at), u32_at(bytes, at + 4), u32_at(bytes, at + 8)};
      bool added = false;
      const std::uint32_t index = vertices.find_or_add(key, next, added);
      if (added) {
        ++next;
        for (const std::uint32_t pattern : key) mesh.positions.push_back(std::bit_cast<float>(pattern));
      }
      mesh.triangles.push_back(index);
    }
  }
  return mesh;
}

}  // namespace kelvo::picture
