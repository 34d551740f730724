/*
 * Lists the AI clients that can use the MCP server, with setup notes and snippets, and merges the
 * server's entry into one client's JSON configuration file. The listing depends on nothing but the
 * environment snapshot and a check whether one path exists. The merge reads, parses and edits in
 * memory, then writes a backup and, last of all, the file itself, so each refusal before the
 * backup leaves the disk untouched. The client's file is handled as ordered_json, which keeps the
 * members in the order the user had them, while the launch snippet is built as plain json.
 */
#include "stores/mcp_client_config.hpp"

#include "base/files.hpp"
#include "kelvo/messages.hpp"
#include "base/platform.hpp"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

constexpr MessageTemplate nothing_to_install{"mcp_install.nothing_to_install",
                                             "There is no MCP server to install, or nowhere to install it."};
constexpr MessageTemplate nothing_to_install_hint{
    "mcp_install.nothing_to_install.hint",
    "Call query.mcp_setup first and install only a client it reports a configPath for."};
constexpr MessageTemplate config_not_opened{"mcp_install.not_opened", "Kelvo could not open {path} to read it."};
constexpr MessageTemplate config_not_opened_hint{
    "mcp_install.not_opened.hint",
    "Nothing has been changed. Close whatever has the file open, or check the permissions on it, and try again."};
constexpr MessageTemplate config_not_an_object{
    "mcp_install.not_an_object",
    "{path} is not a JSON object, so Kelvo cannot merge into it without guessing at what is in it."};
constexpr MessageTemplate config_not_an_object_hint{
    "mcp_install.not_an_object.hint",
    "Nothing has been changed and the file is exactly as it was. Open it and fix the JSON - a trailing comma or a "
    "comment is the usual cause - or move it aside and click Install again to have Kelvo write a new one."};
constexpr MessageTemplate servers_not_an_object{
    "mcp_install.servers_not_an_object",
    "{path} has an \"mcpServers\" entry that is not an object, so Kelvo cannot tell what is already configured in it."};
constexpr MessageTemplate servers_not_an_object_hint{
    "mcp_install.servers_not_an_object.hint",
    "Nothing has been changed. Open the file and make \"mcpServers\" an object of server names, or move the file aside "
    "and click Install again."};
constexpr MessageTemplate no_entry{"mcp_install.no_entry", "Kelvo could not build a configuration entry for this install."};
constexpr MessageTemplate no_entry_hint{"mcp_install.no_entry.hint",
                                        "Call query.mcp_setup and check what it reports about this build's MCP server."};
constexpr MessageTemplate no_backup{"mcp_install.no_backup",
                                    "Kelvo could not write a backup of {path} beside it, so it has not changed the file."};
constexpr MessageTemplate no_backup_hint{
    "mcp_install.no_backup.hint",
    "Nothing has been changed. Close anything holding that folder open and try again, or copy the snippet and edit "
    "the file yourself."};
constexpr MessageTemplate config_not_written{"mcp_install.not_written", "Kelvo could not write {path}."};
constexpr MessageTemplate config_not_written_hint{
    "mcp_install.not_written.hint",
    "{hasBackup, select, yes {The file is unchanged and a copy of it is at {backup}. Close the AI client if it is "
    "running and try again.} other {Nothing has been changed. Close the AI client if it is running and try again, or "
    "copy the snippet and edit the file yourself.}}"};

// A client's configuration is a few kilobytes; this is far past any real one and keeps a file that
// is something else entirely out of memory.
constexpr std::size_t max_client_config_bytes = 4u << 20;

// Claude Desktop keeps its settings in the per-user configuration folder: on Linux the XDG one
// (XDG_CONFIG_HOME, else ~/.config), looked up as the core's own data folder is, so APPDATA still
// moves it. Only an absolute folder counts: a relative one would depend on where the core started.
fs::path claude_desktop_config(const EnvSnapshot& env) {
  // A relative value is passed over and does not end the search. With APPDATA set to "conf" and
  // XDG_CONFIG_HOME to "/x/cfg", the result is /x/cfg/Claude/claude_desktop_config.json.
  fs::path base;
  for (const char* variable : {"APPDATA", "XDG_CONFIG_HOME"}) {
    const std::string* value = env.find(variable);
    if (value != nullptr && is_absolute_path_text(*value)) {
      base = fs::path(*value);
      break;
    }
  }
  if (base.empty()) {
    const std::string* home = env.find("HOME");
    // The empty path stands for "no place known": list_mcp_clients then reports the file as not
    // present, and install_mcp_entry refuses to install to it.
    if (home == nullptr || !is_absolute_path_text(*home)) return {};
    base = fs::path(*home) / ".config";
  }
  return base / "Claude" / "claude_desktop_config.json";
}

