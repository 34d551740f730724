#pragma once
// The one declaration of every user preference: its key, kind, shipped default, bounds, options or
// maximum length and its description. The store starts from it and keeps only values its checks
// accepted; the window builds its settings pages from it, so a row added here is offered there.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::bus {

enum class PreferenceKind : std::int32_t { integer = 0, number = 1, boolean = 2, enumeration = 3, text = 4 };

// "integer", "number", "boolean", "enum" or "text".
std::string_view preference_kind_name(PreferenceKind kind);

struct PreferenceSpec {
  std::string key;  // dotted, unique: "units.length"
  PreferenceKind kind = PreferenceKind::boolean;
  // A boolean, an integer, a string, or for a number row the value as `json_number` writes it.
  json default_value;
  // Inclusive bounds of an integer or number row; 0 and 0 otherwise.
  double minimum = 0.0;
  double maximum = 0.0;
  std::vector<std::string> options;  // of an enum row, in their listed order
  std::string_view description_id;   // "preferences." + the key with camel-case words lowered and joined by "_"
  std::string_view description;
  // Of a text row: the most Unicode code points the value may hold; 0 otherwise.
  std::uint64_t max_length = 0;
};

// Every row in ascending byte order of key; built on first use from any thread, then read-only.
const std::vector<PreferenceSpec>& preference_specs();
// The row of exactly that key, or null.
const PreferenceSpec* find_preference(std::string_view key);

// One row as clients see it: key, type, default, description, descriptionId, and by kind the
// bounds, the options or the maximum length.
json describe_preference(const PreferenceSpec& preference);

// Preference key to value; ordered by key, as every listing is.
using PreferenceValues = std::map<std::string, json, std::less<>>;

PreferenceValues preference_defaults();
json preference_defaults_json();
// Every registry key with its value in `values`; a key missing there is a broken invariant and
// throws std::logic_error.
json preference_values_json(const PreferenceValues& values);
// Every key in registry order, separated by ", ".
std::string join_preference_keys();

// The preference values in force, one per registry key, each starting at its shipped default.
// Only values the preference checks returned are ever stored, so every value is one the registry
// accepts, in its normal form.
struct Preferences {
  PreferenceValues values = preference_defaults();

  // The value of a registry key. Any other key is a programming error: std::logic_error.
  const json& entry(std::string_view key) const;
  // Stores the value; true only when the key exists and the value differs by JSON equality (10 and
  // 10.0 are equal). An unknown key changes nothing.
  bool set(std::string_view key, json value);
};

}  // namespace kelvo::bus
