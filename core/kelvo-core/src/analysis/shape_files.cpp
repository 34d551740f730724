#include "analysis/shape_files.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/build_info.hpp"

namespace kelvo::analysis {

namespace fs = std::filesystem;

namespace {

struct Collector {
  ShapeFileList list;
  std::set<std::string, std::less<>> keys;

  bool full() const { return list.files.size() > max_shape_search_files; }

  void take(const fs::path& file) {
    fs::path normal = file.lexically_normal();
    if (keys.insert(path_to_utf8(normal)).second) list.files.push_back(std::move(normal));
  }

  // Stops silently where the file system does: what was found until then stays listed.
  void walk(const fs::path& folder) {
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator() && !full(); entry.increment(error)) {
      std::error_code status_error;
      if (!fs::is_regular_file(fs::status(entry->path(), status_error))) continue;
      if (has_document_extension(entry->path())) take(entry->path());
    }
  }
};

}  // namespace

ShapeFileList collect_shape_files(const json& paths) {
  Collector collector;
  ShapeFileList& list = collector.list;
  const auto refuse = [&](ShapeFileList::Fault fault, std::string entry) {
    ShapeFileList refused;
    refused.fault = fault;
    refused.entry = std::move(entry);
    return refused;
  };
  if (!paths.is_array()) return list;
  for (const json& given : paths) {
    const std::string text = given.is_string() ? given.get<std::string>() : std::string();
    if (text.empty()) return refuse(ShapeFileList::path_empty, text);
    if (!is_absolute_path_text(text)) return refuse(ShapeFileList::path_relative, text);
    const fs::path path(text);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      collector.walk(path);
    } else if (!fs::is_regular_file(status)) {
      return refuse(ShapeFileList::file_folder, text);
    } else if (!has_document_extension(path)) {
      return refuse(ShapeFileList::not_kelvo, text);
    } else {
      collector.take(path);
    }
    if (collector.full()) return refuse(ShapeFileList::too_many_files, text);
  }
  std::sort(list.files.begin(), list.files.end(), path_text_before);
  return std::move(list);
}

bool has_document_extension(const fs::path& path) {
  std::string extension = path_to_utf8(path.filename().extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension == ".kelvo";
}

bool path_text_before(const fs::path& a, const fs::path& b) { return path_to_utf8(a) < path_to_utf8(b); }

}  // namespace kelvo::analysis
