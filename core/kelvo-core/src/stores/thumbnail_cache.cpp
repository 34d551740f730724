/*
 * Keeps document thumbnails in one store file as a list with the latest recorded first. Recording
 * reads the whole list, edits it in memory and writes it back, and lookups work on a list already
 * read. Documents are matched by same_document_path, not by comparing path text. Pinned documents
 * stay outside the cap.
 */
#include "stores/thumbnail_cache.hpp"

#include <algorithm>

#include "base/build_info.hpp"
#include "stores/recent_documents.hpp"
#include "stores/store_files.hpp"
#include "kelvo/json.hpp"

namespace kelvo {

std::vector<ThumbnailEntry> read_thumbnail_cache(const std::filesystem::path& file) {
  std::vector<ThumbnailEntry> entries;
  // get_ref throws on a value that is not a string, so this loop relies on quiet_read handing back
  // elements whose three named fields are strings. The strings are moved out, since the elements
  // are dropped afterwards.
  for (json& element : settings::quiet_read(file, "thumbnails", {"path", "image", "savedAt"})) {
    std::string& path = element["path"].get_ref<std::string&>();
    std::string& image = element["image"].get_ref<std::string&>();
    if (path.empty() || image.empty()) continue;
    entries.push_back({std::filesystem::path(std::move(path)), std::move(image),
                       std::move(element["savedAt"].get_ref<std::string&>())});
  }
  return entries;
}

// Returns a copy, so the result outlives the list. The first match wins, which is the latest one
// in a recorded list.
std::optional<ThumbnailEntry> find_thumbnail(const std::vector<ThumbnailEntry>& entries,
                                             const std::filesystem::path& document) {
  for (const ThumbnailEntry& entry : entries) {
    if (same_document_path(entry.path, document)) return entry;
  }
  return std::nullopt;
}

bool contains_document_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& document) {
  return std::any_of(paths.begin(), paths.end(),
                     [&document](const std::filesystem::path& path) { return same_document_path(path, document); });
}

std::string serialize_thumbnail_cache(const std::vector<ThumbnailEntry>& entries) {
  json list = json::array();
  for (const ThumbnailEntry& entry : entries) {
    list.push_back({{"image", entry.image}, {"path", path_to_utf8(entry.path)}, {"savedAt", entry.savedAt}});
  }
  return settings::store_file_text("thumbnails", std::move(list));
}

std::string record_thumbnail(const std::filesystem::path& file, const std::filesystem::path& document,
                             const std::string& image, const std::string& saved_at, std::int64_t cap,
                             const std::vector<std::filesystem::path>& pinned, std::size_t* kept) {
  // The clamp comes before the cast: a cap of -1 would otherwise become a huge unsigned number and
  // keep everything.
  const std::size_t kept_unpinned = static_cast<std::size_t>(std::max<std::int64_t>(cap, 0));
  std::vector<ThumbnailEntry> entries = read_thumbnail_cache(file);
  // The old entry goes first, so recording a document again moves it to the front without leaving
  // a duplicate.
  std::erase_if(entries, [&document](const ThumbnailEntry& entry) { return same_document_path(entry.path, document); });
  // With a cap of 0 an unpinned document is not added, and its earlier entry is already gone.
  if (kept_unpinned > 0 || contains_document_path(pinned, document)) {
    entries.insert(entries.begin(), ThumbnailEntry{document, image, saved_at});
  }
  std::size_t unpinned = 0;
  // Counts unpinned entries from the front, so the oldest fall out. With a cap of 2 and unpinned
  // A, B and C around a pinned P, the list A, P, B, C becomes A, P, B. The counter is captured by
  // reference, so copies of the predicate share it.
  std::erase_if(entries, [&](const ThumbnailEntry& entry) {
    if (contains_document_path(pinned, entry.path)) return false;
    return ++unpinned > kept_unpinned;
  });
  // Set before the write, so the caller gets the count whatever the write returns.
  if (kept != nullptr) *kept = entries.size();
  return settings::write_store_file(file, serialize_thumbnail_cache(entries));
}

}  // namespace kelvo
