#include "mcp_server_search.hpp"

#include <system_error>

namespace kelvo::shell::mcp_http {

namespace fs = std::filesystem;

namespace {

// Exists, following links, and is not a folder; a path that cannot be examined is no file.
bool is_launchable_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

// The Node runtime that a development tree keeps under .toolchain: the first entry, in listing
// order, named "node-" and more whose folder holds the program.
std::variant<McpLaunch, std::string> node_of_tree(const fs::path& root, const fs::path& script) {
  std::error_code ec;
  fs::directory_iterator entries(root / ".toolchain", ec);
  if (ec) return std::string(tree_without_node_text);
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    const std::string name = entries->path().filename().string();
    if (name.size() <= 4 || name.rfind("node-", 0) != 0) continue;
    for (const fs::path& candidate :
         {entries->path() / node_program_name, entries->path() / "bin" / node_program_name}) {
      if (is_launchable_file(candidate)) return McpLaunch{candidate, {script.string()}};
    }
  }
  return std::string(tree_without_node_text);
}

}  // namespace

std::variant<McpLaunch, std::string> find_mcp_server(const fs::path& folder) {
  if (const fs::path program = folder / server_program_name; is_launchable_file(program)) return McpLaunch{program, {}};
  const fs::path script = folder / server_script_name;
  const bool script_beside = is_launchable_file(script);
  if (const fs::path node = folder / node_program_name; script_beside && is_launchable_file(node)) {
    return McpLaunch{node, {script.string()}};
  }

  fs::path level = folder;
  for (int looked = 0; looked < tree_search_folders; ++looked) {
    const fs::path tree_script = level / "packages" / "kelvo-mcp" / "dist" / "cli.js";
    // The first tree found is the one: a higher tree never stands in for a broken nearer one.
    if (is_launchable_file(tree_script)) return node_of_tree(level, tree_script);
    if (!level.has_parent_path() || level.parent_path() == level) break;
    level = level.parent_path();
  }
  return std::string(script_beside ? script_without_node_text : not_shipped_text);
}

}  // namespace kelvo::shell::mcp_http
