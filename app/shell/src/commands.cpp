/*
 * Builds the table through which the page calls into the shell. Each entry pairs a command name
 * with how it runs, the arguments it takes and a handler that calls into another module and turns
 * the result into an Answer. Success carries the module's value or nothing; failure, where a
 * command can report one, becomes a rejection that tells the page why. The handlers keep no state
 * themselves: those that need some reach it by reference in the AppState.
 */
#include "commands.hpp"

#include <variant>

#include "diagnostics.hpp"
#include "install_documents.hpp"
#include "spacemouse.hpp"
#include "updater.hpp"

namespace kelvo::shell {

using ipc::Answer;
using ipc::ArgKind;
using ipc::Runs;

namespace {

// The page turns the server on and off and asks for its token; no command takes an argument, so
// none can make the window start another program.
void add_mcp_http_commands(ipc::CommandTable& table, mcp_http::McpHttpState& mcp) {
  // Start, stop and status have no rejection path: whatever the call returns goes to the page as a
  // success.
  table.add({"mcp_http_start", Runs::async, {}, [&mcp](ipc::Arguments) {
               return Answer::success(mcp_http::to_json(mcp_http::mcp_http_start(mcp)));
             }});
  table.add({"mcp_http_stop", Runs::async, {}, [&mcp](ipc::Arguments) {
               return Answer::success(mcp_http::to_json(mcp_http::mcp_http_stop(mcp)));
             }});
  table.add({"mcp_http_status", Runs::async, {}, [&mcp](ipc::Arguments) {
               return Answer::success(mcp_http::to_json(mcp_http::mcp_http_status(mcp)));
             }});
  table.add({"mcp_http_token", Runs::async, {}, [&mcp](ipc::Arguments) {
               // The text field serves both outcomes: the token when ok is set, otherwise what the
               // page is told instead.
               mcp_http::TokenOutcome token = mcp_http::mcp_http_token(mcp);
               return token.ok ? Answer::success(std::move(token.text)) : Answer::rejection(std::move(token.text));
             }});
}

}  // namespace

// The handlers hold a reference to the state, so it must outlive the table. They read arguments by
// position, so the order of a declared list and the indexes used must change together.
ipc::CommandTable shell_commands(AppState& state) {
  ipc::CommandTable table;
  table.add({"host_options", Runs::sync, {}, [&state](ipc::Arguments) {
               return Answer::success(host_options::to_json(state.host_options));
             }});
  table.add({"about_facts", Runs::sync, {}, [](ipc::Arguments) {
               return Answer::success(install_documents::to_json(install_documents::about_facts()));
             }});
  table.add({"read_install_document", Runs::sync, {{"id", ArgKind::text}}, [](ipc::Arguments arguments) {
               auto outcome = install_documents::read_install_document(arguments[0].get<std::string>());
               // The outcome holds either a BusError or the document, so the get below runs only
               // once the error is ruled out.
               if (auto* error = std::get_if<bus::BusError>(&outcome)) return Answer::rejection(bus::to_json(*error));
               return Answer::success(install_documents::to_json(std::get<install_documents::DocumentText>(outcome)));
             }});
  table.add({"record_window_fault",
             Runs::sync,
             {{"kind", ArgKind::text},
              {"name", ArgKind::text},
              {"source", ArgKind::text},
              {"line", ArgKind::whole_u32},
              {"column", ArgKind::whole_u32}},
             [&state](ipc::Arguments arguments) {
               state.ledger.record_fault(arguments[0].get<std::string>(), arguments[1].get<std::string>(),
                                         arguments[2].get<std::string>(), arguments[3].get<std::uint32_t>(),
                                         arguments[4].get<std::uint32_t>());
               return Answer::success();
             }});
  // The page supplies only its byte channel, which the new connection keeps for its binary frames
  // until it is replaced; safe mode comes from the host options.
  table.add({"bus_connect", Runs::async, {{"meshes", ArgKind::channel}}, [&state](ipc::Arguments arguments) {
               std::optional<bus::BusError> error =
                   bus::bus_connect(state.bus, state.host_options.safe_mode, ipc::channel_id(arguments[0]));
               return error ? Answer::rejection(bus::to_json(*error)) : Answer::success();
             }});
  // Success means the envelope was queued, not that the core carried it out; the reply comes later
  // as a frame event.
  table.add({"bus_send", Runs::async, {{"request", ArgKind::value}}, [&state](ipc::Arguments arguments) {
               std::optional<bus::BusError> error = bus::bus_send(state.bus, arguments[0]);
               return error ? Answer::rejection(bus::to_json(*error)) : Answer::success();
             }});
  // Succeeds with no connection open too. Closing empties the slot, so the reader's end that
  // follows sends the page no closed event.
  table.add({"bus_close", Runs::async, {}, [&state](ipc::Arguments) {
               bus::bus_close(state.bus);
               return Answer::success();
             }});
  add_mcp_http_commands(table, state.mcp);
  table.add({"collect_diagnostics", Runs::sync, {}, [](ipc::Arguments) {
               auto outcome = diagnostics::collect_diagnostics();
               if (auto* error = std::get_if<bus::BusError>(&outcome)) return Answer::rejection(bus::to_json(*error));
               return Answer::success(diagnostics::to_json(std::get<diagnostics::Bundle>(outcome)));
             }});
  // The updater reports failures as a HostMessage, so the page gets that type's JSON here rather
  // than a BusError's.
  table.add({"check_for_update", Runs::async, {}, [&state](ipc::Arguments) {
               auto outcome = updater::check_for_update(state.updates);
               if (auto* failure = std::get_if<messages::HostMessage>(&outcome)) {
                 return Answer::rejection(messages::to_json(*failure));
               }
               return Answer::success(updater::to_json(std::get<updater::UpdateStatus>(outcome)));
             }});
  table.add({"install_update", Runs::async, {}, [&state](ipc::Arguments) {
               std::optional<messages::HostMessage> failure = updater::install_update(state.updates);
               return failure ? Answer::rejection(messages::to_json(*failure)) : Answer::success();
             }});
  table.add({"spacemouse_status", Runs::sync, {}, [](ipc::Arguments) {
               return Answer::success(spacemouse::to_json(spacemouse::spacemouse_status()));
             }});
  return table;
}

}  // namespace kelvo::shell
