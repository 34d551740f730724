#pragma once
// The arguments every command that reads or writes a file speaks alike: an import's file named by
// `path` or carried as base64 `content`, and an export's `path`, `preview` and `open`, with their
// schema pieces, checks and refusals; and the step that hands a written file to the desktop.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// What an import reads: the file's bytes, and the name of what it makes (`name`, else the file's
// stem when the bytes came from a file).
struct ImportSource {
  std::string fileBytes;
  std::string sourceName;
};

// The largest file an import reads whole; the readers count their sizes in 32 bits.
inline constexpr std::size_t import_file_cap = (std::size_t{1} << 31) - 1;

// The `path`, `content` and `name` properties of an import, for the caller's `properties`.
// `format` names the kind of file ("DXF"), `phrase` follows "conventionally ending " (".dxf"); the
// path names a `noun` of that format, which a caller without a file has in hand as `held`.
json import_source_schema(std::string_view format, std::string_view phrase, std::string_view name_description,
                          std::string_view noun = "file", std::string_view held = "drawing");
// Exactly one of `path` and `content` (present, whatever its value).
std::optional<Outcome> check_import_source(const json& args, std::string_view format);
// `extension` is named in the path hints; `accepted` are the extensions (lower case, no dot) the
// command reads. Fills `source` when nothing is refused. A `content` is taken out of `args` and
// decoded where it lies: a file's bytes are the largest argument a command is sent, and a second
// buffer of them costs about as much as reading the file. A file larger than `cap` bytes is refused
// before it is read.
std::optional<Outcome> read_import_source(json& args, std::string_view extension,
                                          const std::vector<std::string>& accepted, std::string_view format,
                                          ImportSource& source, std::size_t cap = import_file_cap);

// The `open` property of an export.
json open_schema();
// `path` beside `preview`, or neither: `extension` (no dot) is named in the hint.
std::optional<Outcome> check_path_or_preview(const json& args, bool preview, std::string_view extension);
std::optional<Outcome> refuse_open_with_preview(bool open, bool preview);
// An export asked to open what it writes must write a file whose name says what it holds: one of
// `extensions` (lower case, no dot), compared without regard to ASCII case.
std::optional<Outcome> check_openable_path(std::string_view path, const std::vector<std::string>& extensions);
// `count`, `first`, `rest` and `last` of the dotted extensions, for the plural templates.
json extension_list_args(const std::vector<std::string>& extensions);

// The open-after-write step: when `open`, the written file goes to the desktop's default program
// and `opened` (and, when it was not opened, `openError`) join the result.
void report_open_result(json& result, bool open, const std::filesystem::path& written);

struct Context;
// When a copy is worth it (bus/session/pending_work.hpp): named here only, so that an export that
// takes the default does not read the pending work's header.
enum class CopyWhen : std::uint8_t;

// A written file's open asked for in a copy of the core, which starts no program: the core opens
// the file once the copy has answered (written_in_copy).
struct DeferredOpen {
  bool asked = false;
  std::filesystem::path written;
  std::string with;  // the program's id; empty for the desktop's default
};
// The one the command running on this thread fills, or none: then a file is opened at once.
DeferredOpen* deferred_open();

// The handler of a command of seconds that writes a file (an export), run as handled_in_copy runs a
// reading command: live, its bytes are made and its file written in a copy of the core while others
// are answered, and the program asked to open the file is started by the core once the copy has
// answered. Without `when`, a copy once the caller's document is large (CopyWhen::large_document).
std::function<Outcome(Context&)> written_in_copy(std::function<Outcome(Context&)> handler);
std::function<Outcome(Context&)> written_in_copy(std::function<Outcome(Context&)> handler, CopyWhen when);

}  // namespace kelvo::bus
