/*
 * Checks how a build names itself, which folder holds a user's data, how environment variables are
 * looked up, and how instants and path texts are read. The folder and path cases work on given
 * values alone, while the snapshot case changes the real environment for its own duration.
 * Calendar arithmetic is compared both with fixed instants and with the C library.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <regex>

#include "base/build_info.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

TEST(BuildInfo, IdIsVersionCommitsAndCommit) {
  const BuildInfo& info = build_info();
  // Version 1.2.0 with 57 commits at 0a1b2c3d would give "1.2.0+57.g0a1b2c3d".
  const std::string clean = info.version + "+" + std::to_string(info.commits) + ".g" + info.commit;
  ASSERT_TRUE(info.id.starts_with(clean)) << info.id;
  const std::string changes = info.id.substr(clean.size());
  // An empty pattern matches only an empty text, so the id of a clean build must end with its
  // commit.
  EXPECT_TRUE(std::regex_match(changes, std::regex(info.dirty ? R"(\.dirty\.[0-9a-f]{8})" : ""))) << info.id;
  EXPECT_TRUE(std::regex_match(info.commit, std::regex("[0-9a-f]{8}"))) << info.commit;
  EXPECT_TRUE(std::regex_match(info.builtAt, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << info.builtAt;
  EXPECT_FALSE(info.build.empty());
  EXPECT_EQ(&info, &build_info());
}

TEST(DataFolder, FirstSetVariableWins) {
  // APPDATA is asked first, then XDG_CONFIG_HOME, then HOME with "/.config" added, then "." in
  // place of HOME. An empty value is passed over, names match by exact case, and trailing slashes
  // or backslashes go before "/Kelvo" is joined on.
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
  // The name is what stands between the "=" and the ";".
  EXPECT_EQ(data_folder_name_of("kelvo-baked-data-dir=KelvoBeta;"), "KelvoBeta");
}

TEST(EnvironmentSnapshot, EmptyValuesCountAsUnset) {
  test::ScopedEnv set("KELVO_TEST_VALUE", "x");
  test::ScopedEnv empty("KELVO_TEST_EMPTY", "");
  // Taken after both variables are set, so that it can hold them.
  EnvSnapshot env = environment_snapshot();
  ASSERT_NE(env.find("KELVO_TEST_VALUE"), nullptr);
  EXPECT_EQ(*env.find("KELVO_TEST_VALUE"), "x");
  EXPECT_EQ(env.find("KELVO_TEST_EMPTY"), nullptr);
  EXPECT_EQ(env.find("kelvo_test_value"), nullptr);
}

TEST(TimeStamps, MillisecondsTruncateAndStampsHaveFixedForm) {
  // 2026-11-08T09:15:02 UTC is 1794129302 seconds after the epoch.
  const std::int64_t second = 1794129302;
  // 999.9 ms stays .999: rounding up would carry into the next second, 09:15:03.000.
  EXPECT_EQ(utc_timestamp(second * 1'000'000'000 + 999'900'000), "2026-11-08T09:15:02.999Z");
  EXPECT_EQ(utc_timestamp(second * 1'000'000'000), "2026-11-08T09:15:02.000Z");
  EXPECT_EQ(backup_stamp(second), "20261108-091502");
  EXPECT_TRUE(std::regex_match(utc_timestamp_now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_TRUE(std::regex_match(backup_stamp_now(), std::regex(R"(\d{8}-\d{6})")));
}

// Stamps are worked out without the C library; its own reading of the same instant is the check,
// across leap days, century years, year ends and the seconds before the epoch.
TEST(TimeStamps, AgreeWithTheSystemsCalendarEverywhere) {
  const auto system_stamp = [](std::int64_t nanoseconds) {
    // Rounds down for negative instants too, where plain division would round toward zero: -1 ns
    // becomes second -1 with 999,999,999 ns left over, hence .999 and not a negative fraction.
    const std::int64_t seconds = nanoseconds >= 0 ? nanoseconds / 1'000'000'000 : -((-nanoseconds + 999'999'999) / 1'000'000'000);
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm f{};
    gmtime_r(&whole, &f);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                  f.tm_hour, f.tm_min, f.tm_sec, static_cast<int>((nanoseconds - seconds * 1'000'000'000) / 1'000'000));
    return std::string(text);
  };
  EXPECT_EQ(utc_timestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(utc_timestamp(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(utc_timestamp(951782400LL * 1'000'000'000), "2000-02-29T00:00:00.000Z");
  // The last second of February 2100, which has no 29th: a century year is a leap year only when
  // 400 divides it.
  EXPECT_EQ(utc_timestamp(4107542399LL * 1'000'000'000 + 5'000'000), "2100-02-28T23:59:59.005Z");
  std::mt19937_64 random(20270101);
  // From the start of 1900 to the start of 2200, which in nanoseconds still fits 64 signed bits.
  std::uniform_int_distribution<std::int64_t> instants(-2'208'988'800LL * 1'000'000'000, 7'258'118'400LL * 1'000'000'000);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t instant = instants(random);
    ASSERT_EQ(utc_timestamp(instant), system_stamp(instant)) << instant;
  }
}

TEST(PathTexts, OnlyASlashMakesATextAbsolute) {
  EXPECT_TRUE(is_absolute_path_text("/home/u/a.kelvo"));
  // Drive letters and leading backslashes do not count as a root here.
  for (const char* text : {"", "a.kelvo", "C:\\x", "c:/x", "\\\\server\\share", "C:name", "1:\\x"}) {
    EXPECT_FALSE(is_absolute_path_text(text)) << text;
  }
}

TEST(PathTexts, RelativeTextsResolveAgainstTheBaseFolder) {
  // The base is a file, so its last part is dropped first: "../C" is taken from /work/B and leads
  // to /work/C.
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "../C/part.kelvo"), "/work/C/part.kelvo");
  // Backslashes separate folders as slashes do, and a "." part vanishes.
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "..\\C\\.\\part.kelvo"), "/work/C/part.kelvo");
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", "/abs/x.kelvo"), "/abs/x.kelvo");
  // With either text empty there is nothing to resolve, and the result is an empty path, not the
  // base or the relative text.
  EXPECT_EQ(resolve_path_text("", "part.kelvo"), std::filesystem::path());
  EXPECT_EQ(resolve_path_text("/work/B/model.kelvo", ""), std::filesystem::path());
}

}  // namespace
}  // namespace kelvo
