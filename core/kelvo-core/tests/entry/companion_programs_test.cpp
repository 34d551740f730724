/*
 * Checks how the core finds its two companion programs, a renderer and an MCP server, by laying
 * out empty files in a temporary tree and comparing the launch description that comes back. Tests
 * build a Tree, which puts a core seven folders below the temporary root, add the files a layout
 * needs, and then call find_render_helper or find_mcp_server with the core's path. Neither program
 * is run, so the files only have to exist. Some tests add files between two lookups on one tree,
 * so the order of their steps is part of what they check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/companion_programs.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Only the opening of this message is compared, with starts_with. The two messages below are
// compared whole, so a change to their wording must be made here too.
const std::string not_carried_start =
    "this build of Kelvo does not carry kelvo-render, the program that draws pictures with no window. ";
const std::string no_runtime =
    "kelvo-render is installed beside the core but there is no Node runtime beside it to run it with.";
const std::string no_toolchain =
    "kelvo-render was found in this development tree but the repo-local Node under .toolchain was not, so there is "
    "nothing here to run it with.";

// Makes the parent folders first, so a test can name a deep path in one call.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  test::write_text(path, "");
}

// A core at <root>/a/b/c/d/e/f/bin/kelvo-core: its folder and five above it are climbed.
struct Tree {
  // Must stay the first member: members are initialised in declaration order, and root, bin and
  // core are each built from the one before.
  TempDir dir;
  fs::path root = dir.path();
  fs::path bin = root / "a" / "b" / "c" / "d" / "e" / "f" / "bin";
  fs::path core = bin / "kelvo-core";

  Tree() { touch(core); }
  // A renderer package in the folder `levels` above the core's.
  fs::path package_at(int levels) {
    // Levels count parents of bin: 0 is bin itself, 1 is f, 2 is e, 5 is b and 6 is a. The folder
    // is returned so that a test can put .toolchain beside packages in it.
    fs::path folder = bin;
    for (int i = 0; i < levels; ++i) folder = folder.parent_path();
    touch(folder / "packages" / "kelvo-render" / "dist" / "cli.js");
    return folder;
  }
};

TEST(RenderHelper, NothingToFind) {
  // An empty core path gives no folder to search from, so no path is listed, yet the problem text
  // is still filled in.
  HelperLaunch empty = find_render_helper({});
  EXPECT_FALSE(empty.found);
  EXPECT_TRUE(empty.searched.empty());
  EXPECT_TRUE(empty.problem.starts_with(not_carried_start));

  Tree tree;
  HelperLaunch launch = find_render_helper(tree.core);
  EXPECT_FALSE(launch.found);
  EXPECT_TRUE(launch.problem.starts_with(not_carried_start));
  // Two paths beside the core, the script and its runtime, then one package path for each of the
  // six folders climbed: bin at index 2 up to a/b at index 7.
  ASSERT_EQ(launch.searched.size(), 2u + 6u);
  EXPECT_EQ(launch.searched[0], (tree.bin / "kelvo-render.cjs").string());
  EXPECT_EQ(launch.searched[1], (tree.bin / "node").string());
  EXPECT_EQ(launch.searched[2], (tree.bin / "packages/kelvo-render/dist/cli.js").string());
  EXPECT_EQ(launch.searched[7], (tree.root / "a/b/packages/kelvo-render/dist/cli.js").string());
  EXPECT_TRUE(launch.env.empty());
  EXPECT_TRUE(launch.problem_id.empty());
}

TEST(RenderHelper, InstalledBesideTheCore) {
  Tree tree;
  touch(tree.bin / "kelvo-render.cjs");
  touch(tree.bin / "node");
  HelperLaunch launch = find_render_helper(tree.core);
  EXPECT_TRUE(launch.found);
  EXPECT_EQ(launch.layout, "installed");
  EXPECT_EQ(launch.command, (tree.bin / "node").string());
  EXPECT_EQ(launch.args, (std::vector<std::string>{(tree.bin / "kelvo-render.cjs").string(), "--quiet"}));
  // The pair beside the core settles the search, so the climb never starts and no package path is
  // listed.
  EXPECT_EQ(launch.searched.size(), 2u);
  EXPECT_TRUE(launch.problem.empty());
}

TEST(RenderHelper, ScriptWithoutRuntime) {
  Tree tree;
  touch(tree.bin / "kelvo-render.cjs");
  // A script without a runtime does not end the search. Its message is the answer only when the
  // climb finds no package either; otherwise, as below, it is dropped and the problem is empty.
  HelperLaunch alone = find_render_helper(tree.core);
  EXPECT_FALSE(alone.found);
  EXPECT_EQ(alone.problem, no_runtime);

  // A development tree around it with its own Node still serves.
  fs::path root = tree.package_at(2);
  touch(root / ".toolchain" / "node-22.11.0" / "node");
  HelperLaunch repo = find_render_helper(tree.core);
  EXPECT_TRUE(repo.found);
  EXPECT_EQ(repo.layout, "repo");
  EXPECT_EQ(repo.command, (root / ".toolchain/node-22.11.0/node").string());
  EXPECT_EQ(repo.args,
            (std::vector<std::string>{(root / "packages/kelvo-render/dist/cli.js").string(), "--quiet"}));
  EXPECT_TRUE(repo.problem.empty());
  // The runtime places are listed as patterns, with the star left in. The bin/node pattern comes
  // last and is listed even though the runtime was found directly in its version folder.
  EXPECT_EQ(repo.searched.back(), (root / ".toolchain/node-*/bin/node").string());
}

