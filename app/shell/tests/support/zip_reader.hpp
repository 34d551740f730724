#pragma once
// A zip archive as readers other than ours see it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo::shell::test {

struct ZipItem {
  std::string name;
  unsigned flags = 0;
  unsigned method = 0;
  std::vector<int> date_time;  // year, month, day, hour, minute, second
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::string content;
};

struct ZipListing {
  std::string failure;  // empty when the archive was read and every entry's CRC matched
  std::vector<ZipItem> items;
};

// The entries in archive order, as Python's zipfile reads them.
ZipListing read_zip(const std::filesystem::path& archive);

// Whether `unzip -t` finds the archive sound.
bool unzip_tests_clean(const std::filesystem::path& archive);

}  // namespace kelvo::shell::test
