#pragma once
// A package written again as the plainest zip that holds it. lib3mf frames every entry with zip64
// fields (and a date of month 0, day 0) however small the file, and the unzip code many readers
// build on (assimp's among them) finds no entry in such an archive: the 3MF then opens as a scene
// without a model. The entries' compressed bytes and checksums are copied as they are; only the
// frame around them changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::kernel {

// One entry of an archive, its sizes taken from the zip64 field where the 32-bit ones are escaped.
struct ZipEntry {
  std::uint16_t flags = 0, method = 0;  // method 0 is stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0, uncompressed = 0, local = 0;
  std::string_view name, data;  // data: the entry's bytes as the archive holds them
};

// The archive's entries in the order of its central directory, their sizes as the directory states
// them. Nothing when the bytes are not an archive this can read (encrypted, split, or with a
// damaged directory).
std::optional<std::vector<ZipEntry>> zip_entries(std::string_view archive);

// The archive with every entry framed by the original zip headers alone (version 2.0, no extra
// fields, the date 1980-01-01), in the order of its central directory. Nothing when the bytes are
// not an archive this can read (encrypted, split, or with a damaged directory), or when an entry or
// the whole is too large to be framed without zip64.
std::optional<std::string> plain_zip(std::string_view archive);

}  // namespace kelvo::kernel
