/*
 * Holds the shipped shortcuts, brings typed bindings to one canonical spelling, and lays user
 * overrides over the defaults. check_binding either refuses with an identified message and hint or
 * returns a spelling such as Ctrl+Shift+S, which the other functions then compare as plain text.
 * Shortcuts::set stores what it is given without checking it, so a binding has to be canonical
 * before it gets there. effective_bindings merges pending changes over the store without writing
 * to it, and the resulting map has the form find_binding_clash searches for two actions that
 * answer the same keys in overlapping scopes.
 */
#include "bus/settings/shortcut_table.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "bus/command/outcome.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace shortcut_table_detail {

constexpr std::string_view binding_form_advice =
    "Write the modifiers Ctrl, Alt and Shift before the key, joined by + and unspaced - Ctrl+S, Shift+F, F2, Del, or "
    "a single character. query.shortcuts lists every action with the binding it ships with.";

constexpr Refusal binding_empty{
    ErrorCode::invalid_argument, "binding_check.empty", "A binding cannot be empty.",
    "Name a key, or send null to restore the shipped binding. Write the modifiers Ctrl, Alt and Shift before the key, "
    "joined by + and unspaced - Ctrl+S, Shift+F, F2, Del, or a single character. query.shortcuts lists every action "
    "with the binding it ships with."};
constexpr MessageTemplate binding_has_space{"binding_check.has_space",
                                            "\"{binding}\" contains a space, and a binding is written unspaced."};
constexpr MessageTemplate binding_empty_part{"binding_check.empty_part",
                                             "\"{binding}\" has an empty part between two + signs."};
constexpr MessageTemplate binding_modifier_twice{"binding_check.modifier_twice", "\"{binding}\" names {modifier} twice."};
constexpr Refusal binding_windows_key{
    ErrorCode::invalid_argument, "binding_check.windows_key", "The Windows key cannot be part of a Kelvo shortcut.",
    "The desktop answers those chords before any application sees them, so a shortcut Kelvo cannot receive is one it "
    "must not offer. Use Ctrl, Alt or Shift."};
constexpr Refusal binding_not_a_modifier{
    ErrorCode::invalid_argument, "binding_check.not_a_modifier", "\"{part}\" is not a modifier.",
    "The modifiers are Ctrl, Alt and Shift. Write the modifiers Ctrl, Alt and Shift before the key, joined by + and "
    "unspaced - Ctrl+S, Shift+F, F2, Del, or a single character. query.shortcuts lists every action with the binding "
    "it ships with."};
constexpr Refusal binding_esc{
    ErrorCode::invalid_argument, "binding_check.esc", "Esc cannot be bound to an action.",
    "Esc steps back out of whatever is happening - a drag, a half-made pick, a half-drawn chain, the armed tool, the "
    "selection, then the sketch - and it is the way out of every dialog. An action bound onto it would shadow the one "
    "key to press when you are lost."};
constexpr MessageTemplate binding_modifiers_only{"binding_check.modifiers_only",
                                                 "\"{binding}\" is modifiers with no key after them."};
constexpr Refusal binding_not_a_key{
    ErrorCode::invalid_argument, "binding_check.not_a_key", "\"{key}\" is not a key.",
    "A key is one character, or one of Del, Enter, Tab, Space, Backspace, Ins, Home, End, PageUp, PageDown, Up, Down, "
    "Left, Right or F1 to F12. Write the modifiers Ctrl, Alt and Shift before the key, joined by + and unspaced - "
    "Ctrl+S, Shift+F, F2, Del, or a single character. query.shortcuts lists every action with the binding it ships "
    "with."};
constexpr MessageTemplate binding_control_character{
    "binding_check.control_character",
    "That key is a control character rather than something printed on a keyboard."};

constexpr MessageTemplate binding_hint{"binding_check.hint", binding_form_advice};
// The desktops Kelvo runs on keep the Super (Windows) key for themselves in the same way.

