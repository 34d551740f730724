#pragma once
// Where a catalog row came from, which the catalog listings show beside it.
#include <cstdint>
#include <string_view>

namespace kelvo::catalog {

// Where a catalog row (and in the hole standards also each size and thread) came from.
enum class EntrySource : std::int32_t { built_in = 0, user = 1, built_in_overridden = 2 };

// "user", "built-in, overridden", and "built-in" for every other value.
std::string_view entry_source_label(EntrySource source);

// A row the overlay changed: overridden, unless the overlay added it in the first place.
void mark_overridden(EntrySource& source);

}  // namespace kelvo::catalog
