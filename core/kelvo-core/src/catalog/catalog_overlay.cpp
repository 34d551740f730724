/*
 * Finds, reads and walks the JSON overlay with which a user changes a shipped table. overlay_path
 * picks the file, read_overlay_file turns it into a document or a warning, and
 * apply_overlay_entries checks the document's outer shape before for_each_keyed_entry hands the
 * entries to the catalog's callback. A fault in the outer shape leaves the whole overlay
 * unapplied, while an element without a usable key is skipped and the walk goes on. The field
 * checks return an empty string for an accepted value and a sentence otherwise.
 */
#include "catalog/catalog_overlay.hpp"

#include <cmath>

#include "base/platform.hpp"

namespace kelvo::catalog {

namespace {

// Overlay files are a few dozen kilobytes; this is far past any hand-written table, and keeps a
// file that is something else entirely out of memory.
constexpr std::size_t max_overlay_bytes = 16u << 20;

// A string is dumped with its quotes, so a message can tell the text "1", which is refused, from
// the number 1.
std::string version_text(const json* version) {
  if (version == nullptr) return "missing";
  if (version->is_number() || version->is_string()) return dump_json(*version);
  return "not a number";
}

// The comparison is made as a double, so 1 and 1.0 both pass.
bool is_version_one(const json* version) {
  return version != nullptr && version->is_number() && version->get<double>() == 1.0;
}

}  // namespace

std::string_view entry_source_label(EntrySource source) {
  switch (source) {
    case EntrySource::user: return "user";
    case EntrySource::built_in_overridden: return "built-in, overridden";
    default: return "built-in";
  }
}

// A row the user added stays `user` however often later entries change it, because no shipped row
// lies beneath it.
void mark_overridden(EntrySource& source) {
  if (source != EntrySource::user) source = EntrySource::built_in_overridden;
}

// The pointer leads into `value`, so it must not outlive that document. A member that is present
// but null gives a non-null pointer, which lets callers tell it from an absent one.
const json* find_member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> read_nonempty_text(const json& value, std::string_view key) {
  const json* member = find_member(value, key);
  if (member == nullptr || !member->is_string() || member->get_ref<const std::string&>().empty()) return std::nullopt;
  return member->get<std::string>();
}

// A null pointer counts as acceptable, so a caller that requires the member has to test for its
// absence first.
std::string check_positive_number(const json* value) {
  if (value == nullptr) return {};
  if (!value->is_number()) return "it is not a number.";
  const double number = value->get<double>();
  if (!std::isfinite(number)) return "it is not a finite number.";
  if (number <= 0.0) return "it is not greater than zero.";
  return {};
}

// The bounds are those of a 32-bit signed integer, which callers rely on when they cast the value:
// 3.0 passes, 2.5 and 2147483648 do not.
bool is_whole_number(const json& value) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  return std::isfinite(number) && std::trunc(number) == number && number >= -2147483648.0 && number <= 2147483647.0;
}

std::string entry_path(std::string_view path, std::string_view key) {
  std::string text(path);
  text += '.';
  text += key;
  return text;
}

std::string overlay_entry_report(std::string_view where, std::string_view reason) {
  return "Ignoring " + std::string(where) + ": " + std::string(reason) +
         " Every other entry in the overlay still applies.";
}

void report_entry(std::vector<std::string>& warnings, std::string_view where, std::string_view reason) {
  warnings.push_back(overlay_entry_report(where, reason));
}

std::filesystem::path overlay_path(const EnvSnapshot& env, const OverlayScheme& scheme) {
  if (const std::string* value = env.find(scheme.variable)) return std::filesystem::path(*value);
  return user_data_folder(env) / scheme.file_name;
}

OverlayFile read_overlay_file(const std::filesystem::path& path, const OverlayScheme& scheme) {
  const std::string fallback(scheme.fallback);
  platform::RegularFileRead file = platform::read_regular_file(path, max_overlay_bytes);
  switch (file.status) {
    // A file that does not exist is the normal case and yields neither document nor warning.
    case platform::RegularFileRead::absent: return {};
    case platform::RegularFileRead::unreadable:
    case platform::RegularFileRead::too_large:
      return {std::nullopt,
              path_to_utf8(path) + " could not be read, so " + fallback + ". Check its permissions, or delete it."};
    case platform::RegularFileRead::read: break;
  }
  std::string error;
  std::optional<json> document = parse_json_capped(file.contents, error);
  if (!document) {
    return {std::nullopt, path_to_utf8(path) + " is not valid JSON (" + error + "), so " + fallback +
                              ". Fix it by hand, or delete it."};
  }
  return {std::move(document), std::nullopt};
}

void apply_overlay_entries(const json& document, const OverlayScheme& scheme, Warnings& warnings,
                           const EntryFunction& apply_entry) {
  const std::string name(scheme.overlay_name);
  const std::string fallback(scheme.fallback);
  const std::string payload(scheme.payload_key);
  if (!document.is_object()) {
    warnings.push_back(name + " is not an object, so " + fallback + ". Make it an object with a `" + payload +
                       "` array, or delete it.");
    return;
  }
  // The version comes before the payload, so a file with another layout is reported by its version
  // and not for a missing array.
  const json* version = find_member(document, "version");
  if (!is_version_one(version)) {
    warnings.push_back(name + " is version " + version_text(version) +
                       ", which this build of Kelvo does not understand, so " + fallback +
                       ". The file was left alone: a newer Kelvo probably wrote it.");
    return;
  }
  const json* entries = find_member(document, payload);
  if (entries == nullptr || !entries->is_array()) {
    warnings.push_back(name + " carries no `" + payload + "` array, so " + fallback + ". Add one, or delete the file.");
    return;
  }
  for_each_keyed_entry(*entries, payload, scheme.entry_key, warnings, apply_entry);
}

// `list` must already be known to be an array. Until its key is read an element is named by
// position, such as `rules[2]` for the third. Repeated keys are passed on in file order, so a
// later entry works on what an earlier one left.
void for_each_keyed_entry(const json& list, const std::string& list_path, std::string_view key_name,
                          Warnings& warnings, const EntryFunction& apply_entry) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& element = list[i];
    const std::string place = list_path + "[" + std::to_string(i) + "]";
    if (!element.is_object()) {
      report_entry(warnings, place, "it is not an object.");
      continue;
    }
    std::optional<std::string> key = read_nonempty_text(element, key_name);
    if (!key) {
      report_entry(warnings, place, "it has no `" + std::string(key_name) + "`.");
      continue;
    }
    apply_entry(*key, element);
  }
}

}  // namespace kelvo::catalog