constexpr std::array<std::string_view, 27> named_keys = {
    "Del", "Enter", "Tab",  "Space", "Backspace", "Ins", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
    "Esc", "F1",    "F2",   "F3",    "F4",        "F5",  "F6",   "F7",  "F8",     "F9",       "F10", "F11", "F12"};

// This order is the order modifiers take in a canonical binding, and check_binding's `named` flags
// share its indexes.
constexpr std::array<std::string_view, 3> modifier_names = {"Ctrl", "Alt", "Shift"};
// Compared only with the parts before the last: Win+S gets the Windows key refusal, while Win
// alone is refused as not a key.
constexpr std::array<std::string_view, 4> system_key_names = {"Win", "Meta", "Cmd", "Super"};

// Changes ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass through untouched.
char lower_ascii_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii_letter(x) == lower_ascii_letter(y); });
}

// The canonical name the part is spelled like, if any.
template <std::size_t N>
std::optional<std::string_view> spelled_like(std::string_view part, const std::array<std::string_view, N>& names) {
  // The result is the table's own view, not the caller's part, so it carries the canonical case
  // and outlives the text that was checked.
  for (std::string_view name : names) {
    if (same_ascii_letters(part, name)) return name;
  }
  return std::nullopt;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is 0xC3 0xA9, of which
// only 0xC3 counts, so it is one key although it is two bytes long.
std::size_t key_code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

BindingCheck binding_refusal(const Refusal& refusal, json args = json::object()) {
  BindingCheck check;
  // Assigning through the base reference fills in the sentences and leaves the check's other
  // fields as they were constructed.
  static_cast<IdentifiedSentences&>(check) = identify_sentences(refusal, std::move(args));
  check.code = refusal.code;
  return check;
}

// A MessageTemplate has no error code, so the check keeps the one BindingCheck starts with.
BindingCheck binding_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object()) {
  BindingCheck check;
  static_cast<IdentifiedSentences&>(check) = identify_sentences(message, hint, std::move(args));
  return check;
}

BindingCheck binding_accepted(std::string binding) {
  BindingCheck check;
  check.ok = true;
  check.binding = std::move(binding);
  return check;
}

