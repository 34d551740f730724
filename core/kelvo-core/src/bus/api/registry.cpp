/*
 * Keeps the command definitions by name and wraps each handler as it is added, so that shared
 * refusals come before the command's own code and its errors can be reworded after it. The wrapper
 * applied last runs first: a call enters the wrong-kind rewrite, then the document check, then the
 * untaught-body check, then the handler. The middle two are present only where the definition
 * calls for them.
 */
#include "bus/command/registry.hpp"

#include <stdexcept>

#include "api/handler_runner.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/arg_expressions.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "kernel/kernel.hpp"
#include "sketch/fonts.hpp"
#include "sketch/solver/system.hpp"


namespace kelvo::bus {

namespace registry_detail {

// Extends an existing `properties` object and leaves a schema without one as it is; an
// `expressions` entry already there is overwritten.
void add_expressions_property(CommandDef& command) {
  // Moving through the history takes no numbers an expression could give.
  if (!is_recorded_command(command) || command.moves_through_history || !command.schema.is_object()) return;
  auto properties = command.schema.find("properties");
  if (properties == command.schema.end() || !properties->is_object()) return;
  (*properties)["expressions"] = expressions_schema();
}

Handler with_untaught_body_check(std::string name, Representations accepted, Handler handler) {
  return [name = std::move(name), accepted, handler = std::move(handler)](Context& context) {
    if (std::optional<Outcome> refusal = refuse_untaught_body(name, accepted, context)) return std::move(*refusal);
    return handler(context);
  };
}

Handler with_document_check(Handler handler) {
  return [handler = std::move(handler)](Context& context) {
    if (!context.document_slot().document) return refuse_no_document();
    return handler(context);
  };
}

// Successful and deferred outcomes pass through untouched, and a failure keeps its own error when
// no clearer one is found.
Handler with_wrong_kind_rewrite(Handler handler) {
  return [handler = std::move(handler)](Context& context) {
    Outcome outcome = handler(context);
    if (!outcome.ok && !outcome.deferred) {
      if (std::optional<Error> clearer = rewrite_wrong_kind(outcome.error)) outcome.error = std::move(*clearer);
    }
    return outcome;
  };
}

}  // namespace registry_detail

void Registry::add(CommandDef command) {
  using namespace registry_detail;
  // Both checks throw before the map is touched, so a rejected definition leaves the registry as
  // it was.
  if (commands_.contains(command.name)) {
    throw std::logic_error("command '" + command.name + "' is already registered; two handlers for one name is a bug");
  }
  if (command.command_class == CommandClass::undeclared) {
    throw std::logic_error("command '" + command.name + "' declares no command class");
  }
  add_expressions_property(command);
  // An absent handler must stay empty: a wrapper around it would count as a handler, and
  // `run_registered` would call it instead of refusing the command.
  if (command.handler) {
    if (!is_representation_neutral(command)) {
      command.handler = with_untaught_body_check(command.name, command.representations, std::move(command.handler));
    }
    // Wrapped outside the untaught-body check, so with no document open the caller gets the
    // no-document refusal and the body check never runs.
    if (command.needs_document) command.handler = with_document_check(std::move(command.handler));
    command.handler = with_wrong_kind_rewrite(std::move(command.handler));
  }
  // The key is a copy because the definition, which keeps its own name, is moved into the map by
  // the same call.
  std::string name = command.name;
  commands_.emplace(std::move(name), std::move(command));
}

const HandlerRunner& Registry::runner() const { return runner_ ? *runner_ : command_road(); }

const CommandDef* Registry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<ComponentVersion> component_versions() {
  // Each flag is asked of the library that provides it, so a program that links it says so and one
  // that did not would not build. No DXF reader is built yet.
  return {{"kernel", kernel::available()},
          {"solver", sketch::gcs::available()},
          {"fonts", sketch::fonts_available()},
          {"dxf", false}};
}

}  // namespace kelvo::bus
