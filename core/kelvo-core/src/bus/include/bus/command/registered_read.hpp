#pragma once
// A composite command reads what another registered command answers by running that command's
// handler itself, on the same documents, so a figure it shows is exactly that read's answer.
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

// The read's own Outcome, events included (none is broadcast), or UNKNOWN_COMMAND
// "registry.read_not_registered" with the caller's hint when no command has that name. The read's
// schema defaults fill its top-level arguments; they are not validated, so a read run this way
// reads its arguments totally. It runs in the caller's session, for the caller's connection and
// request id, and must answer at once: it is given no way to answer later.
Outcome run_registered(const Registry& registry, const Context& caller, std::string_view name, json arguments,
                       const MessageTemplate& not_registered_hint);

// Holds the caller's context and the registry for one handler run.
class RegisteredReader {
public:
  RegisteredReader(const Registry& registry, const Context& caller) : registry_(registry), caller_(caller) {}
  Outcome read(std::string_view name, json arguments, const MessageTemplate& not_registered_hint) const {
    return run_registered(registry_, caller_, name, std::move(arguments), not_registered_hint);
  }

private:
  const Registry& registry_;
  const Context& caller_;
};

}  // namespace kelvo::bus
