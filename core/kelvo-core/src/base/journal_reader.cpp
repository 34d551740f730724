#include "base/journal_reader.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::journal {

namespace fs = std::filesystem;

std::vector<fs::path> list_journals(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<fs::path> paths;
  for (fs::directory_iterator it(folder), end; it != end; ++it) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && it->path().extension() == ".jsonl") paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool file_in_use(const fs::path& path) {
  // Non-blocking so that a FIFO under the name cannot hang the caller.
  platform::File file = platform::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file.is_open()) return false;
  // A shared lock conflicts only with the writer's exclusive one, so two cores asking at once do
  // not see each other; closing the descriptor drops it again.
  if (::flock(file.fd(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

namespace {

// One line as a LineReader found it.
struct Line {
  std::string_view text;  // without its LF; empty for one past the cap
  bool ended = false;     // an LF ended it: no crash cut it short
  bool too_long = false;  // past `max_line_bytes`: not held
  // Of a line past the cap, its first and last few kilobytes, where a record names its command
  // and its number around the one long value.
  std::string glimpse;
};

// Reads a descriptor line by line (split at LF) in large pieces, passing over lines longer than the
// cap without holding them.
class LineReader {
public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, or nothing at the end of the file or on a read error.
  std::optional<Line> next() {
    while (true) {
      std::size_t newline = buffer_.find('\n', scan_from_);
      if (newline != std::string::npos) return take(newline, newline + 1, true);
      scan_from_ = buffer_.size();
      if (!skipping_ && buffer_.size() - start_ > max_line_bytes) {
        skipping_ = true;
        head_ = buffer_.substr(start_, glimpse_bytes);
      }
      if (skipping_) drop_pending();
      if (!fill()) {
        if (start_ == buffer_.size() && !skipping_) return std::nullopt;
        return take(buffer_.size(), buffer_.size(), false);
      }
    }
  }

  // Whether the file could not be read to its end.
  bool read_failed() const { return read_failed_; }

private:
  static constexpr std::size_t glimpse_bytes = 4096;

  Line take(std::size_t line_end, std::size_t next_start, bool ended) {
    Line line{std::string_view(buffer_.data() + start_, line_end - start_), ended, false, {}};
    // One that ends within the piece that took it past the cap is passed over all the same.
    if (!skipping_ && line.text.size() > max_line_bytes) {
      skipping_ = true;
      head_ = std::string(line.text.substr(0, glimpse_bytes));
    }
    if (skipping_) {
      keep_tail(line.text);
      skipping_ = false;
      line = Line{{}, ended, true, head_ + tail_};
      head_.clear();
      tail_.clear();
    }
    start_ = next_start;
    scan_from_ = next_start;
    return line;
  }

  void keep_tail(std::string_view more) {
    tail_ += more.substr(more.size() > glimpse_bytes ? more.size() - glimpse_bytes : 0);
    if (tail_.size() > glimpse_bytes) tail_.erase(0, tail_.size() - glimpse_bytes);
  }

  void drop_pending() {
    keep_tail(std::string_view(buffer_).substr(start_));
    buffer_.clear();
    start_ = 0;
    scan_from_ = 0;
  }

  bool fill() {
    if (start_ > 0) {
      buffer_.erase(0, start_);
      scan_from_ -= start_;
      start_ = 0;
    }
    char chunk[65536];
    while (true) {
      ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_failed_ = true;
      return false;
    }
  }

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t scan_from_ = 0;
  bool skipping_ = false;
  std::string head_;
  std::string tail_;
  bool read_failed_ = false;
};

MessageArguments path_argument(const fs::path& path) { return {{"path", path_to_utf8(path)}}; }

std::int32_t clamp_to_int32(const json& value) {
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned()) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), high));
  }
  return static_cast<std::int32_t>(std::clamp(value.get<std::int64_t>(), low, high));
}

// The member when it exists and has the wanted type; null otherwise.
const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

void take_unsigned(const json& object, const char* name, std::uint64_t& into) {
  if (const json* value = member(object, name); value && value->is_number_unsigned()) {
    into = value->get<std::uint64_t>();
  }
}

