#pragma once
// The stored payload of a field body: its list of nodes, each a shape or an operation on earlier
// nodes, the last one being the body.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::doc {

// One node of a field body's definition, in its stored form.
struct FieldNodeRecord {
  std::string type;  // the node kind's name
  std::vector<double> numbers;
  std::vector<std::uint32_t> inputs;  // the nodes it combines

  bool operator==(const FieldNodeRecord&) const = default;
};

}  // namespace kelvo::doc
