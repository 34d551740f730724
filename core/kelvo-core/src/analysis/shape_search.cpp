/*
 * Compares a probe shape with the bodies of many files and builds the ranked answer.
 * search_shape_files first weighs the work against its limits, then takes each file's descriptors
 * from the index or has the file rebuilt, and collects matches, skipped files and bodies without a
 * descriptor in ShapeSearch. file_shape_index_use writes the entries used back to the index, and
 * shape_search_answer sorts, cuts and rounds the matches.
 */
#include "analysis/shape_search.hpp"

#include <algorithm>
#include <cmath>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/step_snap.hpp"
#include "stores/shape_index.hpp"

namespace kelvo::analysis {

namespace fs = std::filesystem;

namespace {

constexpr MessageTemplate cannot_open{"shape_search_skip.unreadable",
                                      "Kelvo could not open the file - another program may hold it."};
constexpr MessageTemplate too_large{"shape_search_skip.too_large",
                                    "It is larger than the {limit} bytes a Kelvo document can be, so it was not read."};

// `ahead` is the file as read before the search began, when it was.
void search_shape_file(ShapeSearch& search, const fs::path& file, const FileRebuild& rebuild,
                       const FileSearchOptions& options, ShapeIndex* index,
                       std::optional<platform::RegularFileRead>& ahead) {
  const std::string path_text = path_to_utf8(file);
  std::optional<FileStamp> stamp;
  if (index) {
    stamp = file_stamp(file);
    if (stamp) {
      // An entry answers only for the same file, stamp and scheme; the file is then not opened at
      // all. The entry is noted as used as well, so that it is put into the index again with the
      // new ones.
      if (const ShapeIndexFile* entry = index->find(file, *stamp, index->scheme)) {
        compare_candidates(search, entry->bodies, path_text, {});
        search.index_used.push_back(*entry);
        ++index->files_from_index;
        return;
      }
    }
  }
  // A file not read ahead is read now. This is also how one passed over for its size gets its
  // entry among the skipped.
  platform::RegularFileRead read = ahead ? std::move(*ahead) : platform::read_regular_file(file, options.max_file_bytes);
  ahead.reset();
  if (read.status == platform::RegularFileRead::too_large) {
    search.skipped.push_back(
        {path_text, FileSkip{"unreadable", too_large, {{"limit", std::to_string(options.max_file_bytes)}}}});
    return;
  }
  if (read.status != platform::RegularFileRead::read) {
    search.skipped.push_back({path_text, FileSkip{"unreadable", cannot_open, {}}});
    return;
  }
  std::optional<std::vector<ShapeCandidate>> rebuilt = rebuild(file, read.contents);
  read.contents = {};
  if (!rebuilt) {
    // No FileSkip here: the file could be read, but the rebuild gave no candidates.
    search.skipped.push_back({path_text, std::nullopt});
    return;
  }
  std::vector<ShapeCandidate>& candidates = *rebuilt;
  // Has to come before the candidates are moved into the index entry below.
  compare_candidates(search, candidates, path_text, {});
  // Without a stamp a later search could not tell whether the file had changed, so nothing is
  // recorded.
  if (index && stamp) {
    search.index_used.push_back({file.lexically_normal(), stamp->size, stamp->write_time, index->scheme, std::move(candidates)});
  }
}

// A file the search will read: one the file system stamps, not too large to read, and not
// answered by the index. Any other is passed by unread when its turn comes, or answered.
bool will_read(const fs::path& file, const ShapeIndex* index, std::size_t max_file_bytes, FilesToRead& load) {
  const std::optional<FileStamp> stamp = file_stamp(file);
  // Such a file keeps an empty slot in `ahead` and adds nothing to the load.
  if (!stamp || stamp->size > max_file_bytes) return false;
  if (index && index->find(file, *stamp, index->scheme)) return false;
  ++load.files;
  load.bytes += stamp->size;
  return true;
}

}  // namespace

// Nearest first. At equal distance, matches without a path precede those from files, then path and
// index decide, which keeps the order stable from run to run.
bool match_before(const ShapeMatch& a, const ShapeMatch& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.path.has_value() != b.path.has_value()) return !a.path.has_value();
  // Past the line above, either both have a path or neither has, so testing one is enough.
  if (a.path && *a.path != *b.path) return *a.path < *b.path;
  return a.index < b.index;
}

void sort_matches(std::vector<ShapeMatch>& matches) { std::sort(matches.begin(), matches.end(), match_before); }

