#pragma once
// Connecting AI clients to this install: what is on this machine for them to launch, and writing
// the entry into a client's own MCP configuration file.
namespace kelvo::bus {

class Registry;

// query.mcp_setup and core.install_mcp_config.
void register_mcp_setup_commands(Registry& registry);

}  // namespace kelvo::bus
