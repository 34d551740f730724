#pragma once
// What the window program runs as its HTTP MCP server: the server installed beside it (a program of
// its own, or a script with a Node runtime beside it), else the built script of a development tree
// above it with the tree's own Node. It only looks at the file system and starts nothing.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvo::shell::mcp_http {

inline constexpr std::string_view server_program_name = "kelvo-mcp";
inline constexpr std::string_view server_script_name = "kelvo-mcp.cjs";
inline constexpr std::string_view node_program_name = "node";
// How many folders the search for a development tree looks at: the search folder and its
// ancestors.
inline constexpr int tree_search_folders = 6;

inline constexpr std::string_view tree_without_node_text =
    "Kelvo's MCP server was found in this development tree but the repo-local Node under .toolchain was not, so "
    "there is nothing to run it with.";
inline constexpr std::string_view script_without_node_text =
    "Kelvo's MCP server is installed beside the app but there is no Node runtime beside it to run it with.";
inline constexpr std::string_view not_shipped_text =
    "This build of Kelvo does not ship its MCP server, so there is nothing to serve over HTTP. Install a build that "
    "includes it, or build it with npm --prefix packages/kelvo-mcp run build in a Kelvo checkout.";

struct McpLaunch {
  std::filesystem::path program;
  // What stands before the bridge's own arguments: nothing for the server's own program, the
  // script's path when Node runs a script.
  std::vector<std::string> arguments;
};

// The launch found from `folder` (the one holding the window program's executable), or the
// sentence that tells the person why there is nothing to run.
std::variant<McpLaunch, std::string> find_mcp_server(const std::filesystem::path& folder);

}  // namespace kelvo::shell::mcp_http
