#include "base/journal.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/bit_mix.hpp"
#include "base/document_lock.hpp"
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
  json header = {{chained_key, true}, {"coreVersion", core_version}, {"journal", 1}, {"pid", pid}, {"startedAt", started_at}};
  return dump_json(header);
}

std::string line_digest(std::string_view line) { return content_digest(line).substr(0, 16); }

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
  if (!place.recovered.empty()) line["recovered"] = place.recovered;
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

// The cause of a failed write, worded to follow "could not be written: ".
std::string write_cause(int error) {
  switch (error) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file would grow past the size this process may write";
    case EROFS: return "the file system is read-only";
    case EIO: return "the device failed to write it";
    default: break;
  }
  std::string text = platform::error_text(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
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
  if (!file.is_open() || !lock_exclusively(file.fd()) || platform::truncate_file(file.fd(), 0) != 0) {
    writer->failure_ = "could not open the journal file " + path_to_utf8(writer->path_) +
                       "; Kelvo will run without crash recovery for this session";
    return writer;
  }
  const std::string header = header_line(utc_timestamp_now(), writer->core_version_, writer->pid_);
  writer->last_line_digest_ = line_digest(header);
  if (int error = platform::write_all_at(file.fd(), header + "\n", 0)) {
    writer->failure_ = "could not write the journal file " + path_to_utf8(writer->path_) + ": " + write_cause(error) +
                       "; Kelvo will run without crash recovery for this session";
    ::unlink(writer->path_.c_str());
    return writer;
  }
  writer->end_ = header.size() + 1;
  writer->bytes_written_ = writer->end_;
  writer->file_ = std::move(file);
  return writer;
}

Writer::~Writer() = default;

namespace {

// The bytes beside the journal under their digest, through a partial file of `partial` renamed once
// whole, so a crash mid-write leaves no file under the digest; the cause when they could not be.
std::string write_kept_file(const std::filesystem::path& folder, const std::string& digest, std::string_view bytes,
                            const std::string& partial_name) {
  if (int error = platform::make_directories(folder, 0700)) {
    return "the folder it keeps large values in, " + path_to_utf8(folder) + ", could not be made: " +
           write_cause(error);
  }
  const std::filesystem::path target = folder / digest;
  const std::filesystem::path partial = folder / partial_name;
  int error = 0;
  {
    platform::File file = platform::open_regular_file(partial, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // As durable as the journal's own lines, which a crash of the process never loses.
    error = !file.is_open() ? errno : platform::write_all(file.fd(), bytes);
    if (error == 0) error = file.close();
  }
  if (error == 0 && ::rename(partial.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(partial.c_str());
    return "a value it keeps apart could not be written to " + path_to_utf8(target) + ": " + write_cause(error);
  }
  return {};
}

json kept_apart_marker(const std::string& digest, std::size_t bytes) {
  return {{"keptApart", digest}, {"bytes", bytes}};
}

// Each text of `value` a line keeps apart, depth first in member order.
template <class Json, class Visit>
void for_each_large_text(Json& value, const Visit& visit) {
  if (value.is_string()) {
    if (value.template get_ref<const std::string&>().size() >= kept_apart_text) visit(value);
    return;
  }
  if (!value.is_structured()) return;
  for (auto& item : value) for_each_large_text(item, visit);
}

}  // namespace

std::string kept_apart_texts_digest(const json& value) {
  std::string digests;
  for_each_large_text(value, [&digests](const json& text) {
    digests += content_digest(text.get_ref<const std::string&>());
    digests += ' ';
  });
  return digests;
}

std::string Writer::keep_apart(std::string_view bytes, json& marker, bool whole) {
  const std::string digest = content_digest(bytes);
  const std::filesystem::path folder = kept_apart_folder(path_);
  std::error_code ignored;
  // Written once, unless something took it away since: a marker never names what is not there.
  if (!kept_apart_.contains(digest) || !std::filesystem::is_regular_file(folder / digest, ignored)) {
    if (std::string failure = write_kept_file(folder, digest, bytes, digest + ".part"); !failure.empty()) {
      return failure;
    }
    bytes_written_ += bytes.size();
    kept_apart_.insert(digest);
    kept_in_batch_.push_back(digest);
  }
  marker = kept_apart_marker(digest, bytes.size());
  if (whole) marker["json"] = true;
  return {};
}

std::string Writer::keep_texts_ahead(json& value) {
  std::filesystem::path folder;
  {
    std::lock_guard lock(mutex_);
    if (!file_.is_open()) return {};
    folder = kept_apart_folder(path_);
  }
  struct Kept {
    json* text;
    std::string digest;
  };
  std::vector<Kept> kept;
  std::string failure;
  for_each_large_text(value, [&](json& text) {
    if (!failure.empty()) return;
    const std::string& bytes = text.get_ref<const std::string&>();
    std::string digest = content_digest(bytes);
    std::error_code ignored;
    bool there = false;
    {
      std::lock_guard lock(mutex_);
      there = kept_apart_.contains(digest) && std::filesystem::is_regular_file(folder / digest, ignored);
    }
    // Written outside the lock, which the command thread takes for every line: under a partial
    // name of its own, since another work may be keeping the same bytes at once.
    static std::atomic<std::uint64_t> partials{0};
    if (!there) {
      failure = write_kept_file(folder, digest, bytes, digest + ".part-" + std::to_string(++partials));
      if (!failure.empty()) return;
      std::lock_guard lock(mutex_);
      // A journal discarded meanwhile (a stop that did not wait for this work) keeps nothing.
      if (discarded_) {
        remove_kept_apart(path_);
        failure = "the journal was discarded";
        return;
      }
      kept_apart_.insert(digest);
    }
    kept.push_back({&text, std::move(digest)});
  });
  if (!failure.empty()) return failure;
  for (Kept& one : kept) {
    const std::size_t bytes = one.text->get_ref<const std::string&>().size();
    *one.text = kept_apart_marker(one.digest, bytes);
  }
  return {};
}

std::string Writer::keep_texts_apart(json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() < kept_apart_text) return {};
    json marker;
    std::string failure = keep_apart(text, marker, false);
    if (failure.empty()) value = std::move(marker);
    return failure;
  }
  if (!value.is_structured()) return {};
  for (auto& item : value) {
    if (std::string failure = keep_texts_apart(item); !failure.empty()) return failure;
  }
  return {};
}

