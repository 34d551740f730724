/*
 * Keeps the list of recent documents in a JSON file, newest first. No list is held in memory: a
 * read goes to the file through settings::quiet_read, and a change reads the list, edits it and
 * writes it back whole under one lock. Whether two paths mean the same document is decided from
 * their text alone, without looking at the disk.
 */
#include "stores/recent_documents.hpp"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "base/build_info.hpp"
#include "stores/store_files.hpp"
#include "kelvo/json.hpp"

namespace kelvo {

namespace {

// A path reduced to what is compared. "/a/./b//../c" becomes rooted with the elements a and c,
// equal to "\a\c". Letter case counts, and links are not resolved.
struct LexicalPath {
  bool rooted = false;
  std::vector<std::string> elements;

  bool operator==(const LexicalPath&) const = default;
};

// Both separators count: a list written by another system of ours spells paths with backslashes.
LexicalPath lexical_form(std::string_view text) {
  LexicalPath form;
  form.rooted = !text.empty() && (text.front() == '/' || text.front() == '\\');
  std::size_t start = 0;
  // The bound includes the size itself, so a text ending in a separator gets one last pass with an
  // empty element, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view element = text.substr(start, end - start);
    if (element == "..") {
      // A ".." cancels the element before it. With none to cancel it is kept in a relative path,
      // so "a/../../b" gives .. and b, and dropped at a root, so "/../b" gives b.
      if (!form.elements.empty() && form.elements.back() != "..") {
        form.elements.pop_back();
      } else if (!form.rooted) {
        form.elements.emplace_back(element);
      }
    } else if (!element.empty() && element != ".") {
      form.elements.emplace_back(element);
    }
    start = end + 1;
  }
  return form;
}

}  // namespace

bool same_document_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return lexical_form(path_to_utf8(a)) == lexical_form(path_to_utf8(b));
}

std::vector<RecentEntry> read_recent_list(const std::filesystem::path& file) {
  std::vector<RecentEntry> entries;
  for (const json& element : settings::quiet_read(file, "recent", {"path", "openedAt"})) {
    // The subscripts and text access rely on quiet_read having passed only objects that carry both
    // members as text.
    const std::string& path = element["path"].get_ref<const std::string&>();
    if (path.empty()) continue;
    entries.push_back({std::filesystem::path(path), element["openedAt"].get<std::string>()});
  }
  return entries;
}

std::vector<RecentEntry> recent_documents(const std::filesystem::path& file, std::int64_t count) {
  // Must come before the cast below, where a negative count would turn into a huge unsigned one
  // and return the whole list.
  if (count <= 0) return {};
  std::vector<RecentEntry> entries = read_recent_list(file);
  if (entries.size() > static_cast<std::uint64_t>(count)) entries.resize(static_cast<std::size_t>(count));
  return entries;
}

std::string serialize_recent_list(const std::vector<RecentEntry>& entries) {
  json list = json::array();
  for (const RecentEntry& entry : entries) list.push_back({{"openedAt", entry.openedAt}, {"path", path_to_utf8(entry.path)}});
  return settings::store_file_text("recent", std::move(list));
}

std::string record_recent_document(const std::filesystem::path& file, const std::filesystem::path& document,
                                   const std::string& opened_at, std::int64_t cap) {
  // Saves and opens note their files from their documents' roads, several at once: each reads the
  // list and writes it back whole, so one at a time, or one would drop another's entry.
  static std::mutex one_at_a_time;
  // Held from the read to the end of the write; releasing it between them would let another call's
  // entry be lost.
  const std::lock_guard lock(one_at_a_time);
  std::vector<RecentEntry> entries = read_recent_list(file);
  std::erase_if(entries, [&document](const RecentEntry& entry) { return same_document_path(entry.path, document); });
  // With a cap of 3 and the list a, b, c, recording b gives b, a, c, and recording d gives d, a,
  // b. A cap of zero or less adds nothing and empties the list.
  if (cap > 0) entries.insert(entries.begin(), RecentEntry{document, opened_at});
  const std::size_t kept = static_cast<std::size_t>(std::max<std::int64_t>(cap, 0));
  if (entries.size() > kept) entries.resize(kept);
  std::string failure = settings::write_store_file(file, serialize_recent_list(entries));
  if (failure.empty()) return {};
  return "The list of recent documents could not be updated at " + path_to_utf8(file) + " (" + failure +
         "). Your work was not affected. Check that the folder is writable if you want Kelvo to remember recent "
         "files.";
}

}  // namespace kelvo
