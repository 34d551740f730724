#pragma once
// The document family: new documents, their display units, and the browser tree in pages whose
// cursors are bound to the document and its model revision.
#include <optional>
#include <string>

#include "arguments.hpp"

namespace kelvo::bus {

class Registry;

// doc.new, doc.set_units and query.tree, in the family's order.
void register_document_commands(Registry& registry);

// The display units a document is read in; storage is always millimetres.
TextField units_field(std::string description, std::optional<std::string> fallback, bool required);

}  // namespace kelvo::bus
