#pragma once
// What the catalog tests share.
#include <string>

#include "catalog/catalog_overlay.hpp"

namespace kelvo::catalog {

// The sentence one refused entry or field gets.
inline std::string ignoring(const std::string& where, const std::string& reason) {
  return overlay_entry_report(where, reason);
}

}  // namespace kelvo::catalog
