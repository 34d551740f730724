#pragma once
// A look inside a 3MF package before lib3mf reads it: lib3mf's work grows with the square of the
// items a build places, so a file of a few kilobytes placing a hundred thousand holds the reader
// for minutes.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo::kernel {

// How many items the package's model parts place in their builds (every element named `item`,
// with or without a namespace prefix), counted as the parts inflate and given up past `enough`.
// Nothing when the bytes are no zip this can read (lib3mf then says what is wrong with them).
std::optional<std::uint64_t> count_3mf_build_items(std::string_view archive, std::uint64_t enough);

}  // namespace kelvo::kernel
