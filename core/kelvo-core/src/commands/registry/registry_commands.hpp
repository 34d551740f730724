#pragma once
// The registry's own commands: the self-describing listing of every command, and the remote
// shutdown.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/command_def.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;

// query.commands, which lists the registry it runs in; and core.shutdown, only with
// --allow-remote-shutdown: it stops the core through the session's stop_core.
void register_registry_commands(Registry& registry, bool allow_remote_shutdown);
CommandDef core_shutdown();

struct CommandsCursor {
  std::string filter;
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  std::uint64_t index = 0;
};
std::string encode_commands_cursor(const CommandsCursor& cursor);
std::optional<CommandsCursor> decode_commands_cursor(const std::string& text);

struct CommandListing {
  std::vector<const CommandDef*> rows;  // the page, in the registry's order
  std::uint64_t matched = 0;
  std::optional<std::uint64_t> next;
};
CommandListing list_commands(const Registry& registry, const std::string& filter, std::uint64_t limit,
                             std::uint64_t start);
// One command as a page lists it: name, summary, read-only flag and schema.
json command_row(const CommandDef& command);

}  // namespace kelvo::bus
