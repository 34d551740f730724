#pragma once
// The `targets` argument of the features that change bodies already there: which bodies a feature
// may change, each named once, every body of the document when the argument is absent; and the
// schema of a feature's list of ids.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// A feature's own refusal of one named body, asked right after that body is found and before the
// next entry is read; nothing accepts it.
using TargetCheck = std::function<std::optional<Outcome>(const doc::Body& body, const std::string& text)>;

// The bodies `targets` names in order, or every body in document order when `args` has none.
std::optional<Outcome> resolve_feature_targets(const doc::Document& document, const json& args,
                                               std::vector<const doc::Body*>& targets,
                                               const TargetCheck& check = nullptr);

// An array of one to a thousand id texts.
json feature_id_list_schema(const char* description, const char* item);

}  // namespace kelvo::bus
