/*
 * Decides whether a name can be kept: within the length limit, free of ASCII control bytes, and
 * holding something besides spaces.
 */
#include "modelling/entity_names.hpp"

namespace kelvo::bus {

bool text_is_showable(std::string_view text) {
  bool visible = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte != 0x20) visible = true;
  }
  return visible;
}

bool name_is_storable(std::string_view name) { return name.size() <= kEntityNameMax && text_is_showable(name); }

}  // namespace kelvo::bus
