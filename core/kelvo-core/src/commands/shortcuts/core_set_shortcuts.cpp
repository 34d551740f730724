// core.set_shortcuts: move any number of actions onto other keys in one call, all or none.
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/shortcut_table.hpp"

namespace kelvo::bus {
namespace core_set_shortcuts_detail {

// Also answers a call that leaves `shortcuts` out, since the handler treats a missing member and a
// wrong type alike. The handler fills in {example}.
constexpr Refusal shortcuts_not_object{ErrorCode::invalid_argument, "session.shortcuts_not_object",
                                       "`shortcuts` must be an object mapping an action id to its new key.",
                                       "For example {example}. query.shortcuts lists every id."};
constexpr Refusal shortcuts_empty{
    ErrorCode::invalid_argument, "session.shortcuts_empty", "`shortcuts` names no actions, so there is nothing to set.",
    "Name at least one action. query.shortcuts lists every id with the key it ships with."};
constexpr Refusal unknown_action{
    ErrorCode::invalid_argument, "shortcuts.unknown_action", "There is no shortcut called {id}.",
    "query.shortcuts lists every action id with its label, the place it is answered and the key it ships with."};
// The message chooses its wording by {given}: object and array get a fixed phrase, and any other
// word falls to the branch that prints the value itself. The words come from shortcut_value_kind.
constexpr Refusal binding_not_text{
    ErrorCode::invalid_argument, "shortcuts.binding_not_text",
    "{id} takes a key written as text, and was given {given, select, object {an object} array {an array} other "
    "{{value}}}.",
    "Send a string like \"Ctrl+S\" or \"Shift+F\", or null to restore the shipped key."};
// Carries both ids and both labels, so the sender can tell which two actions met even when only
// one of them was in the call.
constexpr Refusal binding_clash{
    ErrorCode::invalid_argument, "shortcuts.binding_clash",
    "{binding} would answer both {firstLabel} ({first}) and {secondLabel} ({second}), and the two are answered in the "
    "same place - so one of them could never be pressed.",
    "Pick another key, or move {second} in the same call: the whole call is judged together, so two actions can swap "
    "keys in one send. query.shortcuts lists what every key is now, and where each one is answered."};

// One object rather than a list of pairs, so an action can appear only once in a call.
struct SetShortcutsArguments {
  ObjectField shortcuts{"shortcuts",
                        "Action id to its new key. query.shortcuts lists every id. Send null as a value to restore that "
                        "action's shipped key.",
                        true};
};


// Gives the selector word for binding_not_text. Strings and null are handled before it is called,
// so "value" stands for numbers and booleans: sending 5 yields "and was given 5".
std::string_view shortcut_value_kind(const json& value) {
  if (value.is_object()) return "object";
  if (value.is_array()) return "array";
  return "value";
}

// An id without a shipped row gives an empty label instead of dereferencing null.
std::string shortcut_label_of(std::string_view id) {
  const ShippedShortcut* row = find_shipped_shortcut(id);
  return row ? std::string(row->label) : std::string();
}

// Works in three stages: check every entry into `pending`, test the combined result for clashes,
// then store. Each refusal returns before the first write, which is what makes the call all or
// none; a new check belongs above the storing loop.
Outcome set_shortcuts(Context& context) {
  const json* given = argument_fields<SetShortcutsArguments>().shortcuts.find(context.args);
  if (given == nullptr || !given->is_object()) {
    return Outcome::failure(shortcuts_not_object, {{"example", "{\"view.fit\": \"Ctrl+Shift+F\"}"}});
  }
  if (given->empty()) return Outcome::failure(shortcuts_empty);

  // Judged whole before anything is stored, in ascending byte order of the ids (the order the
  // object keeps, whatever order the sender wrote), so the first refusal is the same for any sender.
  BindingMap pending;
  for (const auto& [id, value] : given->items()) {
    // The id is tested before its value, so an entry wrong in both ways is refused for the unknown
    // action.
    if (find_shipped_shortcut(id) == nullptr) return Outcome::failure(unknown_action, {{"id", id}});
    // An empty string in `pending` is how a restore to the shipped key is carried to the clash
    // test and to the store.
    if (value.is_null()) {
      pending.emplace(id, std::string());
    } else if (value.is_string()) {
      BindingCheck check = check_binding(value.get_ref<const std::string&>());
      // The check brings its own code, message and hint, which are passed through so the sender
      // learns what was wrong with the key.
      if (!check.ok) {
        return Outcome::failure(make_error(check.code, {check.message_id, check.message_template},
                                           {check.hint_id, check.hint_template}, message_arguments_json(check.message_args)));
      }
      // The binding returned by the check is kept, not the text as sent, so the clash test and the
      // store both work on the checked form.
      pending.emplace(id, std::move(check.binding));
    } else {
      return Outcome::failure(binding_not_text,
                              {{"id", id}, {"given", shortcut_value_kind(value)}, {"value", dump_json(value)}});
    }
  }
  // Judged together, so two actions can swap keys in one call although either half alone collides.
  Session& session = *context.session;
  // Tests the stored shortcuts with the pending ones applied, not the pending ones alone: a new
  // key may collide with an action this call never mentions. The settings are still untouched
  // here.
  const BindingClash clash = find_binding_clash(effective_bindings(session.settings().shortcuts, pending));
  if (clash.found()) {
    return Outcome::failure(binding_clash, {{"binding", clash.binding},
                                            {"firstLabel", shortcut_label_of(clash.first)},
                                            {"first", clash.first},
                                            {"secondLabel", shortcut_label_of(clash.second)},
                                            {"second", clash.second}});
  }

  json changed = json::array();
  for (const auto& [id, binding] : pending) {
    // Only ids for which `set` returns true are reported, so `changed` can be shorter than the
    // list sent, or empty.
    if (session.settings().shortcuts.set(id, binding)) changed.push_back(id);
  }
  // Runs once after the whole loop, so the listener sees the finished table and not a half-made
  // swap. It is skipped when nothing changed or no listener is set.
  if (!changed.empty() && session.settings().on_shortcuts_changed) session.settings().on_shortcuts_changed(session.settings().shortcuts);

  // The rows are read after storing, so the reply shows the new keys. It holds the full table, not
  // just the moved actions.
  json result = {{"shortcuts", shortcut_rows(session.settings().shortcuts)}, {"changed", changed}};
  std::vector<Event> events;
  // The event takes a copy of `result`, so it must be built before the reply moves `result` away.
  // A call that changed nothing still succeeds but sends no event.
  if (!changed.empty()) events.push_back(Event{"shortcut.changed", result});
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace core_set_shortcuts_detail

// Runs on the session road and leaves needs_document unset, matching a handler that touches only
// the session. Unlike query.shortcuts it does not set readOnly, because it writes settings.
CommandDef core_set_shortcuts() {
  using namespace core_set_shortcuts_detail;
  return {
      .name = "core.set_shortcuts",
      .summary = "Move a keyboard shortcut onto another key. Atomic: a call naming an unknown action, an unwritable "
                 "key, or a key another action already answers in the same place changes nothing at all. null "
                 "restores that action's shipped key. Because the whole call is judged together, two actions can SWAP "
                 "keys in one send - which is the only way to swap them, since either half alone would collide with "
                 "the other. A key is written unspaced with the modifiers Ctrl, Alt and Shift first, in that order, "
                 "then the key; Esc cannot be bound to anything. query.shortcuts lists every action with the key it "
                 "ships with and the key it has now.",
      .schema = object_schema({argument_fields<SetShortcutsArguments>().shortcuts}),
      .handler = set_shortcuts,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
