#pragma once
// Finding the programs that are not part of the core but that it starts: where they lie relative
// to the running core, and exactly how to start them, or why that is impossible.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvo {

// How to start a companion program, or what is missing.
struct HelperLaunch {
  bool found = false;
  std::string layout;   // "installed" or "repo"; empty when not found
  std::string command;  // the program to start (a Node runtime for a script)
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string problem;  // one sentence; empty when found
  std::string problem_id;
  std::string problem_template;
  std::vector<std::string> searched;  // every path looked at, in order

  // Records the path as searched; whether anything exists there.
  bool look_at(const std::filesystem::path& path);
  void complete(std::string found_layout, const std::filesystem::path& program, std::vector<std::string> arguments);
};

// The running program's own file; empty when the system cannot say.
std::filesystem::path executable_path();

// Whether anything exists at the path (symbolic links followed); false when the query fails.
bool path_exists(const std::filesystem::path& path);

// A Node runtime unpacked in the development tree's ".toolchain" folder: the first folder whose
// name begins "node-" (in name order) holding "node" or "bin/node". Empty when there is none.
std::filesystem::path find_toolchain_node(HelperLaunch& launch, const std::filesystem::path& root);

// The MCP server AI clients launch: its own program "kelvo-mcp" beside the core, else
// "kelvo-mcp.cjs" with a "node" beside the core, else the server package of a development tree
// run by the tree's own Node. `env` always carries what a server launched before the core needs
// to start one that shares its data folder.
HelperLaunch find_mcp_server(const std::filesystem::path& executable);

// The headless renderer: "kelvo-render.cjs" with a "node" beside the core, or the renderer package
// of a development tree run by the tree's own Node; always with "--quiet" after the script.
HelperLaunch find_render_helper(const std::filesystem::path& executable);

}  // namespace kelvo
