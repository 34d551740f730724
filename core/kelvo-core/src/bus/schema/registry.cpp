/*
 * Completes each command as it enters the table: its schema gains the shared parts and is
 * compiled, and its handler is wrapped in checks. `add` installs a command at once or, when it has
 * a hook, holds it for `finish_registration`, which runs the hook first; both end in `install`,
 * the one place that writes the map. A lookup therefore finds finished commands only. The table is
 * also asked which optional libraries have their commands registered.
 */
#include "bus/schema/registry.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "bus/command/ai_control.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/schema.hpp"
#include "kernel/kernel.hpp"
#include "schema/handler_runner.hpp"
#include "sketch/dxf_reader.hpp"
#include "sketch/fonts.hpp"
#include "sketch/solver/system.hpp"


namespace kelvo::bus {

namespace registry_detail {

void add_expressions_property(CommandDef& command) {
  if (!is_recorded_command(command) || !command.schema.is_object()) return;
  auto properties = command.schema.find("properties");
  if (properties == command.schema.end() || !properties->is_object()) return;
  (*properties)["expressions"] = expressions_schema();
}

// The name and the accepted representations are captured by value because the closure lives on in
// the command after `install` has returned. A refusal here means the handler never starts.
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

// Touches only a final refusal: successes and deferred outcomes pass through as they are, and so
// does a refusal that rewrite_wrong_kind returns nothing for.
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
  // A waiting command is not in the map yet, so both places are searched for the name.
  const bool waiting = std::any_of(waiting_.begin(), waiting_.end(),
                                   [&command](const CommandDef& held) { return held.name == command.name; });
  if (waiting || commands_.contains(command.name)) {
    throw std::logic_error("command '" + command.name + "' is already registered; two handlers for one name is a bug");
  }
  if (command.command_class == CommandClass::undeclared) {
    throw std::logic_error("command '" + command.name + "' declares no command class");
  }
  if (command.after_registration) {
    waiting_.push_back(std::move(command));
    return;
  }
  install(std::move(command));
}

void Registry::finish_registration() {
  // The list is taken out before the hooks run, so the loop does not walk a vector that `add`
  // could grow. Each command is installed before the next hook runs, so a later hook finds the
  // earlier ones.
  std::vector<CommandDef> waiting = std::move(waiting_);
  waiting_.clear();
  for (CommandDef& command : waiting) {
    const auto complete = std::move(command.after_registration);
    command.after_registration = nullptr;
    complete(command, *this);
    install(std::move(command));
  }
}

void Registry::install(CommandDef command) {
  using namespace registry_detail;
  // The order matters: the added property must be there before texts are bounded, and both before
  // compiling, or the compiled check would differ from the schema the command carries.
  add_expressions_property(command);
  schema::bound_texts(command.schema);
  try {
    command.compiled_schema = schema::compile(command.schema);
    if (std::optional<json> record = schema::record_schema(command.schema)) {
      command.compiled_record_schema = schema::compile(*record);
    }
  } catch (const std::invalid_argument& unheld) {
    throw std::logic_error("command '" + command.name + "' has a schema with " + unheld.what());
  }
  // Each wrapper goes around the one before, so a call meets them in reverse: the wrong-kind
  // rewrite outside, then the document check, then the body check, then the handler. The rewrite
  // thus also sees the refusals of both checks.
  if (command.handler) {
    if (!is_representation_neutral(command)) {
      command.handler = with_untaught_body_check(command.name, command.representations, std::move(command.handler));
    }
    if (command.needs_document) command.handler = with_document_check(std::move(command.handler));
    command.handler = with_wrong_kind_rewrite(std::move(command.handler));
  }
  // Copied first, because the command is moved into the map together with its own name.
  std::string name = command.name;
  commands_.emplace(std::move(name), std::move(command));
}

const HandlerRunner& Registry::runner() const { return runner_ ? *runner_ : command_road(); }

const CommandDef* Registry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<ComponentVersion> component_versions(const Registry& registry) {
  // A capability is on when the program links the library behind it (each flag is asked of that
  // library, so a program without it would not build) and registers the commands that use it.
  const auto registered = [&registry](std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      if (!registry.find(name)) return false;
    }
    return true;
  };
  return {{"kernel", kernel::available() && registered({"body.box", "export.step"})},
          {"solver", sketch::gcs::available() && registered({"sketch.constrain"})},
          {"fonts", sketch::fonts_available() && registered({"query.fonts"})},
          {"dxf", sketch::dxf_reader_available() && registered({"import.dxf", "export.dxf"})}};
}

}  // namespace kelvo::bus
