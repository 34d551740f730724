#pragma once
// Readers of a sheet-metal `rule` argument and of a bend-relief argument, with every refusal they
// give, and the INVALID_ARGUMENT refusal that names entities. Plain functions over values: none
// touches a document.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/values.hpp"

namespace kelvo::bus {

// A rule, a refusal, or neither (the argument was null: the bodies are to be no sheet metal).
struct SheetMetalRuleArgument {
  std::optional<doc::SheetMetalRule> rule;
  std::optional<Outcome> refusal;
};

// Exactly one of the two.
struct ReliefArgument {
  std::optional<doc::BendRelief> relief;
  std::optional<Outcome> refusal;
};

SheetMetalRuleArgument parse_sheet_metal_rule_argument(const json& value);
// `path` names the argument in the messages ("relief" for the flange features' argument).
ReliefArgument parse_relief_argument(const json& value, std::string_view path);

// Each reads one part of a rule or relief object into `out`; false with `refusal` set otherwise.
bool read_rule_length(const json& rule, std::string_view key, double& out, std::optional<Outcome>& refusal);
bool read_rule_relief(const json& rule, doc::BendRelief& out, std::optional<Outcome>& refusal);
bool read_relief_fields(const json& relief, std::string_view path, doc::BendRelief& out,
                        std::optional<Outcome>& refusal);

}  // namespace kelvo::bus
