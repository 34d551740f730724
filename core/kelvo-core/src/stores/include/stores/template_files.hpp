#pragma once
// The templates folder: a template is any document file lying directly in it, named by its stem.
// Listed afresh for every use; nothing here creates the folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct TemplateFile {
  std::filesystem::path path;  // the folder joined with the file name
  std::string name;            // the file name without its extension, as UTF-8

  bool operator==(const TemplateFile&) const = default;
};

// Letters A to Z made lower case; every other byte, UTF-8 sequences included, unchanged.
std::string to_lower_ascii(std::string_view text);

// The regular files (links followed) directly in `folder` whose extension is ".kelvo" in any
// letter case, ordered by name in byte order, then by path. A folder that is missing, is a file or
// cannot be read lists nothing; a failure while stepping through the listing throws the
// filesystem error, so the command that was listing is refused rather than shown half a shelf.
std::vector<TemplateFile> list_document_files(const std::filesystem::path& folder);

}  // namespace kelvo
