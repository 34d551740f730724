// Deciding what to run as the MCP server: beside the window program first, then a development tree
// above it, and the sentence for each way nothing can be run.
#include <gtest/gtest.h>

#include <sstream>
#include <variant>

#include "mcp_server_search.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using mcp_http::find_mcp_server;
using mcp_http::McpLaunch;

struct Case {
  const char* what;
  // Paths made below the case's root, separated by spaces: files, or folders where they end in "/".
  std::string layout;
  std::string search;  // the window program's folder, below the root
  // What is run and its arguments, below the root, separated by spaces; empty when a sentence is
  // expected instead.
  std::string launch;
  std::string_view sentence = {};
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; in >> part;) parts.push_back(part);
  return parts;
}

const std::string tree = "packages/kelvo-mcp/dist/cli.js";
const std::string node = ".toolchain/node-v20/bin/node";

TEST(FindMcpServer, ChoosesInAFixedOrderAndSaysWhyNothingRuns) {
  // clang-format off
  const Case cases[] = {
      {"own program first", "app/kelvo-mcp app/kelvo-mcp.cjs app/node", "app", "app/kelvo-mcp"},
      {"a script and Node beside win over a tree", "app/kelvo-mcp.cjs app/node " + tree + " .toolchain/node-v20/bin/",
       "app", "app/node app/kelvo-mcp.cjs"},
      {"a script without Node", "app/kelvo-mcp.cjs", "app", "", mcp_http::script_without_node_text},
      {"a folder is no program", "app/kelvo-mcp/ app/node/", "app", "", mcp_http::not_shipped_text},
      {"a tree on the fifth try", tree + " " + node, "a/b/c/d", node + " " + tree},
      {"a tree at the sixth ancestor is too far", tree + " " + node, "a/b/c/d/e/f", "", mcp_http::not_shipped_text},
      {"too far, with a script beside", tree + " " + node + " a/b/c/d/e/f/kelvo-mcp.cjs", "a/b/c/d/e/f", "",
       mcp_http::script_without_node_text},
      {"only entries longer than four bytes beginning node-",
       tree + " .toolchain/node/bin/node .toolchain/node-/bin/node .toolchain/nodejs/node .toolchain/node-empty/",
       "app", ".toolchain/node-/bin/node " + tree},
      {"the entry's own node before bin/node", tree + " .toolchain/node-v20/node " + node, "app",
       ".toolchain/node-v20/node " + tree},
      {"a tree without its toolchain stops the search", "x/" + tree + " " + tree + " " + node, "x/app", "",
       mcp_http::tree_without_node_text},
      {"a toolchain without Node", tree + " .toolchain/other/", "app", "", mcp_http::tree_without_node_text},
      {"nothing at all", "", "app", "", mcp_http::not_shipped_text},
  };
  // clang-format on
  for (const Case& c : cases) {
    test::TempFolder root;
    for (const std::string& path : words(c.layout)) {
      fs::create_directories((root / path).parent_path());
      if (path.back() != '/') test::write_text(root / path, "");
    }
    fs::create_directories(root / c.search);
    const std::variant<McpLaunch, std::string> found = find_mcp_server(root / c.search);
    if (c.launch.empty()) {
      const auto* sentence = std::get_if<std::string>(&found);
      ASSERT_TRUE(sentence) << c.what;
      EXPECT_EQ(*sentence, c.sentence) << c.what;
      continue;
    }
    const auto* launch = std::get_if<McpLaunch>(&found);
    ASSERT_TRUE(launch) << c.what << ": " << std::get<std::string>(found);
    std::vector<std::string> expected;
    for (const std::string& part : words(c.launch)) expected.push_back((root / part).string());
    EXPECT_EQ(launch->program.string(), expected.front()) << c.what;
    EXPECT_EQ(launch->arguments, std::vector<std::string>(expected.begin() + 1, expected.end())) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::shell
