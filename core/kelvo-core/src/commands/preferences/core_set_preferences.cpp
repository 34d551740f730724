// core.set_preferences: change any number of preferences in one call, all or none.
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/preference_checks.hpp"

namespace kelvo::bus {
namespace core_set_preferences_detail {

// The example is passed in as an argument because it contains braces itself, and braces mark
// placeholders in these templates.
constexpr Refusal preferences_not_object{
    ErrorCode::invalid_argument, "session.preferences_not_object",
    "`preferences` must be an object mapping a key to its new value.",
    "For example {example}. query.preferences lists every key."};
constexpr Refusal preferences_empty{
    ErrorCode::invalid_argument, "session.preferences_empty",
    "`preferences` names no keys, so there is nothing to set.",
    "Name at least one key. query.preferences lists every key with its default."};

// Used for both the schema and the lookup in the handler, so the two cannot disagree on the
// argument's name.
struct SetPreferencesArguments {
  ObjectField preferences{"preferences",
                          "Key to new value. query.preferences lists every key with its type, range and default. Send "
                          "null as a value to restore that default.",
                          true};
};

// Works in two passes, first checking every entry and then storing. Nothing in the second pass can
// refuse, which is what makes the call all or none.
Outcome set_preferences(Context& context) {
  const json* given = argument_fields<SetPreferencesArguments>().preferences.find(context.args);
  if (given == nullptr || !given->is_object()) {
    return Outcome::failure(preferences_not_object, {{"example", "{\"camera.durationMs\": 0}"}});
  }
  if (given->empty()) {
    return Outcome::failure(preferences_empty);
  }
  // Every value is checked before the first is stored, so a refusal changes nothing. The members
  // come in ascending byte order of their keys, which is the order refusals and `changed` follow.
  std::vector<std::pair<std::string, json>> checked;
  for (const auto& [key, value] : given->items()) {
    MessageWithHint check = check_preference(key, value);
    if (!check.ok) {
      return Outcome::failure(make_error(check.code, {check.message_id, check.message_template},
                                         {check.hint_id, check.hint_template}, message_arguments_json(check.message_args)));
    }
    // The value kept is the one the check hands back, not the one sent; the second pass stores it
    // without looking at the input again.
    checked.emplace_back(key, std::move(check.value));
  }
  Session& session = *context.session;
  json changed = json::array();
  for (auto& [key, value] : checked) {
    // Only keys for which set() returns true are reported, so `changed` can be shorter than the
    // list sent, or empty.
    if (session.settings().preferences.set(key, std::move(value))) changed.push_back(key);
  }
  // Called once after the last value is stored, so the listener sees the finished set and never a
  // half-applied one. It is skipped when nothing changed or no listener is installed.
  if (!changed.empty() && session.settings().on_preferences_changed) session.settings().on_preferences_changed(session.settings().preferences);

  // The reply holds all preference values, not just those sent. `changed` is copied in because it
  // is tested again below.
  json result = {{"preferences", preference_values_json(session.settings().preferences.values)}, {"changed", changed}};
  std::vector<Event> events;
  // The event takes a copy of the result and must be made before the result is moved into the
  // outcome.
  if (!changed.empty()) events.push_back(Event{"preferences.changed", result});
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace core_set_preferences_detail

// Unlike the parameter queries it does not ask for a document: the handler touches only the
// session. It is not marked read-only, since it stores values.
CommandDef core_set_preferences() {
  using namespace core_set_preferences_detail;
  return {
      .name = "core.set_preferences",
      .summary = "Change application preferences \u2014 camera, sketch and display units. Atomic: a call with a bad "
                 "key or an out-of-range value changes nothing at all. null restores a default.",
      .schema = object_schema({argument_fields<SetPreferencesArguments>().preferences}),
      .handler = set_preferences,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
