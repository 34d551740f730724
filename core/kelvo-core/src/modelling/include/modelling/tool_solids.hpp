#pragma once
// A feature's tool built a piece at a time (a profile's sweep, a hole) and the pieces united into
// one tool in one boolean, each element named after the pieces' elements it came from.
#include <optional>
#include <vector>

#include "bus/command/outcome.hpp"
#include "feature/tool_origins.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {

class ToolPieces {
public:
  // `origins` as name_cap_faces gives them; lists past the piece's faces and edges name nothing.
  void add(kernel::Solid solid, feature::ToolOriginLists origins);

  // The pieces as one tool into `solid`, the names of each face and edge into `origins`. A single
  // piece is the tool as it is. A refusal when the kernel fails, `left_nothing` (naming `entities`)
  // when the union leaves no material.
  std::optional<Outcome> unite(kernel::Solid& solid, feature::ToolOriginLists& origins, const Refusal& left_nothing,
                               std::vector<std::string> entities = {}) &&;

private:
  std::vector<kernel::Solid> solids_;
  std::vector<feature::ToolOriginLists> origins_;  // one per piece, as given
};

}  // namespace kelvo::bus