// A feature or body number a record reserves. One past what an id can carry is no number at all: the
// numbering after it would run out of ids or wrap round to numbers already used.
bool is_entity_number(const json& value) {
  return value.is_number_unsigned() && value.get<std::uint64_t>() <= doc::kMaxEntityIndex;
}

void take_entity_number(const json& object, const char* name, std::uint64_t& into) {
  if (const json* value = member(object, name); value && is_entity_number(*value)) into = value->get<std::uint64_t>();
}

void take_string(const json& object, const char* name, std::string& into) {
  if (const json* value = member(object, name); value && value->is_string()) into = value->get<std::string>();
}

json non_empty_string_or_null(const json& object, const char* name) {
  const json* value = member(object, name);
  if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) return *value;
  return nullptr;
}

bool read_header(const json& line, JournalFile& file) {
  const json* version = member(line, "journal");
  if (!version || !version->is_number_integer()) return false;
  file.version = clamp_to_int32(*version);
  take_string(line, "startedAt", file.startedAt);
  take_unsigned(line, "pid", file.pid);
  return true;
}

// A journal names at most this many open documents on a line; a longer list is damage.
constexpr std::size_t max_tabs = 4096;

void read_placement(const json& line, Placement& place) {
  take_string(line, "document", place.document);
  take_string(line, "copyOf", place.copyOf);
  take_string(line, "savedAs", place.savedAs);
  take_string(line, "name", place.name);
  if (const json* recovered = member(line, "recovered"); recovered && recovered->is_array()) {
    for (const json& path : *recovered) {
      if (path.is_string() && place.recovered.size() < max_tabs) place.recovered.push_back(path.get<std::string>());
    }
  }
  if (const json* opened = member(line, "opened"); opened && opened->is_object()) place.opened = *opened;
  if (const json* checkpoint = member(line, "checkpoint"); checkpoint && checkpoint->is_object()) {
    place.checkpoint = *checkpoint;
  }
  if (const json* read_only = member(line, "readOnly"); read_only && read_only->is_boolean()) {
    place.readOnly = read_only->get<bool>();
  }
  if (const json* unsaved = member(line, "unsaved"); unsaved && unsaved->is_boolean()) {
    place.unsaved = unsaved->get<bool>();
  }
  const json* tabs = member(line, "tabs");
  if (!tabs || !tabs->is_array() || tabs->size() > max_tabs) return;
  std::vector<std::string> ids;
  for (const json& id : *tabs) {
    if (!id.is_string()) return;
    ids.push_back(id.get<std::string>());
  }
  place.tabs = std::move(ids);
}

Record read_record(const json& line) {
  Record record;
  record.fromFile = true;
  take_unsigned(line, "seq", record.seq);
  take_string(line, "at", record.at);
  take_string(line, "clientId", record.clientId);
  take_string(line, "command", record.command);
  if (const json* args = member(line, "args"); args && args->is_object()) record.args = *args;
  take_unsigned(line, "revision", record.revision);
  take_entity_number(line, "feature", record.feature);
  read_extras(line, record);
  read_placement(line, record.place);
  return record;
}

platform::File open_regular_file(const fs::path& path) {
  // Non-blocking open and a type check: a FIFO or device under a journal's name must not hang the
  // command thread.
  platform::File file = platform::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat info{};
  if (!file.is_open() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
}

}  // namespace

