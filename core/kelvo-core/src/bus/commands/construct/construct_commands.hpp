#pragma once
// The construction geometry (planes, axes, points and coordinate systems, and their queries), and
// the name, visibility and opacity every entity of the model carries.
#include <cstddef>
#include <string_view>

namespace kelvo::bus {

class Registry;

void register_construct_commands(Registry& registry);

// The longest display name, in bytes of its UTF-8 text.
inline constexpr std::size_t kEntityNameMax = 120;
// At most kEntityNameMax bytes, no control byte, and something besides spaces.
bool name_is_storable(std::string_view name);

}  // namespace kelvo::bus
