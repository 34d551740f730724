#include "bus/registry.hpp"

#include <stdexcept>

#include "bus/ai_control.hpp"
#include "bus/arg_expressions.hpp"
#include "bus/document_commands.hpp"
#include "bus/refusals.hpp"
#include "bus/registry_commands.hpp"

namespace kelvo::bus {

namespace {

void add_expressions_property(CommandSpec& command_spec) {
  if (command_spec.readOnly || !records_operation(command_spec.name) || !command_spec.schema.is_object()) return;
  auto properties = command_spec.schema.find("properties");
  if (properties == command_spec.schema.end() || !properties->is_object()) return;
  (*properties)["expressions"] = expressions_schema();
}

Handler with_untaught_body_check(std::string name, Handler handler) {
  return [name = std::move(name), handler = std::move(handler)](Context& context) {
    if (std::optional<Outcome> refusal = refuse_untaught_body(name, context)) return std::move(*refusal);
    return handler(context);
  };
}

Handler with_wrong_kind_rewrite(Handler handler) {
  return [handler = std::move(handler)](Context& context) {
    Outcome outcome = handler(context);
    if (!outcome.ok && !outcome.deferred) {
      if (std::optional<Error> clearer = rewrite_wrong_kind(outcome.error)) outcome.error = std::move(*clearer);
    }
    return outcome;
  };
}

}  // namespace

void Registry::add(CommandSpec command_spec) {
  if (commands_.contains(command_spec.name)) {
    throw std::logic_error("command '" + command_spec.name + "' is already registered; two handlers for one name is a bug");
  }
  add_expressions_property(command_spec);
  if (command_spec.handler) {
    if (!is_representation_neutral(command_spec.name)) command_spec.handler = with_untaught_body_check(command_spec.name, std::move(command_spec.handler));
    command_spec.handler = with_wrong_kind_rewrite(std::move(command_spec.handler));
  }
  std::string name = command_spec.name;
  commands_.emplace(std::move(name), std::move(command_spec));
}

const CommandSpec* Registry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

void register_phase0_commands(Registry& registry) {
  add_query_commands(registry);
  // The command families join here, in their fixed order, as they are built.
  register_document_commands(registry);
}

}  // namespace kelvo::bus
