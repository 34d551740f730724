/*
 * Works out how to start the two helper programs, the MCP server and the renderer, from the path
 * of the running executable. Each finder looks beside the executable first, then climbs through
 * the folders above for a development tree with a built script and a repo-local Node. A
 * HelperLaunch gathers the outcome: look_at and find_toolchain_node log the places tried, and the
 * search ends either in complete, with a command and arguments, or with a problem sentence.
 * Nothing is launched here.
 */
#include "base/companion_programs.hpp"

#include <unistd.h>

#include <algorithm>

#include "base/build_info.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

// The executable's folder and at most five above it, stopping at the root.
constexpr std::size_t climb_folders = 6;

constexpr const char* render_no_runtime =
    "kelvo-render is installed beside the core but there is no Node runtime beside it to run it with.";
constexpr const char* render_no_toolchain =
    "kelvo-render was found in this development tree but the repo-local Node under .toolchain was not, so there is "
    "nothing here to run it with.";
constexpr const char* render_not_carried =
    "this build of Kelvo does not carry kelvo-render, the program that draws pictures with no window. Build it in a "
    "source checkout with npm run build in packages/kelvo-render, or install a build of Kelvo that includes it.";

constexpr MessageTemplate mcp_no_node{
    "mcp_server.no_node",
    "Kelvo's MCP server is installed beside the core but there is no Node runtime beside it to run it with."};
constexpr MessageTemplate mcp_no_toolchain_node{
    "mcp_server.no_toolchain_node",
    "Kelvo's MCP server was found in this development tree but the repo-local Node under .toolchain was not, so "
    "there is nothing here to run it with."};
constexpr MessageTemplate mcp_not_shipped{
    "mcp_server.not_shipped",
    "This build of Kelvo does not ship its MCP server, so there is nothing on this machine for an AI client to "
    "launch. Build it with npm --prefix packages/kelvo-mcp run build in a Kelvo checkout, or install a build that "
    "includes it."};

// These sentences take no arguments: the template is the sentence.
void set_mcp_problem(HelperLaunch& launch, const MessageTemplate& problem) {
  launch.problem = std::string(problem.text);
  launch.problem_id = std::string(problem.id);
  launch.problem_template = std::string(problem.text);
}

// The folder of the executable and the ones above it, as far as a development tree may lie.
std::vector<fs::path> tree_climb(const fs::path& folder) {
  std::vector<fs::path> folders;
  fs::path tree = folder;
  while (!tree.empty() && folders.size() < climb_folders) {
    folders.push_back(tree);
    fs::path parent = tree.parent_path();
    // The parent of the root is the root itself; without this stop it would be listed again until
    // the limit.
    if (parent == tree) break;
    tree = std::move(parent);
  }
  return folders;
}

}  // namespace

// The path is logged before the test, so `searched` names the misses as well as the hit.
bool HelperLaunch::look_at(const fs::path& path) {
  searched.push_back(path_to_utf8(path));
  return path_exists(path);
}

void HelperLaunch::complete(std::string found_layout, const fs::path& program, std::vector<std::string> arguments) {
  found = true;
  layout = std::move(found_layout);
  command = path_to_utf8(program);
  args = std::move(arguments);
  // An installed script without Node may have left a problem before the tree search succeeded; a
  // found launch must not carry it.
  problem.clear();
  problem_id.clear();
  problem_template.clear();
}

fs::path executable_path() {
  // The link's length is not known in advance: grow the buffer until the answer fits.
  for (std::size_t size = 260; size <= 32767; size *= 2) {
    std::string buffer(size, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // too small and the next size is tried.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return fs::path(buffer);
    }
  }
  return {};
}