TEST(RenderHelper, ClimbReachesFiveFoldersUp) {
  // Six levels up is a, one folder past the end of the climb, so a complete package there goes
  // unseen.
  Tree far;
  far.package_at(6);
  EXPECT_TRUE(find_render_helper(far.core).problem.starts_with(not_carried_start));

  // Five levels up is b, the last folder looked in. The runtime sits under bin this time, the
  // second of the two accepted places.
  Tree near;
  fs::path root = near.package_at(5);
  touch(root / ".toolchain" / "node-20.18.0" / "bin" / "node");
  HelperLaunch launch = find_render_helper(near.core);
  EXPECT_TRUE(launch.found);
  EXPECT_EQ(launch.command, (root / ".toolchain/node-20.18.0/bin/node").string());
}

// The package is present in each case, one folder above the core, so only the contents of
// .toolchain decide the result.
TEST(RenderHelper, ToolchainRuntimes) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the toolchain
    // path is all they get.
    void (*build)(const fs::path& toolchain);
    const char* runtime;  // relative to .toolchain; nullptr: none
  } cases[] = {
      {"no toolchain", [](const fs::path&) {}, nullptr},
      {"toolchain is a file", [](const fs::path& t) { touch(t); }, nullptr},
      {"capital N is passed over", [](const fs::path& t) { touch(t / "Node-1" / "node"); }, nullptr},
      {"a folder without a runtime", [](const fs::path& t) { fs::create_directories(t / "node-1"); }, nullptr},
      {"a file named like a runtime folder", [](const fs::path& t) { touch(t / "node-1"); }, nullptr},
      {"first by name",
       [](const fs::path& t) {
         // Made in reverse, so that creation order would favour node-b. The folder name is
         // compared before the place inside it: node-a wins although its runtime is in bin and
         // node-b has one directly inside.
         touch(t / "node-b" / "node");
         touch(t / "node-a" / "bin" / "node");
       },
       "node-a/bin/node"},
      {"node before bin/node",
       [](const fs::path& t) {
         // With both places filled in one folder, the runtime directly inside it is taken.
         touch(t / "node-a" / "node");
         touch(t / "node-a" / "bin" / "node");
       },
       "node-a/node"},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so that no runtime from an earlier case can be found.
    Tree tree;
    fs::path root = tree.package_at(1);
    c.build(root / ".toolchain");
    HelperLaunch launch = find_render_helper(tree.core);
    EXPECT_EQ(launch.found, c.runtime != nullptr) << c.name;
    if (c.runtime) {
      EXPECT_EQ(launch.command, (root / ".toolchain" / c.runtime).string()) << c.name;
    } else {
      // The package was found, so the message is about the missing runtime and not about a missing
      // renderer.
      EXPECT_EQ(launch.problem, no_toolchain) << c.name;
    }
  }
}

const std::string mcp_not_shipped =
    "This build of Kelvo does not ship its MCP server, so there is nothing on this machine for an AI client to launch. "
    "Build it with npm --prefix packages/kelvo-mcp run build in a Kelvo checkout, or install a build that includes "
    "it.";

