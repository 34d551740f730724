#pragma once
// A list of bodies named by id in an argument, where leaving the argument out means every body of
// the document: the schema piece and the resolution that several families share.
#include <optional>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// An array of body ids, at least one; `verb` ("write", "copy") says what is done to them.
json body_list_schema(std::string_view verb);

struct ResolvedBodies {
  std::vector<const doc::Body*> bodies;
  std::optional<Outcome> refusal;
};

// The bodies `given` names, in its order (an id naming no body, or one named twice, refuses at
// once); every body of the document in document order, hidden ones too, when `given` is null.
ResolvedBodies resolve_body_ids(const json* given, const doc::Document& document);

}  // namespace kelvo::bus