// Rows must stay sorted by id in byte order, because find_shipped_shortcut does a binary search:
// edit.redo comes before edit.redoAlternate, and a misplaced row could no longer be found.
// Bindings must be in the spelling check_binding produces, since they are compared as text, and no
// two rows with overlapping scopes may share one.
std::vector<ShippedShortcut> build_shipped_shortcuts() {
  using enum ShortcutScope;
  std::vector<ShippedShortcut> rows = {
      {"browser.rename", "Rename the focused browser row", global, "F2"},
      {"document.exportAgain", "Export again", global, "Ctrl+E"},
      {"document.open", "Open", global, "Ctrl+O"},
      {"document.save", "Save", global, "Ctrl+S"},
      {"document.saveAs", "Save As", global, "Ctrl+Shift+S"},
      {"edit.copy", "Copy", global, "Ctrl+C"},
      {"edit.delete", "Delete the selection", global, "Del"},
      {"edit.paste", "Paste", global, "Ctrl+V"},
      {"edit.redo", "Redo", global, "Ctrl+Shift+Z"},
      {"edit.redoAlternate", "Redo (second binding)", global, "Ctrl+Y"},
      {"edit.undo", "Undo", global, "Ctrl+Z"},
      {"help.shortcuts", "Keyboard shortcuts", global, "?"},
      {"palette.open", "Command palette", global, "Ctrl+K"},
      {"palette.search", "Search commands here", model, "S"},
      {"palette.searchSketch", "Search commands here", sketch, "/"},
      {"sketch.centerline", "Centerline on or off", sketch, "Shift+Q"},
      {"sketch.construction", "Construction geometry on or off", sketch, "Q"},
      {"sketch.finishRun", "Finish an open-ended run", sketch, "Enter"},
      {"sketch.tool.arc", "Arc", sketch, "A"},
      {"sketch.tool.break", "Break", sketch, "B"},
      {"sketch.tool.chamfer", "Chamfer", sketch, "H"},
      {"sketch.tool.circle", "Circle", sketch, "C"},
      {"sketch.tool.conic", "Conic", sketch, "K"},
      {"sketch.tool.controlSpline", "Control spline", sketch, "P"},
      {"sketch.tool.dimension", "Dimension", sketch, "D"},
      {"sketch.tool.ellipse", "Ellipse", sketch, "J"},
      {"sketch.tool.extend", "Extend", sketch, "N"},
      {"sketch.tool.fillet", "Fillet", sketch, "F"},
      {"sketch.tool.line", "Line", sketch, "L"},
      {"sketch.tool.mirror", "Mirror", sketch, "M"},
      {"sketch.tool.move", "Move", sketch, "V"},
      {"sketch.tool.offset", "Offset", sketch, "O"},
      {"sketch.tool.pattern", "Pattern", sketch, "E"},
      {"sketch.tool.point", "Point", sketch, "I"},
      {"sketch.tool.polygon", "Polygon", sketch, "G"},
      {"sketch.tool.rectangle", "Rectangle", sketch, "R"},
      {"sketch.tool.slot", "Slot", sketch, "W"},
      {"sketch.tool.spline", "Spline", sketch, "S"},
      {"sketch.tool.text", "Text", sketch, "X"},
      {"sketch.tool.trim", "Trim", sketch, "T"},
      {"tool.extrude", "Extrude", model, "E"},
      {"tool.hole", "Hole", model, "H"},
      {"tool.measure", "Measure", model, "I"},
      {"tool.move", "Move", model, "M"},
      {"tool.pressPull", "Press Pull", model, "Q"},
      {"tool.repeat", "Repeat the last tool", model, "Enter"},
      {"view.back", "Back view", model, "2"},
      {"view.bottom", "Bottom view", model, "6"},
      {"view.fit", "Fit the view", model, "F"},
      {"view.front", "Front view", model, "1"},
      {"view.home", "Home view", model, "7"},
      {"view.iso", "Iso view", model, "8"},
      {"view.left", "Left view", model, "3"},
      {"view.lookAt", "Look at the selected face or plane", model, "Shift+F"},
      {"view.right", "Right view", model, "4"},
      {"view.showAll", "Show everything hidden", global, "Shift+H"},
      {"view.toggleProjection", "Toggle perspective", model, "P"},
      {"view.top", "Top view", model, "5"},
      {"view.uiScaleDown", "Make the interface smaller", global, "Ctrl+-"},
      {"view.uiScaleReset", "Interface back to 100%", global, "Ctrl+0"},
      {"view.uiScaleUp", "Make the interface larger", global, "Ctrl+="},
  };
  return rows;
}

// Model and sketch are the one pair that does not overlap, which is why S can search commands in
// the model and draw a spline in a sketch. A global action overlaps with both.
bool answered_in_the_same_place(ShortcutScope a, ShortcutScope b) {
  return a == b || a == ShortcutScope::global || b == ShortcutScope::global;
}

}  // namespace shortcut_table_detail

std::string_view shortcut_scope_name(ShortcutScope scope) {
  switch (scope) {
    case ShortcutScope::global: return "global";
    case ShortcutScope::model: return "model";
    case ShortcutScope::sketch: return "sketch";
  }
  // Reached only by a value outside the enumerators.
  return "global";
}

const std::vector<ShippedShortcut>& shipped_shortcuts() {
  using namespace shortcut_table_detail;
  // Built on the first call and never changed afterwards, so the row pointers handed out by
  // find_shipped_shortcut stay valid.
  static const std::vector<ShippedShortcut> rows = build_shipped_shortcuts();
  return rows;
}

