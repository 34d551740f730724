#pragma once
// A standard zip archive written in memory: each entry deflated when that makes it smaller and
// stored otherwise, every entry stamped with the same time, names flagged as UTF-8. No folders,
// extra fields, data descriptors, comment or 64-bit records.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::shell::bundle_archive {

struct BundleEntry {
  std::string name;     // relative, UTF-8, parts joined with "/"
  std::string content;  // bytes
};

// The archive's bytes. The time (seconds since 1970, UTC) dates every entry, to the even second.
// The caller keeps the entries below 65,535 and the archive below 4 GiB, which the format's 16-
// and 32-bit fields cannot pass; a compressor failure only means an entry is stored.
std::string write_bundle_archive(const std::vector<BundleEntry>& entries, std::int64_t utc_seconds);

}  // namespace kelvo::shell::bundle_archive
