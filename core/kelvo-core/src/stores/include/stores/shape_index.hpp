#pragma once
// The per-user shape index ("shape-index.json"): what a rebuild of a document file measured about
// each body's shape, filed under the file's path, its size and write time, and the scheme the
// measures were taken with. Reading never reports: anything wrong only means more rebuilds.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"

namespace kelvo {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t write_time = 0;  // compared for equality only

  bool operator==(const FileStamp&) const = default;
};

struct ShapeDescriptor {
  std::array<double, 32> histogram{};
  double mean_distance = 0;  // millimetres, always greater than 0
  double area = 0;

  bool operator==(const ShapeDescriptor&) const = default;
};

struct ShapeBodyRecord {
  std::string body;  // entity id, such as "bd:3"
  std::uint64_t index = 0;
  std::string name;
  std::optional<ShapeDescriptor> descriptor;
  std::string reason;  // non-empty exactly when there is no descriptor

  bool operator==(const ShapeBodyRecord&) const = default;
};

struct ShapeIndexFile {
  std::filesystem::path path;  // lexically normal once in the index
  std::uint64_t size = 0;
  std::int64_t write_time = 0;
  std::string scheme;
  std::vector<ShapeBodyRecord> bodies;

  bool operator==(const ShapeIndexFile&) const = default;
};

inline constexpr std::size_t max_shape_index_files = 5000;

struct ShapeIndex {
  std::vector<ShapeIndexFile> files;  // most recently used first
  std::string scheme;
  std::uint64_t files_from_index = 0;

  // The entry of this path and scheme when its stamp still matches; a stale entry answers nothing.
  const ShapeIndexFile* find(const std::filesystem::path& path, const FileStamp& stamp, const std::string& scheme) const;
  // Files the entry first, replacing the one of its path and scheme, and drops the least recently
  // used beyond the limit.
  void put(ShapeIndexFile file);
};

std::vector<ShapeIndexFile> read_shape_index(const std::filesystem::path& path);
// One compact line and one line feed, members in byte order.
std::string shape_index_text(const std::vector<ShapeIndexFile>& files);
// The entries of such a text; an entry it could not have written is dropped.
std::vector<ShapeIndexFile> shape_index_from_text(std::string_view text);
// Replaces the file in one piece; an empty path writes nothing and succeeds.
files::AtomicWriteResult save_shape_index(const std::vector<ShapeIndexFile>& files, const std::filesystem::path& path);
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace kelvo
