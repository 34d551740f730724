#pragma once
// The refusals of every command that reads a document file or writes any file: a file that yields
// no document, and a write that failed, named by the kind of program likely holding the file.
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "bus/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

// DOCUMENT_UNREADABLE with the sentence of the reader or replay that failed.
Outcome refuse_document_unreadable(const MessageTemplate& message, json arguments, json details);
// The same for a sentence that has no message id.
Outcome refuse_document_unreadable_text(std::string message, json details);
// FILE_LOCKED, or ACCESS_DENIED when the system refused access, with the writer's own sentence.
// `holder` is "sync", "pdf", "image" or "browser"; `verb` "save", "recipe" or "export".
Outcome write_failure_refusal(const files::AtomicWriteResult& written, std::string_view holder, std::string_view verb);

}  // namespace kelvo::bus
