#pragma once
// The refusals of every command that reads a document file or writes any file: a file that yields
// no document, and a write that failed, named by the kind of program likely holding the file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/files.hpp"
#include "bus/command/outcome.hpp"
#include "document_frame/document_file.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// DOCUMENT_UNREADABLE with the sentence of the reader or replay that failed.
Outcome refuse_document_unreadable(const MessageTemplate& message, json arguments, json details);
// INVALID_PATH "diff.file": nothing readable at the path; the hint says what such a file is.
Outcome refuse_missing_file(const std::string& path_text, const MessageTemplate& hint);
// FILE_LOCKED "diff.kelvo_read": a file to import that is there and could not be read.
Outcome refuse_locked_import(const std::string& path_text);
// INVALID_PATH "read_failure.not_a_file" naming what is at the path, when something is there that
// is no regular file (a folder, a pipe, a device, a socket); nothing otherwise.
std::optional<Outcome> refuse_not_a_file(const std::filesystem::path& path, const std::string& path_text);
// ACCESS_DENIED "diff.kelvo_read": a file the system does not let this process read.
Error refuse_read_denied(const std::string& path_text);
// The same for a sentence that has no message id.
Outcome refuse_document_unreadable_text(std::string message, json details);
// What a command that reads a document file says when there is no file, when it cannot be read,
// and when it is past the size a document can be ({limit}); the messages themselves are shared.
struct DocumentFileReadWords {
  MessageTemplate no_file_hint;
  MessageTemplate not_read_hint;
  MessageTemplate too_large;
};
// The whole file read and parsed, or the refusal: INVALID_PATH, FILE_LOCKED, or DOCUMENT_UNREADABLE
// with the reader's own sentence. `path_text` is the path as the client sent it.
std::variant<DocumentFileContents, Outcome> read_document_file_or_refuse(const std::filesystem::path& path,
                                                                         const std::string& path_text,
                                                                         const DocumentFileReadWords& words);

// FILE_LOCKED, or ACCESS_DENIED when the system refused access or the disk had no room, or
// INVALID_PATH when the target is no regular file, with the writer's own sentence.
// `holder` is "sync", "pdf", "image" or "browser"; `verb` "save", "recipe" or "export".
Outcome write_failure_refusal(const files::AtomicWriteResult& written, std::string_view holder, std::string_view verb);

}  // namespace kelvo::bus
