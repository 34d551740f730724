#pragma once
// The settings stores' files: their one envelope ({payload, version 1}), the quiet read of the
// stores that live only in their file, and the one way each is replaced.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "kelvo/json.hpp"

namespace kelvo::settings {

// The entries of a store that lives only in its file (the recent documents, the thumbnails), read
// afresh on every use: the objects of the payload array that carry every member of
// `required_texts` as text. Anything else reads as no entries, without a word: no file, a file that
// cannot be read or parsed, another version, no payload array. An empty path is a store not in use.
std::vector<json> quiet_read(const std::filesystem::path& path, std::string_view payload_name,
                             std::initializer_list<std::string_view> required_texts);

// A file's `version` is understood when it is a JSON number equal to 1 (1 and 1.0 alike).
bool is_store_version_one(const json* version);
// The version as a warning names it: "missing", the compact JSON of a number or a text (a text
// keeps its quotes), or "not a number".
std::string store_version_text(const json* version);

// The whole text of a store file: {payload, version 1}, two-space indentation, members in
// ascending byte order, UTF-8 unescaped, one final line feed.
std::string store_file_text(std::string_view payload_name, json payload);
// How every store file is replaced: six tries, the first retry after 20 ms and each wait doubled,
// no rescue copy beside the target.
files::AtomicWriteOptions store_write_options();
// Replaces the file with the text in one piece; empty on success, else the writer's sentence. The
// previous file stays as it was when the write fails. An empty path is a store not in use: nothing
// is written and nothing reported.
std::string write_store_file(const std::filesystem::path& path, std::string_view text);

// A store whose file is rewritten whole and keeps what it does not know (the printers, the fit
// calibrations), as read before its entries are checked. A missing file, or one that holds JSON but
// no object, is an empty store; a version other than 1 is not understood and nothing else is read;
// a file that is there but cannot be read or parsed (a number past a double included) is not
// readable, so that a change refuses to replace it.
struct KeptStoreRead {
  bool understood = true;
  bool readable = true;
  json extra = json::object();      // top-level members other than the payload and "version"
  json entries = json::array();     // the payload, when it is an array
};
KeptStoreRead read_kept_store(const std::filesystem::path& path, std::string_view payload_name);

}  // namespace kelvo::settings
