#pragma once
// The AI clients this build knows how to connect, where each keeps its MCP configuration, the text
// that launches this install's MCP server, and merging that entry into a client's file.
//
// Nothing here ever writes a bus address or a token into a client's configuration: a launched
// entry carries only the program, its arguments and its environment, and the snippets of clients
// that connect over HTTP keep the placeholders "<url>" and "<token>".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "base/companion_programs.hpp"
#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo {

// The name Kelvo is filed under in a client's "mcpServers".
inline constexpr const char* mcp_server_key = "kelvo";

struct McpClientRow {
  std::string id;
  std::string name;
  std::string config_path;  // empty when this build has no place for it on this machine
  bool config_present = false;
  std::string note;
  std::string transport = "stdio";  // "stdio": the client launches the server; "http": it connects to one
  std::string snippet;              // an "http" client's own configuration text; empty for "stdio"
};

// Every row afresh, in their fixed order: claude-desktop, cursor, vscode, claude-code.
std::vector<McpClientRow> list_mcp_clients(const EnvSnapshot& env);

// The configuration text that launches the server: {"mcpServers": {"kelvo": {args, command, env}}},
// two-space indentation, members sorted, one final line feed. A launch not found still gives one,
// with an empty command.
std::string build_mcp_snippet(const HelperLaunch& launch);

// On refusal the sentences say why, and `code` is the refusal's.
struct McpInstallResult : IdentifiedSentences {
  bool ok = false;
  std::string action;  // "created" or "merged"; empty on refusal
  bool replaced = false;
  std::int32_t other_servers = 0;
  std::string backup_path;  // empty when there was no file

  ErrorCode code = ErrorCode::invalid_argument;

  void refuse(ErrorCode refusal_code, const MessageTemplate& message, const MessageTemplate& hint, json args);
};

// Sets the "kelvo" member of the file's "mcpServers" to the launch's entry; every other member,
// every other server and the order of both come back out unchanged. The previous bytes are first
// copied beside the file to its name with ".kelvo-backup" appended. Every refusal leaves the file
// exactly as it was.
McpInstallResult install_mcp_entry(const std::filesystem::path& path, const HelperLaunch& launch);

}  // namespace kelvo
