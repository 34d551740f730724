#pragma once
// A look inside a 3MF package before lib3mf reads it. lib3mf's work grows with the square of the
// items a build places, so a file of a few kilobytes placing a hundred thousand holds the reader
// for minutes; and it inflates whatever the parts hold, so a few megabytes that inflate to
// gigabytes hold it as long and fill the memory. It also reads loosely what the look reads whole: a
// unit it does not know is taken as millimetres, and a coordinate as its leading digits or as 0.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::kernel {

// The longest start tag the look reads: a vertex's is some tens of bytes, a model's a few hundred.
inline constexpr std::size_t kMost3mfTag = 1 << 16;

// The first thing a model part writes that lib3mf would read as something else.
struct ModelFault {
  enum class Kind : std::uint8_t {
    none,
    unit,                // the model names `value` as its unit, none of the format's six
    coordinate_missing,  // vertex `vertex` of object `object` gives no `axis`
    coordinate_unread,   // ... gives `value` as its `axis`, which is not a number
    tag_too_long,        // a `value` tag (model, object or vertex) runs past kMost3mfTag bytes
    // `element` ("an object", "build item 2", "component 1 of object 5") gives `value` as its
    // `attribute` ("id", "objectid"), which is no whole number from 1 to 2^31 - 1: lib3mf keeps
    // 32 bits of it, so that 4294967298 names object 2.
    id_unread,
    // triangle `vertex` of object `object` gives `value` as its corner `axis` ('1' to '3'), no
    // whole number below the `count` vertices the object gives before it: lib3mf keeps 32 bits of it.
    triangle_index,
  };
  Kind kind = Kind::none;
  std::string value;
  std::string object;  // the object's id as the file writes it
  std::uint64_t vertex = 0;  // from 0, as the triangles count them; triangle_index: the triangle
  char axis = 'x';
  std::string element, attribute;
  std::uint64_t count = 0;
};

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
  // What the model parts write that is not read whole (the first such, then the look stops).
  ModelFault fault;
};

// The sizes first, from the directory alone; then each part inflated no further than it states, a
// model part's elements of the core namespace read as they go: the model's unit and every vertex's
// coordinates.
Package3mfLook look_inside_3mf(std::string_view archive, std::uint64_t most_items, std::uint64_t most_unpacked);

}  // namespace kelvo::kernel