std::string Writer::keep_pieces_apart(json& value, std::vector<std::string>& pieces) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (std::string failure = keep_pieces_apart(item, pieces); !failure.empty()) return failure;
    }
    return {};
  }
  if (!value.is_array()) return {};
  if (value.size() <= kept_apart_piece) {
    for (json& item : value) {
      if (std::string failure = keep_pieces_apart(item, pieces); !failure.empty()) return failure;
    }
    return {};
  }
  // Pieces of fixed bounds: what did not change since the last checkpoint is the same piece again.
  json markers = json::array();
  for (std::size_t from = 0; from < value.size(); from += kept_apart_piece) {
    const std::size_t to = std::min(value.size(), from + kept_apart_piece);
    const json piece(value.begin() + static_cast<std::ptrdiff_t>(from), value.begin() + static_cast<std::ptrdiff_t>(to));
    json marker;
    if (std::string failure = keep_apart(dump_json(piece), marker, true); !failure.empty()) return failure;
    pieces.push_back(marker["keptApart"].get<std::string>());
    markers.push_back(std::move(marker));
  }
  value = json{{"keptApartPieces", std::move(markers)}};
  return {};
}

void Writer::forget_kept_since(std::size_t written_before) {
  const std::filesystem::path folder = kept_apart_folder(path_);
  for (std::size_t i = written_before; i < kept_in_batch_.size(); ++i) {
    ::unlink((folder / kept_in_batch_[i]).c_str());
    kept_apart_.erase(kept_in_batch_[i]);
  }
  kept_in_batch_.resize(written_before);
}

std::string Writer::write_whole(std::string_view bytes) {
  if (torn_) {
    if (int error = platform::truncate_file(file_.fd(), end_)) return write_cause(error);
    torn_ = false;
  }
  if (int error = platform::write_all_at(file_.fd(), bytes, end_)) {
    // What went in goes again, so that the journal ends at its last whole line: a line appended to
    // a torn one would be lost with it.
    torn_ = platform::truncate_file(file_.fd(), end_) != 0;
    return write_cause(error);
  }
  end_ += bytes.size();
  bytes_written_ += bytes.size();
  return {};
}