namespace {

// The lines `Writer::note_temporary` writes begin so; no record line does.
bool names_a_temporary(std::string_view line) {
  return line.starts_with("{\"" + std::string(temporary_key) + "\":");
}

// A marker `Writer::keep_apart` left in place of a value.
bool is_kept_apart_marker(const json& value) {
  if (!value.is_object() || value.size() > 3) return false;
  const json* digest = member(value, "keptApart");
  const json* bytes = member(value, "bytes");
  if (!digest || !digest->is_string() || !bytes || !bytes->is_number_unsigned()) return false;
  const json* whole = member(value, "json");
  return value.size() == 2 || (whole && whole->is_boolean());
}

// Puts back every value the line kept apart; the reason it could not, else empty.
std::string take_back_kept_apart(json& value, const fs::path& folder, int depth) {
  if (is_kept_apart_marker(value)) {
    if (depth > 4) return "what it kept beside the journal nests too deep";
    const std::string digest = value.at("keptApart").get<std::string>();
    const std::uint64_t bytes = value.at("bytes").get<std::uint64_t>();
    const bool whole = value.value("json", false);
    if (digest.size() != 32 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return "it names a kept file by a digest that is none";
    }
    if (bytes > max_kept_apart_bytes) {
      return "what it kept beside the journal is " + std::to_string(bytes) + " bytes, past the " +
             std::to_string(max_kept_apart_bytes) + " a recovery reads";
    }
    const fs::path file = folder / digest;
    const platform::RegularFileRead read = platform::read_regular_file(file, max_kept_apart_bytes);
    if (read.status != platform::RegularFileRead::read) {
      return "the file it kept beside the journal (" + path_to_utf8(file) + ") is missing or unreadable";
    }
    if (read.contents.size() != bytes || content_digest(read.contents) != digest) {
      return "the file it kept beside the journal (" + path_to_utf8(file) + ") does not hold what it wrote there";
    }
    if (!whole) {
      value = read.contents;
      return {};
    }
    std::optional<json> parsed = parse_json_capped(read.contents);
    if (!parsed) return "the value it kept beside the journal (" + path_to_utf8(file) + ") is not JSON";
    value = std::move(*parsed);
    return take_back_kept_apart(value, folder, depth + 1);
  }
  // A checkpoint's long list, kept in pieces: put together again in their order.
  if (const json* pieces = value.is_object() && value.size() == 1 ? member(value, "keptApartPieces") : nullptr;
      pieces && pieces->is_array()) {
    if (depth > 4) return "what it kept beside the journal nests too deep";
    json whole = json::array();
    for (json piece : *pieces) {
      if (!is_kept_apart_marker(piece) || !piece.value("json", false)) return "it names a piece of a list that is none";
      if (std::string failure = take_back_kept_apart(piece, folder, depth); !failure.empty()) return failure;
      if (!piece.is_array()) return "a piece of a list it kept beside the journal is no list";
      for (json& item : piece) whole.push_back(std::move(item));
    }
    value = std::move(whole);
    return {};
  }
  if (!value.is_structured()) return {};
  for (auto& item : value) {
    if (std::string failure = take_back_kept_apart(item, folder, depth); !failure.empty()) return failure;
  }
  return {};
}

// The text of a member `"name":"text"` or `"name":digits` as a damaged line still shows it, the
// first from `from` on (or the last, for `last`); empty when it shows none.
std::string legible_member(std::string_view line, std::string_view name, bool text, bool last = false,
                           std::size_t from = 0) {
  const std::string key = "\"" + std::string(name) + "\":" + (text ? "\"" : "");
  const std::size_t at = last ? line.rfind(key) : line.find(key, from);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + key.size();
  std::size_t end = begin;
  const auto fits = [&](char c) {
    return text ? c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 : c >= '0' && c <= '9';
  };
  while (end < line.size() && end - begin < 256 && fits(line[end])) ++end;
  if (end == begin || end == line.size() || (text && line[end] != '"')) return {};
  return std::string(line.substr(begin, end - begin));
}

// The line a reading stops at, named as far as it can be. Members are written in name order, so
// the record's own seq is the last "seq" and its command the first "command" (its arguments come
// first, and seldom name one).
JournalFile::Stop stop_at(std::string_view text, const json* parsed, std::uint64_t seq_before, std::string reason) {
  JournalFile::Stop stop;
  stop.seq = seq_before + 1;
  stop.reason = std::move(reason);
  if (parsed && parsed->is_object()) {
    take_unsigned(*parsed, "seq", stop.seq);
    take_string(*parsed, "command", stop.command);
    take_string(*parsed, "document", stop.document);
    return stop;
  }
  const std::string seq = legible_member(text, "seq", false, true);
  if (!seq.empty() && seq.size() < 20) stop.seq = std::stoull(seq);
  stop.command = legible_member(text, "command", true);
  const std::size_t after = stop.command.empty() ? 0 : text.find("\"command\":\"" + stop.command);
  stop.document = legible_member(text, "document", true, false, after);
  return stop;
}

// What a record line is, told from its top-level members without building a value of it: a line
// a listing counts as its reader would (reader_record), in a pass that skips each text whole.
struct LineShape {
  enum Kind : std::uint8_t { unreadable, command, checkpoint };
  Kind kind = unreadable;
  std::optional<std::uint64_t> seq;
  std::optional<std::string_view> follows;  // the text inside its quotes, as a digest has no escapes
  // The texts inside the quotes of its command and its document, where they hold no escape.
  std::string_view command_name;
  std::string_view document_id;
  const char* fault = "the line is not a JSON object";
};

class ShapeScanner {
public:
  explicit ShapeScanner(std::string_view text) : text_(text) {}

