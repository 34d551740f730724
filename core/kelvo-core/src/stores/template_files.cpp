/*
 * Lists the regular files directly inside one folder whose extension is .kelvo in any letter case,
 * each as its path and its stem, in a fixed order. A blank or unopenable folder gives an empty
 * list, but an error partway through the walk throws, so a list cut short is not mistaken for a
 * full one.
 */
#include "stores/template_files.hpp"

#include <algorithm>
#include <system_error>

#include "base/build_info.hpp"

namespace kelvo {

namespace fs = std::filesystem;

// Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through as they are.
std::string to_lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<TemplateFile> list_document_files(const fs::path& folder) {
  std::vector<TemplateFile> files;
  if (folder.empty()) return files;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error) return files;
  for (const fs::directory_iterator end; entry != end;) {
    std::error_code status_error;
    // path::extension already leaves ".kelvo" alone, "." and ".." without an extension.
    const fs::path name = entry->path().filename();
    // An entry whose status cannot be read is skipped and the walk goes on.
    if (entry->is_regular_file(status_error) && !status_error && to_lower_ascii(path_to_utf8(name.extension())) == ".kelvo") {
      files.push_back({entry->path(), path_to_utf8(name.stem())});
    }
    entry.increment(error);
    if (error) throw fs::filesystem_error("directory_iterator::operator++", folder, error);
  }
  // Directory order is unspecified. Equal stems, as in a.kelvo and a.KELVO, are ordered by path.
  std::sort(files.begin(), files.end(), [](const TemplateFile& a, const TemplateFile& b) {
    if (a.name != b.name) return a.name < b.name;
    return path_to_utf8(a.path) < path_to_utf8(b.path);
  });
  return files;
}

}  // namespace kelvo
