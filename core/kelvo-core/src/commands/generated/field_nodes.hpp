#pragma once
// A field body's node list as a client writes it: the JSON form of each node, its schema and the
// parse that turns it into the field's nodes.
#include <string>
#include <vector>

#include "kelvo/json.hpp"
#include "mesh/field.hpp"
#include "mesh/field_list.hpp"

namespace kelvo::bus {

// The parsed, checked and normalised list (every default filled in), or the first refusal; its
// hint is the one every parse refusal shares.
struct FieldNodesParse {
  std::vector<field::Node> nodes;
  bool ok = false;
  std::string message_id;
  std::string message_template;
  std::string hint_id;
  std::string hint_template;
  json message_args = json::object();
  std::string message;
  std::string hint;
};
FieldNodesParse parse_field_nodes(const json& nodes);

// The JSON Schema of one node: every key on every kind, as the parse decides which a kind takes.
json field_node_schema();

}  // namespace kelvo::bus
