/*
 * Turns a list of files and folders into a sorted list of document files without duplicates. Paths
 * are checked in turn: folders are walked by Collector, single files are taken directly, and the
 * first path that cannot be used refuses the whole request. The limits on files and entries count
 * across all paths together.
 */
#include "analysis/shape_files.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/build_info.hpp"

namespace kelvo::analysis {

namespace fs = std::filesystem;

namespace {

struct Collector {
  ShapeFileLimits limits;
  ShapeFileList list;
  // Normalised paths already taken, so a file named directly and met again in a folder is listed
  // once.
  std::set<std::string, std::less<>> keys;
  std::size_t entries = 0;

  // True only once a limit is passed: with a limit of 100, exactly 100 files are accepted and the
  // 101st stops the walk.
  bool full() const { return list.files.size() > limits.files || entries > limits.entries; }

  void take(const fs::path& file) {
    fs::path normal = file.lexically_normal();
    if (keys.insert(path_to_utf8(normal)).second) list.files.push_back(std::move(normal));
  }

  // A folder that cannot be listed, or an entry that went while it was walked, is passed by and
  // the walk goes on: the other folders still hold what they hold.
  void walk(const fs::path& top) {
    std::vector<fs::path> folders{top};
    while (!folders.empty() && !full()) {
      const fs::path folder = std::move(folders.back());
      folders.pop_back();
      std::error_code error;
      fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
      for (; !error && entry != fs::directory_iterator() && !full(); entry.increment(error)) {
        ++entries;
        std::error_code status_error;
        // Looks at the entry itself, not at what a link points to, so linked folders are not
        // entered and cannot lead the walk in a circle. Links to regular files are followed below.
        const fs::file_status own = entry->symlink_status(status_error);
        if (status_error) continue;
        if (fs::is_directory(own)) {
          folders.push_back(entry->path());
          continue;
        }
        if (fs::is_regular_file(fs::status(entry->path(), status_error)) && has_document_extension(entry->path())) {
          take(entry->path());
        }
      }
    }
  }
};

}  // namespace

ShapeFileList collect_shape_files(const std::vector<std::string>& paths, const ShapeFileLimits& limits) {
  Collector collector{limits};
  ShapeFileList& list = collector.list;
  const auto refuse = [&](ShapeFileList::Fault fault, std::string entry) {
    ShapeFileList refused;
    refused.fault = fault;
    refused.entry = std::move(entry);
    return refused;
  };
  for (const std::string& text : paths) {
    if (text.empty()) return refuse(ShapeFileList::path_empty, text);
    if (!is_absolute_path_text(text)) return refuse(ShapeFileList::path_relative, text);
    const fs::path path(text);
    if (platform::PathTrouble trouble = platform::path_trouble(path); trouble.kind != platform::PathTrouble::none) {
      ShapeFileList refused = refuse(ShapeFileList::unusable, text);
      refused.trouble = std::move(trouble);
      return refused;
    }
    std::error_code error;
    // The error is not read: a failed status is neither folder nor regular file and is refused
    // below.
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
    // full() covers both limits, so entries are tested first to name the right one.
    if (collector.entries > limits.entries) return refuse(ShapeFileList::too_many_entries, text);
    if (collector.full()) return refuse(ShapeFileList::too_many_files, text);
  }
  // Directory order is unspecified; sorting makes the result independent of it.
  std::sort(list.files.begin(), list.files.end(), path_text_before);
  // `list` is a reference into the collector, so it would be copied without the move.
  return std::move(list);
}

// Lowers ASCII letters only, so ".KELVO" passes. A file named just ".kelvo" has no extension and
// does not.
bool has_document_extension(const fs::path& path) {
  std::string extension = path_to_utf8(path.filename().extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return extension == ".kelvo";
}

bool path_text_before(const fs::path& a, const fs::path& b) { return path_to_utf8(a) < path_to_utf8(b); }

}  // namespace kelvo::analysis
