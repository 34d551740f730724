#pragma once
// The one scheme every engineering catalog's overlay file follows: where the file lies, how the
// file as a whole is checked, how its entries are read one by one, and how a bad entry is reported
// and skipped while the shipped rows stay in force. The core only ever reads these files, once, at
// start-up; a broken one never stops it and never refuses a command.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/entry_source.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

using Warnings = std::vector<std::string>;

// The member of an object, or null when it is absent or the value is no object.
const json* find_member(const json& value, std::string_view key);
// The member's text when it is a non-empty string; an empty string counts as absent.
std::optional<std::string> read_nonempty_text(const json& value, std::string_view key);
// Empty when acceptable. An absent member (null pointer) is acceptable: a caller that needs the
// member tests its presence itself.
std::string check_positive_number(const json* value);
inline std::string check_positive_number(const json& value) { return check_positive_number(&value); }
// A JSON number that is finite, has no fractional part and fits a 32-bit signed integer.
bool is_whole_number(const json& value);
// The place of a member inside an entry: "iso_metric" and "label" give "iso_metric.label".
std::string entry_path(std::string_view path, std::string_view key);
// "Ignoring <where>: <reason> Every other entry in the overlay still applies."
std::string overlay_entry_report(std::string_view where, std::string_view reason);
void report_entry(std::vector<std::string>& warnings, std::string_view where, std::string_view reason);

// The words that tell one catalog's file-level warnings from another's.
struct OverlayScheme {
  std::string_view overlay_name;  // "The hole standards overlay"
  std::string_view fallback;      // "every fastener size is the shipped one"
  std::string_view payload_key;   // "standards"
  std::string_view entry_key;     // "id"
  std::string_view variable;      // "KELVO_HOLE_STANDARDS_FILE"
  std::string_view file_name;     // "hole-standards.json", in the data folder
};

// The variable's value when it is set and not empty, as it stands; else the file in the data folder.
std::filesystem::path overlay_path(const EnvSnapshot& env, const OverlayScheme& scheme);

// The file's document, or why there is none: nothing (no file, the normal case) or one warning that
// already begins with the path.
struct OverlayFile {
  std::optional<json> document;
  std::optional<std::string> warning;
};
OverlayFile read_overlay_file(const std::filesystem::path& path, const OverlayScheme& scheme);

using EntryFunction = std::function<void(const std::string& key, const json& element)>;

// Every element of a list of keyed entries in order: until an element's key is known it is spoken of
// by its position, "<list path>[i]", and one that is no object or carries no non-empty key is
// reported there and skipped; the others go to `apply_entry`.
void for_each_keyed_entry(const json& list, const std::string& list_path, std::string_view key_name,
                          Warnings& warnings, const EntryFunction& apply_entry);

// Checks the document as a whole (object, version 1, the payload array); on a failure adds its one
// warning and calls nothing. Otherwise runs the payload through `for_each_keyed_entry`.
void apply_overlay_entries(const json& document, const OverlayScheme& scheme, Warnings& warnings,
                           const EntryFunction& apply_entry);

// An entry whose key a row already holds (rows the overlay added earlier included) is merged into
// that row, which becomes overridden when the merge changed it; any other key reads a new row, which
// is the user's. Whether the rows changed.
template <typename Row, typename KeyOf, typename Merge, typename ReadNew>
bool merge_or_add(std::vector<Row>& rows, const std::string& key, KeyOf key_of, Merge merge, ReadNew read_new) {
  for (Row& row : rows) {
    if (key_of(row) != key) continue;
    if (!merge(row)) return false;
    mark_overridden(row.source);
    return true;
  }
  std::optional<Row> added = read_new();
  if (!added) return false;
  added->source = EntrySource::user;
  rows.push_back(std::move(*added));
  return true;
}

// What each catalog's loader returns: the rows (shipped order, then what the overlay added) and the
// warnings in the order they arose.
template <typename Row>
struct CatalogLoad {
  std::vector<Row> entries;
  Warnings warnings;
};

// Reads the file at `path` and applies it; every warning the document gives is prefixed with the
// path, ": ". What cannot be used leaves the shipped rows in force.
template <typename Load, typename Apply>
Load load_catalog_overlay(const std::filesystem::path& path, const OverlayScheme& scheme, Load shipped, Apply apply) {
  OverlayFile file = read_overlay_file(path, scheme);
  if (!file.document) {
    if (file.warning) shipped.warnings.push_back(std::move(*file.warning));
    return shipped;
  }
  Load applied = apply(*file.document);
  const std::string prefix = path_to_utf8(path) + ": ";
  for (std::string& warning : applied.warnings) warning.insert(0, prefix);
  return applied;
}

}  // namespace kelvo::catalog
