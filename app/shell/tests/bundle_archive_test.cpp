// The bundle's zip container: read back by other readers, entries deflated only when smaller, and
// the one time stamp every entry carries.
#include <gtest/gtest.h>

#include <random>

#include "bundle_archive.hpp"
#include "shell_test_support.hpp"
#include "zip_reader.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using bundle_archive::BundleEntry;
using bundle_archive::write_bundle_archive;

constexpr std::int64_t november_8_2026_091403 = 1794129243;

// Zip fields are little-endian. Going through unsigned char keeps bytes from 0x80 up from being
// sign-extended into the other half; 0x21 then 0x00 gives 33.
std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
}

TEST(BundleArchive, OtherReadersReadEveryEntryBackAsWritten) {
  std::string incompressible(4096, '\0');
  // A fixed seed gives the same bytes on every run, and they are too irregular for deflate to
  // shorten.
  std::mt19937 random(7);
  for (char& byte : incompressible) byte = static_cast<char>(random() & 0xFF);
  std::string log;
  for (int line = 0; line < 200; ++line)
    log += "2026-11-08T09:14:03.000Z INFO  host[42] id=- line " + std::to_string(line) + "\n";
  const std::vector<BundleEntry> entries{
      {"manifest.txt", "Kelvo diagnostics bundle\n"},
      {"logs/host.log", log},
      {"empty", ""},
      {"short.txt", "ab"},
      {"données/été.txt", "ünïcödé"},
      {"random.bin", incompressible},
  };
  test::TempFolder dir;
  const fs::path file = dir / "bundle.zip";
  const std::string archive = write_bundle_archive(entries, november_8_2026_091403);
  test::write_text(file, archive);

  const test::ZipListing listing = test::read_zip(file);
  ASSERT_EQ(listing.failure, "");
  ASSERT_EQ(listing.items.size(), entries.size());
  const unsigned methods[] = {0, 8, 0, 0, 0, 0};  // deflated only where that is shorter
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const test::ZipItem& item = listing.items[index];
    EXPECT_EQ(item.name, entries[index].name);
    EXPECT_EQ(item.content, entries[index].content) << item.name;
    // Bit 11 marks the name as UTF-8; it is expected on plain ASCII names too.
    EXPECT_EQ(item.flags, 0x0800u) << item.name;
    EXPECT_EQ(item.method, methods[index]) << item.name;
    // Zip times count in steps of two seconds, so 09:14:03 reads back as 09:14:02.
    EXPECT_EQ(item.date_time, (std::vector<int>{2026, 11, 8, 9, 14, 2})) << item.name;
  }
  // Nothing is stored for an empty entry, and the CRC-32 of no bytes is 0.
  EXPECT_EQ(listing.items[2].crc, 0u);
  EXPECT_EQ(listing.items[2].compressed_size, 0u);
  EXPECT_LT(listing.items[1].compressed_size, log.size() / 4);
  EXPECT_TRUE(test::unzip_tests_clean(file));

  // A missing file lists no items.
  EXPECT_EQ(test::read_zip(dir / "none.zip").items.size(), 0u);
  const std::string empty = write_bundle_archive({}, november_8_2026_091403);
  EXPECT_EQ(empty.size(), 22u) << "an empty archive is its end record alone";
}

TEST(BundleArchive, EveryEntryCarriesTheCollectionTimeInUtc) {
  // The time packs hours * 2048 + minutes * 32 + seconds / 2, so 59 seconds become 29; the date
  // packs (year - 1980) * 512 + month * 32 + day. Moments before 1980 turn into its first instant,
  // while a year past 2107 is lowered to 2107 and keeps its month, day and time.
  struct Case {
    std::int64_t seconds;
    std::uint16_t time;
    std::uint16_t date;
  } cases[] = {
      {1767398399, 23 * 2048 + 59 * 32 + 29, (2026 - 1980) * 512 + 1 * 32 + 2},  // 2026-01-02 23:59:59
      {315532801, 0, 0 * 512 + 1 * 32 + 1},                                      // 1980-01-01 00:00:01
      {0, 0, 0 * 512 + 1 * 32 + 1},                                              // 1970 reads as 1980
      {-5, 0, 0 * 512 + 1 * 32 + 1},
      {7263493567, 5 * 2048 + 6 * 32 + 3, 127 * 512 + 3 * 32 + 4},  // 2200-03-04 05:06:07 reads as 2107
  };
  for (const Case& c : cases) {
    const std::string archive = write_bundle_archive({{"a", "x"}, {"b", "y"}}, c.seconds);
    // A 30-byte header, a one-letter name and one stored byte make 32, so the second entry starts
    // at 32 and the central directory at 64.
    const std::size_t second_local = 30 + 1 + 1;
    const std::size_t central = 2 * second_local;
    for (std::size_t header : {std::size_t{0}, second_local}) {
      EXPECT_EQ(u16_at(archive, header + 10), c.time) << c.seconds;
      EXPECT_EQ(u16_at(archive, header + 12), c.date) << c.seconds;
    }
    // Central records take 46 bytes plus the name, which puts the second at 64 + 47 = 111. Their
    // time and date sit two bytes further in than in the local headers, and both copies must
    // agree.
    for (std::size_t record : {central, central + 46 + 1}) {
      EXPECT_EQ(u16_at(archive, record + 12), c.time) << c.seconds;
      EXPECT_EQ(u16_at(archive, record + 14), c.date) << c.seconds;
    }
  }
}

}  // namespace
}  // namespace kelvo::shell
