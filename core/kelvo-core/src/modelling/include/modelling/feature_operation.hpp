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

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// A feature's refusal, naming the entities when there are any.
Outcome feature_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object(),
                        std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument);

// What becomes of a feature's solid: a body of its own, or a tool applied to bodies already there.
enum class BodyOperation { new_body, join, cut, intersect };

// "new_body", "join", "cut", "intersect": the word on the wire and in messages.
const char* operation_word(BodyOperation operation);

// The `operation` argument, new_body by default; `shaped` says what the feature makes of its
// profile ("swept", "turned"), and `feature` names the feature in a sentence ("sweep", "loft").
ChoiceField<BodyOperation> operation_field(std::string_view shaped, std::string_view feature = "sweep");
// The same words with no default in the schema, for a feature that must tell an `operation` sent
// from one left out; it reads new_body when absent.
ChoiceField<BodyOperation> operation_field_sent_only(std::string description);
// The `targets` argument: the bodies a feature is about, in the words of `description`.
IdListField targets_field(std::string description);
// The `targets` argument of a feature whose targets are only the bodies it may change.
IdListField feature_targets_field();
// The `name` argument of a feature that may also change bodies already there.
TextField new_body_name_field();
// The `occurrence` argument of such a feature, which places only a new body.
SchemaField new_body_placement_field();

// The members every feature that applies a tool shares, as the shared readers below read them:
// each command declares its own copies (with its own descriptions) for its schema.
struct OperationFields {
  IdListField targets;
  TextField name;
  SchemaField occurrence;
};
const OperationFields& operation_fields();

// `name`, then `occurrence`, beside an operation other than "new_body", or `targets` beside
// "new_body": the refusal; nothing otherwise.
std::optional<Outcome> refuse_operation_companions(const json& args, BodyOperation operation);

// A feature's own further test of a target (`text` as sent), once it is known to be a body of the
// document named only once.
using FeatureTargetCheck = std::function<std::optional<Outcome>(const doc::Body& body, const std::string& text)>;

// The bodies `targets` names, in its order; every body of the document, hidden ones included,
// when it is absent.
std::optional<Outcome> resolve_feature_targets(const doc::Document& document, const json& args,
                                               std::vector<const doc::Body*>& targets,
                                               const FeatureTargetCheck& check = {});

}  // namespace kelvo::bus
