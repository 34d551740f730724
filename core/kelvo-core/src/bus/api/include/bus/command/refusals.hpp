#pragma once
// Refusals that command handlers of every family share, in the same words everywhere; and the two
// checks the registry wraps around every handler.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "document/entity_sentences.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc
namespace kelvo::kernel {
struct KernelError;
}
namespace kelvo::sketch {
struct SketchError;
}

namespace kelvo {
struct LockFileInfo;
}

namespace kelvo::bus {

struct Context;
struct DocumentSlot;

Outcome refuse_no_document();
// "recovery_file.claimed": a running core recovered the recording, and holds its work now. Said
// by the recovery that finds it claimed, and by one that loses the race to claim it.
Outcome refuse_recording_claimed(const LockFileInfo& claim);
// The hint of every refusal for want of an open document.
inline constexpr MessageTemplate no_document_hint{"doc.none_open.hint",
                                                  "Create one with doc.new, or open one with doc.open."};
// The shorter sentence of the commands that read or write files and the clipboard, whose handlers
// check for the document themselves; the hint is the same.
Outcome refuse_no_document_short();
// Kernel sentences begin in lower case so that they read inside a command's own sentence; one that
// stands alone as a message starts with a capital (A to Z only).
std::string capitalise_first(std::string text);
// INVALID_ARGUMENT from a declared refusal's texts, naming `entities`, with `details` (a null value
// leaves the reply without them).
Outcome invalid_argument_with_details(const Refusal& refusal, json args, std::vector<std::string> entities,
                                      json details = nullptr);
// INVALID_ARGUMENT with a plain message and hint that carry no ids, arguments or details.
Outcome invalid_argument_text_refusal(std::string message, std::string hint);
// A refusal whose sentences are finished text about one body: no ids or arguments, the body as its
// one entity, no details.
Outcome plain_body_refusal(ErrorCode code, std::string message, std::string hint, std::string body_id);
// The same about any ids: finished sentences, no message ids or arguments, those ids as entities.
Outcome refusal_with_entities(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities);
// RESULT_INVALID about one body: a result the body's own definition cannot give (no surface, no
// material at a spacing), with the message and hint rendered and the body as the one entity.
Outcome result_invalid_for_body(std::string body_id, const MessageTemplate& hint, const MessageTemplate& message,
                                json args);
// The one sentence for a body id the document does not hold; the hint varies with what the caller
// can point to, and this one suits an argument that names bodies directly.
using doc::unknown_body_hint;
using doc::unknown_body_message;
inline constexpr MessageTemplate unknown_body_held_hint{"entity.unknown_body.hint_holds",
                                                        "Call query.tree for the bodies this document holds."};

Outcome refuse_invalid_cursor(const MessageTemplate& message, json args);
// A cursor of no paged read this core answers.
inline constexpr MessageTemplate cursor_not_issued{"page_cursor.not_issued", "That cursor is not one Kelvo issued."};
Outcome refuse_kernel_error(const kernel::KernelError& failure);
Outcome refuse_kernel_error_with(const kernel::KernelError& failure, ErrorCode code, const MessageTemplate& hint,
                                 std::vector<std::string> entities);
Outcome refuse_not_exact(const doc::Body& body, const MessageTemplate& message, json args);
// A refusal of the sketch model as the command's refusal: its code and texts, and its ids and
// arguments only while the texts are still their templates' renderings.
Error sketch_check_refusal(const sketch::SketchError& refusal, std::vector<std::string> entities);
// The code of a refusal of the sketch model, which spells its codes as they go on the wire.
ErrorCode sketch_refusal_code(const sketch::SketchError& refusal);
// The one wording for a body, or a part of one, whose body the document does not hold: nothing
// when it holds `body_id`, else UNKNOWN_ENTITY naming the id sent and the body's id.
std::optional<Outcome> unknown_body_refusal(const DocumentSlot& slot, std::string_view sent_id,
                                            std::string_view body_id);

// The non-exact-body check: a refusal when the arguments name a body whose representation the
// command has not been taught (it accepts only `accepted`); nothing when the handler may run.
std::optional<Outcome> refuse_untaught_body(std::string_view command, Representations accepted, Context& context);
const doc::Body* find_untaught_body(const json& args, const DocumentSlot& slot, Representations accepted);
// The same for a read a composite command runs for itself as `command` runs, with the arguments
// that command would be sent, on the document it reads.
std::optional<Outcome> refuse_untaught_body(std::string_view command, Representations accepted, const json& args,
                                            const doc::Document& document);
const doc::Body* find_untaught_body(const json& args, const doc::Document& document, Representations accepted);

// Replaces an UNKNOWN_ENTITY refusal for an id of the wrong kind (or an empty id) by one that
// says so; nothing when the refusal stands.
std::optional<Error> rewrite_wrong_kind(const Error& error);

struct KindNoun {
  std::string kind;        // "sketch_curve"
  std::string message_id;  // "kind_noun.sketch_curve"
  std::string phrase;      // "A sketch curve"
};
const std::vector<KindNoun>& kind_noun_table();

std::optional<std::string> noun_before_id(std::string_view rest, std::string_view id);
bool is_plain_kind_phrase(std::string_view phrase);
std::vector<std::string> split_words(std::string_view text);
json kind_noun_message(std::string_view phrase);
json hint_message(const Error& error);

}  // namespace kelvo::bus
