/*
 * Finds the registry place of the installer's language choice in a small JSON document, reads that
 * value and maps the Windows language number in it to "en" or "fr". The document and the reader
 * are parameters; the overload without them supplies the built-in text and the platform's reader.
 * Each step gives an empty optional when it cannot use its input, so the caller sees one outcome
 * for all these failures.
 */
#include "installer_language.hpp"

#include "json.hpp"

namespace kelvo::shell::installer_language {

namespace {

constexpr std::string_view built_in_switch_document = R"json({
  "registry": {
    "root": "HKCU",
    "key": "Software\\Kelvo LLC\\Kelvo",
    "name": "InstallerLanguage"
  }
})json";

std::optional<std::string> text_member(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool is_trimmed_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view switch_document() { return built_in_switch_document; }

std::optional<SwitchFile> parse_switch_file(std::string_view text) {
  std::optional<json> document = parse_json_strict(text);
  if (!document || !document->is_object()) return std::nullopt;
  auto registry = document->find("registry");
  if (registry == document->end() || !registry->is_object()) return std::nullopt;
  std::optional<std::string> root = text_member(*registry, "root");
  std::optional<std::string> key = text_member(*registry, "key");
  std::optional<std::string> name = text_member(*registry, "name");
  if (!root || !key || !name) return std::nullopt;
  return SwitchFile{RegistryValue{std::move(*root), std::move(*key), std::move(*name)}};
}

std::optional<std::string> language_of_identifier(std::string_view text) {
  while (!text.empty() && is_trimmed_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_trimmed_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the number stays small enough for the next multiplication by
    // ten to fit in 64 bits, however long the text is.
    if (number > 0xFFFF'FFFFull) return std::nullopt;
  }
  // 1036 is 0x40C, whose low 10 bits are 12, so it gives "fr"; 1033 leaves 9 and gives "en". The
  // bits above are ignored, so 3084 is French too.
  switch (number & 0x3FF) {  // the primary language is the low 10 bits
    case 9: return "en";
    case 12: return "fr";
    default: return std::nullopt;
  }
}

std::optional<std::string> read_installer_language(std::string_view document, const RegistryReader& reader) {
  std::optional<SwitchFile> file = parse_switch_file(document);
  if (!file) return std::nullopt;
  // Left unset because each branch below either assigns it or returns. The root must match
  // exactly: "hkcu" gives nothing.
  platform::Hive hive;
  if (file->registry.root == "HKCU") hive = platform::Hive::current_user;
  else if (file->registry.root == "HKLM") hive = platform::Hive::local_machine;
  else return std::nullopt;
  platform::RegistryRead value = reader(hive, file->registry.key, file->registry.name);
  if (value.kind != platform::RegistryValueKind::text) return std::nullopt;
  return language_of_identifier(value.text);
}

std::optional<std::string> read_installer_language() {
  return read_installer_language(switch_document(), platform::read_registry_value);
}

}  // namespace kelvo::shell::installer_language