  LineShape shape() {
    LineShape shape;
    bool command = false;
    bool checkpoint = false;
    bool document = false;
    space();
    if (!take('{')) return shape;
    space();
    if (!take('}')) {
      while (true) {
        std::string_view key;
        space();
        if (!string(&key)) return shape;
        space();
        if (!take(':')) return shape;
        space();
        const std::size_t value_at = at_;
        if (!value(0)) return shape;
        const std::string_view value_text = text_.substr(value_at, at_ - value_at);
        if (key == "command") command = value_text.size() > 2 && value_text.front() == '"';
        if (key == "checkpoint") checkpoint = value_text.front() == '{';
        if (key == "document") document = value_text.size() > 2 && value_text.front() == '"';
        if (key == "seq" && !value_text.empty() && value_text.size() < 20 &&
            value_text.find_first_not_of("0123456789") == std::string_view::npos) {
          shape.seq = std::stoull(std::string(value_text));
        }
        if (key == "follows" && value_text.size() >= 2 && value_text.front() == '"') {
          shape.follows = value_text.substr(1, value_text.size() - 2);
        }
        if ((key == "command" || key == "document") && value_text.size() > 2 && value_text.front() == '"' &&
            value_text.find('\\') == std::string_view::npos) {
          (key == "command" ? shape.command_name : shape.document_id) = value_text.substr(1, value_text.size() - 2);
        }
        space();
        if (take('}')) break;
        if (!take(',')) return shape;
      }
    }
    space();
    if (at_ != text_.size()) return shape;
    shape.fault = "the line holds no command";
    if (command) shape.kind = LineShape::command;
    else if (checkpoint && document) shape.kind = LineShape::checkpoint;
    return shape;
  }

private:
  // As deep as a reader parses a line.
  static constexpr int most_depth = 512;

  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
  }
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A text, skipped to the quote that ends it: one no backslash escapes.
  bool string(std::string_view* inside = nullptr) {
    if (!take('"')) return false;
    const std::size_t begin = at_;
    while (true) {
      const std::size_t quote = text_.find('"', at_);
      if (quote == std::string_view::npos) return false;
      std::size_t backslashes = 0;
      while (quote - backslashes > begin && text_[quote - backslashes - 1] == '\\') ++backslashes;
      at_ = quote + 1;
      if (backslashes % 2 == 0) {
        if (inside) *inside = text_.substr(begin, quote - begin);
        return true;
      }
    }
  }
  bool word(std::string_view literal) {
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }
  bool value(int depth) {
    if (at_ >= text_.size() || depth > most_depth) return false;
    const char c = text_[at_];
    if (c == '"') return string();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      space();
      if (take(close)) return true;
      while (true) {
        space();
        if (c == '{') {
          if (!string()) return false;
          space();
          if (!take(':')) return false;
          space();
        }
        if (!value(depth + 1)) return false;
        space();
        if (take(close)) return true;
        if (!take(',')) return false;
      }
    }
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    const std::size_t begin = at_;
    while (at_ < text_.size() && std::string_view("0123456789+-.eE").find(text_[at_]) != std::string_view::npos) ++at_;
    return at_ > begin;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A line after a stop: a step not brought back, unless it is a checkpoint or a note. The
// recordings it brought back are named all the same: the work they hold is named by this one, which
// a discard of this one gives back to them.
bool counts_as_a_step(const Line& line, std::vector<fs::path>& recovered) {
  if (line.too_long) return true;
  if (names_a_temporary(line.text)) return false;
  std::optional<json> parsed = parse_json_capped(line.text);
  if (!parsed) return true;
  std::optional<Record> record = line_record(*parsed);
  if (record) {
    for (const std::string& recording : record->place.recovered) recovered.push_back(fs::path(recording));
  }
  return !record || !is_checkpoint(*record);
}

// Why a line of a chained recording (chained_key) cannot stand where it is, told from its number
// alone; empty when it can. A listing tells the two members from the line's shape, a reading from
// its value: both stop where the other does.
std::string misplaced(std::optional<std::uint64_t> seq, std::optional<std::string_view> after, std::uint64_t next_seq) {
  if (!seq || !after) return "the line does not say where it stands in the recording";
  const std::string numbered =
      "the line is numbered " + std::to_string(*seq) + " where " + std::to_string(next_seq) + " comes next: ";
  if (*seq < next_seq) return numbered + "it stands here a second time, or was moved from further back";
  if (*seq > next_seq) return numbered + "the line before it is missing, or was moved further on";
  return {};
}

// What a line of the recording gives the chain: where it says it stands, and its own digest.
struct Link {
  std::optional<std::uint64_t> seq;
  std::optional<std::string> after;  // its "follows"
  std::string digest;
};

Link link_of(const json& line, std::string_view text) {
  Link link;
  if (const json* seq = member(line, "seq"); seq && seq->is_number_unsigned()) link.seq = seq->get<std::uint64_t>();
  if (const json* after = member(line, "follows"); after && after->is_string()) link.after = after->get<std::string>();
  link.digest = line_digest(text);
  return link;
}

Link link_of(const LineShape& shape, std::string_view text) {
  return {shape.seq, shape.follows ? std::optional<std::string>(*shape.follows) : std::nullopt, line_digest(text)};
}

// The header faults, worded to stand alone: the lines after such a header are proved by one
// another, the first by the second.
constexpr const char* header_missing = "the header is missing";
constexpr const char* header_not_json = "the header is not JSON";
constexpr const char* header_unnamed = "the header was changed: it does not say which journal it is";
constexpr const char* header_changed = "the header was changed: the first line does not follow it";

// With `records` false, the record lines are passed over but for the notes; with `shapes` too,
// each is told by its shape alone and the commands are counted up to the first it cannot read.
//
// In a chained recording a line is proved by the next, which names its digest; a line is taken
// (its record read, its command counted) only once proved so, or once it proves the last whole
// line. One the next line says was changed ends the reading before it. One followed by a line
// that is missing, doubled, moved or unreadable ends the reading after it, as a last line would:
// nothing says it was changed. Whether the lines are chained is read from the lines themselves
// (the first says where it stands, or not) as much as from the header, so no byte of the header
// turns the checks off; a header that cannot be read, or that the first line does not follow, is
// named (`header_fault`) and the lines are read without it.
JournalFile read_lines(const fs::path& path, bool records, bool kept_apart = true, bool shapes = false) {
  JournalFile result;
  platform::File file = open_regular_file(path);
  if (!file.is_open()) {
    result.failure.set("journal_read.not_opened",
                       "Could not open the journal {path}; check that the file exists and is readable",
                       path_argument(path));
    return result;
  }
  const auto no_header = [&] {
    result.failure.set("journal_read.no_header",
                       "The journal {path} does not begin with a version header; it may not be a Kelvo "
                       "journal. Move it aside and start Kelvo again.",
                       path_argument(path));
  };
  // A reading for the notes proves nothing: it reads what the session wrote of its files.
  const bool proves = records || shapes;

  LineReader lines(file.fd());
  // The first object line was read: the header, or what stands where it should.
  bool first_read = false;
  bool header_sound = false;
  bool skipped_before_first = false;
  std::uint64_t seq_before = 0;
  // Chained or not; unknown until the first line of a record tells, when the header does not.
  enum class Chain : std::uint8_t { unknown, on, off } chain = Chain::unknown;
  std::uint64_t next_seq = 1;
  // The digest the next line must name; empty where there is nothing to check it against.
  std::string follows;
  // The last line taken into the chain, not yet proved: what it adds once it is.
  struct Held {
    std::optional<Record> record;
    LineShape::Kind kind = LineShape::unreadable;
    JournalFile::Stop stop;
  };
  std::optional<Held> held;
  const auto prove_held = [&] {
    if (!held) return;
    if (held->record) result.records.push_back(std::move(*held->record));
    if (held->kind == LineShape::command) ++result.commands;
    if (held->kind == LineShape::checkpoint) ++result.checkpoints;
    held.reset();
  };
  // A line that could not be read: it ends the reading unless it proves to be a torn last line.
  std::optional<JournalFile::Stop> pending;
  bool pending_torn = false;
  const auto stop_here = [&](JournalFile::Stop stop, bool torn) {
    // The line before it stands as a last line would: nothing says it was changed.
    prove_held();
    pending = std::move(stop);
    pending_torn = torn;
  };
  const auto end_at_pending = [&] {
    result.truncated = true;
    if (!pending_torn) result.stopped = std::move(pending);
    pending.reset();
  };
  const auto fault_in_header = [&](const char* fault) {
    if (result.header_fault.empty()) result.header_fault = fault;
  };
  while (std::optional<Line> line = lines.next()) {
    std::string_view text = line->text;
    if (text.ends_with('\r')) text.remove_suffix(1);
    const bool blank = text.empty() && !line->too_long;
    if (blank && (chain != Chain::on || !proves || pending)) continue;
    if (pending) {
      // It was not the last line, so no crash cut it short: the reading ends at it.
      pending_torn = false;
      if (counts_as_a_step(*line, result.recovered)) ++pending->steps_after;
      continue;
    }
    // No writer leaves a blank line: one where a line should be ends the reading as a line removed.
    if (blank) {
      stop_here(stop_at(text, nullptr, seq_before, "the line is blank where " + std::to_string(next_seq) + " comes next"),
                false);
      continue;
    }
    std::optional<json> parsed;
    const auto unreadable = [&](std::string_view shown, std::string reason) {
      stop_here(stop_at(shown, parsed ? &*parsed : nullptr, seq_before, std::move(reason)), !line->ended);
    };
    const std::string too_long =
        "the line is longer than the " + std::to_string(max_line_bytes) + " bytes a journal line may hold";

    if (!first_read) {
      if (!line->too_long) parsed = parse_json_capped(text);
      if (!parsed || !parsed->is_object()) {
        // What stands before the header is no step.
        skipped_before_first = true;
        result.truncated = true;
        continue;
      }
      first_read = true;
      if (read_header(*parsed, result)) {
        header_sound = true;
        const json* marked = member(*parsed, chained_key);
        if (marked && marked->is_boolean() && marked->get<bool>()) chain = Chain::on;
        follows = line_digest(text);
        continue;
      }
      if (!line_record(*parsed)) {
        fault_in_header(header_unnamed);
        continue;
      }
      // The first line of a record stands where the header should: it is read as the first line.
      fault_in_header(skipped_before_first ? header_not_json : header_missing);
    }

    // A reading for its notes passes over the record lines unparsed but for the few that bring
    // back recordings; a listing tells them by their shapes.
    const bool recovers = !records && text.find("\"recovered\":[") != std::string_view::npos;
    if (!records && !names_a_temporary(text) && !recovers && !shapes) continue;
    if (line->too_long) {
      if (proves) unreadable(line->glimpse, too_long);
      continue;
    }
    Link link;
    LineShape shape;
    if (records || names_a_temporary(text) || recovers || parsed) {
      if (!parsed) parsed = parse_json_capped(text);
      if (!parsed || !parsed->is_object()) {
        parsed.reset();
        if (proves) unreadable(text, "the line is not a JSON object");
        continue;
      }
      if (const json* temporary = member(*parsed, temporary_key); temporary && parsed->size() == 1) {
        if (!temporary->is_string()) {
          result.truncated = true;
        } else if (result.temporaries.size() < max_noted_temporaries) {
          result.temporaries.push_back(fs::path(temporary->get<std::string>()));
        }
        continue;
      }
      if (!records) {
        std::optional<Record> record = line_record(*parsed);
        if (record) {
          for (const std::string& recording : record->place.recovered) result.recovered.push_back(fs::path(recording));
          shape.kind = is_checkpoint(*record) ? LineShape::checkpoint : LineShape::command;
        } else {
          shape.fault = "the line holds no command";
        }
        if (!shapes) continue;
      }
      link = link_of(*parsed, text);
    } else {
      shape = ShapeScanner(text).shape();
      link = link_of(shape, text);
    }
    if (!records && shape.kind == LineShape::unreadable) {
      unreadable(text, shape.fault);
      continue;
    }

    // Where the line stands.
    if (chain == Chain::unknown) {
      chain = link.after ? Chain::on : Chain::off;
      if (chain == Chain::off && !header_sound && proves) {
        // An older recording says nothing of where its lines stand: without its header it is none,
        // and reads as such a file always did.
        no_header();
        return result;
      }
    }
    if (chain == Chain::on) {
      if (std::string wrong = misplaced(link.seq, link.after, next_seq); !wrong.empty()) {
        unreadable(text, std::move(wrong));
        continue;
      }
      if (!follows.empty() && *link.after != follows) {
        if (!held) {
          // The header, which holds no step, was changed, or this line is another recording's,
          // which the next line tells.
          fault_in_header(header_changed);
        } else {
          JournalFile::Stop stop = std::move(held->stop);
          stop.reason = "the line after it does not follow it: it was changed, or the line after it is another "
                        "recording's";
          held.reset();
          pending = std::move(stop);
          pending_torn = false;
          if (counts_as_a_step(*line, result.recovered)) ++pending->steps_after;
          continue;
        }
      }
      ++next_seq;
      follows = std::move(link.digest);
    }
    // This line follows the one held, which it so proves.
    prove_held();
    if (link.seq) seq_before = std::max(seq_before, *link.seq);
    Held taken;
    if (parsed) {
      taken.stop = stop_at(text, &*parsed, seq_before, {});
    } else {
      // Told by its shape: named from what the scan found, without reading the line again.
      taken.stop.seq = shape.seq.value_or(seq_before + 1);
      taken.stop.command = shape.command_name;
      taken.stop.document = shape.document_id;
    }
    if (records) {
      if (kept_apart) {
        json checkpoint;
        if (auto found = parsed->find("checkpoint"); found != parsed->end() && is_kept_apart_marker(*found)) {
          checkpoint = std::move(*found);
          parsed->erase(found);
        }
        std::string failure = take_back_kept_apart(*parsed, kept_apart_folder(path), 0);
        if (!checkpoint.is_null()) (*parsed)["checkpoint"] = std::move(checkpoint);
        if (!failure.empty()) {
          // A checkpoint only spares a replay: the recovery starts from an earlier one, and the
          // line still stands in the chain.
          std::optional<Record> unread = line_record(*parsed);
          if (unread && is_checkpoint(*unread)) {
            held = std::move(taken);
          } else {
            // Its bytes are gone, not cut short: no crash leaves that.
            unreadable(text, std::move(failure));
            pending_torn = false;
          }
          continue;
        }
      }
      std::optional<Record> record = line_record(*parsed);
      if (!record) {
        unreadable(text, "the line holds no command");
        continue;
      }
      for (const std::string& recording : record->place.recovered) result.recovered.push_back(fs::path(recording));
      taken.record = std::move(*record);
    } else {
      taken.kind = shape.kind;
    }
    held = std::move(taken);
    // Lines that say nothing of where they stand are each taken as read.
    if (chain != Chain::on) prove_held();
  }
  if (pending) end_at_pending();
  if (lines.read_failed() && !result.stopped) {
    result.truncated = true;
    if (first_read && records) {
      prove_held();
      result.stopped = stop_at({}, nullptr, seq_before, "the rest of the file could not be read");
    }
  }
  // The last whole line stands proved by being the last: nothing after it says otherwise.
  prove_held();
  if (!first_read) {
    result.failure.set("journal_read.empty", "The journal {path} is empty; there is nothing to recover from it.",
                       path_argument(path));
  } else if (!header_sound && chain != Chain::on && proves) {
    no_header();
    result.records.clear();
  } else if (!result.header_fault.empty()) {
    // The header was left out of the reading.
    result.truncated = true;
  }
  return result;
}

}  // namespace

