#pragma once
// A new component's recipe: the steps that rebuild, in a fresh document, the loose bodies and the
// top-level placements it is made of. A nested part travels as a whole document file inside an
// insert step; that file's writer lives above this library, so the caller lends it.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "document/recorded.hpp"

namespace kelvo::doc {
class Document;
struct Body;
struct Component;
struct Occurrence;
}  // namespace kelvo::doc

namespace kelvo::assembly {

// The whole text of a document file that replays `steps`, each {"command", "args"}.
using DocumentFileWriter = std::function<std::string(const doc::Recorded& steps)>;

// The members as the caller has checked them: loose bodies and top-level placements, each once,
// in the order named.
struct ComponentRecipeRequest {
  std::vector<const doc::Body*> bodies;
  std::vector<const doc::Occurrence*> placements;
  DocumentFileWriter write_file;
};

// The steps of a component's own document: its recipe, then its part metadata when it has any.
doc::Recorded component_document_steps(const doc::Component& component);

// The paste of the bodies' exact geometry, then one insert per component met and a placement of it
// again for every later placement of the same component, by the number it takes in the replaying
// document. Refused when the bodies cannot be written, or a placement's component is gone.
std::variant<doc::Recorded, AssemblyRefusal> component_recipe(const doc::Document& document,
                                                            const ComponentRecipeRequest& request);

}  // namespace kelvo::assembly
