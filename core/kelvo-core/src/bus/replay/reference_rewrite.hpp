#pragma once
// Recorded commands keep the reference key of every face, edge and vertex id in their arguments,
// so that a replay on a model whose stable numbers came out differently still names the same
// elements: before the command runs again each id is looked up by its key and rewritten.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

struct DocumentSlot;

// Element id text to reference key text, in byte order of the ids: the "refs" of a record.
using ReferenceKeyMap = std::map<std::string, std::string>;

struct ReresolveResult {
  bool ok = true;        // false only when a strict re-resolution failed
  bool changed = false;  // some id now reads differently
  json rewritten_args;   // the arguments, with every rewritten id replaced when `changed`
  ReferenceKeyMap reference_keys;  // the map for the rewritten arguments
  Error refusal;                   // when not ok
  std::vector<std::string> unresolved;  // lenient mode: ids left as they were, in the order met
};

// Keys of the element ids among the argument values (member names are never ids); ids without a
// key are left out.
ReferenceKeyMap reference_keys_of_args(const json& args, const doc::Document& document);
// Strict mode stops at the first recorded key the model no longer makes, with a
// TOPOLOGY_REFERENCE_GONE refusal naming the feature (or the command), the element and its body;
// an id whose body is gone passes unchanged. Lenient mode lists every id it cannot re-resolve.
ReresolveResult reresolve_reference_keys(const json& args, const ReferenceKeyMap& keys,
                                         const doc::Document& document, std::uint64_t feature,
                                         std::string_view command, bool lenient);

// The same against the document a slot holds; a slot without one has no keys and rewrites
// nothing. A replay is lenient for the commands that declare it (ReplayReferences::lenient).
ReferenceKeyMap reference_keys_of_args(const json& args, const DocumentSlot& slot);
ReresolveResult reresolve_reference_keys(const json& args, const ReferenceKeyMap& keys, const DocumentSlot& slot,
                                         std::uint64_t feature, std::string_view command, bool lenient);

}  // namespace kelvo::bus