std::string take_back_kept_apart(json& value, const fs::path& journal) {
  return take_back_kept_apart(value, kept_apart_folder(journal), 0);
}

JournalFile read(const fs::path& path, bool kept_apart) { return read_lines(path, true, kept_apart); }

JournalFile read_noted_temporaries(const fs::path& path) { return read_lines(path, false); }

JournalFile list_recording(const fs::path& path) { return read_lines(path, false, false, true); }

std::optional<Record> line_record(const json& line) {
  if (!line.is_object()) return std::nullopt;
  Record record = read_record(line);
  // A checkpoint of a document is the one line that runs no command.
  const bool checkpoint = record.place.checkpoint.is_object() && !record.place.document.empty();
  if (record.command.empty() && !checkpoint) return std::nullopt;
  return record;
}

void read_extras(const json& object, Record& record) {
  if (const json* bodies = member(object, "bodies"); bodies && bodies->is_array()) {
    for (const json& body : *bodies) {
      if (is_entity_number(body)) record.bodies.push_back(body.get<std::uint64_t>());
    }
  }
  if (const json* numbers = member(object, "numbers"); numbers && numbers->is_object()) {
    for (const auto& [prefix, first] : numbers->items()) {
      const bool numbered_kind = std::any_of(doc::kPrefixes.begin(), doc::kPrefixes.end(), [&](const auto& row) {
        return !row.sub_entity && row.prefix == prefix;
      });
      if (numbered_kind && is_entity_number(first)) record.numbers[prefix] = first.get<std::uint64_t>();
    }
  }
  if (const json* refs = member(object, "refs"); refs && refs->is_object()) {
    for (const auto& [name, value] : refs->items()) {
      if (value.is_string()) record.refs[name] = value.get<std::string>();
    }
  }
  if (const json* stamp = member(object, "stamp"); stamp && stamp->is_object()) {
    json at = non_empty_string_or_null(*stamp, "at");
    if (!at.is_null()) {
      record.stamp = {{"at", std::move(at)},
                      {"authorKind", non_empty_string_or_null(*stamp, "authorKind")},
                      {"authorName", non_empty_string_or_null(*stamp, "authorName")}};
    }
  }
}

