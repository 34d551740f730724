/*
 * Answers from the class, read-only flag and representations that a CommandDef carries, without
 * looking at the command's name. The classes nest: a recorded command also counts as journaled,
 * but a journaled one does not count as recorded.
 */
#include "bus/command/ai_control.hpp"

#include <cstdint>

namespace kelvo::bus {

bool is_journaled_command(const CommandDef& command) {
  return command.command_class == CommandClass::journaled || command.command_class == CommandClass::recorded;
}

bool records_operation(const CommandDef& command) { return command.command_class == CommandClass::recorded; }

bool is_recorded_command(const CommandDef& command) { return !command.readOnly && records_operation(command); }

bool is_replayable_command(const CommandDef& command) {
  return !command.readOnly && is_journaled_command(command) && command.replayable;
}

bool is_representation_neutral(const CommandDef& command) { return command.representations == Representations::any; }

bool accepts_representation(Representations accepted, std::string_view representation) {
  if (representation == "brep" || accepted == Representations::any) return true;
  // The accepted value is read as a set of bits: with only mesh and subdiv set, "mesh" gives true
  // and "field" gives false.
  const auto has = [accepted](Representations one) {
    return (static_cast<std::uint8_t>(accepted) & static_cast<std::uint8_t>(one)) != 0;
  };
  if (representation == "mesh") return has(Representations::mesh);
  if (representation == "subdiv") return has(Representations::subdiv);
  if (representation == "field") return has(Representations::field);
  return false;
}

}  // namespace kelvo::bus