const ShippedShortcut* find_shipped_shortcut(std::string_view id) {
  const std::vector<ShippedShortcut>& rows = shipped_shortcuts();
  // The search gives the first row not less than the id, which for an unknown id is merely a
  // neighbour: "edit.cut" lands on edit.delete. The equality test below turns that into null.
  auto it = std::lower_bound(rows.begin(), rows.end(), id,
                             [](const ShippedShortcut& row, std::string_view wanted) { return row.id < wanted; });
  return it != rows.end() && it->id == id ? &*it : nullptr;
}

// Accepts any letter case and modifier order and returns one spelling: "shift+ctrl+s" sets the
// flags for Shift and Ctrl, the key becomes S, and the result is "Ctrl+Shift+S". The checks run
// from the whole text to the modifiers to the key, and the first that fails decides the refusal.
BindingCheck check_binding(std::string_view text) {
  using namespace shortcut_table_detail;
  if (text.empty()) return binding_refusal(binding_empty);
  const json as_sent = {{"binding", std::string(text)}};
  // Tested before splitting, so that "Ctrl + S" is told about the space and not that "Ctrl " is no
  // modifier. The space bar is written Space.
  if (text.find(' ') != std::string_view::npos) return binding_refusal(binding_has_space, binding_hint, as_sent);
  if (text == "+") return binding_accepted("+");

  // A trailing "+" is the plus key itself, so "Ctrl++" and "Ctrl+" both mean Ctrl with plus.
  std::string_view rest = text;
  const bool plus_key = rest.ends_with('+');
  if (plus_key) rest.remove_suffix(1);
  std::vector<std::string_view> parts;
  // Splits at each +. "Ctrl++" has lost its last + by now, so "Ctrl" is pushed, the tail is empty
  // and adds nothing, and the plus key follows after the loop. "Ctrl+++" still has two, and the
  // second starts an empty part, which is refused, as is the leading + of "+S".
  for (std::size_t start = 0;;) {
    const std::size_t at = rest.find('+', start);
    if (at == std::string_view::npos) {
      if (start < rest.size()) parts.push_back(rest.substr(start));
      break;
    }
    if (at == start) return binding_refusal(binding_empty_part, binding_hint, as_sent);
    parts.push_back(rest.substr(start, at - start));
    start = at + 1;
  }
  // From here `parts` holds at least one element: text without a trailing + leaves a non-empty
  // tail, and text with one gets the plus key. parts.back() below depends on that.
  if (plus_key) parts.push_back("+");

  std::array<bool, modifier_names.size()> named{};
  // Every part but the last has to be a modifier. Writing the bound as i + 1 keeps the unsigned
  // arithmetic from going below zero.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (std::optional<std::string_view> modifier = spelled_like(parts[i], modifier_names)) {
      const std::size_t index =
          static_cast<std::size_t>(std::find(modifier_names.begin(), modifier_names.end(), *modifier) -
                                   modifier_names.begin());
      // The flags belong to canonical names, so "Ctrl+ctrl+S" counts as naming Ctrl twice.
      if (named[index]) {
        return binding_refusal(binding_modifier_twice, binding_hint,
                               {{"binding", std::string(text)}, {"modifier", std::string(*modifier)}});
      }
      named[index] = true;
    } else if (spelled_like(parts[i], system_key_names)) {
      return binding_refusal(binding_windows_key);
    } else {
      return binding_refusal(binding_not_a_modifier, {{"part", std::string(parts[i])}});
    }
  }

  std::string key(parts.back());
  if (std::optional<std::string_view> name = spelled_like(key, named_keys)) {
    // Esc is in named_keys only so that any spelling of it is recognised and refused here, with or
    // without modifiers.
    if (*name == "Esc") return binding_refusal(binding_esc);
    key = std::string(*name);
  } else {
    // Has to come before the one-character test, or "Ctrl+Shift" would be told that "Shift" is not
    // a key.
    if (spelled_like(key, modifier_names)) return binding_refusal(binding_modifiers_only, binding_hint, as_sent);
    if (key_code_points(key) != 1) return binding_refusal(binding_not_a_key, {{"key", key}});
    // A space was refused earlier, so a byte below '!' is a control character such as a tab. Its
    // message quotes nothing and therefore takes no arguments.
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < '!') {
      return binding_refusal(binding_control_character, binding_hint);
    }
    // A letter's case does not imply Shift: "s" and "S" both mean S, and Shift has to be written
    // out. Characters beyond ASCII keep the case they were typed in.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  }

  std::string binding;
  // Rebuilding from the flags puts the modifiers in table order, whatever order they were typed
  // in.
  for (std::size_t i = 0; i < modifier_names.size(); ++i) {
    if (named[i]) binding.append(modifier_names[i]).push_back('+');
  }
  return binding_accepted(binding + key);
}

