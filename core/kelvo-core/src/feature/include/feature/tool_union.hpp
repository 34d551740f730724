#pragma once
// A feature's tool built a piece at a time (a profile's sweep, a hole) and the pieces united into
// one tool in one boolean, each element named after the pieces' elements it came from.
#include <cstdint>
#include <vector>

#include "feature/tool_origins.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

enum class PiecesUnion : std::uint8_t {
  united = 0,
  failed = 1,        // the kernel refused: its error says why
  left_nothing = 2,  // the union holds no material
};

class ToolPieces {
public:
  // `origins` as name_cap_faces gives them; lists past the piece's faces and edges name nothing.
  void add(kernel::Solid solid, ToolOriginLists origins);

  // The pieces as one tool into `solid`, the names of each face and edge into `origins`. A single
  // piece is the tool as it is.
  PiecesUnion unite(kernel::Solid& solid, ToolOriginLists& origins, kernel::KernelError& error) &&;

private:
  std::vector<kernel::Solid> solids_;
  std::vector<ToolOriginLists> origins_;  // one per piece, as given
};

}  // namespace kelvo::feature
