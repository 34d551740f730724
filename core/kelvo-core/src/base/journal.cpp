#include "base/journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>

#include "base/bit_mix.hpp"
#include "base/journal_reader.hpp"

namespace kelvo::journal {

std::string ascii_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool enabled(const EnvSnapshot& env) {
  const std::string* value = env.find("KELVO_JOURNAL");
  if (!value) return true;
  std::string lowered = ascii_lower(*value);
  return !(lowered == "off" || lowered == "0" || lowered == "false" || lowered == "no");
}

std::uint64_t checkpoint_lines(const EnvSnapshot& env) {
  const std::string* value = env.find("KELVO_JOURNAL_CHECKPOINT_LINES");
  if (!value || value->empty() || value->size() > 7) return default_checkpoint_lines;
  std::uint64_t lines = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return default_checkpoint_lines;
    lines = lines * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return lines >= 1 && lines <= 1'000'000 ? lines : default_checkpoint_lines;
}

std::filesystem::path folder(const EnvSnapshot& env) {
  if (const std::string* dir = env.find("KELVO_JOURNAL_DIR")) return std::filesystem::path(*dir);
  return user_data_folder(env) / "journal";
}

std::string session_file_name(const std::string& stamp, std::int64_t pid) {
  return "session-" + stamp + "-" + std::to_string(pid) + ".jsonl";
}

std::string header_line(const std::string& started_at, const std::string& core_version, std::int64_t pid) {
  json header = {{"coreVersion", core_version}, {"journal", 1}, {"pid", pid}, {"startedAt", started_at}};
  return dump_json(header);
}

void write_extras(json& object, const Record& record) {
  if (!record.bodies.empty()) object["bodies"] = record.bodies;
  if (!record.numbers.empty()) object["numbers"] = record.numbers;
  if (!record.refs.empty()) {
    json refs = json::object();
    for (const auto& [key, value] : record.refs) refs[key] = value;
    object["refs"] = std::move(refs);
  }
  if (record.stamp.is_object()) object["stamp"] = record.stamp;
}

json operation_to_json(const Record& record) {
  json entry = {{"args", record.args}, {"clientId", record.clientId}, {"command", record.command}};
  if (record.feature != 0) entry["feature"] = record.feature;
  if (record.replayNumber != 0) entry["replayNumber"] = record.replayNumber;
  write_extras(entry, record);
  return entry;
}

json record_json(const Record& record) {
  json line = {{"seq", record.seq},         {"at", record.at},       {"clientId", record.clientId},
               {"command", record.command}, {"args", record.args}, {"revision", record.revision}};
  if (record.feature != 0) line["feature"] = record.feature;
  write_extras(line, record);
  const Placement& place = record.place;
  if (!place.document.empty()) line["document"] = place.document;
  if (place.tabs) line["tabs"] = *place.tabs;
  if (!place.copyOf.empty()) line["copyOf"] = place.copyOf;
  if (!place.savedAs.empty()) line["savedAs"] = place.savedAs;
  if (!place.savedAs.empty()) line["name"] = place.name;
  if (place.opened.is_object()) line["opened"] = place.opened;
  if (place.checkpoint.is_object()) line["checkpoint"] = place.checkpoint;
  if (place.readOnly) line["readOnly"] = *place.readOnly;
  if (place.unsaved) line["unsaved"] = *place.unsaved;
  return line;
}

std::string record_line(const Record& record) { return dump_json(record_json(record)); }

std::filesystem::path kept_apart_folder(const std::filesystem::path& journal) {
  std::filesystem::path folder = journal;
  folder.replace_extension(".kept");
  return folder;
}

namespace {

// A multiply-rotate hash over eight bytes at a time, fast enough for a file of a hundred megabytes
// on every checkpoint that holds it again.
std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed) {
  constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15ull;
  constexpr std::uint64_t k2 = 0xc2b2ae3d27d4eb4full;
  std::uint64_t h = seed ^ (bytes.size() * k1);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    word *= k2;
    word = (word << 31) | (word >> 33);
    h ^= word * k1;
    h = ((h << 27) | (h >> 37)) * 5 + 0x52dce729;
  }
  std::uint64_t tail = 0;
  for (std::size_t j = 0; i + j < bytes.size(); ++j) {
    tail |= std::uint64_t(static_cast<unsigned char>(bytes[i + j])) << (8 * j);
  }
  h ^= tail * k2;
  return bits::mix64(h);
}

}  // namespace

std::string content_digest(std::string_view bytes) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash_bytes(bytes, 1)),
                static_cast<unsigned long long>(hash_bytes(bytes, 0x2545f4914f6cdd1dull)));
  return text;
}

