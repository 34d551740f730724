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
#include "kelvo/json.hpp"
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

struct ShapeSearch {
  ShapeDescriptor probe;
  std::vector<ShapeMatch> matches;
  json not_compared = json::array();  // {path, body, reason} per body without a signature
  json skipped = json::array();       // {path, reason, message, messageId?, messageArgs?} per file
  std::uint64_t files_from_index = 0;
};

// Every candidate but `excluded` ranked against the probe, or listed as not compared.
void compare_candidates(ShapeSearch& search, const std::vector<ShapeCandidate>& candidates,
                        const std::optional<std::string>& path, std::string_view excluded);

// Why a file was not searched: "unreadable" or "doesNotReplay", with the sentence that says so, the
// id of its template when it is still that template's rendering (empty otherwise) and its
// arguments.
struct FileSkip {
  std::string reason;
  std::string message;
  std::string message_id;
  json message_args = json::object();
};
FileSkip file_skip(std::string reason, const MessageTemplate& message, json args = json::object());
json skipped_file_entry(std::string_view path, const FileSkip& skip);

// What rebuilding a file's text found: its bodies as candidates, or why it could not be searched.
using FileRebuild =
    std::function<std::variant<std::vector<ShapeCandidate>, FileSkip>(const std::filesystem::path& file,
                                                                      std::string_view text)>;

struct FileSearchOptions {
  std::filesystem::path index_file;  // empty: no index is read or written
  std::string scheme;                // of the signatures the index may answer with
  std::size_t max_file_bytes = 0;    // a larger file is skipped unread
};

// Searches the files in order, each answered from the index while its size and write time match
// or else read and rebuilt; the index is read at most once and written once, when it changed.
void search_shape_files(ShapeSearch& search, const std::vector<std::filesystem::path>& files,
                        const FileRebuild& rebuild, const FileSearchOptions& options);

// The reply: the probe's size, the first `limit` matches, how many were compared, how many files
// were searched and answered from the index, and what was skipped or not compared.
json shape_search_reply(ShapeSearch search, std::string_view probe_body, std::size_t limit, std::size_t files);

}  // namespace kelvo::analysis
