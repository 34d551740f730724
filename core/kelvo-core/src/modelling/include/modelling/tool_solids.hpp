#pragma once
// A feature's tool built a piece at a time and united into one (feature/tool_union.hpp), its
// kernel failure or empty union answered as a refusal.
#include <optional>
#include <vector>

#include "bus/command/outcome.hpp"
#include "feature/tool_union.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {

class ToolPieces {
public:
  // `origins` as name_cap_faces gives them; lists past the piece's faces and edges name nothing.
  void add(kernel::Solid solid, feature::ToolOriginLists origins);

  // The pieces as one tool; a refusal when the kernel fails, `left_nothing` (naming `entities`)
  // when the union leaves no material.
  std::optional<Outcome> unite(kernel::Solid& solid, feature::ToolOriginLists& origins, const Refusal& left_nothing,
                               std::vector<std::string> entities = {}) &&;

private:
  feature::ToolPieces pieces_;
};

}  // namespace kelvo::bus
