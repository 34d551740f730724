/*
 * Answers two questions about a cage whose faces are lists of vertex indexes: whether some edge is
 * used only once, and where a face stands once empty faces are left out.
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
      // Sorting the two ends makes direction irrelevant: faces 0,1,2 and 2,1,3 both count edge
      // (1,2), which then has two uses.
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  return std::any_of(uses.begin(), uses.end(), [](const auto& entry) { return entry.second == 1; });
}

// Gives -1 for a number out of range or an empty face. With face 1 empty, face 2 has position 1.
std::int64_t Cage::face_position(std::uint64_t number) const {
  if (number >= faces.size() || faces[number].empty()) return -1;
  return std::count_if(faces.begin(), faces.begin() + static_cast<std::ptrdiff_t>(number),
                       [](const auto& face) { return !face.empty(); });
}

}  // namespace kelvo::doc
