#pragma once
// The rule every display name of the model meets, whichever command stores it.
#include <cstddef>
#include <string_view>

namespace kelvo::bus {

// The longest display name, in bytes of its UTF-8 text.
inline constexpr std::size_t kEntityNameMax = 120;
// One line a browser row or a table cell can show: no control byte, and something besides spaces.
// Bytes of multi-byte characters pass.
bool text_is_showable(std::string_view text);
// At most kEntityNameMax bytes, and showable.
bool name_is_storable(std::string_view name);

}  // namespace kelvo::bus
