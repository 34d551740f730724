#pragma once
// The stamped copies a save keeps of the file it replaces, beside it: "<file>.<stamp>[-N].bak",
// newest files.backupCount of them; and the name a document takes from the file it belongs to.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::bus {

struct BackupEntry {
  std::filesystem::path path;
  std::string stamp;       // "20260503-093005"
  std::int32_t copy = 1;   // 1 when the name has no copy suffix
  std::string saved_at;    // "2026-05-03T09:30:05Z"
  std::uint64_t bytes = 0;  // 0 when the size could not be read
};

struct BackupResult {
  std::filesystem::path backup;  // empty when no copy was made
  std::int32_t kept = 0;
  std::string warning;  // empty unless the copy failed
};

// A regular file at the path itself: a link is not followed, so what is read or copied is never a
// file the path only points at.
bool is_plain_file(const std::filesystem::path& path);

// The suffix "-<copy>" only from copy 2 on.
std::filesystem::path backup_path(const std::filesystem::path& document, std::string_view stamp, std::int32_t copy);
// "2026-05-03T09:30:05Z" of "20260503-093005"; a shorter text throws std::invalid_argument.
std::string backup_time_text(std::string_view stamp);
bool parse_backup_name(std::string_view file_name, std::string_view document_name, std::string& stamp,
                       std::int32_t& copy);
// Newest first. Only regular files count: a link named like a backup is not one.
std::vector<BackupEntry> list_backups(const std::filesystem::path& document);
// Copies the file about to be replaced to a stamped sibling (when `keep` is above 0), then deletes
// all but the newest `keep` backups. A failed copy is a warning: it never stops the save. The copy
// is stamped with `stamp` ("20260503-093005"), the present second when it is empty.
BackupResult back_up_before_save(const std::filesystem::path& document, std::int64_t keep, std::string stamp = {});
// "bracket" for bracket.kelvo and for its backups; otherwise the file's stem.
std::string document_name_for_path(const std::filesystem::path& path);

}  // namespace kelvo::bus
