/*
 * Reads and writes the JSON files of the settings stores. The two readers share the version test
 * but treat trouble differently: quiet_read turns it into an empty list, while read_kept_store
 * reports it in flags, so that a caller can hold back from overwriting the file. For writing,
 * store_file_text makes the text and write_store_file puts it in place.
 */
#include "stores/store_files.hpp"

#include <optional>

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"

namespace kelvo::settings {

namespace fs = std::filesystem;

namespace {

// The quiet stores carry pictures: fifty previews of a few hundred kilobytes each, and the pinned
// templates beside them, stay well below it.
constexpr std::size_t max_quiet_store_bytes = 64u << 20;

}  // namespace

std::vector<json> quiet_read(const fs::path& path, std::string_view payload_name,
                             std::initializer_list<std::string_view> required_texts) {
  if (path.empty()) return {};
  platform::RegularFileRead file = platform::read_regular_file(path, max_quiet_store_bytes);
  if (file.status != platform::RegularFileRead::read) return {};
  std::optional<json> root = parse_json_capped(file.contents);
  if (!root || !root->is_object()) return {};
  auto version = root->find("version");
  // A missing version counts as not understood here, whereas read_kept_store lets it pass.
  if (!is_store_version_one(version == root->end() ? nullptr : &*version)) return {};
  auto payload = root->find(payload_name);
  if (payload == root->end() || !payload->is_array()) return {};
  std::vector<json> entries;
  for (json& element : *payload) {
    if (!element.is_object()) continue;
    bool complete = true;
    for (std::string_view member : required_texts) {
      auto text = element.find(member);
      // Each required member must be there and be text: with "path" and "openedAt" required, an
      // entry whose openedAt is the number 5 is left out. The others keep their order.
      complete = complete && text != element.end() && text->is_string();
    }
    if (complete) entries.push_back(std::move(element));
  }
  return entries;
}

bool is_store_version_one(const json* version) {
  // The kind is tested before the conversion, which would throw on a text.
  return version != nullptr && version->is_number() && version->get<double>() == 1.0;
}

std::string store_version_text(const json* version) {
  if (version == nullptr) return "missing";
  if (version->is_number() || version->is_string()) return dump_json(*version);
  return "not a number";
}

std::string store_file_text(std::string_view payload_name, json payload) {
  json root = json::object();
  root[std::string(payload_name)] = std::move(payload);
  root["version"] = 1;
  return dump_json(root, 2) + "\n";
}

files::AtomicWriteOptions store_write_options() {
  // Six tries have five waits between them: 20 + 40 + 80 + 160 + 320 = 620 ms at most spent
  // waiting on a locked file.
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = false;
  return options;
}

std::string write_store_file(const fs::path& path, std::string_view text) {
  if (path.empty()) return {};
  files::AtomicWriteResult written = files::atomic_write(path, text, store_write_options());
  return written.status == files::AtomicWriteResult::replaced ? std::string() : written.message;
}

KeptStoreRead read_kept_store(const fs::path& path, std::string_view payload_name) {
  // A store of this kind holds a few entries per printer; far past any that Kelvo writes, this
  // keeps a file that is something else entirely out of memory.
  constexpr std::size_t most_bytes = 16u << 20;
  // The defaults describe an empty store that may be written, which is what the early returns with
  // no flag changed hand back.
  KeptStoreRead store;
  if (path.empty()) return store;
  platform::RegularFileRead file = platform::read_regular_file(path, most_bytes);
  if (file.status == platform::RegularFileRead::absent) return store;
  std::optional<json> root;
  if (file.status == platform::RegularFileRead::read) root = parse_json_capped(file.contents);
  // Still empty when the read failed or when the parser rejected the text; both make the store
  // unreadable.
  if (!root) {
    store.readable = false;
    return store;
  }
  if (!root->is_object()) return store;
  if (const auto version = root->find("version"); version != root->end() && !is_store_version_one(&*version)) {
    store.understood = false;
    return store;
  }
  // Values are moved out of the local root. For the payload "printers", {"note": 1, "printers":
  // [], "version": 1} leaves note in extra and the array in entries; the version goes to neither,
  // since store_file_text writes it anew.
  for (auto& [key, value] : root->items()) {
    if (key == payload_name) {
      if (value.is_array()) store.entries = std::move(value);
    } else if (key != "version") {
      store.extra[key] = std::move(value);
    }
  }
  return store;
}

}  // namespace kelvo::settings
