/*
 * Builds the refusals that commands give when a file cannot be read, parsed or written. The read
 * side separates things that are not regular files, missing files, denied access and locked files,
 * because each needs different advice. read_document_file_or_refuse runs those checks in order and
 * returns either the parsed document or the refusal. The write side turns the flags of an atomic
 * write into an error code and a hint, while keeping the writer's own sentence as the message.
 */
#include "document_frame/file_refusals.hpp"

#include "base/platform.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace file_refusals_detail {

namespace fs = std::filesystem;

constexpr MessageTemplate unreadable_hint{
    "doc.unreadable.hint",
    "Check the file opens in a text editor and starts with a \"kelvo\" version number; otherwise restore an earlier "
    "copy."};
constexpr MessageTemplate access_denied_hint{
    "write_failure.access_denied.hint",
    "Pick a folder you can write to - your Documents folder, for example - and try again."};
// holder and verb are filled in by write_failure_refusal. A value with no branch here falls to
// other: the cloud-sync wording for holder, and export for verb.
constexpr MessageTemplate locked_hint{
    "write_failure.locked.hint",
    "Close the other program ({holder, select, pdf {a PDF viewer often holds the file} image {an image viewer often "
    "holds the file} browser {a browser or an editor may hold the file} other {cloud-sync clients often hold "
    "locks}}) and {verb, select, save {save} recipe {save the recipe} other {export}} again."};

constexpr MessageTemplate no_room_hint{
    "write_failure.no_room.hint",
    "Nothing holds the file: the disk has no room for it. Make room there (or raise the quota), or pick a folder on "
    "another disk, and {verb, select, save {save} recipe {save the recipe} other {export}} again."};

constexpr MessageTemplate write_not_a_file_hint{
    "write_failure.not_a_file.hint",
    "Send the path of a file, or of one that does not exist yet. Kelvo never writes over a folder, a pipe, a device "
    "or a socket: other programs use what lies there, and a file in its place would break them."};

constexpr MessageTemplate read_denied_hint{
    "read_failure.access_denied.hint",
    "The system does not let Kelvo read that file: check its permissions, or copy it somewhere you can read."};

// Shared by documents and imports: refuse_missing_file uses it for both and takes just the hint
// from its caller.
constexpr MessageTemplate document_file_missing{"diff.file", "There is no file at {path}."};
constexpr MessageTemplate not_a_file{
    "read_failure.not_a_file",
    "{path} is {kind, select, folder {a folder} pipe {a named pipe (FIFO)} device {a device} socket {a socket} other "
    "{no regular file}}, not a file Kelvo reads."};
constexpr MessageTemplate not_a_file_hint{
    "read_failure.not_a_file.hint",
    "Send the path of the file itself. Kelvo reads regular files only: a read of a pipe or a device could wait for "
    "ever, or never end."};
constexpr MessageTemplate document_file_not_read{"diff.kelvo_read", "Kelvo could not read {path}."};
constexpr MessageTemplate import_locked_hint{"import_source.locked.hint",
                                             "Close the other program (cloud-sync clients often hold locks) and import "
                                             "it again."};

}  // namespace file_refusals_detail

// Returns a bare Error where its neighbours return an Outcome, so callers wrap it in
// Outcome::failure themselves.
Error refuse_read_denied(const std::string& path_text) {
  using namespace file_refusals_detail;
  return make_error(ErrorCode::access_denied, document_file_not_read, read_denied_hint, {{"path", path_text}});
}

Outcome refuse_locked_import(const std::string& path_text) {
  using namespace file_refusals_detail;
  return Outcome::failure(
      make_error(ErrorCode::file_locked, document_file_not_read, import_locked_hint, {{"path", path_text}}));
}

// Refuses only what exists and is not a regular file. For a missing path, a failed status or a
// regular file it returns nullopt, so that result does not prove the file is there; callers go on
// to test for that.
std::optional<Outcome> refuse_not_a_file(const std::filesystem::path& path, const std::string& path_text) {
  using namespace file_refusals_detail;
  std::error_code error;
  // status follows symbolic links, so a link to a folder is reported as a folder and a link to a
  // regular file passes.
  const fs::file_type type = fs::status(path, error).type();
  if (error || type == fs::file_type::not_found || type == fs::file_type::none || type == fs::file_type::regular) {
    return std::nullopt;
  }
  // These words are the branches of the kind select in not_a_file; a type without its own word is
  // described as no regular file.
  const char* kind = type == fs::file_type::directory                                         ? "folder"
                     : type == fs::file_type::fifo                                            ? "pipe"
                     : type == fs::file_type::character || type == fs::file_type::block ? "device"
                     : type == fs::file_type::socket                                          ? "socket"
                                                                                              : "other";
  return Outcome::failure(make_error(ErrorCode::invalid_path, not_a_file, not_a_file_hint, {{"path", path_text}, {"kind", kind}}));
}

