/*
 * Checks and reads the path, content, preview and open arguments that imports and exports share.
 * An import passes the either-or check first, and then its bytes come from decoded content or from
 * a regular file on disk, with a refusal for each way that can fail. An export settles path
 * against preview, checks that the name may be opened, and after writing reports whether the
 * desktop took the file. When the export runs in a copy, a thread-local pointer catches the open
 * request, and it is carried back as a note and carried out where the copy's outcome is received.
 */
#include "document_frame/file_arguments.hpp"

#include "base/base64.hpp"
#include "base/build_info.hpp"
#include "base/desktop_open.hpp"
#include "base/platform.hpp"
#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/pending_work.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"

namespace kelvo::bus {

namespace file_arguments_detail {

namespace fs = std::filesystem;

// One refusal covers both mistakes: the argument both is yes when path and content were sent
// together, and anything else selects the sentence for neither.
constexpr Refusal path_xor_content{ErrorCode::invalid_argument, "import_source.path_xor_content",
                                   "{both, select, yes {Send path or content, not both.} other {Send path or content "
                                   "- this call has neither.}}",
                                   "path names the {format} file on disk; content carries its bytes as base64."};
constexpr MessageTemplate no_file_hint{
    "import_source.no_file.hint",
    "Check the path - send the absolute path of a file that exists. A person can pick one with Import in the window."};
constexpr Refusal file_too_large{ErrorCode::invalid_argument, "import_source.file_too_large",
                                 "{path} is larger than {limit} bytes, more than Kelvo reads in one import.",
                                 "Import a smaller file - split the model, or export it at a coarser tolerance."};
constexpr Refusal content_not_base64{
    ErrorCode::invalid_argument, "import_source.content_not_base64", "content is not valid base64.",
    "Send the {format} file's bytes base64-encoded, or send path and let Kelvo read the file."};
constexpr Refusal path_beside_preview{
    ErrorCode::invalid_argument, "path_argument.path_beside_preview", "`path` was given beside `preview`.",
    "A preview writes nothing, so it neither checks nor uses a path. Leave `path` out to measure the export, or leave "
    "`preview` out to write it."};
constexpr Refusal path_required{
    ErrorCode::invalid_argument, "path_argument.path_required", "`path` is required unless `preview` is true.",
    "Send an absolute path, conventionally ending .{extension}, to write the file - or `preview: true` to be told how "
    "big it would be without writing it."};
constexpr Refusal open_beside_preview{
    ErrorCode::invalid_argument, "path_argument.open_beside_preview", "`open` was given beside `preview`.",
    "A preview writes nothing, so there is no file to open. Leave `open` out to measure the export, or leave "
    "`preview` out to write it and open it."};
// The plural picks by the length of the extension list: one names last, two name first or last,
// and more name rest or last. extension_list_args supplies these values.
constexpr Refusal open_unopenable{
    ErrorCode::invalid_argument, "path_argument.open_unopenable",
    "`open` was asked for, and \"{path}\" does not end {count, plural, one {{last}} =2 {{first} or {last}} other "
    "{{rest} or {last}}}.",
    "Kelvo only hands the desktop a file whose name says what is in it - anything else would make an export a way of "
    "running programs. Export to a {count, plural, one {{last}} =2 {{first} or {last}} other {{rest} or {last}}} "
    "path to open it, or leave `open` out to write this name without opening it."};

// The members of a file source and of an export's target as `import_source_schema` and the export
// schemas declare them, read through fields of the same names.
struct FileMembers {
  TextField path{"path", "Absolute path of the file."};
  SchemaField content{"content", {{"type", "string"}}};
  TextField name{"name", "What the source is called."};
};

// The last component without its extension; a name whose only dot leads it (.profile) is whole.
std::string file_stem(const fs::path& path) { return path_to_utf8(path.filename().stem()); }

}  // namespace file_arguments_detail

// Only the member descriptions differ between formats. The schema cannot say that exactly one of
// path and content is needed, so the text does and check_import_source enforces it.
json import_source_schema(std::string_view format, std::string_view phrase, std::string_view name_description,
                          std::string_view noun, std::string_view held) {
  const std::string kind(format);
  return {{"path",
           {{"type", "string"},
            {"description", "Absolute path of the " + kind + " " + std::string(noun) + " to read, conventionally ending " +
                                std::string(phrase) + ". Send this or content, never both."}}},
          {"content",
           {{"type", "string"},
            {"maxLength", kMostFileCharacters},
            {"description", "The " + kind +
                                " file's bytes, base64 - either alphabet, padding optional. For a caller that has the " +
                                std::string(held) + " in hand and no file on this machine. Send this or path, never both."}}},
          {"name", {{"type", "string"}, {"description", std::string(name_description)}}}};
}

// Passes when exactly one of the two is present. If they are equal, has_path alone tells which
// mistake it was: true means both were sent, false means neither.
std::optional<Outcome> check_import_source(const json& args, std::string_view format) {
  using namespace file_arguments_detail;
  const FileMembers& members = argument_fields<FileMembers>();
  const bool has_path = members.path.present(args);
  if (has_path != members.content.present(args)) return std::nullopt;
  return Outcome::failure(path_xor_content, {{"both", has_path ? "yes" : "no"}, {"format", format}});
}

// Fills source and returns nullopt, or returns the refusal. Arguments are checked before the disk
// is touched. args is changed on the content route: the string is decoded where it lies and moved
// out, so a caller must not read content from args afterwards.
std::optional<Outcome> read_import_source(json& args, std::string_view extension,
                                          const std::vector<std::string>& accepted, std::string_view format,
                                          ImportSource& source, std::size_t cap) {
  using namespace file_arguments_detail;
  if (std::optional<Outcome> refused = check_import_source(args, format)) return refused;
  const FileMembers& members = argument_fields<FileMembers>();
  source.sourceName = members.name.find(args).value_or("");
  if (members.content.present(args)) {
    json& content = args[members.content.name()];
    // A content that is not a string gets the same refusal as bad base64; testing the type first
    // also keeps get_ref from throwing.
    if (!content.is_string() || !base64_decode_in_place(content.get_ref<std::string&>())) {
      return Outcome::failure(content_not_base64, {{"format", format}});
    }
    // Moved, not copied, since an import can be large. On this route there is no file to take a
    // name from, so sourceName stays empty when none was sent.
    source.fileBytes = std::move(content.get_ref<std::string&>());
    return std::nullopt;
  }
  const std::string path_text = members.path.find(args).value_or("");
  if (std::optional<Outcome> refused = refuse_bad_path(path_text, extension)) return refused;
  if (std::optional<Outcome> refused = refuse_other_door(path_text, accepted, format)) return refused;
  const fs::path path(path_text);
  const std::string sent = path_to_utf8(path);
  // A FIFO or a device is never read: it could hold the command thread for ever.
  platform::RegularFileRead read = platform::read_regular_file(path, cap);
  if (read.status == platform::RegularFileRead::absent) {
    return refuse_missing_file(sent, no_file_hint);
  }
  if (read.status == platform::RegularFileRead::unreadable) {
    // Sorts out why the read failed. A folder, pipe, device or socket is named as such. That check
    // returns nothing for a file that has since vanished or whose status fails, so the next test
    // reports those as missing. What remains is a regular file, either denied or held by another
    // program.
    if (std::optional<Outcome> refused = refuse_not_a_file(path, sent)) return refused;
    std::error_code error;
    if (!fs::is_regular_file(fs::status(path, error))) {
      return refuse_missing_file(sent, no_file_hint);
    }
    return read.denied ? Outcome::failure(refuse_read_denied(sent)) : refuse_locked_import(sent);
  }
  if (read.status == platform::RegularFileRead::too_large) {
    return Outcome::failure(file_too_large, {{"path", sent}, {"limit", cap}});
  }
  source.fileBytes = std::move(read.contents);
  // A name the caller sent wins; otherwise /parts/bracket.v2.step becomes bracket.v2, as only the
  // last extension is dropped.
  if (source.sourceName.empty()) source.sourceName = file_stem(path);
  return std::nullopt;
}

// The openError named in this description is set by report_open_result, or by written_in_copy when
// the export ran in a copy.
json open_schema() {
  return {{"type", "boolean"},
          {"description",
           "Write the file and then hand it to this computer, exactly as double-clicking it would - so a 3MF or an STL "
           "lands in whatever slicer is installed, a STEP in whatever CAD package is, and a DXF or an SVG in whatever "
           "opens those. Kelvo does not know or choose the program: the file association does, which is why this is "
           "the same flag on every format. The export succeeds either way - if nothing on this machine opens that "
           "kind of file, the reply says so in openError and the bytes are still on disk. It needs a real path, so it "
           "cannot be sent beside preview, and the path must end in an extension this command actually writes."}};
}

// Exactly one of preview and path must be given: both is refused because a preview writes nothing,
// neither because there is nowhere to write.
std::optional<Outcome> check_path_or_preview(const json& args, bool preview, std::string_view extension) {
  using namespace file_arguments_detail;
  const bool has_path = argument_fields<FileMembers>().path.present(args);
  if (preview && has_path) return Outcome::failure(path_beside_preview);
  if (!preview && !has_path) return Outcome::failure(path_required, {{"extension", extension}});
  return std::nullopt;
}

std::optional<Outcome> refuse_open_with_preview(bool open, bool preview) {
  using namespace file_arguments_detail;
  if (open && preview) return Outcome::failure(open_beside_preview);
  return std::nullopt;
}

// Extensions come without their dot, which is added here. For stl, 3mf and step the result is
// count 3, first .stl, rest ".stl, .3mf" and last .step. An empty list gives count 0 and empty
// strings.
json extension_list_args(const std::vector<std::string>& extensions) {
  std::string rest;
  // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < extensions.size(); ++i) {
    if (!rest.empty()) rest += ", ";
    rest += "." + extensions[i];
  }
  const std::string first = extensions.empty() ? std::string() : "." + extensions.front();
  const std::string last = extensions.empty() ? std::string() : "." + extensions.back();
  return {{"count", extensions.size()}, {"first", first}, {"rest", rest}, {"last", last}};
}