void remove_kept_apart(const std::filesystem::path& journal) {
  std::error_code ignored;
  const std::filesystem::path folder = kept_apart_folder(journal);
  // Only a folder of ours: never follows a link someone put under the name.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, ignored))) {
    std::filesystem::remove_all(folder, ignored);
  }
}

namespace {

bool lock_exclusively(int fd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

std::unique_ptr<Writer> open(const Options& options) {
  std::unique_ptr<Writer> writer(new Writer());
  writer->pid_ = options.pid != 0 ? options.pid : platform::current_pid();
  writer->core_version_ = options.coreVersion;
  writer->folder_ = options.dir.empty() ? folder(environment_snapshot()) : options.dir;
  writer->file_name_ =
      options.fileName.empty() ? session_file_name(backup_stamp_now(), writer->pid_) : options.fileName;
  writer->path_ = writer->folder_ / writer->file_name_;

  if (int error = platform::make_directories(writer->folder_, 0700)) {
    writer->failure_ = "could not create the journal directory " + path_to_utf8(writer->folder_) + ": " +
                       platform::error_text(error);
    return writer;
  }
  // Locked before truncating: a reader checking whether the file is in use holds a shared lock
  // for a moment, and must neither lose the journal for this session nor see it emptied early.
  platform::File file = platform::open_regular_file(writer->path_, O_WRONLY | O_CREAT, 0600);
  if (!file.is_open() || !lock_exclusively(file.fd()) || ::ftruncate(file.fd(), 0) != 0) {
    writer->failure_ = "could not open the journal file " + path_to_utf8(writer->path_) +
                       "; Kelvo will run without crash recovery for this session";
    return writer;
  }
  writer->file_ = std::move(file);
  platform::write_all(writer->file_.fd(), header_line(utc_timestamp_now(), writer->core_version_, writer->pid_) + "\n");
  return writer;
}

Writer::~Writer() = default;

bool Writer::keep_apart(std::string_view bytes, json& marker, bool whole) {
  const std::string digest = content_digest(bytes);
  if (!kept_apart_.contains(digest)) {
    const std::filesystem::path folder = kept_apart_folder(path_);
    if (platform::make_directories(folder, 0700) != 0) return false;
    const std::filesystem::path target = folder / digest;
    const std::filesystem::path partial = folder / (digest + ".part");
    platform::File file = platform::open_regular_file(partial, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // As durable as the journal's own lines, which a crash of the process never loses.
    if (!file.is_open() || platform::write_all(file.fd(), bytes) != 0) return false;
    file.close();
    // Renamed once whole: a crash mid-write leaves no file under the digest.
    if (::rename(partial.c_str(), target.c_str()) != 0) return false;
    kept_apart_.insert(digest);
  }
  marker = {{"keptApart", digest}, {"bytes", bytes.size()}};
  if (whole) marker["json"] = true;
  return true;
}

void Writer::keep_texts_apart(json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    json marker;
    if (text.size() >= kept_apart_text && keep_apart(text, marker, false)) value = std::move(marker);
    return;
  }
  if (!value.is_structured()) return;
  for (auto& item : value) keep_texts_apart(item);
}

void Writer::append(Record record) {
  std::lock_guard lock(mutex_);
  if (!file_.is_open()) return;
  record.seq = count_ + 1;
  json object = record_json(record);
  keep_texts_apart(object);
  // A checkpoint always goes beside: a reader reads only the newest of a document's, when it
  // recovers that one, and passes over the others without parsing them.
  if (is_checkpoint(record)) {
    json marker;
    if (keep_apart(dump_json(object["checkpoint"]), marker, true)) object["checkpoint"] = std::move(marker);
  }
  std::string line = dump_json(object);
  for (const char* member : {"opened", "checkpoint", "args"}) {
    if (line.size() < kept_apart_line) break;
    auto found = object.find(member);
    if (found == object.end()) continue;
    json marker;
    if (keep_apart(dump_json(*found), marker, true)) *found = std::move(marker);
    line = dump_json(object);
  }
  ++count_;
  // Written straight to the file: a crash loses at most the command in progress.
  platform::write_all(file_.fd(), line + "\n");
}

void Writer::note_temporary(const std::filesystem::path& temporary) {
  std::lock_guard lock(mutex_);
  if (!file_.is_open()) return;
  platform::write_all(file_.fd(), dump_json(json{{temporary_key, path_to_utf8(temporary)}}) + "\n");
}

std::uint64_t Writer::recorded_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::string Writer::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::filesystem::path Writer::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void Writer::discard() {
  std::lock_guard lock(mutex_);
  if (discarded_) return;
  discarded_ = true;
  // Removed before the descriptor (and its lock) goes, so no other process sees it unlocked.
  ::unlink(path_.c_str());
  remove_kept_apart(path_);
  file_.close();
}

void Writer::close(std::unique_ptr<Writer> writer) { writer.reset(); }

}  // namespace kelvo::journal