TEST(McpServer, NothingToFind) {
  // With no core path there is nothing to put in KELVO_CORE_PATH, so env is empty here, while the
  // id and the text are those of an ordinary failed search.
  HelperLaunch empty = find_mcp_server({});
  EXPECT_FALSE(empty.found);
  EXPECT_TRUE(empty.searched.empty());
  EXPECT_TRUE(empty.env.empty());
  EXPECT_EQ(empty.problem_id, "mcp_server.not_shipped");
  EXPECT_EQ(empty.problem, mcp_not_shipped);

  Tree tree;
  HelperLaunch launch = find_mcp_server(tree.core);
  EXPECT_FALSE(launch.found);
  EXPECT_EQ(launch.layout, "");
  EXPECT_EQ(launch.command, "");
  EXPECT_EQ(launch.problem, mcp_not_shipped);
  EXPECT_EQ(launch.problem_template, mcp_not_shipped);
  // The environment names the core even when the search fails.
  EXPECT_EQ(launch.env, (std::map<std::string, std::string>{{"KELVO_CORE_PATH", tree.core.string()}}));
  std::vector<std::string> searched = {(tree.bin / "kelvo-mcp").string(), (tree.bin / "kelvo-mcp.cjs").string(),
                                       (tree.bin / "node").string()};
  // Three paths beside the core plus six package paths: the loop stops at nine entries, having
  // gone from bin up to a/b, the same climb as for the renderer.
  for (fs::path folder = tree.bin; searched.size() < 3 + 6; folder = folder.parent_path()) {
    searched.push_back((folder / "packages/kelvo-mcp/dist/cli.js").string());
  }
  EXPECT_EQ(launch.searched, searched);
}

// The rows go from the first choice to the last: the program itself, a script with Node beside it,
// then a development tree. In the last row the package is one folder up and the Node two folders
// up, which is reported as no_toolchain_node: the runtime has to be under the same folder as the
// package.
TEST(McpServer, WhereItIsFound) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // relative to the core's folder, "../" climbing
    const char* layout;              // nullptr: not found
    // May be null when layout is null, because the loop leaves such a case before it reads command
    // or args.
    const char* command;
    std::vector<const char*> args;
    const char* problem_id;
  } cases[] = {
      {"its own program wins", {"kelvo-mcp", "kelvo-mcp.cjs", "node"}, "installed", "kelvo-mcp", {}, ""},
      {"a script with Node", {"kelvo-mcp.cjs", "node"}, "installed", "node", {"kelvo-mcp.cjs"}, ""},
      {"a script without Node", {"kelvo-mcp.cjs"}, nullptr, nullptr, {}, "mcp_server.no_node"},
      {"a script without Node, in a tree",
       {"kelvo-mcp.cjs", "../../packages/kelvo-mcp/dist/cli.js", "../../.toolchain/node-22.11.0/node"},
       "repo", "../../.toolchain/node-22.11.0/node", {"../../packages/kelvo-mcp/dist/cli.js"}, ""},
      {"a tree five folders up", {"../../../../../packages/kelvo-mcp/dist/cli.js",
                                  "../../../../../.toolchain/node-20.18.0/bin/node"},
       "repo", "../../../../../.toolchain/node-20.18.0/bin/node", {"../../../../../packages/kelvo-mcp/dist/cli.js"}, ""},
      {"a tree six folders up", {"../../../../../../packages/kelvo-mcp/dist/cli.js",
                                 "../../../../../../.toolchain/node-20.18.0/bin/node"},
       nullptr, nullptr, {}, "mcp_server.not_shipped"},
      {"a tree without its Node", {"../packages/kelvo-mcp/dist/cli.js", "../../.toolchain/node-1/node"},
       nullptr, nullptr, {}, "mcp_server.no_toolchain_node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    // Removes each "../" from the text of the path. The lookup climbs by parent folder, so its
    // strings hold no "..", and an unnormalised path would name the same file but compare unequal.
    // From bin, "../../packages" becomes a/b/c/d/e/packages.
    const auto at = [&](const char* relative) { return (tree.bin / relative).lexically_normal(); };
    for (const char* file : c.files) touch(at(file));
    HelperLaunch launch = find_mcp_server(tree.core);
    EXPECT_EQ(launch.found, c.layout != nullptr);
    EXPECT_EQ(launch.problem_id, c.problem_id);
    EXPECT_EQ(launch.problem.empty(), c.layout != nullptr);
    EXPECT_EQ(launch.env.at("KELVO_CORE_PATH"), tree.core.string());
    if (c.layout == nullptr) continue;
    EXPECT_EQ(launch.layout, c.layout);
    EXPECT_EQ(launch.command, at(c.command).string());
    std::vector<std::string> args;
    for (const char* arg : c.args) args.push_back(at(arg).string());
    EXPECT_EQ(launch.args, args);
  }

  // The program beside the core is the one path looked at.
  Tree tree;
  touch(tree.bin / "kelvo-mcp");
  EXPECT_EQ(find_mcp_server(tree.core).searched, std::vector<std::string>{(tree.bin / "kelvo-mcp").string()});
}

TEST(ExecutablePath, IsThisProgram) {
  fs::path path = executable_path();
  EXPECT_TRUE(path.is_absolute());
  // On Linux /proc/self/exe links to the running program, so this check needs /proc to be mounted.
  EXPECT_EQ(path, fs::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace kelvo