// An empty `excluded` leaves nobody out. A body without a descriptor is not dropped but listed
// with its reason.
void compare_candidates(ShapeSearch& search, const std::vector<ShapeCandidate>& candidates,
                        const std::optional<std::string>& path, std::string_view excluded) {
  for (const ShapeCandidate& candidate : candidates) {
    if (!excluded.empty() && candidate.body == excluded) continue;
    if (candidate.descriptor) {
      search.matches.push_back({path, candidate.body, candidate.index, candidate.name,
                                d2_distance(search.probe, *candidate.descriptor), candidate.descriptor->mean_distance});
    } else {
      search.not_compared.push_back({path, candidate.body, candidate.reason});
    }
  }
}

// Returns the load when it exceeds a limit, with `search` still untouched, and nothing when the
// search ran or there were no files.
std::optional<FilesToRead> search_shape_files(ShapeSearch& search, const std::vector<fs::path>& files,
                                              const RecordCount& count_records, const FileRebuild& rebuild,
                                              const FileSearchOptions& options) {
  if (files.empty()) return std::nullopt;
  std::optional<ShapeIndex> index;
  if (!options.index_file.empty()) {
    index.emplace();
    index->files = read_shape_index(options.index_file);
    index->scheme = options.scheme;
  }
  // Sizes first, from the file system alone; then the records of what was read, before any rebuild.
  FilesToRead load;
  // One slot per file, matched by position with `files` and `reads`.
  std::vector<std::optional<platform::RegularFileRead>> ahead(files.size());
  std::vector<bool> reads(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    reads[i] = will_read(files[i], index ? &*index : nullptr, options.max_file_bytes, load);
  }
  // Stops before any file is opened: under a limit of 100 bytes, two files of 60 give a load of
  // 120 and are refused.
  if (load.bytes > options.max_search_bytes) return load;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!reads[i]) continue;
    ahead[i] = platform::read_regular_file(files[i], options.max_file_bytes);
    // A file that fails to read adds no records here; it is reported as skipped when its turn
    // comes.
    if (ahead[i]->status == platform::RegularFileRead::read) load.records += count_records(ahead[i]->contents);
  }
  if (load.records > options.max_search_records) return load;
  for (std::size_t i = 0; i < files.size(); ++i) {
    search_shape_file(search, files[i], rebuild, options, index ? &*index : nullptr, ahead[i]);
  }
  if (index) search.files_from_index = index->files_from_index;
  return std::nullopt;
}

// Reads the index again just before saving, so entries written there since the search began are
// kept, and the used ones are put on top.
void file_shape_index_use(const fs::path& index_file, const std::vector<ShapeIndexFile>& used) {
  if (index_file.empty() || used.empty()) return;
  ShapeIndex index;
  index.files = read_shape_index(index_file);
  for (const ShapeIndexFile& entry : used) index.put(entry);
  save_shape_index(index.files, index_file);
}

// Takes the search by value because its strings and lists are moved into the answer.
ShapeSearchAnswer shape_search_answer(ShapeSearch search, std::size_t limit, std::size_t files) {
  sort_matches(search.matches);
  ShapeSearchAnswer answer;
  // Counted before the cut: 50 matches under a limit of 10 give compared = 50 and ten matches.
  answer.compared = search.matches.size();
  // Divides each match's size below; d2_signature gives no descriptor whose mean distance is not
  // above zero.
  const double probe_size = search.probe.mean_distance;
  // Rounding touches only the reported numbers. Matches were ranked by their exact distances, so
  // two that show the same distance can still differ.
  answer.size = snap_to_step(probe_size, 1e-3);
  for (std::size_t i = 0; i < std::min(limit, answer.compared); ++i) {
    ShapeMatch& match = search.matches[i];
    answer.matches.push_back({std::move(match.path), std::move(match.body), std::move(match.name),
                              snap_to_step(match.distance, 1e-4), snap_to_step(match.size, 1e-3),
                              snap_to_step(match.size / probe_size, 1e-4)});
  }
  const std::size_t skipped = search.skipped.size();
  // The test keeps the unsigned subtraction from wrapping round; 12 files with 3 skipped give 9.
  answer.files_searched = files >= skipped ? files - skipped : 0;
  answer.files_from_index = search.files_from_index;
  answer.skipped = std::move(search.skipped);
  answer.not_compared = std::move(search.not_compared);
  return answer;
}

}  // namespace kelvo::analysis
