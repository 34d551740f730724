#pragma once
// The arguments every solid feature that can join, cut or intersect reads the same way: its
// `operation`, the `targets` list of bodies it may change, the refusals of a `targets`, `name` or
// `occurrence` that the chosen operation has no use for, and their schemas. None of these changes
// the document.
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

// A further refusal of one named target, asked in list order after the checks every feature makes.
using TargetCheck = std::function<std::optional<Outcome>(const doc::Body& body, const std::string& text)>;

// `targets` as the feature may change them, in the order named; every body of the document in
// document order when the argument is absent.
std::optional<Outcome> resolve_feature_targets(const doc::Document& document, const json& args,
                                               std::vector<const doc::Body*>& targets,
                                               const TargetCheck& check = nullptr);

// `targets` beside operation "new_body".
Outcome refuse_targets_with_new_body();
// `name` or `occurrence` beside an operation that changes existing bodies.
Outcome refuse_name_with_operation(const std::string& operation);
Outcome refuse_occurrence_with_operation(const std::string& operation);

// An array of 1 to 1000 id strings.
json feature_id_list_schema(const char* description, const char* item);
// new_body, join, cut or intersect; new_body when absent.
json feature_operation_schema();
// The optional name of the body new_body makes.
json new_body_name_schema();

}  // namespace kelvo::bus
