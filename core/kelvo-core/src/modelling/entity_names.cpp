#include "modelling/entity_names.hpp"

namespace kelvo::bus {

bool name_is_storable(std::string_view name) {
  if (name.size() > kEntityNameMax) return false;
  bool visible = false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte != 0x20) visible = true;
  }
  return visible;
}

}  // namespace kelvo::bus