// The layout of the launch snippet with the members in the order given.
std::string ordered_snippet_text(const ordered_json& value) {
  // The replace handler turns bytes that are not valid UTF-8 into U+FFFD, where the default
  // handler would throw in the middle of an install. The false before it leaves characters outside
  // ASCII unescaped.
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

ordered_json bearer_headers() { return ordered_json{{"Authorization", "Bearer <token>"}}; }

std::string cursor_snippet() {
  ordered_json entry = ordered_json::object();
  entry["url"] = "<url>";
  entry["headers"] = bearer_headers();
  ordered_json root = ordered_json::object();
  // Subscripting a missing member creates it as null, and the second subscript turns that null
  // into an object, so the nesting needs no steps of its own.
  root["mcpServers"][mcp_server_key] = std::move(entry);
  return ordered_snippet_text(root);
}

// Differs from the Cursor snippet in two ways: the server map is called "servers", and the entry
// names its transport in "type". Members are printed in the order they are assigned here.
std::string vscode_snippet() {
  ordered_json entry = ordered_json::object();
  entry["type"] = "http";
  entry["url"] = "<url>";
  entry["headers"] = bearer_headers();
  ordered_json root = ordered_json::object();
  root["servers"][mcp_server_key] = std::move(entry);
  return ordered_snippet_text(root);
}

// A client that connects to a running server over HTTP: no file of its own that Kelvo writes.
McpClientRow http_client_row(std::string id, std::string name, std::string note, std::string snippet) {
  McpClientRow row;
  row.id = std::move(id);
  row.name = std::move(name);
  row.note = std::move(note);
  row.transport = "http";
  row.snippet = std::move(snippet);
  return row;
}

// True for an empty text as well. The four characters are the whitespace JSON allows, so a file
// this accepts holds no JSON value at all and install_mcp_entry can start from an empty object.
bool only_blank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Every write of a client's file and of its copy: the file may hold other servers' secrets in
// their environments, so both are the user's alone.
files::AtomicWriteResult write_client_file(const fs::path& path, std::string_view bytes) {
  // The retry numbers equal those of settings::store_write_options, but they are set separately,
  // so a change there does not reach the clients' files.
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = false;
  options.private_file = true;
  return files::atomic_write(path, bytes, options);
}

}  // namespace

std::vector<McpClientRow> list_mcp_clients(const EnvSnapshot& env) {
  // Sized up front and filled by index. The reference to the first row below would dangle if the
  // vector grew, so another client means raising this count, not appending a row.
  std::vector<McpClientRow> rows(4);

  McpClientRow& desktop = rows[0];
  desktop.id = "claude-desktop";
  desktop.name = "Claude Desktop";
  const fs::path desktop_config = claude_desktop_config(env);
  desktop.config_path = path_to_utf8(desktop_config);
  desktop.config_present = !desktop_config.empty() && path_exists(desktop_config);
  desktop.note = "Settings -> Developer -> Edit Config opens this file. Merge the snippet into it and restart Claude "
                 "Desktop.";

  rows[1] = http_client_row(
      "cursor", "Cursor",
      "Cursor keeps its servers in .cursor/mcp.json in your home folder (Cursor Settings -> MCP -> Add new MCP server "
      "opens it). Merge the snippet into its mcpServers object.",
      cursor_snippet());
  rows[2] = http_client_row(
      "vscode", "VS Code",
      "Run MCP: Open User Configuration from VS Code's Command Palette and merge the snippet into its servers object.",
      vscode_snippet());
  rows[3] = http_client_row(
      "claude-code", "Claude Code", "Run this once in a terminal. --scope user makes Kelvo available in every project.",
      "claude mcp add --transport http --scope user kelvo <url> --header \"Authorization: Bearer <token>\"\n");
  return rows;
}

// install_mcp_entry parses this very text to get the entry it writes, so a change to the layout
// here also changes what is installed. The "env" member is written even when the launch has no
// variables, as an empty object.
std::string build_mcp_snippet(const HelperLaunch& launch) {
  json env = json::object();
  for (const auto& [name, value] : launch.env) env[name] = value;
  json entry = {{"args", launch.args}, {"command", launch.command}, {"env", std::move(env)}};
  json root = json::object();
  root["mcpServers"][mcp_server_key] = std::move(entry);
  return dump_json(root, 2) + "\n";
}

// Turns the result into a refusal but leaves replaced, other_servers and backup_path as they are.
// A failure of the last write therefore still reports where the backup lies.
void McpInstallResult::refuse(ErrorCode refusal_code, const MessageTemplate& message_text,
                              const MessageTemplate& hint_text, json args) {
  ok = false;
  action.clear();
  code = refusal_code;
  // Assigning through the base class reference replaces just the identified sentences and leaves
  // the result's own members alone.
  static_cast<IdentifiedSentences&>(*this) = identify_sentences(message_text, hint_text, std::move(args));
}

