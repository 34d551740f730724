#pragma once
// Points made one vertex when they lie at exactly the same position, -0 and 0 alike. The lookup
// only answers whether a point was met; vertices are numbered in the order they first come.
#include <bit>
#include <cstdint>
#include <vector>

namespace kelvo::kernel {

class PointWeld {
public:
  // Room for about `points` distinct points before the table grows.
  void reserve(std::size_t points, const std::vector<double>& positions);
  // Forgets every point met so far; the positions already given out stay where they are.
  void clear();

  // The vertex number of the point: `positions` (x, y, z per vertex, each stored plus 0) gains it
  // when it is new. Only this weld may add to `positions` while it is in use.
  std::uint32_t vertex(double x, double y, double z, std::vector<double>& positions) {
    // Adding 0 turns -0 into 0; bit equality is then exact equality, and a NaN still equals itself.
    x += 0.0;
    y += 0.0;
    z += 0.0;
    if (2 * (count_ + 1) > slots_.size()) grow(positions);
    const std::uint64_t hashed = hash(x, y, z);
    const auto tag = static_cast<std::uint32_t>(hashed >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hashed & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.vertex == kEmpty) {
        slot = {static_cast<std::uint32_t>(positions.size() / 3), tag};
        positions.push_back(x);
        positions.push_back(y);
        positions.push_back(z);
        ++count_;
        return slot.vertex;
      }
      if (slot.tag == tag && same(&positions[3 * std::size_t{slot.vertex}], x, y, z)) return slot.vertex;
    }
  }

private:
  // A vertex of this weld and the high half of its point's hash, which settles most mismatches
  // without a look at the point.
  struct Slot {
    std::uint32_t vertex;
    std::uint32_t tag;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  static std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
  }
  static std::uint64_t hash(double x, double y, double z) {
    return mix(std::bit_cast<std::uint64_t>(x) ^ mix(std::bit_cast<std::uint64_t>(y) ^ mix(std::bit_cast<std::uint64_t>(z))));
  }
  static bool same(const double* point, double x, double y, double z) {
    return std::bit_cast<std::uint64_t>(point[0]) == std::bit_cast<std::uint64_t>(x) &&
           std::bit_cast<std::uint64_t>(point[1]) == std::bit_cast<std::uint64_t>(y) &&
           std::bit_cast<std::uint64_t>(point[2]) == std::bit_cast<std::uint64_t>(z);
  }
  void grow(const std::vector<double>& positions);

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace kelvo::kernel
