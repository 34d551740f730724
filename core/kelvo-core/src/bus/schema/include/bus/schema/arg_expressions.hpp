#pragma once
// Numeric arguments given as expressions over the document's parameters: the `expressions`
// property, argument paths, placing the values, and what other code asks of recorded expressions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "expr/expression.hpp"

namespace kelvo::bus {

struct ReplayContext;

// The schema of the `expressions` property that the registry adds to recorded commands.
json expressions_schema();

struct ExpressionApplication {
  enum class Kind : std::uint8_t { none = 0, path = 1, target = 2, expression = 3 };
  bool ok = false;
  json args;
  Kind kind = Kind::none;
  std::string path;
  std::string message;
  expr::ExpressionError error;
  std::string messageId;
  std::string message_template;
  json messageArgs = json::object();
};

struct ArgsResolution {
  bool ok = true;
  json args;
  Error error;
};

// The parameter lookup of a slot: its document's parameters; in a replay, the replay's table when
// it has one, with the replay's renames followed.
expr::Lookup expression_lookup(const DocumentSlot& slot, const ReplayContext* replay = nullptr);
// A replay's own table alone, renames followed: nothing for a replay without one.
expr::Lookup replay_table_lookup(const ReplayContext& replay);

ArgsResolution resolve_argument_expressions(json args, const DocumentSlot& slot, std::string_view command,
                                            const ReplayContext* replay = nullptr);
ExpressionApplication apply_expressions(const json& args, const json& expressions, const expr::Lookup& lookup);
// The steps of a path, or nothing when the text breaks the grammar.
std::vector<std::string> split_argument_path(std::string_view text);

struct ExpressionNames {
  bool ok = false;
  std::vector<std::string> names;
  expr::ExpressionError error;
};
ExpressionNames expression_names(const json& expressions);
json rename_in_expressions(const json& expressions, std::string_view old_name, std::string_view new_name);
bool timeline_uses_expressions(const RecordList& timeline);
// The `inputs` array of a recorded configuration, suppressed or not; null for any other record.
const json* configuration_inputs(const journal::Record& record);
json* configuration_inputs(journal::Record& record);
// Whether a parameter change can reach the part: a record computes an argument from parameters,
// or a configuration names them (so a rename has to rewrite it).
bool timeline_uses_parameters(const RecordList& timeline);

}  // namespace kelvo::bus
