/*
 * Checks the options the host hands on at start: safe mode from the command line, their JSON form,
 * the data folder, and the language chosen in the installer. The language takes several steps,
 * each tested alone before the whole: a JSON switch document names a registry value, a reader
 * fetches it, and the text found is parsed as a language identifier and mapped to a language. The
 * reader is passed in as a function, so the registry path can be tested where no registry exists.
 */
#include "host_options.hpp"

#include <gtest/gtest.h>

#include "installer_language.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

using platform::Hive;
using platform::RegistryRead;
using platform::RegistryValueKind;

// The comparison is exact: case, a leading space, a slash or an added value all keep safe mode
// off. Position does not matter, and giving the switch twice is the same as giving it once.
TEST(HostOptions, OnlyTheExactWholeArgumentTurnsSafeModeOn) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"x", "--safe-mode", "y"}, true},
      {{"--safe-mode", "--safe-mode"}, true},
      {{"--SAFE-MODE"}, false},
      {{"--Safe-Mode"}, false},
      {{"--safe-mode=1"}, false},
      {{"/safe-mode"}, false},
      {{" --safe-mode"}, false},
  };
  for (const auto& [arguments, safe] : cases) {
    host_options::HostOptions options = host_options::parse_host_options(arguments);
    EXPECT_EQ(options.safe_mode, safe) << testing::PrintToString(arguments);
    // Parsing the arguments leaves the language unset; it does not come from the command line.
    EXPECT_EQ(options.installer_language, std::nullopt);
  }
}

// A missing language is written as null and not left out, so a reader of the reply can rely on
// both members. The comparison is on the text, which also fixes their order.
TEST(HostOptions, ReplyAlwaysHasBothMembersInOrder) {
  EXPECT_EQ(dump_json(host_options::to_json({})), R"({"safeMode":false,"installerLanguage":null})");
  EXPECT_EQ(dump_json(host_options::to_json({true, "fr"})), R"({"safeMode":true,"installerLanguage":"fr"})");
}

// KELVO_DATA_DIR counts here, unlike in discovery_path. It is used byte for byte, spaces and
// trailing slash included, while an empty value counts as unset and falls through to the settings
// folder.
TEST(HostOptions, DataFolderFollowsKelvoDataDirElseTheSettingsFolder) {
  test::EnvOverride appdata("APPDATA", "/appdata");
  {
    test::EnvOverride data("KELVO_DATA_DIR", " /odd place/ ");
    EXPECT_EQ(host_options::data_folder(), std::filesystem::path(" /odd place/ "));
  }
  test::EnvOverride data("KELVO_DATA_DIR", "");
  EXPECT_EQ(host_options::data_folder(), std::filesystem::path("/appdata/Kelvo"));
  test::EnvOverride no_appdata("APPDATA", std::nullopt);
  test::EnvOverride xdg("XDG_CONFIG_HOME", std::nullopt);
  test::EnvOverride home("HOME", "/home/someone");
  EXPECT_EQ(host_options::data_folder(), std::filesystem::path("/home/someone/.config/Kelvo"));
  test::EnvOverride no_home("HOME", std::nullopt);
  EXPECT_EQ(host_options::data_folder(), std::nullopt);
}

// The low ten bits of an identifier hold the primary language and the bits above them the regional
// variant: 1036 is 1024 + 12 and 3084 is 3072 + 12, both French, while 2057 is 2048 + 9, English.
// 1031 gives 7, which maps to nothing. Blanks around the number and a single plus sign are
// accepted; a minus sign, inner blanks, trailing letters and numbers beyond 32 bits are not.
// 4294967295 still fits, but its low ten bits are 1023.
TEST(InstallerLanguage, LanguageIdentifiersMapByTheirPrimaryLanguage) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" 1036 ", "fr"},      {"\t1036\n", "fr"},  {"+1033", "en"},       {"1033", "en"},       {"2057", "en"},
      {"3081", "en"},        {"3084", "fr"},      {"2060", "fr"},        {"4108", "fr"},       {"5132", "fr"},
      {"6156", "fr"},        {"1031", std::nullopt}, {"1036x", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},   {"-1033", std::nullopt}, {"++1033", std::nullopt}, {"10 36", std::nullopt},
      {"4294967296", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"66569", "en"},  // above 65535, low ten bits 9
      {"4294967295", std::nullopt},
  };
  for (const auto& [text, language] : cases) {
    EXPECT_EQ(installer_language::language_of_identifier(text), language) << "\"" << text << "\"";
  }
}