void Writer::supersede_checkpoint(const std::string& document, const std::string& digest,
                                  const std::vector<std::string>& pieces) {
  std::string& newest = newest_checkpoint_[document];
  if (newest == digest) return;
  ++checkpoint_holders_[digest];
  if (checkpoint_pieces_.emplace(digest, pieces).second) {
    for (const std::string& piece : pieces) ++piece_holders_[piece];
  }
  const std::string before = std::exchange(newest, digest);
  if (before.empty()) return;
  auto holders = checkpoint_holders_.find(before);
  if (holders != checkpoint_holders_.end() && --holders->second > 0) return;
  if (holders != checkpoint_holders_.end()) checkpoint_holders_.erase(holders);
  if (copied_from_.contains(before) || named_by_commands_.contains(before)) return;
  remove_checkpoint(before);
}

void Writer::remove_checkpoint(const std::string& digest) {
  const std::filesystem::path folder = kept_apart_folder(path_);
  const auto unlink_kept = [&](const std::string& kept) {
    ::unlink((folder / kept).c_str());
    kept_apart_.erase(kept);
  };
  unlink_kept(digest);
  const auto named = checkpoint_pieces_.find(digest);
  if (named == checkpoint_pieces_.end()) return;
  for (const std::string& piece : named->second) {
    const auto holders = piece_holders_.find(piece);
    if (holders == piece_holders_.end() || --holders->second > 0) continue;
    piece_holders_.erase(holders);
    if (!named_by_commands_.contains(piece)) unlink_kept(piece);
  }
  checkpoint_pieces_.erase(named);
}

namespace {

// The digests of the markers a line's value holds.
void collect_kept(const json& value, std::vector<std::string>& digests) {
  if (value.is_object()) {
    const auto digest = value.find("keptApart");
    if (digest != value.end() && digest->is_string() && value.contains("bytes")) {
      digests.push_back(digest->get<std::string>());
      return;
    }
  }
  if (!value.is_structured()) return;
  for (const auto& item : value) collect_kept(item, digests);
}

}  // namespace

