// The shipped shortcut table, the written form of a binding and the rule for when two collide.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus/settings/shortcut_table.hpp"

namespace kelvo::bus {
namespace {

// Pins down the shipped shortcut table and the functions that work on it. Text goes through the
// binding check into one written form, and the store keeps only what differs from the shipped key.
// The effective bindings lay the store and then the pending changes over the table, and the clash
// search runs on that result. Several tests rely on particular shipped keys, such as F for
// view.fit and 5 for view.top, so a change to the table reaches them too.
TEST(ShippedShortcuts, SixtyOneRowsInIdOrderInTheirWrittenFormWithoutAClash) {
  const std::vector<ShippedShortcut>& rows = shipped_shortcuts();
  ASSERT_EQ(rows.size(), 61u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
  // Comparing neighbours is enough to find a repeated id, because sorting puts equal ids side by
  // side.
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id == b.id; }),
            rows.end());
  for (const ShippedShortcut& row : rows) {
    const BindingCheck check = check_binding(row.binding);
    // A shipped binding has to come out of the check unchanged; otherwise the same key typed by a
    // user would be stored in another spelling and not compare equal to it.
    EXPECT_TRUE(check.ok && check.binding == row.binding) << row.id;
    // Compares addresses, so the lookup must return the row inside the table and not a copy.
    EXPECT_EQ(find_shipped_shortcut(row.id), &row);
  }
  EXPECT_FALSE(find_binding_clash(effective_bindings(Shortcuts{})).found());
  // Ids match exactly: another letter case or a mere prefix finds nothing.
  EXPECT_EQ(find_shipped_shortcut("View.fit"), nullptr);
  EXPECT_EQ(find_shipped_shortcut("view"), nullptr);
}

TEST(CheckBinding, WrittenForms) {
  // Modifiers come out as Ctrl, Alt, Shift whatever order they were typed in, and a plain letter
  // in upper case. A plus sign can be the key itself, so "Ctrl+" and "Ctrl++" both become
  // "Ctrl++". An accented letter keeps the case it was typed in.
  const std::pair<const char*, const char*> cases[] = {
      {"shift+ctrl+s", "Ctrl+Shift+S"}, {"Ctrl+Shift+s", "Ctrl+Shift+S"}, {"CTRL+SHIFT+S", "Ctrl+Shift+S"},
      {"alt+shift+CTRL+x", "Ctrl+Alt+Shift+X"}, {"f2", "F2"}, {"pageup", "PageUp"}, {"ctrl+del", "Ctrl+Del"},
      {"SPACE", "Space"}, {"+", "+"}, {"Ctrl+", "Ctrl++"}, {"Ctrl++", "Ctrl++"}, {"?", "?"}, {"/", "/"},
      {"=", "="}, {"-", "-"}, {"7", "7"}, {"\u00e9", "\u00e9"}, {"Shift+\u00c9", "Shift+\u00c9"},
      {"\u20ac", "\u20ac"}, {"\U0001F600", "\U0001F600"}, {"a", "A"},
  };
  for (const auto& [text, written] : cases) {
    const BindingCheck check = check_binding(text);
    EXPECT_TRUE(check.ok) << text << ": " << check.message;
    EXPECT_EQ(check.binding, written) << text;
  }
}

