// The font folders, the scan that lists their fonts, and the process-wide cache of names read
// from each file.
#include "sketch/fonts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "base/platform.hpp"
#include "font_face.hpp"

namespace kelvo::sketch {
namespace {

namespace fs = std::filesystem;

// What the cache keeps per path. Size and time identify the file's state. An unreadable font is
// kept as well, so a damaged file is not opened again on every scan.
struct FontFaceInfo {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  bool readable = false;
  std::string family;
  std::string style;
};

// Guards font_cache, which must be used only while this is held. A function-local static is built
// on first use, whatever order other statics start in.
std::mutex& font_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Never emptied: an entry is replaced when its file's size or modification time changes.
std::map<std::string, FontFaceInfo>& font_cache() {
  static std::map<std::string, FontFaceInfo> cache;
  return cache;
}

// An unset variable and an empty one look the same to callers.
std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Takes the sequence length from the lead byte and requires that many continuation bytes: 0xE2
// asks for 3 bytes in all, while a stray 0x80 or a cut-off sequence fails.
bool valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Folds ASCII capitals only, so `.TTF` matches whatever the locale.
bool font_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

void read_face_names(const std::string& path, FontFaceInfo& info) {
  std::vector<unsigned char> bytes;
  FontFace face;
  info.readable = read_file_bytes(path, bytes) && face.open(std::move(bytes));
  if (!info.readable) return;
  // Names 16 and 17 are the typographic family and style, which many fonts omit; 1 and 2 are the
  // older pair. The last resort is the file's stem, so a readable font always gets a style and a
  // family to list.
  info.family = face.font_name_string(16);
  if (info.family.empty()) info.family = face.font_name_string(1);
  if (info.family.empty()) info.family = fs::path(path).stem().string();
  info.style = face.font_name_string(17);
  if (info.style.empty()) info.style = face.font_name_string(2);
  if (info.style.empty()) info.style = "Regular";
}

}  // namespace

// KELVO_FONT_DIRS replaces the standard folders instead of adding to them.
std::vector<std::string> font_directories() {
  std::vector<std::string> folders;
  const std::string listed = environment_text("KELVO_FONT_DIRS");
  if (!listed.empty()) {
    std::size_t from = 0;
    while (from <= listed.size()) {
      // With no further separator `to` becomes the text's length, and the next `from` passes it
      // and ends the loop. Empty pieces are skipped: `/a;;/b` gives `/a` and `/b`.
      const std::size_t to = std::min(listed.find(';', from), listed.size());
      if (to > from) folders.push_back(listed.substr(from, to - from));
      from = to + 1;
    }
    return folders;
  }
  folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  const std::string data_home = environment_text("XDG_DATA_HOME");
  const std::string home = environment_text("HOME");
  if (!data_home.empty()) {
    folders.push_back(data_home + "/fonts");
  } else if (!home.empty()) {
    folders.push_back(home + "/.local/share/fonts");
  }
  if (!home.empty()) folders.push_back(home + "/.fonts");
  return folders;
}

// An empty file counts as a failure, and `bytes` is left alone on false.
bool read_file_bytes(const std::string& path, std::vector<unsigned char>& bytes) {
  const platform::RegularFileRead file = platform::read_regular_file(path, kMaxFontFileBytes);
  if (file.status != platform::RegularFileRead::read || file.contents.empty()) return false;
  bytes.assign(file.contents.begin(), file.contents.end());
  return true;
}

// Holds the lock for the whole scan, file reads included, so concurrent scans wait and then find
// the cache filled.
std::vector<FontEntry> scan_fonts(const std::vector<std::string>& folders) {
  const std::lock_guard<std::mutex> lock(font_mutex());
  auto& cache = font_cache();
  std::vector<FontEntry> entries;
  // Counts candidate files across all folders, even ones that turn out unreadable, so the limit
  // bounds the work and not just the result.
  std::size_t taken = 0;
  for (const std::string& folder : folders) {
    if (taken >= kMaxScannedFonts) break;
    std::error_code ec;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
      if (ec || taken >= kMaxScannedFonts) break;
      // Entries directly in the folder have depth 0. With a limit of 3, folders at depth 2 are
      // seen but not entered.
      if (walk.depth() >= kMaxFontFolderDepth - 1) walk.disable_recursion_pending();
      const fs::path& path = walk->path();
      struct stat status {};
      // lstat does not follow links, so a symbolic link is skipped even when it points to a font.
      if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      if (!font_extension(path)) continue;
      const auto size = static_cast<std::uint64_t>(status.st_size);
      if (size < 1 || size > kMaxFontFileBytes) continue;
      ++taken;
      const std::string text = path.string();
      // A path that is not UTF-8 could not be sent to a client.
      if (!valid_utf8(text)) continue;
      const std::int64_t modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
      // A new entry has size 0, which the size test above rules out for a real file, so it always
      // differs and gets read. The reset clears old names before reading.
      FontFaceInfo& info = cache[text];
      if (info.size != size || info.modified != modified) {
        info = FontFaceInfo{size, modified, false, {}, {}};
        read_face_names(text, info);
      }
      if (info.readable) entries.push_back({text, info.family, info.style});
    }
  }
  // The path breaks ties between equal names, so the order does not depend on how the folders were
  // walked.
  std::sort(entries.begin(), entries.end(), [](const FontEntry& a, const FontEntry& b) {
    return std::tie(a.family, a.style, a.path) < std::tie(b.family, b.style, b.path);
  });
  return entries;
}

}  // namespace kelvo::sketch