// The path's extension is lowercased before it is compared, so the list must hold lowercase names.
// A path without an extension is refused whatever the list holds.
std::optional<Outcome> check_openable_path(std::string_view path, const std::vector<std::string>& extensions) {
  using namespace file_arguments_detail;
  const std::string extension = lowercase_extension(path);
  for (const std::string& one : extensions) {
    if (!extension.empty() && extension == one) return std::nullopt;
  }
  json arguments = extension_list_args(extensions);
  arguments["path"] = path;
  return Outcome::failure(open_unopenable, std::move(arguments));
}

namespace file_arguments_detail {

// Null means that opens happen at once. While it is set, report_open_result on this thread records
// the request here instead.
thread_local DeferredOpen* deferring = nullptr;

// Remembers the pointer it replaces and puts it back, so these may nest, and an exception from the
// handler cannot leave the thread pointing at a dead DeferredOpen.
class DeferringOpens {
public:
  explicit DeferringOpens(DeferredOpen& into) : outer_(deferring) { deferring = &into; }
  ~DeferringOpens() { deferring = outer_; }
  DeferringOpens(const DeferringOpens&) = delete;
  DeferringOpens& operator=(const DeferringOpens&) = delete;

private:
  DeferredOpen* outer_;
};

}  // namespace file_arguments_detail

