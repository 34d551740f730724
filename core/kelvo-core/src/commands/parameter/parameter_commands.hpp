#pragma once
// The user parameters of a document and the commands that change and report them: their JSON
// form, the checks every change passes before anything is stored, which recorded operations
// stand on a parameter, the shared commit, and the configurations saved in the timeline.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "modelling/parameter_rows.hpp"
#include "expr/parameters.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "replay/rebuild_clauses.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

void register_parameter_commands(Registry& registry);

// One recorded operation that stands on a parameter.
struct OperationReference {
  std::uint64_t seq = 0;
  std::string command;
  std::uint64_t feature = 0;  // 0 when the record made no feature
};

// The names a record's arguments read, or nothing when they cannot be read: a configuration is
// judged by its inputs alone, any other record by its argument expressions.
std::optional<std::vector<std::string>> parameters_read_by(const journal::Record& record);
std::vector<OperationReference> operations_using_parameter(const RecordList& timeline, std::string_view name);
// The records that stand for the document as it is and for what rolling it forward builds: those
// of the timeline whose step is applied or that made none, and every record the rollback marker
// holds. A record whose step is undone uses no parameter: a new command, deleting the parameter
// included, discards that step for good.
RecordList records_in_force(const SlotState& slot);
// The same for several names at once, each record read once: one list per name, in that order.
std::vector<std::vector<OperationReference>> operations_using_parameters(const RecordList& timeline,
                                                                         const std::vector<std::string>& names);
json operations_json(const std::vector<OperationReference>& operations);

// Every refusal of the family but a failed rebuild: both texts rendered from `args`, then `details`
// attached; INVALID_ARGUMENT for a message and a hint declared apart.
Outcome refuse_invalid_argument(const Refusal& refusal, json args, json details);
Outcome refuse_invalid_argument(const MessageTemplate& message, const MessageTemplate& hint, json args, json details);
Outcome unknown_parameter_refusal(std::string_view name);
std::string set_parameters_label(const json& rows);

// `field` is how the refusal calls the argument that carried the name ("name", "newName").
std::optional<Outcome> check_parameter_name(std::string_view name, std::string_view field);
// The first failure of the candidate list as one refusal. `subject` is the parameter the command
// is about, named for a loop; empty names the parameter the failure belongs to.
std::optional<Outcome> check_parameter_table(const ParameterRecords& candidate, std::string_view subject);
MessageTemplate unusable_hint(expr::FailureKind kind);
Outcome refusal_for_input(Outcome refusal, std::size_t index);

json parameter_name_schema(std::string description);
json expression_schema();
// What expression_schema says of an expression, for a field that writes the same schema.
extern const char* const kExpressionDescription;

// The members of one row of param.set_many and feature.configuration.
struct ParameterRowMembers {
  SchemaField name;
  SchemaField expression;
  ParameterRowMembers();
};
// The rows of param.set_many and feature.configuration: {name, expression}, 1 to 100 of them.
json parameter_rows_schema(std::string description);
// The text of a row's member, or empty when the row is no object or the member no string.
std::string parameter_row_text(const json& row, const SchemaField& member);
// `known` tells whether the document has a parameter of that name.
std::optional<Outcome> check_parameter_rows(const json& rows, const std::function<bool(std::string_view)>& known);
// A copy of the list with each row's expression on the parameters of its name. The first row
// name that matches no parameter goes into `unknown` when one is handed in and still unset.
ParameterRecords install_row_expressions(const ParameterRecords& records, const json& rows,
                                         std::optional<std::string>* unknown = nullptr);

// What a failed rebuild of a parameter change is refused with.
struct ParameterRebuildRefusal {
  MessageTemplate message;
  MessageTemplate hint;
  json args = json::object();
};

// The commit of a checked candidate: an unchanged list records nothing; otherwise the part is
// rebuilt when recorded operations read the parameters (and the slot is not being replayed), the
// step is recorded and the events are written. On success `changed` says which it was; on a failed
// rebuild the refusal is returned and nothing changed.
struct ParameterCommit {
  std::optional<Outcome> refusal;
  bool changed = false;
  std::vector<Event> events;
};
ParameterCommit commit_parameters(Context& context, const Registry& registry, ParameterRecords candidate,
                                  doc::ParameterStep step, const ParameterRebuildRefusal& on_failure);
// The renames a rebuild for the step carries.
std::vector<ParameterRename> parameter_renames(const doc::ParameterStep& step);
// Records the list as one step and gives its event; for the commands that never rebuild.
Event record_parameters(Context& context, ParameterRecords candidate, doc::ParameterStep step);

// How query.configurations and feature.configuration report one configuration, against the
// parameters as they are now.
json configuration_row(const doc::Feature& feature, const ParameterRecords& records);

}  // namespace kelvo::bus
