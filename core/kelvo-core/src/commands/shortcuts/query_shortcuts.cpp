// query.shortcuts: every keyboard shortcut, with the key it ships with and the key it has now.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/shortcut_table.hpp"

namespace kelvo::bus {
namespace query_shortcuts_detail {

// Names the shape of a row, not how many rows there are.
constexpr int shortcut_row_version = 1;

// Builds its rows with shortcut_rows, the same function core.set_shortcuts uses for its reply and
// its event, so a client can read all three with one parser. A change to the row shape therefore
// reaches all of them, while the version number is sent only here. No path returns a failure.
Outcome list_shortcuts(Context& context) {
  return Outcome::success({{"version", shortcut_row_version}, {"shortcuts", shortcut_rows(context.session->settings().shortcuts)}});
}

}  // namespace query_shortcuts_detail

// Takes no arguments, and the handler reads none, so the schema is an empty object. The handler
// needs context.session but no document, which fits the session road and the absence of
// needs_document; a handler that began to read the document would have to change both.
CommandDef query_shortcuts() {
  using namespace query_shortcuts_detail;
  return {
      .name = "query.shortcuts",
      .summary =
          "Every keyboard shortcut Kelvo answers: each row gives an id, the label a person reads, the scope it is "
          "answered in, the binding it ships with (default) and the binding in force now (binding, with source user "
          "when the person moved it). scope reads global (answered wherever the focus is), model (the viewport with "
          "no sketch open) or sketch (the viewport with a sketch open): that is why F fits the view outside a sketch "
          "and arms the Fillet tool inside one, and it is what decides whether two bindings collide - global overlaps "
          "both of the others and model and sketch never meet. A binding is written unspaced with the modifiers Ctrl, "
          "Alt and Shift first, in that order, then the key. Esc is not in this list and cannot be bound to anything: "
          "it is the way back out of whatever is happening. The mouse is not here either - which product's mouse the "
          "viewport follows is the navigation.scheme preference. version names the shape of a row rather than how "
          "many rows there are. It says nothing about the open document and never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_shortcuts,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
