// core.install_mcp_config: write Kelvo into one AI client's MCP configuration file.
#include <string>

#include "base/companion_programs.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "stores/mcp_client_config.hpp"

namespace kelvo::bus {
namespace core_install_mcp_config_detail {

// The hint has two forms, chosen by the any argument: "none" gives the text about pasting by hand,
// and another value gives the text that lists the known ids. The handler must therefore pass
// exactly "none" when the list is empty.
constexpr Refusal unknown_client{
    ErrorCode::invalid_argument, "mcp_install.unknown_client",
    "This build does not know a client called \"{client}\".",
    "{any, select, none {Call query.mcp_setup: this build reports no clients at all here, so the snippet has to be "
    "pasted into whichever file your client uses.} other {Call query.mcp_setup and pass one of the ids it reports: "
    "{known}.}}"};
constexpr Refusal http_client{
    ErrorCode::invalid_argument, "mcp_install.http_client",
    "{name} connects to Kelvo over HTTP, and Install only writes clients that launch Kelvo themselves.",
    "Turn on Serve Kelvo over HTTP in Connect AI, then press Copy on the {name} row and paste it - the address and "
    "token are filled in."};
constexpr Refusal no_config_path{
    ErrorCode::invalid_argument, "mcp_install.no_config_path",
    "Kelvo does not know where {name} keeps its configuration on this machine.",
    "Copy the snippet from query.mcp_setup into whichever file {name} uses for MCP servers."};
// Only the hint is fixed here. The message it goes with comes from the server lookup, which knows
// what was missing.
constexpr MessageTemplate no_server_hint{
    "mcp_install.no_server.hint",
    "Nothing has been written. Build the server with npm --prefix packages/kelvo-mcp run build in a Kelvo checkout, "
    "or install a build that ships one; query.mcp_setup lists every path that was looked at."};

struct InstallMcpConfigArguments {
  TextField client{"client",
                   "Which client to configure \u2014 the id of a row in query.mcp_setup's clients list, such as "
                   "claude-desktop. There is no path argument on purpose: the file written is the configPath that "
                   "reply carried, so this command can only ever write somewhere this core looked.",
                   {.required = true}};
};

Outcome install_mcp_config(Context& context) {
  const std::string id = argument_fields<InstallMcpConfigArguments>().client.read(context.args);
  // The only file this can write is one the client list names; nothing here takes a path from the
  // request.
  const std::vector<McpClientRow> clients = list_mcp_clients(environment_snapshot());
  // Collects the ids for the refusal below, separated by ", " with nothing before the first: rows
  // a and b give "a, b".
  std::string known;
  // Points into the clients vector, so that vector has to stay alive and unchanged until the reply
  // has been built.
  const McpClientRow* client = nullptr;
  // The loop runs to the end even after a match, because known has to hold the whole list. If two
  // rows shared an id, the later one would be taken.
  for (const McpClientRow& row : clients) {
    known += (known.empty() ? "" : ", ") + row.id;
    if (row.id == id) client = &row;
  }
  // An empty id is treated like another unknown one. The any value tells the hint whether there
  // are ids worth listing.
  if (client == nullptr) {
    return Outcome::failure(unknown_client,
                            {{"client", id}, {"any", known.empty() ? "none" : "some"}, {"known", known}});
  }
  // Tested before the path, so an http client with no known configuration file is told about its
  // transport, which is the reason that applies to it, and not about the missing path.
  if (client->transport == "http") {
    return Outcome::failure(http_client, {{"name", client->name}});
  }
  // An empty path is how a row says its file is not known. It has to be caught before the path is
  // built and handed to the installer.
  if (client->config_path.empty()) {
    return Outcome::failure(no_config_path, {{"name", client->name}});
  }

  // Looked up after the client has been accepted and before the write, so a missing server ends
  // the command with the client's file untouched.
  const HelperLaunch server = find_mcp_server(executable_path());
  if (!server.found) {
    // The message is taken from the lookup's own problem, while the list of searched paths goes
    // into the details under mcpServer, where a caller can read it without parsing text.
    Error error = make_error(ErrorCode::no_mcp_server, {server.problem_id, server.problem_template}, no_server_hint,
                             json::object());
    return Outcome::failure(with_details(std::move(error), {{"mcpServer", {{"searched", server.searched}}}}));
  }

  // The one step here that writes. The path is the one held by the matched row, and the request
  // has supplied no more than the id that selected it.
  const McpInstallResult installed = install_mcp_entry(std::filesystem::path(client->config_path), server);
  // The installer's code, message, hint and arguments are passed on as they are, so the caller
  // sees its own reason. No event is sent on this path.
  if (!installed.ok) {
    return Outcome::failure(make_error(installed.code, {installed.message_id, installed.message_template},
                                       {installed.hint_id, installed.hint_template}, message_arguments_json(installed.message_args)));
  }
  // An empty backup path is reported as null, so a caller can tell "no backup" from a path without
  // comparing strings.
  json result = {{"client", client->id},
                 {"serverKey", mcp_server_key},
                 {"path", client->config_path},
                 {"action", installed.action},
                 {"replaced", installed.replaced},
                 {"otherServers", installed.other_servers},
                 {"backupPath", installed.backup_path.empty() ? json(nullptr) : json(installed.backup_path)}};
  // Sent along with the successful outcome, so listeners hear of a change only after the installer
  // has reported success.
  Event changed{"mcp.config_changed",
                {{"clientId", client->id}, {"path", client->config_path}, {"action", installed.action}}};
  return Outcome::success(std::move(result), {std::move(changed)});
}

}  // namespace core_install_mcp_config_detail

// The command runs on the session road and its handler does not touch the context's document.
// Unlike query.mcp_setup it does not set readOnly, because it writes a file.
CommandDef core_install_mcp_config() {
  using namespace core_install_mcp_config_detail;
  return {
      .name = "core.install_mcp_config",
      .summary =
          "Write Kelvo into one AI client's MCP configuration file, so nobody has to find that file and edit it by "
          "hand. It MERGES: exactly one key is set - the kelvo entry under mcpServers - and every other key, every "
          "other server and the order of both come back out unchanged, which is what otherServers in the reply "
          "counts. The previous file is copied beside it first (backupPath). client is an id from query.mcp_setup's "
          "clients list and there is no path argument, so the only file this can write is one this core reported; a "
          "client whose transport is http is refused, because its entry is an address and a token rather than a "
          "launch. It refuses rather than guessing: NO_MCP_SERVER when this build has no server for a client to "
          "launch, CONFIG_UNREADABLE when the file exists and is not JSON, and in both cases the file is left exactly "
          "as it was. It says nothing about the open document, writes no history step and cannot be undone - restart "
          "the AI client afterwards for it to read the new configuration.",
      .schema = object_schema({argument_fields<InstallMcpConfigArguments>().client}),
      .handler = install_mcp_config,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
