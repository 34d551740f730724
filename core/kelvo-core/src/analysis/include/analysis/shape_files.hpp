#pragma once
// The document files a shape search reads: the .kelvo files and folders a caller names turned into
// one sorted list without repeats, or the first entry that names nothing a search can read.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::analysis {

// Each file is rebuilt on the command thread, so a search reads at most this many.
inline constexpr std::size_t max_shape_search_files = 1000;

struct ShapeFileList {
  enum Fault { none, path_empty, path_relative, file_folder, not_kelvo, too_many_files };
  std::vector<std::filesystem::path> files;  // lexically normal, in `path_text_before` order
  Fault fault = none;
  std::string entry;  // the entry at fault, as given
};

// `paths` is an array of texts; an entry that is no text counts as an empty one. A folder is
// walked whole, links to folders not followed, and the walk ends once the list is past its limit.
ShapeFileList collect_shape_files(const json& paths);
// ".kelvo" in any case as the file name's last extension.
bool has_document_extension(const std::filesystem::path& path);
// Byte order of the UTF-8 texts.
bool path_text_before(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kelvo::analysis
