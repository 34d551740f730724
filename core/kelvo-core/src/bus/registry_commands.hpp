/*
 * Declares the two registrations and the paging types they rest on: the next position of one
 * CommandListing becomes the index of the CommandsCursor that asks for the following page.
 */
#pragma once
// The bus's own commands: the self-describing registry listing and the remote shutdown.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::bus {

class Registry;

void add_query_commands(Registry& registry);
void register_shutdown_command(Registry& registry, std::function<void()> stop);

struct CommandsCursor {
  std::string filter;
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  // Counts matches of the filter from 0, not places in the whole registry.
  std::uint64_t index = 0;
};
std::string encode_commands_cursor(const CommandsCursor& cursor);
std::optional<CommandsCursor> decode_commands_cursor(const std::string& text);

struct CommandListing {
  json rows = json::array();
  std::uint64_t matched = 0;
  // Empty when no match lies beyond this page.
  std::optional<std::uint64_t> next;
};
CommandListing list_commands(const Registry& registry, const std::string& filter, std::uint64_t limit,
                             std::uint64_t start);

}  // namespace kelvo::bus
