#include <gtest/gtest.h>

#include <regex>

#include "base/build_info.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

TEST(BuildInfo, IdIsVersionCommitsAndCommit) {
  const BuildInfo& info = build_info();
  const std::string clean = info.version + "+" + std::to_string(info.commits) + ".g" + info.commit;
  ASSERT_TRUE(info.id.starts_with(clean)) << info.id;
  const std::string changes = info.id.substr(clean.size());
  EXPECT_TRUE(std::regex_match(changes, std::regex(info.dirty ? R"(\.dirty\.[0-9a-f]{8})" : ""))) << info.id;
  EXPECT_TRUE(std::regex_match(info.commit, std::regex("[0-9a-f]{8}"))) << info.commit;
  EXPECT_TRUE(std::regex_match(info.builtAt, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << info.builtAt;
  EXPECT_FALSE(info.build.empty());
  EXPECT_EQ(&info, &build_info());
}

TEST(DataFolder, FirstSetVariableWins) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  } cases[] = {
      {{{"APPDATA", "/home/u/app//"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/home/u"}}, "/home/u/app/Kelvo"},
      {{{"APPDATA", "C:\\Users\\u\\\\"}}, "C:\\Users\\u/Kelvo"},
      {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/x/"}, {"HOME", "/home/u"}}, "/x/Kelvo"},
      {{{"AppData", "/ignored"}, {"HOME", "/home/u"}}, "/home/u/.config/Kelvo"},
      {{}, "./.config/Kelvo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_data_folder(EnvSnapshot(c.env)).string(), c.folder);
  }
}

TEST(DataFolder, NameComesFromTheBuiltInConstant) {
  EXPECT_EQ(baked_data_folder_name(), "Kelvo");
  EXPECT_EQ(data_folder_name_of("kelvo-baked-data-dir=KelvoBeta;"), "KelvoBeta");
}

TEST(EnvironmentSnapshot, EmptyValuesCountAsUnset) {
  test::ScopedEnv set("KELVO_TEST_VALUE", "x");
  test::ScopedEnv empty("KELVO_TEST_EMPTY", "");
  EnvSnapshot env = environment_snapshot();
  ASSERT_NE(env.find("KELVO_TEST_VALUE"), nullptr);
  EXPECT_EQ(*env.find("KELVO_TEST_VALUE"), "x");
  EXPECT_EQ(env.find("KELVO_TEST_EMPTY"), nullptr);
  EXPECT_EQ(env.find("kelvo_test_value"), nullptr);
}

TEST(TimeStamps, MillisecondsTruncateAndStampsHaveFixedForm) {
  // 2026-11-08T09:15:02 UTC is 1794129302 seconds after the epoch.
  const std::int64_t second = 1794129302;
  EXPECT_EQ(utc_timestamp(second * 1'000'000'000 + 999'900'000), "2026-11-08T09:15:02.999Z");
  EXPECT_EQ(utc_timestamp(second * 1'000'000'000), "2026-11-08T09:15:02.000Z");
  EXPECT_EQ(backup_stamp(second), "20261108-091502");
  EXPECT_TRUE(std::regex_match(utc_timestamp_now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_TRUE(std::regex_match(backup_stamp_now(), std::regex(R"(\d{8}-\d{6})")));
}

TEST(PathTexts, OnlyASlashMakesATextAbsolute) {
  EXPECT_TRUE(is_absolute_path_text("/home/u/a.kelvo"));
  for (const char* text : {"", "a.kelvo", "C:\\x", "c:/x", "\\\\server\\share", "C:name", "1:\\x"}) {
    EXPECT_FALSE(is_absolute_path_text(text)) << text;
  }
}

TEST(PathTexts, RelativeTextsResolveAgainstTheBaseFolder) {
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "../C/part.kelvo"), "/work/C/part.kelvo");
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "..\\C\\.\\part.kelvo"), "/work/C/part.kelvo");
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "/abs/x.kelvo"), "/abs/x.kelvo");
  EXPECT_EQ(resolve_path_text("", "part.kelvo"), std::filesystem::path());
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", ""), std::filesystem::path());
}

}  // namespace
}  // namespace kelvo
