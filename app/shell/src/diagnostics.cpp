/*
 * Packs the files of the data folder into one archive that a user can send to support.
 * collect_diagnostics first lists the token files, then walks the folder, replacing secrets as
 * each file is read, sorts the entries, puts a manifest in front and writes the archive to the
 * bundles' folder. Only after the write are older bundles pruned and the result revealed. The walk
 * shares one Collection, which carries the running size and the token list, and the console entry
 * point turns the same outcome into text and an exit code.
 */
#include "diagnostics.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "build_values.hpp"
#include "host_log.hpp"
#include "host_options.hpp"
#include "install_documents.hpp"
#include "mcp_http.hpp"
#include "platform.hpp"

namespace kelvo::shell::diagnostics {

namespace fs = std::filesystem;
using bundle_archive::BundleEntry;
using host_log::LogLevel;

namespace {

constexpr std::string_view redacted_text = "<redacted>";
constexpr std::string_view core_json_name = "core.json";
constexpr std::size_t manifest_name_column = 28;
constexpr std::size_t server_file_max_bytes = 64 * 1024;

// Puts the message in the log as well as in the returned error, so a failed collection leaves a
// trace there.
bus::BusError diagnostics_failure(std::string message, std::string hint) {
  host_log::log_message(LogLevel::warn, {}, "diagnostics failed: " + message);
  return {std::move(message), std::move(hint)};
}

std::int64_t seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// 7 gives "07"; of a larger value only the last two digits remain, so 123 gives "23".
std::string two_digits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// YYYY-MM-DDTHH:MM:SSZ.
std::string collection_stamp(std::int64_t utc_seconds) {
  const host_log::UtcDateTime at = host_log::utc_date_time(utc_seconds);
  return std::to_string(at.year) + "-" + two_digits(at.month) + "-" + two_digits(at.day) + "T" + two_digits(at.hour) +
         ":" + two_digits(at.minute) + ":" + two_digits(at.second) + "Z";
}

// Opens the bundles' folder in the desktop's file manager, without waiting for it.
void reveal_in_file_manager(const fs::path& bundle) {
  std::optional<fs::path> opener = platform::find_program("xdg-open");
  // Revealing is a convenience: without an opener the bundle is still written and nothing is
  // reported.
  if (!opener) return;
  platform::ChildProcess::Options options;
  // The file manager may stay open after Kelvo has ended.
  options.die_with_parent = false;
  std::string ignored;
  platform::ChildProcess::start(*opener, {bundle.parent_path().string()}, options, ignored);
}

// The token files that MCP server files name: their contents never go into a bundle.
std::vector<fs::path> mcp_token_files(const fs::path& data_folder) {
  std::vector<fs::path> server_files{data_folder / mcp_http::server_file_name};
  // The server file can lie in the data folder or at the path mcp_http reports, and the two may
  // name different tokens, so both are read.
  if (std::optional<fs::path> beside_core = mcp_http::mcp_http_file_path()) server_files.push_back(*beside_core);
  std::vector<fs::path> tokens;
  for (const fs::path& file : server_files) {
    platform::FileRead read = platform::read_regular_file(file, server_file_max_bytes);
    // A file that cannot be read, does not parse to an object or has no string "tokenPath" adds no
    // token and does not stop the collection.
    if (!read.ok()) continue;
    std::optional<json> value = parse_json_capped(read.text);
    if (!value || !value->is_object()) continue;
    auto named = value->find("tokenPath");
    if (named != value->end() && named->is_string()) tokens.emplace_back(named->get<std::string>());
  }
  return tokens;
}

// State of one collection run, passed down through the folder walk. total_bytes is the sum of the
// entries' contents as stored, after redaction.
struct Collection {
  fs::path root;
  std::vector<fs::path> token_files;
  std::vector<BundleEntry> entries;
  std::uint64_t total_bytes = 0;
};

bool is_token_file(const Collection& collection, const fs::path& file) {
  for (const fs::path& token : collection.token_files) {
    std::error_code ec;
    // Compares the files themselves and not their spelling, so a token reached through another
    // path or a hard link still matches. An error, such as a token file that does not exist,
    // counts as no match and the search goes on.
    if (fs::equivalent(file, token, ec)) return true;
  }
  return false;
}

std::optional<bus::BusError> unreadable_folder(const fs::path& folder, const std::error_code& ec) {
  return diagnostics_failure("Kelvo could not read " + folder.string() + ": " + ec.message(),
                             "Check that ~/.config/Kelvo is readable, then try again.");
}

// Adds one file to the collection, or leaves it out without an error when a limit is reached or it
// cannot be read, so one bad file does not cost the user the whole bundle.
void take_file(Collection& collection, const fs::directory_entry& entry, std::string relative_name) {
  if (collection.entries.size() >= max_files) return;
  std::error_code ec;
  const std::uint64_t size = entry.file_size(ec);
  // The size on disk is checked first, so a file that is too large is not read at all.
  if (ec || size > max_file_bytes || collection.total_bytes + size > max_total_bytes) return;
  platform::FileRead read = platform::read_regular_file(entry.path(), max_file_bytes);
  // A log may grow between the size check and the read, so the total is checked again with the
  // bytes really read.
  if (!read.ok() || collection.total_bytes + read.text.size() > max_total_bytes) return;
  // The name is relative to the root, so this matches only the core.json directly in the data
  // folder; one in a subfolder would be "sub/core.json".
  if (relative_name == core_json_name)
    read.text = redact_core_json(read.text);
  else if (is_token_file(collection, entry.path()))
    read.text = std::string(redacted_text);
  collection.total_bytes += read.text.size();
  collection.entries.push_back({std::move(relative_name), std::move(read.text)});
}

// Adds the files of `folder` (named `prefix` below the root, `prefix_valid` false when a part of
// it is not UTF-8) and of its folders down to the deepest level read.
std::optional<bus::BusError> collect_data_files(Collection& collection, const fs::path& folder,
                                                const std::string& prefix, bool prefix_valid, int depth) {
  // The root is depth 0, and a folder at max_folder_depth is still read; folders below that are
  // left out without an error.
  if (depth > max_folder_depth) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return unreadable_folder(folder, ec);
  for (const fs::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) return unreadable_folder(folder, ec);
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    const std::string relative_name = prefix.empty() ? name : prefix + "/" + name;
    // A bad folder name makes every name below it invalid too. Such a folder is still walked, but
    // none of its files are taken.
    const bool name_valid = prefix_valid && !install_documents::first_invalid_utf8(name);
    std::error_code kind_error;
    // A link is never followed, whether it leads to a file or to a folder.
    if (entry.is_symlink(kind_error) || kind_error) continue;
    if (entry.is_directory(kind_error)) {
      if (depth == 0 && name == bundles_folder_name) continue;  // earlier bundles stay out of a new one
      // A subfolder that cannot be opened ends the whole collection with its error, unlike a
      // single unreadable file, which is skipped.
      if (auto failure = collect_data_files(collection, entry.path(), relative_name, name_valid, depth + 1))
        return failure;
    } else if (entry.is_regular_file(kind_error) && name_valid) {
      take_file(collection, entry, relative_name);
    }
  }
  return std::nullopt;
}

// Lists the entries with their sizes as stored in the bundle, so a redacted file shows the length
// of its replacement.
std::string manifest_text(std::int64_t utc_seconds, const fs::path& data_folder,
                          const std::vector<BundleEntry>& files) {
  std::string level(host_log::level_name(host_log::log_level_from_env()));
  while (!level.empty() && level.back() == ' ') level.pop_back();
  std::string text = "Kelvo diagnostics bundle\n" + std::string(24, '=') + "\n\n";
  text += "collected  " + collection_stamp(utc_seconds) + "\n";
  text += "host       " + std::string(build::program_name) + " " + std::string(build::version()) +
          " build=" + std::string(build::build_kind()) + " os=linux\n";
  text += "log level  " + level + "\n";
  text += "source     " + data_folder.string() + "\n";
  text += "files      " + std::to_string(files.size()) + "\n\n";
  for (const BundleEntry& file : files) {
    std::string name = file.name;
    // Shorter names are padded so that the sizes line up; a longer one is kept whole and pushes
    // its size to the right.
    if (name.size() < manifest_name_column) name.resize(manifest_name_column, ' ');
    text += "  " + name + " " + std::to_string(file.content.size()) + " bytes\n";
  }
  text += "\nnotes\n";
  text += "  - Each process writes its own log in one shared format, correlated by the command\n";
  text += "    id: grep one `id=` across core.log, host.log, mcp.log and render.log to follow a\n";
  text += "    single command end to end.\n";
  text += "  - " + std::string(core_json_name) + "'s session token is replaced with <redacted>. It is a loopback\n";
  text += "    credential, not a diagnostic.\n";
  text += "  - Previous bundles are not included, and the newest five are kept in the\n";
  text += "    diagnostics folder.\n";
  text += "  - logs/sessions.log is the session ledger: one line per session start and per clean end.\n";
  text += "    A start with no matching end is a session that did not finish. It records a time,\n";
  text += "    a session id and the build only.\n";
  text += "  - " + instruction_sentence() + "\n";
  return text;
}

bool is_bundle_file(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return false;
  const std::string name = entry.path().filename().string();
  // The length check comes first so that the two compares stay within the name and the prefix and
  // suffix cannot share characters.
  return !install_documents::first_invalid_utf8(name) && name.size() >= bundle_prefix.size() + bundle_suffix.size() &&
         name.compare(0, bundle_prefix.size(), bundle_prefix) == 0 &&
         name.compare(name.size() - bundle_suffix.size(), bundle_suffix.size(), bundle_suffix) == 0;
}

// Their names sort by time, so the first ones by path are the oldest.
void keep_newest_bundles(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator listing(folder, ec);
  // Pruning is best effort: the new bundle is already written, so a listing that fails just leaves
  // the older ones in place.
  if (ec) return;
  std::vector<fs::path> bundles;
  for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
    if (ec) return;
    if (is_bundle_file(*listing)) bundles.push_back(listing->path());
  }
  if (bundles.size() <= kept_bundles) return;
  std::sort(bundles.begin(), bundles.end());
  // With 7 bundles and kept_bundles at 5, indexes 0 and 1 are removed. Adding on the left avoids
  // subtracting unsigned sizes.
  for (std::size_t index = 0; index + kept_bundles < bundles.size(); ++index) platform::remove_file(bundles[index]);
}

}  // namespace

