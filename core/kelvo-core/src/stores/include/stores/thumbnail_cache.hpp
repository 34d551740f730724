#pragma once
// The preview pictures of documents, a cache beside the recent list ("thumbnails.json"): read
// afresh for every use, rewritten whole after every change. The newest `cap` pictures are kept,
// and the pictures of templates besides them for as long as the templates lie in their folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

struct ThumbnailEntry {
  std::filesystem::path path;  // the document, as the storing command was given it
  std::string image;           // the PNG as standard base64 with padding
  std::string savedAt;

  bool operator==(const ThumbnailEntry&) const = default;
};

// The entries in file order; an entry without a non-empty path and image, or without a savedAt
// text, is passed over, and a missing or damaged file reads as no entries.
std::vector<ThumbnailEntry> read_thumbnail_cache(const std::filesystem::path& file);
std::optional<ThumbnailEntry> find_thumbnail(const std::vector<ThumbnailEntry>& entries,
                                             const std::filesystem::path& document);
bool contains_document_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& document);
std::string serialize_thumbnail_cache(const std::vector<ThumbnailEntry>& entries);
// Puts the picture first (replacing the document's earlier one), prunes to `cap` unpinned pictures
// and rewrites the file. Empty on success, else the store writer's sentence. `kept`, when given,
// receives the number of pictures the rewritten file holds, so a caller need not read it back.
std::string record_thumbnail(const std::filesystem::path& file, const std::filesystem::path& document,
                             const std::string& image, const std::string& saved_at, std::int64_t cap,
                             const std::vector<std::filesystem::path>& pinned, std::size_t* kept = nullptr);

}  // namespace kelvo