Appended Writer::append(std::span<const Record> records) {
  std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> recovered;
  // Taken before the lines that name them are written, and dropped with them should they fail.
  std::vector<ClaimShare> claims;
  Appended appended;
  if (!file_.is_open()) return appended;
  appended.checkpoints = !records.empty() && std::all_of(records.begin(), records.end(), is_checkpoint);
  // A spell of lines that could not be written, and, of command lines, one of what they keep beside
  // the journal: those refuse only the changes that keep something there.
  bool& failing = appended.checkpoints ? checkpoints_failing_ : failing_;
  bool& failing_to_keep = appended.checkpoints ? checkpoints_failing_ : kept_failing_;
  std::uint64_t seq = count_;
  std::string follows = last_line_digest_;
  std::string bytes;
  // Each checkpoint's document, digest and pieces, and the digests the command lines name, once whole.
  struct Checkpoint {
    std::string document;
    std::string digest;
    std::vector<std::string> pieces;
  };
  std::vector<Checkpoint> checkpoints;
  std::vector<std::string> named;
  std::vector<std::string> copies_of;
  const std::size_t kept_before = kept_in_batch_.size();
  const auto fail = [&](std::string failure, Appended::Cause cause, bool kept_beside = false) {
    forget_kept_since(kept_before);
    recovered.clear();
    claims.clear();
    appended.failure = std::move(failure);
    appended.cause = cause;
    appended.kept_beside = kept_beside;
    if (cause == Appended::Cause::not_written) {
      bool& spell = kept_beside ? failing_to_keep : failing;
      appended.failing_began = !spell && !failing;
      spell = true;
    }
    return appended;
  };
  for (const Record& record : records) {
    json object = record_json(record);
    object["seq"] = ++seq;
    object["follows"] = follows;
    if (std::string failure = keep_texts_apart(object); !failure.empty()) {
      return fail(std::move(failure), Appended::Cause::not_written, true);
    }
    // A checkpoint always goes beside: a reader reads only the newest of a document's, when it
    // recovers that one, and passes over the others without parsing them.
    if (is_checkpoint(record)) {
      std::vector<std::string> pieces;
      if (std::string failure = keep_pieces_apart(object["checkpoint"], pieces); !failure.empty()) {
        return fail(std::move(failure), Appended::Cause::not_written, true);
      }
      json marker;
      if (std::string failure = keep_apart(dump_json(object["checkpoint"]), marker, true); !failure.empty()) {
        return fail(std::move(failure), Appended::Cause::not_written, true);
      }
      checkpoints.push_back({record.place.document, marker["keptApart"].get<std::string>(), std::move(pieces)});
      object["checkpoint"] = std::move(marker);
    }
    std::string line = dump_json(object);
    for (const char* member : {"opened", "checkpoint", "args"}) {
      if (line.size() < kept_apart_line) break;
      auto found = object.find(member);
      if (found == object.end() || (std::string_view(member) == "checkpoint" && is_checkpoint(record))) continue;
      json marker;
      if (std::string failure = keep_apart(dump_json(*found), marker, true); !failure.empty()) {
        return fail(std::move(failure), Appended::Cause::not_written, true);
      }
      *found = std::move(marker);
      line = dump_json(object);
    }
    // A reader drops what is longer, so it is never written: the step is refused instead.
    if (line.size() + 1 > max_line_bytes) {
      return fail("its line would hold " + std::to_string(line.size()) + " bytes, past the " +
                      std::to_string(max_line_bytes) + " a recovery reads",
                  Appended::Cause::too_long);
    }
    if (!is_checkpoint(record)) collect_kept(object, named);
    if (!record.place.copyOf.empty()) copies_of.push_back(record.place.copyOf);
    for (const std::string& recording : record.place.recovered) {
      const std::filesystem::path path(recording);
      ClaimTry claim = claim_recording(path);
      if (claim.holder.state == LockState::held) {
        appended.claim = claim.holder;
        appended.recording = recording;
        return fail("the recording " + recording + " was claimed meanwhile by the Kelvo of " + claim.holder.user +
                        " on " + claim.holder.host + " (process " + std::to_string(claim.holder.pid) +
                        "), which recovers it",
                    Appended::Cause::claimed);
      }
      if (!claim.claim) {
        return fail("the recording " + recording + " could not be claimed: " + claim.failure,
                    Appended::Cause::not_written);
      }
      claims.push_back(std::move(claim.claim));
      recovered.push_back(path);
    }
    follows = line_digest(line);
    bytes += line;
    bytes += '\n';
  }
  // Written straight to the file: a crash loses at most the command in progress.
  if (std::string failure = write_whole(bytes); !failure.empty()) {
    return fail(std::move(failure), Appended::Cause::not_written);
  }
  count_ = seq;
  last_line_digest_ = std::move(follows);
  kept_in_batch_.resize(kept_before);
  appended.failing_ended = failing || failing_to_keep;
  failing = false;
  failing_to_keep = false;
  named_by_commands_.insert(named.begin(), named.end());
  // A copy is rebuilt from its source as that stood when it was made: from the source's newest
  // checkpoint then.
  for (const std::string& source : copies_of) {
    const auto newest = newest_checkpoint_.find(source);
    if (newest != newest_checkpoint_.end()) copied_from_.insert(newest->second);
  }
  for (const Checkpoint& checkpoint : checkpoints) {
    supersede_checkpoint(checkpoint.document, checkpoint.digest, checkpoint.pieces);
  }
  recovered_.insert(recovered_.end(), recovered.begin(), recovered.end());
  claims_.insert(claims_.end(), claims.begin(), claims.end());
  return appended;
}

void Writer::note_temporary(const std::filesystem::path& temporary) {
  std::lock_guard lock(mutex_);
  if (!file_.is_open()) return;
  write_whole(dump_json(json{{temporary_key, path_to_utf8(temporary)}}) + "\n");
}

std::uint64_t Writer::recorded_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::uint64_t Writer::bytes_written() const {
  std::lock_guard lock(mutex_);
  return bytes_written_;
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
  {
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    discarded_ = true;
    // Removed before the descriptor (and its lock) goes, so no other process sees it unlocked.
    ::unlink(path_.c_str());
    remove_kept_apart(path_);
    file_.close();
    // Their work came into this journal, which goes because none of it is left unsaved.
    for (const std::filesystem::path& recording : recovered_) {
      if (recording.parent_path().lexically_normal() != folder_.lexically_normal() ||
          recording.extension() != ".jsonl" || recording_claim(recording).state == LockState::held) {
        continue;
      }
      ::unlink(recording.c_str());
      remove_kept_apart(recording);
    }
    // The claims go with them, and their lock files.
    claims_.clear();
  }
}

void Writer::close(std::unique_ptr<Writer> writer) { writer.reset(); }

}  // namespace kelvo::journal
