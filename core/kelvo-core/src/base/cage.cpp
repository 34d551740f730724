/*
 * Finds an edge used just once by tallying face sides, the last corner joined to the first.
 */
#include "kelvo/cage.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace kelvo::doc {

bool Cage::has_open_edge() const {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> uses;
  for (const auto& face : faces) {
    for (std::size_t i = 0; i < face.size(); ++i) {
      const std::uint32_t a = face[i];
      const std::uint32_t b = face[(i + 1) % face.size()];
      // Smaller index first, so 2-5 and 5-2 share one count.
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  return std::any_of(uses.begin(), uses.end(), [](const auto& entry) { return entry.second == 1; });
}

}  // namespace kelvo::doc
