// The facets an STL file says it holds, which an import sets against the triangles it read.
#include <gtest/gtest.h>

#include "import_commands.hpp"

namespace kelvo::bus {
namespace {

// An 80-byte header, the count as little-endian bytes, then `body`.
std::string binary(std::uint32_t count, std::size_t facets, std::string tail = {}) {
  std::string bytes(80, 's');
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((count >> (8 * k)) & 0xff));
  bytes.append(50 * facets, '\0');
  return bytes + tail;
}

TEST(StlFacetCount, BinarySizeFirstThenTextLinesThenACountTheFileExceeds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t facets;
  };
  const std::vector<Case> cases = {
      {"a binary file of its own size", binary(3, 3), 3},
      {"a binary file saying more than it could hold is still its size", binary(4, 3), 0},
      {"a count at the top of 32 bits against a short file", binary(0xffffffffu, 1), 0},
      {"bytes after the facets", binary(2, 2, "xyz"), 2},
      {"text, letter case aside", "solid a\nendfacet\nEndFacet\nENDFACET\nendsolid a\n", 3},
      {"text whose header bytes read as a count of 0", "solid" + std::string(75, ' ') + std::string(4, '\0') + "endfacet",
       1},
      {"overlapping words count once", "endfacetendfacet endfacetx", 3},
      {"too short to say anything", "endface", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stl_facet_count(c.bytes), c.facets);
  }
}

}  // namespace
}  // namespace kelvo::bus
