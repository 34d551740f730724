// query.preferences: every preference's value now, its shipped default and what it accepts.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/preference_registry.hpp"

namespace kelvo::bus {
namespace query_preferences_detail {

// Gathers three views of the preferences into one reply: the values held in the session's
// settings, the shipped defaults, and a description built for each registry entry, in registry
// order. The handler takes nothing from the arguments and changes nothing, which is why the
// definition below has an empty schema and is marked read-only.
Outcome list_preferences(Context& context) {
  json declared = json::array();
  for (const PreferenceSpec& preference : preference_specs()) declared.push_back(describe_preference(preference));
  // Of the three members only this one needs the session; the defaults and the declarations are
  // built without it.
  return Outcome::success({{"preferences", preference_values_json(context.session->settings().preferences.values)},
                           {"defaults", preference_defaults_json()},
                           {"declared", std::move(declared)}});
}

}  // namespace query_preferences_detail

CommandDef query_preferences() {
  using namespace query_preferences_detail;
  return {
      .name = "query.preferences",
      .summary = "Application preferences: what they are set to now, what they ship as, and what each one accepts. "
                 "Session state, not document state \u2014 a new document does not reset them.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_preferences,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
