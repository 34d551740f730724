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
  void reserve(std::size_t points);
  // Forgets every point met so far; the positions already given out stay where they are.
  void clear();

  // The vertex number of the point: `positions` (x, y, z per vertex) gains it when it is new.
  std::uint32_t vertex(double x, double y, double z, std::vector<double>& positions) {
    // Adding 0 turns -0 into 0; bit equality is then exact equality, and a NaN still equals itself.
    const Key key{std::bit_cast<std::uint64_t>(x + 0.0), std::bit_cast<std::uint64_t>(y + 0.0),
                  std::bit_cast<std::uint64_t>(z + 0.0)};
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.vertex == kEmpty) {
        slot.key = key;
        slot.vertex = static_cast<std::uint32_t>(positions.size() / 3);
        positions.insert(positions.end(), {x + 0.0, y + 0.0, z + 0.0});
        ++count_;
        return slot.vertex;
      }
      if (slot.key.x == key.x && slot.key.y == key.y && slot.key.z == key.z) return slot.vertex;
    }
  }

private:
  struct Key {
    std::uint64_t x, y, z;
  };
  struct Slot {
    Key key;
    std::uint32_t vertex;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  static std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
  }
  static std::size_t hash(const Key& key) { return static_cast<std::size_t>(mix(key.x ^ mix(key.y ^ mix(key.z)))); }
  void grow();

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace kelvo::kernel
