#pragma once
// Ranking bodies by how alike their shapes are to one probe body: those of the open document and
// those a rebuild of each document file finds, which the shape index keeps so that an unchanged
// file is answered without rebuilding it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/shape_signature.hpp"
#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::analysis {

struct ShapeMatch {
  std::optional<std::string> path;  // none for a body of the open document
  std::string body;
  std::uint64_t index = 0;  // breaks ties only
  std::string name;
  double distance = 0;
  double size = 0;  // the body's mean distance, mm
};

// Closest first; at one distance the open document's bodies, then the files in path order, then
// the bodies in number order.
bool match_before(const ShapeMatch& a, const ShapeMatch& b);
void sort_matches(std::vector<ShapeMatch>& matches);

// A body the search could not rank: it has no surface to compare.
struct UncomparedBody {
  std::optional<std::string> path;  // none for a body of the open document
  std::string body;
  std::string reason;
};

// Why the search itself passed a file by: "unreadable", with the sentence that says so.
struct FileSkip {
  std::string reason;
  MessageTemplate message;
  MessageArguments args;
};

struct SkippedFile {
  std::string path;
  std::optional<FileSkip> unread;  // none when its rebuild said why, which the rebuild keeps
};

struct ShapeSearch {
  ShapeDescriptor probe;
  std::vector<ShapeMatch> matches;
  std::vector<UncomparedBody> not_compared;
  std::vector<SkippedFile> skipped;
  std::uint64_t files_from_index = 0;
  // The index entries that answered a file or were made for one, in the order they were used: what
  // file_shape_index_use files.
  std::vector<ShapeIndexFile> index_used;
};

// Every candidate but `excluded` ranked against the probe, or listed as not compared.
void compare_candidates(ShapeSearch& search, const std::vector<ShapeCandidate>& candidates,
                        const std::optional<std::string>& path, std::string_view excluded);

// What rebuilding a file's text found: its bodies as candidates, or none when it could not be
// searched (the rebuild keeps why).
using FileRebuild =
    std::function<std::optional<std::vector<ShapeCandidate>>(const std::filesystem::path& file, std::string_view text)>;

// How many records a file's text holds for its rebuild to replay; 0 when it holds none it can read.
using RecordCount = std::function<std::size_t(std::string_view text)>;

// The files a search's index does not answer are read whole and rebuilt, and the caller waits for
// them. A first search of a folder of a few hundred parts fits both.
inline constexpr std::uint64_t max_shape_search_bytes = std::uint64_t(64) << 20;
inline constexpr std::size_t max_shape_search_records = 10000;

struct FileSearchOptions {
  std::filesystem::path index_file;  // empty: no index is read or written
  std::string scheme;                // of the signatures the index may answer with
  std::size_t max_file_bytes = 0;    // a larger file is skipped unread
  std::uint64_t max_search_bytes = max_shape_search_bytes;
  std::size_t max_search_records = max_shape_search_records;
};

// The files the index does not answer, which a search reads and rebuilds; `records` counts what
// was read of them, and stays 0 when they were refused by their sizes unread.
struct FilesToRead {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::size_t records = 0;
};

// Searches the files in order, each answered from the index while its size and write time match
// or else read and rebuilt; the index is read at most once and never written: the entries used
// are left in the search's `index_used`. When the files to read are larger together than
// `max_search_bytes`, nothing is read; when they hold more records than `max_search_records`,
// nothing is rebuilt. Either way none is used, and what they hold is answered.
std::optional<FilesToRead> search_shape_files(ShapeSearch& search, const std::vector<std::filesystem::path>& files,
                                              const RecordCount& count_records, const FileRebuild& rebuild,
                                              const FileSearchOptions& options);
// Files the entries a search used first in the index as it stands now, the last used first, so
// that what other searches filed since this one read it stays; nothing is written when none was
// used. A write that fails costs a later search its rebuilds, nothing else: the index is a cache.
void file_shape_index_use(const std::filesystem::path& index_file, const std::vector<ShapeIndexFile>& used);

// A match as answered: distance, size and ratio rounded to what the comparison can tell apart.
struct RankedMatch {
  std::optional<std::string> path;
  std::string body;
  std::string name;
  double distance = 0;
  double size = 0;
  double size_ratio = 0;
};

struct ShapeSearchAnswer {
  double size = 0;  // the probe's, rounded
  std::vector<RankedMatch> matches;
  std::size_t compared = 0;
  std::size_t files_searched = 0;
  std::uint64_t files_from_index = 0;
  std::vector<SkippedFile> skipped;
  std::vector<UncomparedBody> not_compared;
};

// The first `limit` matches, how many were compared, how many of `files` were searched and
// answered from the index, and what was skipped or not compared.
ShapeSearchAnswer shape_search_answer(ShapeSearch search, std::size_t limit, std::size_t files);

}  // namespace kelvo::analysis
