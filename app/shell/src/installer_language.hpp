#pragma once
// The language the installer ran in, as it left it among the user's settings, so that the window
// follows the installer's choice rather than the desktop's language.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace kelvo::shell::installer_language {

// Where the installer keeps its choice; the rest of the switch document belongs to the installer.
struct RegistryValue {
  std::string root;  // "HKCU" or "HKLM"
  std::string key;
  std::string name;
};
struct SwitchFile {
  RegistryValue registry;
};

// The switch document built into the program.
std::string_view switch_document();

// Every member required, none twice, unknown members skipped; nothing when the text breaks a rule.
std::optional<SwitchFile> parse_switch_file(std::string_view text);

// A Windows language identifier as decimal text: "en" for English, "fr" for French, nothing for
// any other language or text that is not an unsigned 32-bit number.
std::optional<std::string> language_of_identifier(std::string_view text);

using RegistryReader =
    std::function<platform::RegistryRead(platform::Hive hive, std::string_view key, std::string_view name)>;

// Never fails: every problem reads as "no language".
std::optional<std::string> read_installer_language(std::string_view document, const RegistryReader& reader);
std::optional<std::string> read_installer_language();

}  // namespace kelvo::shell::installer_language
