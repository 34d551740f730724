#pragma once
// A look inside a 3MF package before lib3mf reads it. lib3mf's work grows with the square of the
// items a build places, so a file of a few kilobytes placing a hundred thousand holds the reader
// for minutes; and it inflates whatever the parts hold, so a few megabytes that inflate to
// gigabytes hold it as long and fill the memory.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::kernel {

struct Package3mfLook {
  // A zip this can read; lib3mf says what is wrong with one that is not.
  bool readable = false;
  // The bytes the package's directory says its parts unpack to, all together.
  std::uint64_t stated = 0;
  // `stated` passes the limit it was given: nothing was inflated.
  bool too_large = false;
  // A part that unpacks to more than the directory says (its inflation stops there).
  std::string understated;
  // How many items the model parts place in their builds (every element named `item`, with or
  // without a namespace prefix), counted as they inflate and given up just past the limit.
  std::uint64_t items = 0;
};

// The sizes first, from the directory alone; then each part inflated no further than it states.
Package3mfLook look_inside_3mf(std::string_view archive, std::uint64_t most_items, std::uint64_t most_unpacked);

}  // namespace kelvo::kernel
