#pragma once
// Exchange files that nest deeper, or miss more, than any real file, for the readers' refusals in process and
// through the real core.
#include <cstddef>
#include <string>

namespace kelvo::test {

// A STEP file whose one instance holds a list nested `depth` deep.
std::string nested_step(std::size_t depth);

// A STEP file of `count` vertices, each on a point the file never defines.
std::string dangling_step(std::size_t count);

// An IGES file of a line held by `depth - 1` composite curves, each inside the next; with `loop`,
// the innermost curve holds the outermost in place of the line.
std::string nested_iges(std::size_t depth, bool loop = false);

}  // namespace kelvo::test
