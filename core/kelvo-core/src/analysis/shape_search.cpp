#include "analysis/shape_search.hpp"

#include <algorithm>
#include <cmath>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/messages.hpp"
#include "reply_rounding.hpp"
#include "stores/shape_index.hpp"

namespace kelvo::analysis {

namespace fs = std::filesystem;

namespace {

constexpr MessageTemplate cannot_open{"shape_search_skip.unreadable",
                                      "Kelvo could not open the file - another program may hold it."};
constexpr MessageTemplate too_large{"shape_search_skip.too_large",
                                    "It is larger than the {limit} bytes a Kelvo document can be, so it was not read."};

json match_json(const ShapeMatch& match, double probe_size) {
  return {{"path", match.path ? json(*match.path) : json(nullptr)},
          {"body", match.body},
          {"name", match.name},
          {"distance", snapped(match.distance, 1e-4)},
          {"size", snapped(match.size, 1e-3)},
          {"sizeRatio", snapped(match.size / probe_size, 1e-4)}};
}

void search_shape_file(ShapeSearch& search, const fs::path& file, const FileRebuild& rebuild,
                       const FileSearchOptions& options, ShapeIndex* index) {
  const std::string path_text = path_to_utf8(file);
  std::optional<FileStamp> stamp;
  if (index) {
    stamp = file_stamp(file);
    if (stamp) {
      if (const ShapeIndexFile* entry = index->find(file, *stamp, index->scheme)) {
        compare_candidates(search, entry->bodies, path_text, {});
        index->touch(file, index->scheme);
        ++index->files_from_index;
        index->changed = true;
        return;
      }
    }
  }
  platform::RegularFileRead read = platform::read_regular_file(file, options.max_file_bytes);
  if (read.status == platform::RegularFileRead::too_large) {
    search.skipped.push_back(skipped_file_entry(
        path_text, file_skip("unreadable", too_large, {{"limit", std::to_string(options.max_file_bytes)}})));
    return;
  }
  if (read.status != platform::RegularFileRead::read) {
    search.skipped.push_back(skipped_file_entry(path_text, file_skip("unreadable", cannot_open)));
    return;
  }
  std::variant<std::vector<ShapeCandidate>, FileSkip> rebuilt = rebuild(file, read.contents);
  read.contents = {};
  if (const FileSkip* skip = std::get_if<FileSkip>(&rebuilt)) {
    search.skipped.push_back(skipped_file_entry(path_text, *skip));
    return;
  }
  std::vector<ShapeCandidate>& candidates = std::get<std::vector<ShapeCandidate>>(rebuilt);
  compare_candidates(search, candidates, path_text, {});
  if (index && stamp) {
    index->put({file, stamp->size, stamp->write_time, index->scheme, std::move(candidates)});
    index->changed = true;
  }
}

}  // namespace

bool match_before(const ShapeMatch& a, const ShapeMatch& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.path.has_value() != b.path.has_value()) return !a.path.has_value();
  if (a.path && *a.path != *b.path) return *a.path < *b.path;
  return a.index < b.index;
}

void sort_matches(std::vector<ShapeMatch>& matches) { std::sort(matches.begin(), matches.end(), match_before); }

void compare_candidates(ShapeSearch& search, const std::vector<ShapeCandidate>& candidates,
                        const std::optional<std::string>& path, std::string_view excluded) {
  for (const ShapeCandidate& candidate : candidates) {
    if (!excluded.empty() && candidate.body == excluded) continue;
    if (candidate.descriptor) {
      search.matches.push_back({path, candidate.body, candidate.index, candidate.name,
                                d2_distance(search.probe, *candidate.descriptor), candidate.descriptor->mean_distance});
    } else {
      search.not_compared.push_back(
          {{"path", path ? json(*path) : json(nullptr)}, {"body", candidate.body}, {"reason", candidate.reason}});
    }
  }
}

FileSkip file_skip(std::string reason, const MessageTemplate& message, json args) {
  return {std::move(reason), render_message(message.text, args), std::string(message.id), std::move(args)};
}

json skipped_file_entry(std::string_view path, const FileSkip& skip) {
  json entry = {{"path", path}, {"reason", skip.reason}, {"message", skip.message}};
  if (!skip.message_id.empty()) entry["messageId"] = skip.message_id;
  if (skip.message_args.is_object() && !skip.message_args.empty()) entry["messageArgs"] = skip.message_args;
  return entry;
}

void search_shape_files(ShapeSearch& search, const std::vector<fs::path>& files, const FileRebuild& rebuild,
                        const FileSearchOptions& options) {
  if (files.empty()) return;
  std::optional<ShapeIndex> index;
  if (!options.index_file.empty()) {
    index.emplace();
    index->files = read_shape_index(options.index_file);
    index->scheme = options.scheme;
  }
  for (const fs::path& file : files) search_shape_file(search, file, rebuild, options, index ? &*index : nullptr);
  if (!index) return;
  search.files_from_index = index->files_from_index;
  // The index is a cache: a write that fails costs the next search its rebuilds, nothing else.
  if (index->changed) save_shape_index(index->files, options.index_file);
}

json shape_search_reply(ShapeSearch search, std::string_view probe_body, std::size_t limit, std::size_t files) {
  sort_matches(search.matches);
  const std::size_t compared = search.matches.size();
  const double probe_size = search.probe.mean_distance;
  json matches = json::array();
  for (std::size_t i = 0; i < std::min(limit, compared); ++i) matches.push_back(match_json(search.matches[i], probe_size));
  const std::size_t skipped = search.skipped.size();
  return {{"body", probe_body},
          {"size", snapped(probe_size, 1e-3)},
          {"units", "mm"},
          {"matches", std::move(matches)},
          {"compared", compared},
          {"filesSearched", files >= skipped ? files - skipped : 0},
          {"filesFromIndex", search.files_from_index},
          {"skipped", std::move(search.skipped)},
          {"notCompared", std::move(search.not_compared)}};
}

}  // namespace kelvo::analysis