Outcome refuse_missing_file(const std::string& path_text, const MessageTemplate& hint) {
  using namespace file_refusals_detail;
  return Outcome::failure(make_error(ErrorCode::invalid_path, document_file_missing, hint, {{"path", path_text}}));
}

// The words argument supplies the caller's own text for a missing, oversized or unreadable file.
// The parsed contents come back only when each step has passed, so a caller that finds
// DocumentFileContents need not test failed() again.
std::variant<DocumentFileContents, Outcome> read_document_file_or_refuse(const std::filesystem::path& path,
                                                                         const std::string& path_text,
                                                                         const DocumentFileReadWords& words) {
  using namespace file_refusals_detail;
  const json path_argument = {{"path", path_text}};
  std::error_code error;
  // Looked at before the read so that a folder or a pipe gets its own message. If
  // refuse_not_a_file has nothing to say about it, the path is reported as missing.
  if (!fs::is_regular_file(fs::status(path, error))) {
    if (std::optional<Outcome> refused = refuse_not_a_file(path, path_text)) return std::move(*refused);
    return refuse_missing_file(path_text, words.no_file_hint);
  }
  platform::RegularFileRead read = platform::read_regular_file(path, kMaxDocumentFileBytes);
  if (read.status == platform::RegularFileRead::too_large) {
    return refuse_document_unreadable(words.too_large, {{"limit", std::to_string(kMaxDocumentFileBytes)}}, nullptr);
  }
  // Denied is split off first because its advice is to check permissions, while the other failures
  // are answered with the file_locked code and the caller's hint.
  if (read.status != platform::RegularFileRead::read) {
    if (read.denied) return Outcome::failure(refuse_read_denied(path_text));
    return Outcome::failure(
        make_error(ErrorCode::file_locked, document_file_not_read, words.not_read_hint, path_argument));
  }
  DocumentFileContents file = parse_document_file(read.contents);
  // The parser reports failure inside the contents, so this has to be asked before the document is
  // used. Its own message and arguments go into the refusal.
  if (file.failed()) return refuse_document_unreadable(file.error_message(), file.error_args, nullptr);
  return file;
}

// For a message that exists as a template, so make_error can keep both the template and its
// arguments. Pass a null details when there is nothing to add.
Outcome refuse_document_unreadable(const MessageTemplate& message, json arguments, json details) {
  using namespace file_refusals_detail;
  return Outcome::failure(with_details(
      make_error(ErrorCode::document_unreadable, message, unreadable_hint, std::move(arguments)), std::move(details)));
}

// For a sentence that is already finished text. The error is filled in by hand because there is no
// template to render; the hint is the same as in refuse_document_unreadable, and it takes no
// arguments, so its raw text can be used.
Outcome refuse_document_unreadable_text(std::string message, json details) {
  using namespace file_refusals_detail;
  Error error;
  error.code = ErrorCode::document_unreadable;
  error.message = std::move(message);
  error.hint = std::string(unreadable_hint.text);
  error.details = std::move(details);
  return Outcome::failure(std::move(error));
}

// holder and verb shape only the hint: pdf and save, for example, name a PDF viewer and end in
// "save again" when the file is locked.
Outcome write_failure_refusal(const files::AtomicWriteResult& written, std::string_view holder, std::string_view verb) {
  using namespace file_refusals_detail;
  // This copy gains holder and verb for the hint; the writer's own arguments are built afresh
  // further down, without those two.
  json arguments = message_arguments_json(written.arguments);
  arguments["holder"] = holder;
  arguments["verb"] = verb;
  // A full disk is no lock: the system will not let the bytes be written there, whoever asks.
  const MessageTemplate& hint = written.not_a_file ? write_not_a_file_hint
                                : written.no_room  ? no_room_hint
                                : written.denied   ? access_denied_hint
                                                   : locked_hint;
  // A full disk shares the access_denied code with a refused folder, so the hint and the message
  // are what tell the two apart.
  const ErrorCode code = written.not_a_file                    ? ErrorCode::invalid_path
                         : written.denied || written.no_room ? ErrorCode::access_denied
                                                               : ErrorCode::file_locked;
  // Made with an empty template just to get the code and the rendered hint. The message is
  // replaced next, and the mark is cleared because it would belong to the empty template.
  Error error = make_error(code, MessageTemplate{}, hint, arguments);
  // The writer's sentence stays as written; its id travels only while it still is that template's.
  error.message = written.message;
  error.messageMark.reset();
  const json own_arguments = message_arguments_json(written.arguments);
  // The writer's template is rendered again and compared with its message. If the text was changed
  // in any way the two differ, and the error goes out without a mark instead of one that does not
  // match its sentence.
  if (!written.message_id.empty() && render_message(written.message_template, own_arguments) == written.message) {
    error.messageMark = TemplateMark{written.message_id, written.message};
  }
  return Outcome::failure(std::move(error));
}

}  // namespace kelvo::bus
