#pragma once
// The arguments that ride with a solid feature's `operation`: a name and a placement belong to a
// new body only, and `targets` to the operations that change bodies already there. One wording for
// every feature that builds a tool.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// A feature's refusal, naming the entities when there are any.
Outcome feature_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object(),
                        std::vector<std::string> entities = {}, const char* code = "INVALID_ARGUMENT");

// The `operation` property; `shaped` says what the feature makes of its profile ("swept",
// "turned"), and `feature` names the feature in a sentence ("sweep", "loft").
json operation_schema(std::string_view shaped, std::string_view feature = "sweep");
// The `targets` property of a feature whose targets are only the bodies it may change.
json feature_targets_schema();
// The `name` property of a feature that may also change bodies already there.
json new_body_name_schema();
// An array of `least` to `most` id strings: a feature's profiles, path, targets and the like.
json id_list_schema(const char* description, const char* item, int most = 1000, int least = 1);

// `name`, then `occurrence`, beside an operation other than "new_body", or `targets` beside
// "new_body": the refusal; nothing otherwise.
std::optional<Outcome> refuse_operation_companions(const json& args, const std::string& operation);

// A feature's own further test of a target (`text` as sent), once it is known to be a body of the
// document named only once.
using FeatureTargetCheck = std::function<std::optional<Outcome>(const doc::Body& body, const std::string& text)>;

// The bodies `targets` names, in its order; every body of the document, hidden ones included,
// when it is absent.
std::optional<Outcome> resolve_feature_targets(const doc::Document& document, const json& args,
                                               std::vector<const doc::Body*>& targets,
                                               const FeatureTargetCheck& check = {});

}  // namespace kelvo::bus