McpInstallResult install_mcp_entry(const fs::path& path, const HelperLaunch& launch) {
  McpInstallResult result;
  if (path.empty() || !launch.found) {
    result.refuse(ErrorCode::invalid_argument, nothing_to_install, nothing_to_install_hint, json::object());
    return result;
  }
  const json where = {{"path", path_to_utf8(path)}};
  // Asked once and relied on to the end: it decides whether there is something to read, whether a
  // backup is made, and whether the action is "merged" or "created". A blank file that exists is
  // still backed up and counts as merged.
  const bool existed = path_exists(path);

  ordered_json root = ordered_json::object();
  std::string previous;
  if (existed) {
    // Whatever is not a regular file here (a folder, a FIFO, a device) is refused without waiting
    // on it.
    platform::RegularFileRead file = platform::read_regular_file(path, max_client_config_bytes);
    // This takes in the absent status too: a file that disappeared after the check above is
    // refused, not created anew.
    if (file.status != platform::RegularFileRead::read) {
      result.refuse(ErrorCode::config_unreadable, config_not_opened, config_not_opened_hint, where);
      return result;
    }
    previous = std::move(file.contents);
    // A blank file skips the parser, which would reject it, and leaves root as the empty object.
    // Its bytes stay in previous for the backup.
    if (!only_blank(previous)) {
      std::optional<ordered_json> parsed = parse_ordered_json_capped(previous);
      if (!parsed || !parsed->is_object()) {
        result.refuse(ErrorCode::config_unreadable, config_not_an_object, config_not_an_object_hint, where);
        return result;
      }
      root = std::move(*parsed);
    }
  }

  // Without an "mcpServers" member the map starts empty. One that is there but is not an object is
  // refused, because replacing it would lose whatever the user keeps in it.
  ordered_json servers = ordered_json::object();
  if (auto found = root.find("mcpServers"); found != root.end()) {
    if (!found->is_object()) {
      result.refuse(ErrorCode::config_unreadable, servers_not_an_object, servers_not_an_object_hint, where);
      return result;
    }
    servers = *found;
  }
  // Both figures are taken before the entry goes in. With servers a, b and our own key, replaced
  // is true and other_servers is 3 - 1 = 2; with a and b alone it is false and the count is again
  // 2.
  result.replaced = servers.contains(mcp_server_key);
  result.other_servers = static_cast<std::int32_t>(servers.size()) - (result.replaced ? 1 : 0);

  std::optional<ordered_json> snippet = parse_ordered_json_capped(build_mcp_snippet(launch));
  // Points into snippet, so it is good only while snippet lives; the entry is copied into servers
  // below. The contains checks come first because subscripting would otherwise add the missing
  // members.
  const ordered_json* entry = nullptr;
  if (snippet && snippet->contains("mcpServers") && (*snippet)["mcpServers"].contains(mcp_server_key)) {
    entry = &(*snippet)["mcpServers"][mcp_server_key];
  }
  if (entry == nullptr) {
    result.refuse(ErrorCode::invalid_argument, no_entry, no_entry_hint, json::object());
    return result;
  }
  // Replaced whole where it stands, or added last; the same for "mcpServers" in the file.
  servers[mcp_server_key] = *entry;
  root["mcpServers"] = std::move(servers);

  // The backup is written from the bytes that were parsed, not copied from the disk again, so it
  // holds exactly what the merge started from. It must succeed before the file is touched.
  if (existed) {
    fs::path backup = path;
    // Appends to the file name itself: claude_desktop_config.json becomes
    // claude_desktop_config.json.kelvo-backup in the same folder. The name is fixed, so a later
    // install aims at the same copy.
    backup += ".kelvo-backup";
    files::AtomicWriteResult copied = write_client_file(backup, previous);
    if (copied.status == files::AtomicWriteResult::failed) {
      result.refuse(ErrorCode::file_locked, no_backup, no_backup_hint, where);
      return result;
    }
    result.backup_path = path_to_utf8(copied.path);
  }

  files::AtomicWriteResult written = write_client_file(path, ordered_snippet_text(root));
  if (written.status == files::AtomicWriteResult::failed) {
    json args = where;
    // Selects the branch of the hint: "yes" names the backup, and "no" falls to the "other"
    // branch, which applies when the file did not exist before.
    args["hasBackup"] = result.backup_path.empty() ? "no" : "yes";
    args["backup"] = result.backup_path;
    result.refuse(ErrorCode::file_locked, config_not_written, config_not_written_hint, std::move(args));
    return result;
  }
  // Reached only after the file has been written; the earlier returns all go through refuse, which
  // sets ok to false.
  result.ok = true;
  result.action = existed ? "merged" : "created";
  return result;
}

}  // namespace kelvo