std::optional<Record> operation_from_json(const json& value, std::uint64_t seq) {
  if (!value.is_object()) return std::nullopt;
  const json* command = member(value, "command");
  if (!command || !command->is_string() || command->get_ref<const std::string&>().empty()) return std::nullopt;
  Record record;
  record.seq = seq;
  record.fromFile = true;
  record.command = command->get<std::string>();
  take_string(value, "clientId", record.clientId);
  if (const json* args = member(value, "args"); args && args->is_object()) record.args = *args;
  take_entity_number(value, "feature", record.feature);
  take_entity_number(value, "replayNumber", record.replayNumber);
  read_extras(value, record);
  return record;
}

std::vector<std::pair<std::string, std::string>> parameter_renames(const std::vector<Record>& records) {
  std::vector<const Record*> walked;
  walked.reserve(records.size());
  for (const Record& record : records) walked.push_back(&record);
  return parameter_renames(walked);
}

std::vector<std::pair<std::string, std::string>> parameter_renames(const std::vector<const Record*>& records) {
  std::vector<std::pair<std::string, std::string>> renames;
  for (const Record* walked : records) {
    const Record& record = *walked;
    if (record.command != "param.set" || !record.args.is_object()) continue;
    const json* name = member(record.args, "name");
    const json* new_name = member(record.args, "newName");
    if (name && new_name && name->is_string() && new_name->is_string() && *name != *new_name) {
      renames.emplace_back(name->get<std::string>(), new_name->get<std::string>());
    }
  }
  return renames;
}

bool is_link_record(const Record& record) {
  if (!record.args.is_object()) return false;
  const json* link = member(record.args, "link");
  const json* path = member(record.args, "path");
  return link && link->is_boolean() && link->get<bool>() && path && path->is_string() &&
         !path->get_ref<const std::string&>().empty();
}

std::string record_link_path(const Record& record) {
  return is_link_record(record) ? member(record.args, "path")->get<std::string>() : std::string();
}

std::vector<Record> resolve_recipe_paths(const std::vector<Record>& records, const fs::path& document_file) {
  std::vector<Record> resolved = records;
  for (Record& record : resolved) {
    std::string text = record_link_path(record);
    if (text.empty() || is_absolute_path_text(text)) continue;
    fs::path absolute = resolve_path_text(document_file, text);
    if (!absolute.empty()) record.args["path"] = path_to_utf8(absolute);
  }
  return resolved;
}

std::string file_client_id(std::string_view client_id) { return "file:" + std::string(client_id); }

bool is_file_client_id(std::string_view client_id) { return client_id.starts_with("file:"); }

}  // namespace kelvo::journal
