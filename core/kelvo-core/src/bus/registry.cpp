/*
 * Builds the command table: register_command_families lets the families register one after
 * another, and Registry::add checks an entry, widens its schema and wraps its handler before
 * storing it. Whoever looks a command up therefore gets the wrapped handler, which may refuse a
 * body before the command's own code runs and may reword an error afterwards.
 */
#include "bus/registry.hpp"

#include <stdexcept>

#include "ai_control.hpp"
#include "arg_expressions.hpp"
#include "branch/branch_commands.hpp"
#include "diff/diff_commands.hpp"
#include "bus/registry/registry_commands.hpp"
#include "catalogs/catalogs_commands.hpp"
#include "document/document_commands.hpp"
#include "document/tab_commands.hpp"
#include "feature/feature_commands.hpp"
#include "geometry/geometry_commands.hpp"
#include "kernel/kernel.hpp"
#include "mcp_setup/mcp_setup_commands.hpp"
#include "parameter/parameter_commands.hpp"
#include "measure/measure_commands.hpp"
#include "preferences/preferences_commands.hpp"
#include "provenance/provenance_commands.hpp"
#include "recipe/recipe_commands.hpp"
#include "refusals.hpp"
#include "session/session_commands.hpp"
#include "sketch/sketch_commands.hpp"
#include "shortcuts/shortcuts_commands.hpp"
#include "sketch/fonts.hpp"
#include "sketch/solver/system.hpp"

namespace kelvo::bus {

namespace {

// Changes the schema in place, replacing an "expressions" property already there; a command that
// is not recorded keeps its schema as it was.
void add_expressions_property(CommandDef& command) {
  // Moving through the history takes no numbers an expression could give.
  if (!is_recorded_command(command) || command.moves_through_history || !command.schema.is_object()) return;
  auto properties = command.schema.find("properties");
  if (properties == command.schema.end() || !properties->is_object()) return;
  (*properties)["expressions"] = expressions_schema();
}

// The name and the accepted representations are held by value, since the command they came from is
// moved into the table. A refusal returns before the inner handler has run.
Handler with_untaught_body_check(std::string name, Representations accepted, Handler handler) {
  return [name = std::move(name), accepted, handler = std::move(handler)](Context& context) {
    if (std::optional<Outcome> refusal = refuse_untaught_body(name, accepted, context)) return std::move(*refusal);
    return handler(context);
  };
}

Handler with_wrong_kind_rewrite(Handler handler) {
  return [handler = std::move(handler)](Context& context) {
    Outcome outcome = handler(context);
    // A deferred outcome passes through untouched even when it is not ok; of a failed one only the
    // error is replaced, and only when a clearer one exists.
    if (!outcome.ok && !outcome.deferred) {
      if (std::optional<Error> clearer = rewrite_wrong_kind(outcome.error)) outcome.error = std::move(*clearer);
    }
    return outcome;
  };
}

}  // namespace

// Both checks throw before anything is stored, so a refused command leaves the table as it was.
void Registry::add(CommandDef command) {
  if (commands_.contains(command.name)) {
    throw std::logic_error("command '" + command.name + "' is already registered; two handlers for one name is a bug");
  }
  if (command.command_class == CommandClass::undeclared) {
    throw std::logic_error("command '" + command.name + "' declares no command class");
  }
  add_expressions_property(command);
  // A command without a handler stays without one: wrapping an empty function would make it look
  // callable and throw only when called.
  if (command.handler) {
    if (!is_representation_neutral(command)) {
      command.handler = with_untaught_body_check(command.name, command.representations, std::move(command.handler));
    }
    // Wrapped last and so outermost: a refusal from the body check passes through the rewrite too.
    command.handler = with_wrong_kind_rewrite(std::move(command.handler));
  }
  // Copied, not moved out of the command, so that the key and the stored command both hold the
  // name.
  std::string name = command.name;
  commands_.emplace(std::move(name), std::move(command));
}

// Gives null for an unknown name. The pointer leads into the map's own node, which stays in place
// as further commands are added.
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

// A name that two families both add makes the second add throw, and the families after it are then
// not registered.
void register_command_families(Registry& registry) {
  register_registry_commands(registry);
  // The command families join here, in their fixed order, as they are built.
  register_document_commands(registry);
  register_tab_commands(registry);
  register_geometry_commands(registry);
  register_measure_command(registry);
  register_provenance_command(registry);
  register_sketch_commands(registry);
  register_parameter_commands(registry);
  register_feature_commands(registry);
  register_feature_edit_command(registry);
  register_construct_edit_command(registry);
  register_feature_suppress_commands(registry);
  register_feature_reorder_command(registry);
  register_feature_set_rollback_command(registry);
  register_feature_move_command(registry);
  register_recipe_commands(registry);
  register_diff_command(registry);
  register_branch_commands(registry);
  register_version_command(registry);
  register_diagnostics_command(registry);
  register_mcp_setup_command(registry);
  register_hole_standards_command(registry);
  register_sheet_sizes_command(registry);
  register_design_rules_command(registry);
  register_pause_commands(registry);
  register_identity_command(registry);
  register_connections_command(registry);
  register_preference_commands(registry);
  register_shortcut_commands(registry);
  register_selection_commands(registry);
  register_camera_commands(registry);
}

}  // namespace kelvo::bus
