/*
 * Pins the random token, the comparison of two tokens, and the JSON file that carries port, token
 * and pid. The text is first fixed byte for byte; then it is written below a temporary folder,
 * read back and removed. The path comes from an EnvSnapshot built in the test, so the real APPDATA
 * plays no part.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "base/discovery.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

TEST(SessionToken, IsSixtyFourLowerCaseHexDigitsAndFresh) {
  std::string a = random_hex(32);
  std::string b = random_hex(32);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}"))) << a;
  EXPECT_NE(a, b);
  // The argument counts bytes and each gives two digits: 8 make 16 characters, 32 make 64.
  EXPECT_EQ(random_hex(8).size(), 16u);
}

TEST(SessionToken, ConstantTimeComparison) {
  std::string token = random_hex(32);
  std::string changed = token;
  // Only the last digit changes, so a comparison that stopped short of the end would fail below.
  changed.back() = changed.back() == 'a' ? 'b' : 'a';
  EXPECT_TRUE(constant_time_equal(token, token));
  EXPECT_FALSE(constant_time_equal(token, changed));
  EXPECT_FALSE(constant_time_equal(token, token.substr(0, 63)));
  EXPECT_TRUE(constant_time_equal("", ""));
}

TEST(DiscoveryFile, TextIsByteExact) {
  DiscoveryInfo info;
  info.port = 0;
  info.token = std::string(64, 'a');
  info.pid = -42;
  // Quote, backslash, tab and the control byte must come out escaped, while the two UTF-8 bytes
  // after them pass unchanged.
  info.coreVersion = "v\"1\\\t\x01\xC3\xA4";
  info.startedAt = "2026-11-08T09:15:02.417Z";
  EXPECT_EQ(info.to_text(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"host\": \"127.0.0.1\",\n"
            "  \"port\": 0,\n"
            "  \"token\": \"" + std::string(64, 'a') + "\",\n"
            "  \"pid\": -42,\n"
            "  \"coreVersion\": \"v\\\"1\\\\\\t\\u0001\xC3\xA4\",\n"
            "  \"startedAt\": \"2026-11-08T09:15:02.417Z\"\n"
            "}\n");
  info.coreVersion.clear();
  EXPECT_NE(info.to_text().find("\"coreVersion\": \"1.1.0\",\n"), std::string::npos);
}

TEST(DiscoveryFile, WrittenOwnerOnlyRewrittenIdenticallyAndRemoved) {
  test::TempDir dir;
  EnvSnapshot env({{"APPDATA", dir.path().string()}});
  auto path = discovery_file_path(env);
  EXPECT_EQ(path, dir.path() / "Kelvo" / "core.json");

  DiscoveryInfo info;
  info.port = 40123;
  info.token = random_hex(32);
  info.pid = 7;
  info.startedAt = "2026-11-08T09:15:02.417Z";
  std::string reason;
  ASSERT_TRUE(write_discovery_file(path, info, reason)) << reason;
  std::string first = test::read_text(path);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Removed first, so the second write has to create the file anew.
  std::filesystem::remove(path);
  ASSERT_TRUE(write_discovery_file(path, info, reason));
  EXPECT_EQ(test::read_text(path), first);

  EXPECT_TRUE(remove_file_retrying(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Removing a file already gone counts as success.
  EXPECT_TRUE(remove_file_retrying(path));
}

TEST(DiscoveryFile, FailureGivesTheWritersSentence) {
  test::TempDir dir;
  // A plain file where a parent folder is needed makes creating the folders fail, whatever rights
  // the tests run with.
  test::write_text(dir / "blocker", "");
  std::string reason;
  EXPECT_FALSE(write_discovery_file(dir / "blocker/Kelvo/core.json", DiscoveryInfo{}, reason));
  EXPECT_EQ(reason.rfind("could not create the folder ", 0), 0u) << reason;
}

}  // namespace
}  // namespace kelvo
