#pragma once
// The sketch and construction-geometry command family, and the small helpers other families
// take from it.
#include <cstddef>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::bus {

class Registry;

void register_sketch_commands(Registry& registry);

// The longest display name, in bytes of its UTF-8 text.
inline constexpr std::size_t kEntityNameMax = 120;
// At most kEntityNameMax bytes, no control byte, and something besides spaces.
bool name_is_storable(std::string_view name);

// The index of the first node within 1e-7 mm of `point`, appending it when there is none, so that
// chain ends which meet get one number.
std::size_t chain_node_index(std::vector<Vec3>& nodes, const Vec3& point);

}  // namespace kelvo::bus
