/*
 * Before a save replaces a file, back_up_before_save copies it to a stamped sibling, then lists
 * the siblings and deletes those past the newest `keep`. backup_path builds the names and
 * parse_backup_name takes them apart, so a change to the format must be made in both, and in
 * document_name_for_path, which reads it a third time. Nothing is remembered between calls: the
 * folder's file names are the only record of which backups exist. Copy failures come back as text,
 * while a folder that stops being readable partway through listing throws.
 */
#include "backups.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"

namespace kelvo::bus {

namespace fs = std::filesystem;

namespace backups_detail {

constexpr std::size_t kStampLength = 15;
constexpr std::int32_t kLastBackupCopy = 99;

// False for empty text, so a copy suffix with nothing after its dash is refused.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the shape only, eight digits, a dash and six digits: "99999999-999999" passes though it
// is no date. The size test comes first, so text[8] is within range.
bool is_backup_stamp(std::string_view text) {
  return text.size() == kStampLength && all_digits(text.substr(0, 8)) && text[8] == '-' && all_digits(text.substr(9));
}

// Anything at all at the path, a dangling link included; a path that cannot be examined counts as
// free, as the copy to it will tell.
bool something_at(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

// Written as every file of the core is: whole or not at all, and never over what is no regular
// file. Streamed: the file replaced may be far larger than any document.
std::string copy_document(const fs::path& from, const fs::path& to) {
  files::AtomicWriteOptions options;
  options.attempts = 1;
  // The temporary's descriptor is filled by the copy; an empty return means success, which is what
  // the caller tests.
  const files::AtomicWriteResult written =
      files::atomic_write_with(to, [&](int fd) { return platform::copy_file_into(from, fd); }, options);
  if (written.status == files::AtomicWriteResult::replaced) return {};
  // The system's own words, as the warning has always carried them; the whole sentence otherwise.
  const MessageArgument* reason = written.arguments.find("reason");
  const std::string* text = reason ? std::get_if<std::string>(&reason->value) : nullptr;
  return text ? *text : written.message;
}

}  // namespace backups_detail

bool is_plain_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && status.type() == fs::file_type::regular;
}

// Appends to the whole file name and keeps its extension: bracket.kelvo with stamp 20260503-093005
// and copy 2 gives bracket.kelvo.20260503-093005-2.bak.
fs::path backup_path(const fs::path& document, std::string_view stamp, std::int32_t copy) {
  fs::path path = document;
  path += "." + std::string(stamp);
  if (copy >= 2) path += "-" + std::to_string(copy);
  path += ".bak";
  return path;
}

std::string backup_time_text(std::string_view stamp) {
  using namespace backups_detail;
  // Only the length is checked, since the fixed offsets below need it; digits are not verified and
  // characters past the fifteenth are ignored.
  if (stamp.size() < kStampLength) throw std::invalid_argument("a backup stamp has fifteen characters");
  const std::string text(stamp);
  return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + "T" + text.substr(9, 2) + ":" +
         text.substr(11, 2) + ":" + text.substr(13, 2) + "Z";
}

bool parse_backup_name(std::string_view file_name, std::string_view document_name, std::string& stamp,
                       std::int32_t& copy) {
  using namespace backups_detail;
  // 20 is the shortest tail: a dot, fifteen stamp characters and ".bak". The size test must stay
  // first, because the index after it and the cuts below rely on it.
  if (file_name.size() < document_name.size() + 20 || !file_name.starts_with(document_name) ||
      file_name[document_name.size()] != '.' || !file_name.ends_with(".bak")) {
    return false;
  }
  std::string_view part = file_name.substr(document_name.size() + 1);
  part.remove_suffix(4);
  if (part.size() < kStampLength || !is_backup_stamp(part.substr(0, kStampLength))) return false;
  std::int32_t number = 1;
  if (part.size() > kStampLength) {
    const std::string_view suffix = part.substr(kStampLength);
    // One to three digits after the dash, so std::stoi cannot overflow. "-12" gives copy 12;
    // "-1234" is no backup name.
    if (suffix.size() < 2 || suffix.size() > 4 || suffix[0] != '-' || !all_digits(suffix.substr(1))) return false;
    number = std::stoi(std::string(suffix.substr(1)));
  }
  // The outputs are written only once the whole name has matched; a false return leaves them as
  // they were.
  stamp = std::string(part.substr(0, kStampLength));
  copy = number;
  return true;
}

std::vector<BackupEntry> list_backups(const fs::path& document) {
  std::vector<BackupEntry> entries;
  const std::string name = path_to_utf8(document.filename());
  if (name.empty()) return entries;
  std::error_code error;
  fs::directory_iterator folder(document.parent_path(), error);
  // A folder that cannot be opened gives an empty list, unlike one that fails partway, which
  // throws.
  if (error) return entries;
  for (fs::directory_iterator end; folder != end; folder.increment(error)) {
    if (error) throw fs::filesystem_error("directory_iterator::operator++", document.parent_path(), error);
    const fs::path& path = folder->path();
    BackupEntry entry;
    if (!is_plain_file(path) || !parse_backup_name(path_to_utf8(path.filename()), name, entry.stamp, entry.copy)) {
      continue;
    }
    entry.path = path;
    entry.saved_at = backup_time_text(entry.stamp);
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(path, size_error);
    entry.bytes = size_error ? 0 : size;
    entries.push_back(std::move(entry));
  }
  // A failed increment turns the iterator into the end one, so the loop stops as if the folder
  // were finished. This test keeps a partial list from being taken for the whole, and throws
  // before anything is pruned.
  if (error) throw fs::filesystem_error("directory_iterator::operator++", document.parent_path(), error);
  // Stamps have a fixed width, so text order is time order. Copies compare as numbers, which puts
  // copy 10 ahead of copy 9 of the same second.
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.copy > b.copy;
  });
  return entries;
}

