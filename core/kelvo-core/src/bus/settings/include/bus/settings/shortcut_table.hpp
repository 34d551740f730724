#pragma once
// Every keyboard shortcut the interface answers, in one table the window, its keyboard settings and
// an AI asking what a key does all read; how a binding is written; when two bindings collide; and
// which actions the person has moved to another key.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

// Where the interface answers an action's key. Global overlaps both others; model (the viewport
// with no sketch open) and sketch (with one open) never meet, which is why F can fit the view
// outside a sketch and arm the Fillet tool inside one.
enum class ShortcutScope : std::int32_t { global = 0, model = 1, sketch = 2 };

// "global", "model" or "sketch".
std::string_view shortcut_scope_name(ShortcutScope scope);

struct ShippedShortcut {
  std::string_view id;  // dotted, unique: "view.fit"
  std::string_view label;
  ShortcutScope scope = ShortcutScope::global;
  std::string_view binding;  // the key it ships with, already in its written form
};

// Every row in ascending byte order of id; built on first use from any thread, then read-only.
const std::vector<ShippedShortcut>& shipped_shortcuts();
// The row of exactly that id, or null.
const ShippedShortcut* find_shipped_shortcut(std::string_view id);

// Whether a text is a binding, and its written form: modifiers Ctrl, Alt, Shift in that order, each
// followed by "+", then one key. On failure the sentences say why, and `code` is the refusal's.
struct BindingCheck : IdentifiedSentences {
  bool ok = false;
  std::string binding;  // the written form, when ok
  ErrorCode code = ErrorCode::invalid_argument;
};

// Never throws, whatever the text.
BindingCheck check_binding(std::string_view text);

// The actions the person moved: action id to binding, only where it differs from the shipped one,
// so a build that ships new keys still gives them to every action nobody touched.
struct Shortcuts {
  std::map<std::string, std::string, std::less<>> overrides;

  // The override, else the shipped binding, else empty for an id the table does not have.
  std::string binding_of(std::string_view id) const;
  // Gives the action a binding (empty: the shipped one again); the store never holds a binding
  // equal to the shipped one, nor an id the table does not have. True when the binding in force
  // changed. The binding is neither checked nor tested for clashes here: callers do both first.
  bool set(std::string_view id, std::string_view binding);

  bool operator==(const Shortcuts&) const = default;
};

using BindingMap = std::map<std::string, std::string, std::less<>>;

// The binding of every shipped action once `pending` (id to binding; empty means the shipped key
// again) is applied over the store.
BindingMap effective_bindings(const Shortcuts& store, const BindingMap& pending = {});

// Two actions given the same key where one of them could never be pressed: the earlier id first.
// All three are empty when there is none.
struct BindingClash {
  std::string first;
  std::string second;
  std::string binding;

  bool found() const { return !first.empty(); }
};

// The first collision in id order among the shipped actions of the map; ids the table does not
// have are passed over.
BindingClash find_binding_clash(const BindingMap& bindings);

// One action as the shortcut commands answer it: id, label, scope, default, binding and source
// ("user" when the store holds an override for it, else "default").
json shortcut_row(const ShippedShortcut& row, const Shortcuts& store);
// Every action in table order.
json shortcut_rows(const Shortcuts& store);

}  // namespace kelvo::bus
