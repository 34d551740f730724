#pragma once
// The list behind "Open Recent": the documents most recently saved or opened, newest first. It
// lives only in its file, read afresh for every use and rewritten whole after every change.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo {

struct RecentEntry {
  std::filesystem::path path;  // as the saving or opening command spelled it
  std::string openedAt;

  bool operator==(const RecentEntry&) const = default;
};

// Two spellings name one document when they differ only in the kind or doubling of separators and
// in "." or ".." elements; letter case counts. Nothing on disk is consulted.
bool same_document_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The entries in file order; a missing or damaged file, or a damaged entry, reads as nothing.
std::vector<RecentEntry> read_recent_list(const std::filesystem::path& file);
// The first `count` entries; none without reading the file when `count` is 0 or less.
std::vector<RecentEntry> recent_documents(const std::filesystem::path& file, std::int64_t count);
std::string serialize_recent_list(const std::vector<RecentEntry>& entries);
// Puts the document first (once), keeps at most `cap` entries and rewrites the file. Empty on
// success, else the sentence that says the list could not be updated.
std::string record_recent_document(const std::filesystem::path& file, const std::filesystem::path& document,
                                   const std::string& opened_at, std::int64_t cap);

}  // namespace kelvo