DeferredOpen* deferred_open() { return file_arguments_detail::deferring; }

// Call it once the file is written. A failed open only adds openError to the result; the export
// still counts as done.
void report_open_result(json& result, bool open, const std::filesystem::path& written) {
  if (!open) return;
  // Nothing is put in result here, because the outcome of the open is not known yet;
  // written_in_copy adds opened when it has the copy's outcome.
  if (DeferredOpen* later = deferred_open()) {
    *later = DeferredOpen{true, written, {}};
    return;
  }
  const desktop::OpenResult opened = desktop::open_written_file(written);
  result["opened"] = opened.opened;
  if (!opened.opened) result["openError"] = opened.message;
}

std::function<Outcome(Context&)> written_in_copy(std::function<Outcome(Context&)> handler) {
  return written_in_copy(std::move(handler), CopyWhen::large_document);
}

std::function<Outcome(Context&)> written_in_copy(std::function<Outcome(Context&)> handler, CopyWhen when) {
  using namespace file_arguments_detail;
  // Shared so that the returned function, and the one handed to outcome_from_copy, can be copied
  // without copying the handler and what it captured.
  auto shared = std::make_shared<const std::function<Outcome(Context&)>>(std::move(handler));
  return [shared, when](Context& context) {
    if (!worth_a_copy(context, when)) return (*shared)(context);
    return outcome_from_copy(
        context,
        [shared](Context& context) {
          DeferredOpen later;
          Outcome outcome;
          {
            const DeferringOpens deferring_here(later);
            outcome = (*shared)(context);
          }
          json note;
          // Without a request the note stays null, which the receiving side takes to mean that
          // there is nothing to open.
          if (later.asked) note = {{"open", path_to_utf8(later.written)}, {"with", later.with}};
          return CopiedOutcome{std::move(outcome), std::move(note), {}};
        },
        [](Context&, CopiedOutcome copied) {
          Outcome& outcome = copied.outcome;
          // A failed export opens nothing, even if it had asked for an open before it failed.
          if (!outcome.ok || !copied.note.is_object()) return std::move(outcome);
          const fs::path written(copied.note.value("open", std::string()));
          const std::string with = copied.note.value("with", std::string());
          const desktop::OpenResult opened =
              with.empty() ? desktop::open_written_file(written) : desktop::open_written_file_with(written, with);
          outcome.result["opened"] = opened.opened;
          if (!opened.opened) outcome.result["openError"] = opened.message;
          return std::move(outcome);
        });
  };
}

}  // namespace kelvo::bus