// The error_code form turns a failed lookup, such as a folder that may not be read, into false
// instead of an exception.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Returns the first existing Node under the root's .toolchain, or an empty path when there is
// none. The pattern is logged up front, so it shows in `searched` even when the folder is missing.
fs::path find_toolchain_node(HelperLaunch& launch, const fs::path& root) {
  const fs::path toolchain = root / ".toolchain";
  launch.searched.push_back(path_to_utf8(toolchain / "node-*/bin/node"));
  std::error_code ec;
  if (!fs::is_directory(toolchain, ec)) return {};
  fs::directory_iterator entries(toolchain, ec);
  if (ec) return {};
  // Sorted by name: the system's listing order differs from machine to machine.
  std::vector<fs::path> candidates;
  for (const fs::directory_entry& entry : entries) {
    std::error_code kind_error;
    if (!entry.is_directory(kind_error)) continue;
    if (entry.path().filename().string().starts_with("node-")) candidates.push_back(entry.path());
  }
  // The order is by text, not by version number: "node-10" comes before "node-9", and the first
  // folder holding a runtime wins.
  std::sort(candidates.begin(), candidates.end());
  for (const fs::path& folder : candidates) {
    for (const fs::path& runtime : {folder / "node", folder / "bin" / "node"}) {
      if (path_exists(runtime)) return runtime;
    }
  }
  return {};
}

// Tries a single installed program, then an installed script with its Node, then the development
// tree. With an empty executable path no place is searched and the answer is the not-shipped
// problem.
HelperLaunch find_mcp_server(const fs::path& executable) {
  HelperLaunch launch;
  // A client that starts before Kelvo can then have the server start this very core, with the
  // same data folder.
  if (!executable.empty()) launch.env["KELVO_CORE_PATH"] = path_to_utf8(executable);
  if (baked_data_folder_name() != "Kelvo") launch.env["KELVO_DATA_DIR_NAME"] = std::string(baked_data_folder_name());

  const fs::path folder = executable.parent_path();
  if (!folder.empty()) {
    const fs::path program = folder / "kelvo-mcp";
    if (launch.look_at(program)) {
      launch.complete("installed", program, {});
      return launch;
    }
    const fs::path script = folder / "kelvo-mcp.cjs";
    const fs::path node = folder / "node";
    // Both files are looked at before the test; joined by && in one condition, a missing script
    // would keep the Node path out of `searched`.
    const bool has_script = launch.look_at(script);
    const bool has_node = launch.look_at(node);
    if (has_script && has_node) {
      launch.complete("installed", node, {path_to_utf8(script)});
      return launch;
    }
    // Provisional: the tree search may still succeed and clear this, or replace it with its own
    // problem.
    if (has_script) set_mcp_problem(launch, mcp_no_node);
  }

  for (const fs::path& tree : tree_climb(folder)) {
    const fs::path cli = tree / "packages" / "kelvo-mcp" / "dist" / "cli.js";
    // Only a missing script moves the search one folder up; once a script is found, this tree
    // decides the result.
    if (!launch.look_at(cli)) continue;
    // The nearest tree is the one: a higher tree never stands in for a broken nearer one.
    fs::path node = find_toolchain_node(launch, tree);
    if (node.empty()) {
      set_mcp_problem(launch, mcp_no_toolchain_node);
    } else {
      launch.complete("repo", node, {path_to_utf8(cli)});
    }
    return launch;
  }
  // Keeps the more exact sentence about a missing Node if one was set above.
  if (launch.problem.empty()) set_mcp_problem(launch, mcp_not_shipped);
  return launch;
}

// Follows the same order as find_mcp_server, but has no single-program form, sets no environment,
// and reports a problem as a plain sentence without id or template. Both layouts pass "--quiet"
// after the script.
HelperLaunch find_render_helper(const fs::path& executable) {
  HelperLaunch launch;
  const fs::path folder = executable.parent_path();
  if (!folder.empty()) {
    const fs::path script = folder / "kelvo-render.cjs";
    const fs::path node = folder / "node";
    const bool has_script = launch.look_at(script);
    const bool has_node = launch.look_at(node);
    if (has_script && has_node) {
      launch.complete("installed", node, {path_to_utf8(script), "--quiet"});
      return launch;
    }
    if (has_script) launch.problem = render_no_runtime;
  }

  for (const fs::path& tree : tree_climb(folder)) {
    const fs::path cli = tree / "packages" / "kelvo-render" / "dist" / "cli.js";
    if (!launch.look_at(cli)) continue;
    fs::path node = find_toolchain_node(launch, tree);
    if (node.empty()) {
      launch.problem = render_no_toolchain;
    } else {
      launch.complete("repo", node, {path_to_utf8(cli), "--quiet"});
    }
    return launch;
  }
  if (launch.problem.empty()) launch.problem = render_not_carried;
  return launch;
}

}  // namespace kelvo