TEST(CheckBinding, RefusalsWithTheirSentences) {
  const std::string advice =
      "Write the modifiers Ctrl, Alt and Shift before the key, joined by + and unspaced - Ctrl+S, Shift+F, F2, Del, or "
      "a single character. query.shortcuts lists every action with the binding it ships with.";
  // The rows also fix which complaint wins. A trailing space is reported although "Ctrl+S" alone
  // would pass, and Esc is refused with or without a modifier. "++" has an empty part while "+"
  // alone is a key. A repeated modifier is named in its written form, so "SHIFT" is reported as
  // Shift.
  struct Case {
    std::string text;
    const char* id;
    std::string message;
    json args;
    std::string hint_id;
  } cases[] = {
      {"", "binding_check.empty", "A binding cannot be empty.", json::object(), "binding_check.empty.hint"},
      {"a b", "binding_check.has_space", "\"a b\" contains a space, and a binding is written unspaced.",
       {{"binding", "a b"}}, "binding_check.hint"},
      {"Ctrl+S ", "binding_check.has_space", "\"Ctrl+S \" contains a space, and a binding is written unspaced.",
       {{"binding", "Ctrl+S "}}, "binding_check.hint"},
      {"+A", "binding_check.empty_part", "\"+A\" has an empty part between two + signs.", {{"binding", "+A"}},
       "binding_check.hint"},
      {"++", "binding_check.empty_part", "\"++\" has an empty part between two + signs.", {{"binding", "++"}},
       "binding_check.hint"},
      {"Ctrl+++", "binding_check.empty_part", "\"Ctrl+++\" has an empty part between two + signs.",
       {{"binding", "Ctrl+++"}}, "binding_check.hint"},
      {"Ctrl+Ctrl+S", "binding_check.modifier_twice", "\"Ctrl+Ctrl+S\" names Ctrl twice.",
       {{"binding", "Ctrl+Ctrl+S"}, {"modifier", "Ctrl"}}, "binding_check.hint"},
      {"shift+Alt+SHIFT+x", "binding_check.modifier_twice", "\"shift+Alt+SHIFT+x\" names Shift twice.",
       {{"binding", "shift+Alt+SHIFT+x"}, {"modifier", "Shift"}}, "binding_check.hint"},
      {"Ctrl+Shift", "binding_check.modifiers_only", "\"Ctrl+Shift\" is modifiers with no key after them.",
       {{"binding", "Ctrl+Shift"}}, "binding_check.hint"},
      {"Shift", "binding_check.modifiers_only", "\"Shift\" is modifiers with no key after them.",
       {{"binding", "Shift"}}, "binding_check.hint"},
      {"Win+E", "binding_check.windows_key", "The Windows key cannot be part of a Kelvo shortcut.", json::object(),
       "binding_check.windows_key.hint"},
      {"cmd+K", "binding_check.windows_key", "The Windows key cannot be part of a Kelvo shortcut.", json::object(),
       "binding_check.windows_key.hint"},
      {"Control+S", "binding_check.not_a_modifier", "\"Control\" is not a modifier.", {{"part", "Control"}},
       "binding_check.not_a_modifier.hint"},
      {"Esc", "binding_check.esc", "Esc cannot be bound to an action.", json::object(), "binding_check.esc.hint"},
      {"esc", "binding_check.esc", "Esc cannot be bound to an action.", json::object(), "binding_check.esc.hint"},
      {"Ctrl+Esc", "binding_check.esc", "Esc cannot be bound to an action.", json::object(), "binding_check.esc.hint"},
      {"Escape", "binding_check.not_a_key", "\"Escape\" is not a key.", {{"key", "Escape"}},
       "binding_check.not_a_key.hint"},
      {"Ctrl+AB", "binding_check.not_a_key", "\"AB\" is not a key.", {{"key", "AB"}}, "binding_check.not_a_key.hint"},
      {"\t", "binding_check.control_character",
       "That key is a control character rather than something printed on a keyboard.", json::object(),
       "binding_check.hint"},
      {std::string("Alt+\x01", 5), "binding_check.control_character",
       "That key is a control character rather than something printed on a keyboard.", json::object(),
       "binding_check.hint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BindingCheck check = check_binding(c.text);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.message_id, c.id);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(message_arguments_json(check.message_args), c.args);
    EXPECT_EQ(check.hint_id, c.hint_id);
    // A refusal leaves no half-read binding behind for a caller to store by mistake.
    EXPECT_TRUE(check.binding.empty());
    // The general hint is the advice and nothing more; a specific hint puts its own words first,
    // which is why the next check looks only at the ending.
    if (c.hint_id == "binding_check.hint") {
      EXPECT_EQ(check.hint, advice);
    }
    // Every hint but Esc's and the system key's ends with the same advice.
    if (c.hint_id != "binding_check.esc.hint" && c.hint_id != "binding_check.windows_key.hint") {
      EXPECT_TRUE(check.hint.ends_with(advice)) << check.hint;
    }
  }
}

TEST(ShortcutStore, SetKeepsOnlyRealOverrides) {
  Shortcuts store;
  // With no override the shipped key is the answer, and an unknown id gives an empty string
  // instead of an error.
  EXPECT_EQ(store.binding_of("view.fit"), "F");
  EXPECT_EQ(store.binding_of("no.such"), "");

  // The result says whether the store changed, so sending the same binding a second time returns
  // false.
  EXPECT_TRUE(store.set("view.fit", "Ctrl+Shift+F"));
  EXPECT_FALSE(store.set("view.fit", "Ctrl+Shift+F"));
  EXPECT_EQ(store.binding_of("view.fit"), "Ctrl+Shift+F");
  EXPECT_EQ(store.overrides.size(), 1u);
  // The shipped key removes the override, and is a change only while there was one.
  EXPECT_TRUE(store.set("view.fit", "F"));
  EXPECT_TRUE(store.overrides.empty());
  EXPECT_FALSE(store.set("view.fit", "F"));
  // An empty binding asks for the override to be removed, and here there is none left to remove.
  EXPECT_FALSE(store.set("view.fit", ""));
  EXPECT_TRUE(store.set("view.top", "T"));
  EXPECT_TRUE(store.set("view.top", ""));
  EXPECT_TRUE(store.overrides.empty());
  // An id outside the table is ignored, so the store cannot gather overrides for actions that do
  // not exist.
  EXPECT_FALSE(store.set("no.such", "X"));
  EXPECT_TRUE(store.overrides.empty());
}

TEST(ShortcutClash, SameKeyInTheSamePlace) {
  struct Case {
    // Must hold at least one move, because the trace below reads the front element.
    std::vector<std::pair<const char*, const char*>> moves;
    std::vector<std::string> clash;  // first, second, binding; empty: none
  } cases[] = {
      // Sketch and model never meet; model and model do.
      {{{"tool.hole", "F"}}, {"tool.hole", "view.fit", "F"}},
      // A global action meets both: the earlier id in order comes first.
      {{{"view.showAll", "E"}}, {"sketch.tool.pattern", "view.showAll", "E"}},
      {{{"tool.extrude", "L"}}, {}},
      {{{"sketch.tool.line", "W"}}, {"sketch.tool.line", "sketch.tool.slot", "W"}},
      {{{"sketch.tool.line", "W"}, {"sketch.tool.slot", "L"}}, {}},
      {{{"view.fit", "Shift+F"}}, {"view.fit", "view.lookAt", "Shift+F"}},
  };
  // The search sees only the final state. Moving the line tool to W meets the slot tool's shipped
  // W, but moving the slot tool to L in the same batch clears it, so two actions can swap keys in
  // one call.
  for (const Case& c : cases) {
    BindingMap pending;
    for (const auto& [id, binding] : c.moves) pending.emplace(id, binding);
    SCOPED_TRACE(c.moves.front().first);
    const BindingClash clash = find_binding_clash(effective_bindings(Shortcuts{}, pending));
    if (c.clash.empty()) {
      EXPECT_FALSE(clash.found()) << clash.first << " " << clash.second;
    } else {
      // The pair is reported in id order and not in the order of the moves: view.showAll is the
      // one moved to E, yet sketch.tool.pattern is named first.
      EXPECT_EQ((std::vector<std::string>{clash.first, clash.second, clash.binding}), c.clash);
    }
  }

  // Pending changes win over the store, and an empty one is the shipped key again.
  Shortcuts store;
  store.set("view.fit", "Ctrl+Shift+F");
  const BindingMap bindings = effective_bindings(store, {{"view.top", ""}, {"view.iso", "Alt+8"}});
  // Overrides and pending changes replace a row's key and never add a row, so the count stays that
  // of the table.
  EXPECT_EQ(bindings.size(), 61u);
  EXPECT_EQ(bindings.at("view.fit"), "Ctrl+Shift+F");
  EXPECT_EQ(bindings.at("view.top"), "5");
  EXPECT_EQ(bindings.at("view.iso"), "Alt+8");
  // Ids outside the table take no part.
  EXPECT_FALSE(find_binding_clash({{"aa.unknown", "F"}, {"view.fit", "F"}}).found());
}

TEST(ShortcutRow, SaysWhereTheBindingComesFrom) {
  Shortcuts store;
  store.set("view.fit", "Ctrl+Shift+F");
  const json rows = shortcut_rows(store);
  ASSERT_EQ(rows.size(), 61u);
  // browser.rename is first because the rows follow the table's id order. It has no override, so
  // its binding equals the default and the source says so.
  EXPECT_EQ(rows[0], json::parse(R"({"id": "browser.rename", "label": "Rename the focused browser row",
      "scope": "global", "default": "F2", "binding": "F2", "source": "default"})"));
  // An override changes the binding and the source, while the default still shows the shipped F.
  EXPECT_EQ(shortcut_row(*find_shipped_shortcut("view.fit"), store), json::parse(R"({"id": "view.fit",
      "label": "Fit the view", "scope": "model", "default": "F", "binding": "Ctrl+Shift+F", "source": "user"})"));
  EXPECT_EQ(shortcut_row(*find_shipped_shortcut("sketch.tool.line"), store)["scope"], "sketch");
}

}  // namespace
}  // namespace kelvo::bus