json to_json(const Bundle& bundle) {
  json value = json::object();
  value["path"] = bundle.path.string();
  value["files"] = bundle.files;
  value["bytes"] = bundle.bytes;
  value["instruction"] = bundle.instruction;
  return value;
}

// Used both in the manifest and in the returned Bundle, so the file and the window give the same
// instruction.
std::string instruction_sentence() {
  return "Send this file to " + std::string(build::support_contact()) + ", with a line about what went wrong.";
}

// 5 March 2024, 09:07:02 UTC gives "20240305-090702" between prefix and suffix. The fixed widths
// make the order by name the order by time, which keep_newest_bundles relies on.
std::string bundle_file_name(std::int64_t utc_seconds) {
  const host_log::UtcDateTime at = host_log::utc_date_time(utc_seconds);
  return std::string(bundle_prefix) + std::to_string(at.year) + two_digits(at.month) + two_digits(at.day) + "-" +
         two_digits(at.hour) + two_digits(at.minute) + two_digits(at.second) + std::string(bundle_suffix);
}

std::string redact_core_json(std::string_view content) {
  std::optional<nlohmann::json> value;
  // The capped parse bounds the nesting; the sorted value then orders the members by name.
  if (!install_documents::first_invalid_utf8(content) && parse_json_capped(content)) {
    // Parses without exceptions; a failure gives a discarded value and leads to the replacement
    // text below.
    nlohmann::json parsed = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
    if (!parsed.is_discarded()) value = std::move(parsed);
  }
  if (!value) {
    // Content that cannot be parsed is dropped whole, since there is no way to find the token in
    // it.
    return std::string(core_json_name) +
           " was not valid JSON when this bundle was made, so it was left out: Kelvo could not prove the session "
           "token had been removed from it.\n";
  }
  // The output is written anew from the parsed value and not edited in place, so no piece of the
  // original text is carried over. A repeated "token" member has already become a single one in
  // the parse.
  if (value->is_object() && value->contains("token")) (*value)["token"] = redacted_text;
  return value->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::variant<Bundle, bus::BusError> collect_diagnostics(const CollectOptions& options) {
  std::optional<fs::path> data_folder = host_options::data_folder();
  if (!data_folder) {
    return bus::BusError{
        "Kelvo could not work out where its files live: none of KELVO_DATA_DIR, APPDATA, XDG_CONFIG_HOME and HOME is "
        "set.",
        "Start Kelvo normally rather than from a stripped environment, then try again."};
  }
  host_log::log_message(LogLevel::info, {}, "collecting diagnostics from " + data_folder->string());
  // A clock set before 1970 is clamped to 0. This one value dates the manifest, the archive and
  // the file name, so the three agree.
  const std::int64_t now = std::max<std::int64_t>(0, options.clock ? options.clock() : seconds_now());

  std::error_code ec;
  if (!fs::is_directory(*data_folder, ec)) {
    return diagnostics_failure(
        "Kelvo has not written a diagnostics directory yet (" + data_folder->string() + ").",
        "Start Kelvo, reproduce the problem, then try again — the logs are written as the app runs.");
  }
  // The token list must be complete before the walk starts, because take_file checks it as it
  // reads each file.
  Collection collection{*data_folder, mcp_token_files(*data_folder), {}, 0};
  if (auto failure = collect_data_files(collection, *data_folder, "", true, 0)) return *failure;
  // Directory order is unspecified; sorting gives the manifest and the archive a stable order.
  std::sort(collection.entries.begin(), collection.entries.end(),
            [](const BundleEntry& a, const BundleEntry& b) { return a.name < b.name; });

  std::vector<BundleEntry> entries;
  entries.reserve(collection.entries.size() + 1);
  // The manifest needs the names and sizes, so it is built before the entries are moved out below.
  // It does not count itself: with 12 collected files it says 12, while Bundle::files is 13.
  entries.push_back({std::string(manifest_name), manifest_text(now, *data_folder, collection.entries)});
  std::move(collection.entries.begin(), collection.entries.end(), std::back_inserter(entries));
  const std::string archive = bundle_archive::write_bundle_archive(entries, now);

  const fs::path folder = *data_folder / bundles_folder_name;
  if (int error = platform::make_directories(folder)) {
    return diagnostics_failure("Kelvo could not create " + folder.string() + ": " + platform::error_text(error),
                               "Check that the folder is not read-only, then try again.");
  }
  const fs::path path = folder / bundle_file_name(now);
  if (int error = platform::replace_file_contents(path, archive)) {
    return diagnostics_failure("Kelvo could not write " + path.string() + ": " + platform::error_text(error),
                               "Check for free disk space, then try again.");
  }
  // Runs after the write so that the new bundle counts among those kept, and a failed write
  // removes no older one.
  keep_newest_bundles(folder);

  // The byte count is the size of the archive, not the sum of the files in it.
  Bundle bundle{path, entries.size(), archive.size(), instruction_sentence()};
  host_log::log_message(LogLevel::info, {},
                        "diagnostics written to " + path.string() + " (" + std::to_string(bundle.files) + " files, " +
                            std::to_string(bundle.bytes) + " bytes)");
  // A caller's own reveal replaces the file manager and receives the path of the bundle, not its
  // folder.
  if (options.reveal)
    options.reveal(path);
  else
    reveal_in_file_manager(path);
  return bundle;
}

// Returns the exit code, 0 for a written bundle and 1 for a failure. Errors go to standard error
// with their hint, and the result goes to standard output.
int collect_diagnostics_from_console(const CollectOptions& options) {
  // A program started from a terminal already writes to it: there is no console to attach to.
  std::variant<Bundle, bus::BusError> outcome = collect_diagnostics(options);
  if (const auto* failure = std::get_if<bus::BusError>(&outcome)) {
    platform::write_stderr(failure->message + "\n" + failure->hint + "\n");
    return 1;
  }
  const Bundle& bundle = std::get<Bundle>(outcome);
  platform::write_stdout("Kelvo wrote " + bundle.path.string() + " (" + std::to_string(bundle.files) + " files, " +
                         std::to_string(bundle.bytes) + " bytes).\n" + bundle.instruction + "\n");
  return 0;
}

// The switch may stand anywhere in the list but must match a whole argument.
bool has_collect_diagnostics_switch(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), switch_argument) != arguments.end();
}

}  // namespace kelvo::shell::diagnostics