// Unknown members are ignored at both levels, but a repeated member refuses the document, even
// when both copies are identical. The built-in document has to pass the same parser.
TEST(InstallerLanguage, SwitchDocumentRules) {
  std::optional<installer_language::SwitchFile> built_in =
      installer_language::parse_switch_file(installer_language::switch_document());
  ASSERT_TRUE(built_in);
  EXPECT_EQ(built_in->registry.root, "HKCU");
  EXPECT_EQ(built_in->registry.key, "Software\\Kelvo LLC\\Kelvo");
  EXPECT_EQ(built_in->registry.name, "InstallerLanguage");

  EXPECT_TRUE(installer_language::parse_switch_file(
      R"({"other":[1,{"x":2}],"registry":{"root":"HKLM","key":"k","name":"n","extra":true}})"));
  const char* refused[] = {
      "",
      "not json",
      "[]",
      R"({"registry":"HKCU"})",
      R"({"registry":{"root":"HKCU","key":"k"}})",
      R"({"registry":{"root":"HKCU","key":"k","name":7}})",
      R"({"registry":{"root":"HKCU","root":"HKLM","key":"k","name":"n"}})",
      R"({"registry":{"root":"HKCU","key":"k","name":"n"},"registry":{"root":"HKCU","key":"k","name":"n"}})",
  };
  for (const char* text : refused) EXPECT_FALSE(installer_language::parse_switch_file(text)) << text;
}

TEST(InstallerLanguage, ReadsTheValueTheDocumentNames) {
  struct Seen {
    Hive hive;
    std::string key;
    std::string name;
  };
  std::vector<Seen> seen;
  // The returned reader records what it was asked for and then gives the fixed value. It holds its
  // own copy of that value because it outlives this call, and it copies key and name because the
  // views are only borrowed.
  auto reader_giving = [&seen](RegistryRead value) {
    return [&seen, value](Hive hive, std::string_view key, std::string_view name) {
      seen.push_back({hive, std::string(key), std::string(name)});
      return value;
    };
  };
  const std::string_view document = installer_language::switch_document();
  EXPECT_EQ(installer_language::read_installer_language(document, reader_giving({RegistryValueKind::text, " 1036 "})),
            "fr");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hive, Hive::current_user);
  EXPECT_EQ(seen[0].key, "Software\\Kelvo LLC\\Kelvo");
  EXPECT_EQ(seen[0].name, "InstallerLanguage");

  // A number stored as a number, no value at all, or no text that parses: no language.
  EXPECT_EQ(installer_language::read_installer_language(document, reader_giving({RegistryValueKind::other, ""})),
            std::nullopt);
  EXPECT_EQ(installer_language::read_installer_language(document, reader_giving({})), std::nullopt);
  EXPECT_EQ(installer_language::read_installer_language(document, reader_giving({RegistryValueKind::text, "x"})),
            std::nullopt);

  // Cleared so that the first entry below belongs to the HKLM call.
  seen.clear();
  EXPECT_EQ(installer_language::read_installer_language(R"({"registry":{"root":"HKLM","key":"k","name":"n"}})",
                                                        reader_giving({RegistryValueKind::text, "1033"})),
            "en");
  EXPECT_EQ(seen.at(0).hive, Hive::local_machine);
  seen.clear();
  // The root name is matched with its case, so "hkcu" is refused. The reader would have given
  // English, and the empty list shows that it was never called.
  EXPECT_EQ(installer_language::read_installer_language(R"({"registry":{"root":"hkcu","key":"k","name":"n"}})",
                                                        reader_giving({RegistryValueKind::text, "1033"})),
            std::nullopt);
  EXPECT_TRUE(seen.empty());

  // This platform keeps no installer settings: a development build has no language.
  EXPECT_EQ(installer_language::read_installer_language(), std::nullopt);
}

}  // namespace
}  // namespace kelvo::shell