// An override wins over the shipped binding. An id that is in neither place gives an empty string.
std::string Shortcuts::binding_of(std::string_view id) const {
  if (auto it = overrides.find(id); it != overrides.end()) return it->second;
  const ShippedShortcut* row = find_shipped_shortcut(id);
  return row ? std::string(row->binding) : std::string();
}

// Returns whether the binding in force changed, so false means either an unknown id or no
// difference. An empty binding, or one equal to the shipped one, removes the override: setting
// edit.undo to Ctrl+Z when nothing is stored changes nothing and returns false.
bool Shortcuts::set(std::string_view id, std::string_view binding) {
  const ShippedShortcut* row = find_shipped_shortcut(id);
  if (row == nullptr) return false;
  const std::string before = binding_of(id);
  if (!binding.empty() && binding != row->binding) {
    overrides.insert_or_assign(std::string(id), std::string(binding));
  } else if (auto it = overrides.find(id); it != overrides.end()) {
    overrides.erase(it);
  }
  return binding_of(id) != before;
}

// The result has one entry for each shipped action, and pending ids outside the table are ignored.
BindingMap effective_bindings(const Shortcuts& store, const BindingMap& pending) {
  BindingMap bindings;
  for (const ShippedShortcut& row : shipped_shortcuts()) {
    auto change = pending.find(row.id);
    std::string binding;
    if (change == pending.end()) {
      binding = store.binding_of(row.id);
    } else {
      // An empty pending change means back to the shipped binding, even over a stored override:
      // with F3 stored for edit.undo and "" pending, the result is Ctrl+Z.
      binding = change->second.empty() ? std::string(row.binding) : change->second;
    }
    bindings.emplace(std::string(row.id), std::move(binding));
  }
  return bindings;
}

// Returns the first clashing pair in the map's order, or an empty clash when there is none.
// Bindings are compared as exact text, so "ctrl+s" would not match "Ctrl+S".
BindingClash find_binding_clash(const BindingMap& bindings) {
  using namespace shortcut_table_detail;
  for (auto first = bindings.begin(); first != bindings.end(); ++first) {
    const ShippedShortcut* a = find_shipped_shortcut(first->first);
    // An id outside the table has no scope to compare, so it cannot clash.
    if (a == nullptr) continue;
    for (auto second = std::next(first); second != bindings.end(); ++second) {
      if (second->second != first->second) continue;
      const ShippedShortcut* b = find_shipped_shortcut(second->first);
      if (b != nullptr && answered_in_the_same_place(a->scope, b->scope)) {
        return {first->first, second->first, first->second};
      }
    }
  }
  return {};
}

// `binding` is the one in force, while `source` says only whether an override is stored.
// Shortcuts::set drops overrides equal to the default, so after it "user" means a real difference.
json shortcut_row(const ShippedShortcut& row, const Shortcuts& store) {
  return {{"id", row.id},
          {"label", row.label},
          {"scope", shortcut_scope_name(row.scope)},
          {"default", row.binding},
          {"binding", store.binding_of(row.id)},
          {"source", store.overrides.contains(row.id) ? "user" : "default"}};
}

json shortcut_rows(const Shortcuts& store) {
  json rows = json::array();
  for (const ShippedShortcut& row : shipped_shortcuts()) rows.push_back(shortcut_row(row, store));
  return rows;
}

}  // namespace kelvo::bus