BackupResult back_up_before_save(const fs::path& document, std::int64_t keep, std::string stamp) {
  using namespace backups_detail;
  // A negative count would become a huge index when cast below, and nothing would be pruned.
  keep = std::max<std::int64_t>(keep, 0);
  BackupResult result;
  // A first save has no file to copy, and a link is not copied; neither gives a warning.
  if (keep > 0 && is_plain_file(document)) {
    if (stamp.empty()) stamp = backup_stamp_now();
    fs::path candidate = backup_path(document, stamp, 1);
    // Stops at the first free name. If copies 1 to 98 exist, the last pass sets copy 99 without
    // testing it, so the check below has to.
    for (std::int32_t copy = 2; copy <= kLastBackupCopy && something_at(candidate); ++copy) {
      candidate = backup_path(document, stamp, copy);
    }
    // Every name taken: the last is replaced, but only when it is a backup itself, never through a
    // link planted there.
    std::string failure = something_at(candidate) && !is_plain_file(candidate)
                              ? "every backup name of this second is taken"
                              : copy_document(document, candidate);
    if (failure.empty()) {
      result.backup = candidate;
    } else {
      result.warning = "The previous version of " + path_to_utf8(document.filename()) + " could not be backed up (" +
                       failure + "). It was saved anyway. Check the folder is writable if you want backups kept.";
    }
  }
  // Listed after the copy, so the new backup counts towards `keep`. Pruning runs even when no copy
  // was made, and with `keep` at 0 it removes every backup listed.
  const std::vector<BackupEntry> backups = list_backups(document);
  // The list is newest first: with five backups and `keep` 3, indexes 3 and 4 go.
  for (std::size_t index = static_cast<std::size_t>(keep); index < backups.size(); ++index) {
    std::error_code ignored;
    fs::remove(backups[index].path, ignored);
  }
  result.kept = static_cast<std::int32_t>(std::min<std::int64_t>(keep, static_cast<std::int64_t>(backups.size())));
  return result;
}

std::string document_name_for_path(const fs::path& path) {
  using namespace backups_detail;
  const std::string name = path_to_utf8(path.filename());
  // For bracket.kelvo.20260503-093005-2.bak, `stamp` becomes "20260503-093005-2" and `before`
  // "bracket.kelvo", giving "bracket". A .bak that does not fit falls through to the plain stem,
  // so notes.bak gives "notes".
  if (name.size() > 4 && name.ends_with(".bak")) {
    const std::string_view rest = std::string_view(name).substr(0, name.size() - 4);
    const std::size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
      const std::string_view stamp = rest.substr(dot + 1);
      const std::string_view before = rest.substr(0, dot);
      const bool stamped = stamp.size() >= kStampLength && is_backup_stamp(stamp.substr(0, kStampLength)) &&
                           (stamp.size() == kStampLength ||
                            (stamp[kStampLength] == '-' && all_digits(stamp.substr(kStampLength + 1))));
      // More than six characters, so a bare ".kelvo" does not yield an empty name.
      if (stamped && before.size() > 6 && before.ends_with(".kelvo")) {
        return std::string(before.substr(0, before.size() - 6));
      }
    }
  }
  return path_to_utf8(path.filename().stem());
}

}  // namespace kelvo::bus
