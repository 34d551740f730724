#pragma once
// What a command handler returns, the refusal record, events, and sentences carried as data.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/error_code.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/reason.hpp"

namespace kelvo {
// A code goes into JSON as its wire spelling.
inline void to_json(json& out, ErrorCode code) { out = std::string(wire_code(code)); }
}  // namespace kelvo

namespace kelvo::bus {

struct Event {
  std::string type;
  json payload;  // null when the event carries nothing

  // "payload" only when neither null nor an empty object.
  json to_json() const;
  bool operator==(const Event&) const = default;
};

// The id a text was rendered from, and the text as rendered: while the text is unchanged the id
// (and the arguments) may travel with it.
struct TemplateMark {
  std::string id;
  std::string rendered;
  bool operator==(const TemplateMark&) const = default;
};

struct Error {
  ErrorCode code = ErrorCode::invalid_argument;
  std::string message;
  std::string hint;
  std::vector<std::string> entities;
  json details;
  std::optional<TemplateMark> messageMark;
  std::optional<TemplateMark> hintMark;
  json messageArgs;

  json to_json() const;
  bool message_still_identified() const { return messageMark && messageMark->rendered == message; }
  bool hint_still_identified() const { return hintMark && hintMark->rendered == hint; }
};

// A refusal declared once, beside the command that answers it: its code, its message's id and
// text, and its hint's text, whose id is the message's followed by ".hint".
struct Refusal {
  ErrorCode code;
  std::string_view id;
  std::string_view text;
  std::string_view hint;

  // A refusal of sentences declared elsewhere, where other commands answer them too. A hint whose
  // id is not the message's followed by ".hint" does not compile: the reply would name it wrongly.
  static consteval Refusal of(ErrorCode code, MessageTemplate message, MessageTemplate hint) {
    const std::string_view suffix = ".hint";
    if (hint.id.size() != message.id.size() + suffix.size() || !hint.id.starts_with(message.id) ||
        !hint.id.ends_with(suffix)) {
      throw "the hint's id is not the message's followed by .hint";
    }
    return {code, message.id, message.text, hint.text};
  }
};

// A sentence declared once whose reply carries it as finished text: rendered from its template, with
// no message id or arguments beside it, for the refusals whose replies have never carried any.
struct PlainSentence {
  std::string_view text;

  std::string render(const json& args) const;
};

// A refusal of two such sentences.
struct PlainRefusal {
  ErrorCode code;
  PlainSentence message;
  PlainSentence hint;
};

// Members of a result whose JSON text is already written, by name: a handler's large arrays of
// numbers, which as json values cost a value per number to build, to walk and to destroy, several
// times the digits themselves. A handler writes them only when its context says the reply goes
// straight into a frame (Context::replyAsText); every other caller reads plain json and pays
// nothing to parse text back. Each text must be exactly what dump_json writes for the value it
// stands for: write_result splices it in at its name's place among the result's members, so the
// frame is byte for byte the one that value would give.
using WrittenMembers = std::map<std::string, std::string, std::less<>>;

struct Outcome {
  bool ok = true;
  bool deferred = false;
  std::string deferredAs;
  // What a deferred command waits for, as the log says it; a provider when empty.
  std::string awaiting;
  json result = json::object();
  // Members of `result` already written as text; a name here stands for that member of the result.
  WrittenMembers writtenResult;
  std::vector<Event> events;
  Error error;
  bool unrecorded = false;
  std::optional<json> recordedArgs;
  // The recorded arguments as a journal line keeps them, made where the command's work ran: each
  // large text already beside the journal, its marker in its place, so that the line's writer on
  // the command thread copies, hashes and writes none of it. None when that work made none.
  std::optional<json> journaledArgs;
  // The digests of the large texts recordedArgs carries, made with them where the work ran: what
  // its record is told apart by (journal::Record::textsDigest).
  std::string recordedTextsDigest;
  // The replay number the record keeps when the handler names one rather than the step it made: an
  // undo or a redo names the step it crossed.
  std::optional<std::uint64_t> recordedNumber;
  std::optional<json> recordExtra;
  // What a recorded command's run said that a replay of it passes on to whoever asked for the
  // replay, as the command said it live (an import whose file left some solids out).
  std::optional<json> replayNotice;
  std::map<std::string, std::string> labels;
  // Journaled in place of the command, in order, each in the form of a journal line (its document
  // named): what a command that brings documents back from elsewhere replayed to build them, so
  // that the journal alone rebuilds them after another crash.
  std::vector<json> journaledInstead;
  // The document file the command opened, as it read it (a document file's JSON): the journal keeps
  // it with the command's line, so that a recovery opens what was opened, whatever the file holds by
  // then. Null for none.
  json opened;
  // Lines for the core's log at warning, written once the reply is on its way: what a handler saw
  // that an operator should hear of though the command succeeded (a projection that ran long).
  std::vector<std::string> logWarnings;
  // The whole reply frame of a success, written where the work ran, and where in it the result's
  // text begins: `result` and `writtenResult` are then empty, the result being in the frame. A
  // frame holds no events; an outcome given events after it was written replies with its result
  // spliced out of it.
  std::shared_ptr<const std::string> replyFrame;
  std::size_t replyFrameResultAt = 0;

  static Outcome success(json result, std::vector<Event> events = {});
  static Outcome failure(Error error);
  // The refusal with its message's arguments, naming the entities when there are any.
  static Outcome failure(const Refusal& refusal, json args = json::object(), std::vector<std::string> entities = {});
  // The plain refusal rendered with `args`: its code and sentences, and the entities when there are any.
  static Outcome failure(const PlainRefusal& refusal, const json& args = json::object(),
                         std::vector<std::string> entities = {});
};

// Appends the result's text to `out`: dump_json(outcome.result), with the written members spliced
// in at their names' places in byte order; or the result's text in the reply frame written already.
void write_result(std::string& out, const Outcome& outcome);

Error make_error(const Refusal& refusal, json args);
// The refusal's sentences rendered with `args`, for a check whose caller answers with them.
IdentifiedSentences identify_sentences(const Refusal& refusal, json args);
Error make_error_with_entities(const Refusal& refusal, json args, std::vector<std::string> entities);
// For a message and a hint declared apart: a hint shared by several messages, or one whose id is
// not the message's followed by ".hint".
Error make_error(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args);
Error make_error_with_entities(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint,
                               json args, std::vector<std::string> entities);
Error with_details(Error error, json details);

// The 30 event types that concern one document; every other type is process-wide.
bool is_document_scoped_event(std::string_view type);

Event selection_changed_event(const std::vector<std::string>& ids);
std::vector<std::string> merge_selection(const std::vector<std::string>& current,
                                         const std::vector<std::string>& given, std::string_view mode);

// The optional `group` argument that joins several commands into one undo step.
json group_schema();
std::string group_argument(const json& args);

}  // namespace kelvo::bus
