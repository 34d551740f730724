// core.identify: a client says once what it is, so that the steps it makes and the work it runs
// carry an author a person can read.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/connections.hpp"
#include "bus/session/session.hpp"

namespace kelvo::bus {
namespace core_identify_detail {

// Records who is at the other end of a connection, once, in the session's identities under the
// client id. identify_client checks the name, then looks for an earlier declaration, and only then
// stores the new one and announces the change. Both refusals leave the session untouched and send
// no event. The stored kind has effects elsewhere: view.register_provider turns down a viewport
// from a connection whose kind is ai.
constexpr std::size_t longest_client_name = 120;  // bytes of UTF-8

constexpr Refusal name_length{
    ErrorCode::invalid_argument, "session.name_must_characters",
    "name must be 1 to 120 characters.",
    "Send a short label like \"Claude (MCP)\", or omit name to be attributed by kind alone."};
// The select part of the message switches on named. Kind ai with the name Claude (MCP) reads:
// identified as ai, named "Claude (MCP)". Any value but yes gives: identified as ai, unnamed.
constexpr Refusal already_identified{
    ErrorCode::invalid_argument, "session.already_identified",
    "This connection has already identified as {kind}, {named, select, yes {named \"{name}\"} other {unnamed}}.",
    "Identity is declared once per connection, because steps already attributed must not change author. A client "
    "reaching this bus over MCP was declared for it when the socket opened, from the MCP handshake's own client "
    "title, and the name above is the one a person sees. Open a new connection to identify differently."};

struct IdentifyArguments {
  TextField kind{"kind",
                 "What is on this end of the socket. There is no third value for \"unknown\": not calling this at all "
                 "is how a client stays unattributed.",
                 {.choices = {"human", "ai"}, .required = true}};
  // Optional with no fallback, so the handler can tell an omitted name, which is fine, from an
  // empty one, which is refused.
  TextField name{"name",
                 "A label for this client, shown in a badge's hover text and beside the activity indicator \u2014 "
                 "\"Claude (MCP)\", \"Kelvo window\". Omit it to be attributed by kind alone. 1 to 120 characters."};
};

Outcome identify_client(Context& context) {
  const IdentifyArguments& arguments = argument_fields<IdentifyArguments>();
  const std::string kind = arguments.kind.read(context.args);
  const std::optional<std::string> name = arguments.name.find(context.args);
  // This check comes before the lookup, so a second call with a bad name hears about the name and
  // not about the earlier declaration.
  if (name && (name->empty() || name->size() > longest_client_name)) {
    return Outcome::failure(name_length);
  }
  Session& session = *context.session;
  const std::string& client_id = context.connection->client_id();
  // A step already attributed keeps its author: the first declaration stands.
  if (auto known = session.identities.find(client_id); known != session.identities.end()) {
    const ClientIdentity& first = known->second;
    // The refusal describes the stored identity, not the one just sent, so the caller learns what
    // it is known as. An empty stored name sends "no" and selects the unnamed wording.
    return Outcome::failure(already_identified,
                            {{"kind", first.kind}, {"named", first.name.empty() ? "no" : "yes"}, {"name", first.name}});
  }
  // An omitted name is stored as empty text. Since an empty name was refused above, empty in the
  // map can only mean that none was given here.
  session.identities.emplace(client_id, ClientIdentity{kind, name.value_or("")});
  // The event is built after the insertion, so it is made from a session that already holds the
  // new identity. An omitted name is answered as null, not as empty text.
  return Outcome::success({{"clientId", client_id}, {"kind", kind}, {"name", name ? json(*name) : json(nullptr)}},
                          {connections_changed_event(session)});
}

}  // namespace core_identify_detail

CommandDef core_identify() {
  using namespace core_identify_detail;
  const IdentifyArguments& arguments = argument_fields<IdentifyArguments>();
  return {
      .name = "core.identify",
      .summary = "Say what this client is, so the human can see which timeline steps an AI made. Declared once per "
                 "connection: a second call is refused. A client that never identifies is reported as an author of "
                 "null, never guessed at.",
      .schema = object_schema({arguments.kind, arguments.name}),
      .handler = identify_client,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
