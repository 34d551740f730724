#pragma once
// The JSON Schema keywords the core holds command arguments to: defaults, validation with named
// places, and the one refusal that lists what is wrong. Every keyword a schema states is held, or the
// schema is refused where it is compiled: a client that trusts a served schema is right to.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/frame_bound.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct CommandDef;

struct SchemaViolation {
  std::string path;  // "(root)" for the argument object itself
  std::string text;  // the message without its leading path
  std::string messageId;
  std::string message_template;
  json args;
};

// Violations in the order found. A flood of them (a huge array of wrong items) keeps only the first
// `max_kept` and counts the rest, so a refusal stays small and building it stays linear.
struct ViolationList {
  static constexpr std::size_t max_kept = 100;
  std::vector<SchemaViolation> kept;
  std::uint64_t omitted = 0;

  bool empty() const { return kept.empty(); }
  std::uint64_t total() const { return kept.size() + omitted; }
};

// The most characters a text argument may hold where its schema states no bound of its own: ten
// times any name, label, id, path or expression a model needs. The registry writes it into every
// text schema of a command that states none, so the schema served promises it and the check holds
// it; what a document keeps of its arguments is bounded so.
inline constexpr std::uint64_t kMostTextCharacters = 10'000;
// A file's bytes sent as base64 hold at most kMostFileCharacters (bus/command/frame_bound.hpp):
// what one frame carries beside its envelope. Those the core keeps in a record in place of a path
// it read (an import's file, written into the document) may hold as many as the largest document
// file (256 MiB) takes so written, which a replay of the record checks them against instead.
inline constexpr std::uint64_t kMostKeptFileCharacters = (std::uint64_t{256} << 20) / 3 * 4 + 4;

namespace schema {
json with_defaults(json args, const json& schema);
// Gives every text schema within `schema` (its properties, items and forms, at any depth) that
// states no maxLength and no enum the bound kMostTextCharacters.
void bound_texts(json& schema);
// Compiles `schema` for this one check: a caller that checks often keeps a compiled one.
ViolationList validate(const json& value, const json& schema, const std::string& path = {});

// A schema read once into a tree that holds each keyword's value ready to compare (each pattern
// compiled), so checking the arguments of every frame looks no keyword up. Throws
// std::invalid_argument for a schema stating a keyword, or a pattern, the check cannot hold.
class CompiledSchema;
std::shared_ptr<const CompiledSchema> compile(const json& schema);
json with_compiled_defaults(json args, const CompiledSchema& schema);
ViolationList validate_compiled(const json& value, const CompiledSchema& schema, const std::string& path = {});

// A command's arguments against its compiled schema, or its schema where it has none.
json with_command_defaults(json args, const CommandDef& command);
// `record`: the arguments are a record's, run again by a replay (CommandDef::compiled_record_schema).
ViolationList validate_command_arguments(const json& value, const CommandDef& command, bool record = false);
// The schema a replay checks records against: each file's bytes bounded by kMostKeptFileCharacters
// in place of kMostFileCharacters. Nothing when the schema takes no file's bytes.
std::optional<json> record_schema(const json& schema);
}  // namespace schema

Error schema_refusal(std::string_view command, const ViolationList& violations, const json& schema);
json violations_message(const ViolationList& violations);
std::string violations_text(const ViolationList& violations);

std::string shortest_number_text(double x);
std::string schema_value_text(const json& value);
std::string json_type_name(const json& value);

}  // namespace kelvo::bus
