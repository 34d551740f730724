/*
 * Runs a registered command's handler from inside another command. It finds the definition by
 * name, builds a fresh context carrying the caller's session, connection and request id, and
 * returns the handler's outcome unchanged.
 */
#include "bus/command/registered_read.hpp"

#include "bus/command/context.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/schema.hpp"

namespace kelvo::bus {

namespace {

constexpr MessageTemplate read_not_registered{"registry.read_not_registered", "{command} is not registered."};

}  // namespace

Outcome run_registered(const Registry& registry, const Context& caller, std::string_view name, json arguments,
                       const MessageTemplate& not_registered_hint) {
  const CommandDef* read = registry.find(name);
  // A definition registered without a handler gets the same refusal as an unknown name.
  if (!read || !read->handler) {
    return Outcome::failure(make_error(ErrorCode::unknown_command, read_not_registered, not_registered_hint,
                                       {{"command", std::string(name)}}));
  }
  Context inner;
  // Anything but an object, null included, becomes an empty object before the defaults are
  // applied.
  inner.args = schema::with_command_defaults(arguments.is_object() ? std::move(arguments) : json::object(), *read);
  inner.session = caller.session;
  inner.connection = caller.connection;
  inner.registry = &registry;
  inner.command = read;
  inner.requestId = caller.requestId;
  return read->handler(inner);
}

}  // namespace kelvo::bus
