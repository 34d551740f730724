#pragma once
// The rule every display name of the model meets, whichever command stores it.
#include <cstddef>
#include <string_view>

namespace kelvo::bus {

// The longest display name, in bytes of its UTF-8 text.
inline constexpr std::size_t kEntityNameMax = 120;
// At most kEntityNameMax bytes, no control byte, and something besides spaces.
bool name_is_storable(std::string_view name);

}  // namespace kelvo::bus
