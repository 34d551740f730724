#pragma once
// The document files a shape search reads: the .kelvo files and folders a caller names turned into
// one sorted list without repeats, or the first entry that names nothing a search can read.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/platform.hpp"

namespace kelvo::analysis {

// Each file is rebuilt on the command thread, so a search reads at most this many.
inline constexpr std::size_t max_shape_search_files = 1000;
// Folders are walked on the command thread too: a walk of a whole disk ends here, refused, rather
// than after minutes. Ten times a large library of parts.
inline constexpr std::size_t max_shape_search_entries = 100000;

struct ShapeFileList {
  enum Fault { none, path_empty, path_relative, unusable, file_folder, not_kelvo, too_many_files, too_many_entries };
  std::vector<std::filesystem::path> files;  // lexically normal, in `path_text_before` order
  Fault fault = none;
  std::string entry;  // the entry at fault, as given
  platform::PathTrouble trouble;  // what the file system made of an `unusable` entry
};

// A folder is walked whole, links to folders not followed, and the walk ends once the list or the
// entries walked are past their limits.
struct ShapeFileLimits {
  std::size_t files = max_shape_search_files;
  std::size_t entries = max_shape_search_entries;
};
ShapeFileList collect_shape_files(const std::vector<std::string>& paths, const ShapeFileLimits& limits = {});
// ".kelvo" in any case as the file name's last extension.
bool has_document_extension(const std::filesystem::path& path);
// Byte order of the UTF-8 texts.
bool path_text_before(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvo::analysis
