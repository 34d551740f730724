/*
 * Remembers the shape descriptors of the bodies in document files, so that they can be looked up
 * by path and scheme while the file's size and write time are unchanged. The text form is read
 * with a check on each member, and an entry that fails is dropped without touching the others. A
 * caller takes a stamp with file_stamp, asks find, adds new results with put and stores the list
 * with save_shape_index.
 */
#include "stores/shape_index.hpp"

#include "shape_index_rows.hpp"

#include <algorithm>
#include <system_error>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "stores/recent_documents.hpp"
#include "stores/store_files.hpp"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

// Five thousand files of a few dozen bodies each, every body a histogram of 32 numbers.
constexpr std::size_t max_shape_index_bytes = 256u << 20;

// The stamp is left out of an entry's identity on purpose: a changed document then replaces its
// old entry in put and does not stand beside it. Entries for different schemes live side by side.
bool shape_entry_matches(const ShapeIndexFile& file, const fs::path& path, const std::string& scheme) {
  return file.scheme == scheme && same_document_path(file.path, path);
}

// The JSON library keeps signed and unsigned integers as separate kinds, and a value that is not
// negative may be held as either, so both are accepted.
bool is_unsigned_json(const json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The pointer leads into the object and lasts no longer than it. Null means the member is missing;
// a member holding JSON null gives a pointer.
const json* member_of(const json& object, const char* name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The kinds of all members are checked before a value is taken, so the conversions further down
// cannot throw on a wrong kind.
std::optional<ShapeIndexFile> shape_file_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* path = member_of(value, "path");
  const json* size = member_of(value, "size");
  const json* write_time = member_of(value, "writeTime");
  const json* scheme = member_of(value, "scheme");
  const json* bodies = member_of(value, "bodies");
  if (!path || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  if (!size || !is_unsigned_json(*size) || !write_time || !write_time->is_number_integer()) return std::nullopt;
  if (!scheme || !scheme->is_string() || !bodies || !bodies->is_array()) return std::nullopt;
  // A write time past the signed range cannot be one this platform reported.
  if (write_time->is_number_unsigned() && write_time->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  ShapeIndexFile file;
  // The same normal form as put gives, so entries from the file and new ones are spelled alike.
  file.path = fs::path(path->get<std::string>()).lexically_normal();
  file.size = size->get<std::uint64_t>();
  file.write_time = write_time->get<std::int64_t>();
  file.scheme = scheme->get<std::string>();
  file.bodies.reserve(bodies->size());
  for (const json& body : *bodies) {
    std::optional<ShapeBodyRecord> record = shape_body_from_json(body);
    // One bad body drops the whole entry. A shortened list of bodies would pass for the complete
    // result of that document.
    if (!record) return std::nullopt;
    file.bodies.push_back(std::move(*record));
  }
  return file;
}

}  // namespace

// Null means either that nothing is stored or that the stored entry is out of date: an entry with
// size 100 and write time 5 is not returned for a stamp of 100 and 6. The pointer leads into
// files, so a later put may invalidate it.
const ShapeIndexFile* ShapeIndex::find(const fs::path& path, const FileStamp& stamp, const std::string& scheme_text) const {
  for (const ShapeIndexFile& file : files) {
    if (!shape_entry_matches(file, path, scheme_text)) continue;
    return file.size == stamp.size && file.write_time == stamp.write_time ? &file : nullptr;
  }
  return nullptr;
}

void ShapeIndex::put(ShapeIndexFile file) {
  // Normalized before the erase below, which compares against this path.
  file.path = file.path.lexically_normal();
  std::erase_if(files, [&](const ShapeIndexFile& entry) { return shape_entry_matches(entry, file.path, file.scheme); });
  // New entries go to the front, so the cut on the next line removes those that were put longest
  // ago.
  files.insert(files.begin(), std::move(file));
  if (files.size() > max_shape_index_files) files.resize(max_shape_index_files);
}

json shape_body_to_json(const ShapeBodyRecord& record) {
  json object = {{"body", record.body}, {"index", record.index}, {"name", record.name}};
  // A row carries either the three descriptor members or a reason. shape_body_from_json tells the
  // two apart by whether "histogram" is there.
  if (record.descriptor) {
    object["histogram"] = record.descriptor->histogram;
    object["meanDistance"] = record.descriptor->mean_distance;
    object["area"] = record.descriptor->area;
  } else {
    object["reason"] = record.reason;
  }
  return object;
}

std::optional<ShapeBodyRecord> shape_body_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* body = member_of(value, "body");
  const json* index = member_of(value, "index");
  const json* name = member_of(value, "name");
  if (!body || !body->is_string() || !index || !is_unsigned_json(*index) || !name || !name->is_string()) {
    return std::nullopt;
  }
  ShapeBodyRecord record{body->get<std::string>(), index->get<std::uint64_t>(), name->get<std::string>(), {}, {}};
  const json* histogram = member_of(value, "histogram");
  if (!histogram) {
    const json* reason = member_of(value, "reason");
    // A body without a histogram has to say why, so a missing or empty reason makes the row
    // invalid.
    if (!reason || !reason->is_string() || reason->get_ref<const std::string&>().empty()) return std::nullopt;
    record.reason = reason->get<std::string>();
    return record;
  }
  const json* mean = member_of(value, "meanDistance");
  const json* area = member_of(value, "area");
  // The length must be exactly 32, since the loop below reads that many bins by index.
  if (!histogram->is_array() || histogram->size() != 32 || !mean || !mean->is_number() || !area || !area->is_number()) {
    return std::nullopt;
  }
  ShapeDescriptor descriptor;
  for (std::size_t bin = 0; bin < 32; ++bin) {
    if (!(*histogram)[bin].is_number()) return std::nullopt;
    descriptor.histogram[bin] = (*histogram)[bin].get<double>();
  }
  descriptor.mean_distance = mean->get<double>();
  descriptor.area = area->get<double>();
  // Written as a negation so that a NaN would be refused along with zero and negative distances.
  if (!(descriptor.mean_distance > 0)) return std::nullopt;
  record.descriptor = descriptor;
  return record;
}

// An empty path, a file that cannot be read and an index without entries all look the same to the
// caller: an empty list.
std::vector<ShapeIndexFile> read_shape_index(const fs::path& path) {
  if (path.empty()) return {};
  platform::RegularFileRead read = platform::read_regular_file(path, max_shape_index_bytes);
  if (read.status != platform::RegularFileRead::read) return {};
  return shape_index_from_text(read.contents);
}

std::vector<ShapeIndexFile> shape_index_from_text(std::string_view text) {
  std::vector<ShapeIndexFile> files;
  std::optional<json> root = parse_json_capped(text);
  if (!root || !root->is_object()) return files;
  const json* version = member_of(*root, "version");
  const json* list = member_of(*root, "files");
  // The version may be written 1 or 1.0. With another version no entry is looked at.
  if (!version || !version->is_number() || version->get<double>() != 1.0 || !list || !list->is_array()) return files;
  for (const json& element : *list) {
    if (std::optional<ShapeIndexFile> file = shape_file_from_json(element)) files.push_back(std::move(*file));
  }
  return files;
}

std::string shape_index_text(const std::vector<ShapeIndexFile>& files) {
  json list = json::array();
  for (const ShapeIndexFile& file : files) {
    json bodies = json::array();
    for (const ShapeBodyRecord& record : file.bodies) bodies.push_back(shape_body_to_json(record));
    list.push_back({{"bodies", std::move(bodies)},
                    {"path", path_to_utf8(file.path)},
                    {"scheme", file.scheme},
                    {"size", file.size},
                    {"writeTime", file.write_time}});
  }
  // Unlike the settings stores, no indentation is asked for, and each histogram alone has 32
  // numbers.
  return dump_json(json{{"files", std::move(list)}, {"version", 1}}) + "\n";
}

files::AtomicWriteResult save_shape_index(const std::vector<ShapeIndexFile>& files_to_save, const fs::path& path) {
  // An empty path means the index is not kept on disk. It reports the status of a successful
  // replacement, so callers need no special case.
  if (path.empty()) return {files::AtomicWriteResult::replaced, {}, {}, false, {}, {}, {}};
  return files::atomic_write(path, shape_index_text(files_to_save), settings::store_write_options());
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  // The write time is the raw tick count of the filesystem clock. It serves for comparing two
  // stamps for equality, not as a calendar time.
  return FileStamp{static_cast<std::uint64_t>(size), static_cast<std::int64_t>(written.time_since_epoch().count())};
}

}  // namespace kelvo
