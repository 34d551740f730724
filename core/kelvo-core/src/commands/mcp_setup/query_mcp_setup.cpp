// query.mcp_setup: how an AI client connects to this very install, from what is on this machine.
#include "base/companion_programs.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "stores/mcp_client_config.hpp"

namespace kelvo::bus {
namespace query_mcp_setup_detail {

// Turns an empty string into JSON null, so that a reader of the reply sees one sign for "nothing
// known" and does not have to treat "" as a special path or command.
json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Has the same keys whether or not a server was found. When it was not, the empty strings come out
// as null and found, problem and searched carry the answer.
json server_json(const HelperLaunch& server) {
  json env = json::object();
  // The environment becomes an object keyed by variable name, so if a name occurred twice the
  // later value would remain.
  for (const auto& [name, value] : server.env) env[name] = value;
  return {{"found", server.found},         {"layout", text_or_null(server.layout)},
          {"command", text_or_null(server.command)}, {"args", server.args},
          {"env", std::move(env)},         {"problem", text_or_null(server.problem)},
          {"searched", server.searched}};
}

// Only the path and the snippet can turn into null here; the other values are copied across as the
// row holds them, with transport telling a reader which kind of snippet it has.
json client_json(const McpClientRow& client) {
  return {{"id", client.id},
          {"name", client.name},
          {"configPath", text_or_null(client.config_path)},
          {"configPresent", client.config_present},
          {"note", client.note},
          {"transport", client.transport},
          {"snippet", text_or_null(client.snippet)}};
}

// Looks afresh on every call: a server built or a client installed since the last one shows up.
Outcome describe_mcp_setup(Context&) {
  // A server that was not found is no failure here. The lookup's result goes into the reply as it
  // is, and the snippet is built from it either way.
  const HelperLaunch server = find_mcp_server(executable_path());
  json clients = json::array();
  // Rows keep the order of the client list, and core.install_mcp_config matches its client
  // argument against the ids of that same list.
  for (const McpClientRow& client : list_mcp_clients(environment_snapshot())) clients.push_back(client_json(client));
  return Outcome::success({{"serverKey", mcp_server_key},
                           {"snippet", build_mcp_snippet(server)},
                           {"server", server_json(server)},
                           {"clients", std::move(clients)}});
}

}  // namespace query_mcp_setup_detail

// Needs no arguments and no open document. The handler has a single return, which is a success, so
// callers learn about a missing server from server.found and not from an error.
CommandDef query_mcp_setup() {
  using namespace query_mcp_setup_detail;
  return {
      .name = "query.mcp_setup",
      .summary =
          "How an AI client connects to THIS install of Kelvo, worked out from what is on this machine rather than "
          "described in general. snippet is the text to paste into an MCP client's configuration file - the whole "
          "mcpServers object, so it lands at the right nesting level - and serverKey is the name Kelvo is filed under "
          "inside it, which is what a person means when they tell an AI to use kelvo. When found is false, problem is "
          "one sentence saying what is missing and searched lists every path that was looked at, in order, so the "
          "answer can be checked rather than believed. clients lists the clients this build knows how to set up: a "
          "stdio client launches the server with the snippet and core.install_mcp_config can write it; an http client "
          "connects to a running kelvo-mcp --http with its own snippet, <url> and <token> left for you to fill in. "
          "The list is open and being absent from it means only that nobody has verified that client - every "
          "MCP-capable client works with the same snippet. Nothing here is guessed: a path in this reply is a path "
          "this build looked at. It says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = describe_mcp_setup,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
