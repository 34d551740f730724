/*
 * Builds refusals: errors with a code, a sentence, a hint and, where it applies, the entity ids
 * concerned. A sentence is either finished text or rendered from a template, and a template's id
 * can travel with its rendered text as a mark. refuse_untaught_body searches a call's arguments
 * for a body whose representation the command does not accept. rewrite_wrong_kind works on a
 * finished unknown-entity error: it reads the noun and the id back out of the sentence and, where
 * the id names another kind of thing, answers with that instead.
 */
#include "bus/command/refusals.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/document_lock.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {

namespace refusals_detail {

constexpr MessageTemplate none_open_message{"doc.none_open", "There is no open document to act on."};
constexpr Refusal none_open = Refusal::of(ErrorCode::no_document, none_open_message, no_document_hint);
constexpr MessageTemplate none_open_short{"doc.none_open.short", "There is no open document."};

constexpr Refusal recording_claimed{
    ErrorCode::invalid_argument, "recovery_file.claimed",
    "That recording was recovered by the Kelvo of {user} on {host} that is still running (process {pid}, since "
    "{since}): its work is in that core's own recording now.",
    "Work on in that Kelvo. Should it stop without a clean shutdown, query.recovery lists its recording, which "
    "brings this work back with everything done since."};

constexpr MessageTemplate cursor_hint{"page_cursor.commands.hint",
                                      "Call query.commands again with no cursor to start a fresh page sequence."};
constexpr MessageTemplate invalid_argument_hint{
    "kernel.invalid_argument.hint", "Nothing was built. Change the argument the sentence names and send the call again."};
constexpr MessageTemplate kernel_failed_hint{
    "kernel.failed.hint",
    "The geometry kernel could not build that from these arguments and nothing changed. Shapes that only just "
    "touch, and very small or very large values, are the usual causes; the sentence names what it knows."};
// refuse_not_exact fills id and representation, refuse_untaught_body fills command. For bd:4 held
// as a mesh it opens "bd:4 is a mesh body"; a representation other than the three named reads as
// non-exact.
constexpr MessageTemplate untaught{
    "not_exact.untaught",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. {command} acts on exact faces and edges, and has not been taught to act on "
    "{representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} bodies."};
// The kind and the wanted noun arrive with their article, so bd:3 sent for a canvas reads: "bd:3"
// is a body ID, not a canvas ID. {hint} is the hint of the refusal being replaced, so its advice
// is not lost.
constexpr Refusal other_kind{
    ErrorCode::invalid_argument, "wrong_kind.other_kind", "\"{id}\" is {kind} ID, not {wanted} ID.",
    "The ID is well formed but names the wrong kind of thing for this argument - send {wanted}'s ID here. {hint}"};
// What an import read in as it was is a reference mesh, and the commands that take a mesh body are
// where a person meets it first: the hint names the step that makes one of the other.
constexpr MessageTemplate reference_mesh_as_body{
    "wrong_kind.reference_mesh_as_body",
    "body.from_reference_mesh makes a mesh body of a reference mesh; send the body it answers. {hint}"};
constexpr Refusal empty_id{
    ErrorCode::invalid_argument, "wrong_kind.empty",
    "An empty string is not {wanted} ID.",
    "Send the ID of {wanted} here - an ID is a prefix, a colon and a number, e.g. \"bd:1\". {hint}"};

// Compares the representation as exact text. The last hint serves mesh and whatever else is not
// listed, and picks its word by {representation}, so the arguments it is rendered with must hold
// that key; refuse_not_exact sets it.
MessageTemplate not_exact_hint(std::string_view representation) {
  if (representation == "subdiv") {
    return {"not_exact_hint.subdiv",
            "Convert it with body.from_subdiv first - it makes an exact body beside the cage - and use that body "
            "instead."};
  }
  if (representation == "field") {
    return {"not_exact_hint.field",
            "Convert it with body.from_field first - it makes a mesh body beside it, which the mesh exports and mesh "
            "tools take - and use that body instead. A field body becomes exact only through that mesh "
            "(body.from_mesh)."};
  }
  return {"not_exact_hint.other",
          "Convert it to a brep first; a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other "
          "{non-exact}} body is not exact geometry for this to act on."};
}

std::string kind_phrase(doc::EntityKind kind) {
  std::string phrase(doc::entity_kind_name(kind));
  std::replace(phrase.begin(), phrase.end(), '_', ' ');
  return phrase;
}

// Words that show a refusal's noun already speaks of this kind. What stands before the first space
// is dropped: "construction plane" gives "plane", which also fits a refusal about a base plane, so
// an id of one plane kind sent for the other is not called a wrong kind.
std::vector<std::string> kind_words(doc::EntityKind kind) {
  const std::string phrase = kind_phrase(kind);
  const auto space = phrase.find(' ');
  std::vector<std::string> words{space == std::string::npos ? phrase : phrase.substr(space + 1)};
  // Other words a refusal may use for the kind. Without them, a refusal about a missing placement
  // would be rewritten as if an occurrence id were the wrong kind for it.
  if (kind == doc::EntityKind::occurrence) words.push_back("placement");
  if (kind == doc::EntityKind::vertex) words.push_back("corner");
  return words;
}

// Depth-first over strings, arrays and objects without recursion on the native stack.
template <typename Visit>
const doc::Body* walk_strings(const json& root, Visit visit) {
  // Holds pointers into root, so visit must not change it. The first string for which visit
  // returns a body ends the walk. Member values are visited but member names are not, and numbers,
  // booleans and nulls are passed over.
  std::vector<const json*> pending{&root};
  while (!pending.empty()) {
    const json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      if (const doc::Body* found = visit(value->get_ref<const std::string&>())) return found;
    } else if (value->is_array()) {
      // What is pushed last is popped first, so [a, b] goes on as b, a and is visited in its own
      // order.
      for (auto it = value->rbegin(); it != value->rend(); ++it) pending.push_back(&*it);
    } else if (value->is_object()) {
      // Reverse so that members are visited in ascending key order.
      std::vector<const json*> members;
      for (const auto& member : value->items()) members.push_back(&member.value());
      for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(*it);
    }
  }
  return nullptr;
}

}  // namespace refusals_detail

std::string capitalise_first(std::string text) {
  // Changes a plain a to z and nothing else, so an empty text, a digit, a quote or an accented
  // letter comes back as it was.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

Outcome refuse_no_document() {
  using namespace refusals_detail;
  return Outcome::failure(none_open);
}

Outcome refuse_recording_claimed(const LockFileInfo& claim) {
  using namespace refusals_detail;
  // A claim without a user name still gives a whole sentence, with "somebody" in place of {user}.
  return Outcome::failure(recording_claimed, {{"user", claim.user.empty() ? std::string("somebody") : claim.user},
                                              {"host", claim.host},
                                              {"pid", claim.pid},
                                              {"since", claim.openedAt}});
}

Outcome refuse_no_document_short() {
  using namespace refusals_detail;
  return Outcome::failure(make_error(ErrorCode::no_document, none_open_short, no_document_hint, json::object()));
}

// For text that is already worded. No template id goes with it, so no mark is set, and messageArgs
// is an empty object.
Outcome invalid_argument_text_refusal(std::string message, std::string hint) {
  Error error;
  error.code = ErrorCode::invalid_argument;
  error.message = std::move(message);
  error.hint = std::move(hint);
  error.messageArgs = json::object();
  return Outcome::failure(std::move(error));
}

Outcome plain_body_refusal(ErrorCode code, std::string message, std::string hint, std::string body_id) {
  return refusal_with_entities(code, std::move(message), std::move(hint), {std::move(body_id)});
}

// Takes the hint before the message, the reverse of make_error_with_entities. Both have the same
// type, so a call with the two swapped compiles and shows the hint as the message.
Outcome result_invalid_for_body(std::string body_id, const MessageTemplate& hint, const MessageTemplate& message,
                                json args) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::result_invalid, message, hint, std::move(args), {std::move(body_id)}));
}

Outcome refusal_with_entities(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities) {
  Error error;
  error.code = code;
  error.message = std::move(message);
  error.hint = std::move(hint);
  error.messageArgs = json::object();
  error.entities = std::move(entities);
  return Outcome::failure(std::move(error));
}

Outcome refuse_invalid_cursor(const MessageTemplate& message, json args) {
  using namespace refusals_detail;
  return Outcome::failure(make_error(ErrorCode::invalid_cursor, message, cursor_hint, std::move(args)));
}

// Answers a kernel failure as invalid_argument or kernel_op_failed by its kind, with a hint to
// match. The sentence keeps its template id only if the failure still says what its template
// rendered to.
Outcome refuse_kernel_error(const kernel::KernelError& failure) {
  using namespace refusals_detail;
  // Once message differs from rendering, something has reworded it. Rendering the template again
  // would lose that wording, so the message is then used as it stands and gets no mark or
  // arguments.
  const bool identified = !failure.key.empty() && failure.message == failure.rendering;
  std::string sentence =
      identified ? render_message(failure.message_template, message_arguments_json(failure.arguments))
                 : failure.message;
  // Done before the sentence is stored, so that the message and its mark hold the same text.
  sentence = capitalise_first(std::move(sentence));
  const bool invalid = failure.kind == kernel::KernelError::Kind::invalid_argument;
  const MessageTemplate& hint = invalid ? invalid_argument_hint : kernel_failed_hint;
  Error error;
  error.code = invalid ? ErrorCode::invalid_argument : ErrorCode::kernel_op_failed;
  error.message = sentence;
  error.hint = render_message(hint.text, json::object());
  error.hintMark = TemplateMark{std::string(hint.id), error.hint};
  if (identified) {
    error.messageMark = TemplateMark{std::string(failure.key), sentence};
    error.messageArgs = message_arguments_json(failure.arguments);
  }
  return Outcome::failure(std::move(error));
}

// Keeps the sentence and its mark from refuse_kernel_error and replaces the code, the hint and the
// entities.
Outcome refuse_kernel_error_with(const kernel::KernelError& failure, ErrorCode code, const MessageTemplate& hint,
                                 std::vector<std::string> entities) {
  Outcome outcome = refuse_kernel_error(failure);
  outcome.error.code = code;
  outcome.error.hint = render_message(hint.text, json::object());
  // Has to change together with the hint, or the mark would go on naming the general kernel hint.
  outcome.error.hintMark = TemplateMark{std::string(hint.id), outcome.error.hint};
  outcome.error.entities = std::move(entities);
  return outcome;
}

Outcome invalid_argument_with_details(const Refusal& refusal, json args, std::vector<std::string> entities,
                                      json details) {
  Error error = make_error_with_entities(refusal, std::move(args), std::move(entities));
  // Replaces whatever code the refusal was declared with.
  error.code = ErrorCode::invalid_argument;
  return Outcome::failure(with_details(std::move(error), std::move(details)));
}

Outcome refuse_not_exact(const doc::Body& body, const MessageTemplate& message, json args) {
  using namespace refusals_detail;
  // A null or other non-object is replaced first, because the two keys set below need an object.
  // They overwrite entries of the same name from the caller.
  if (!args.is_object()) args = json::object();
  args["id"] = body.id;
  args["representation"] = body.representation;
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message,
                                                   not_exact_hint(body.representation), std::move(args), {body.id}));
}

ErrorCode sketch_refusal_code(const sketch::SketchError& refusal) {
  const std::optional<ErrorCode> code = error_code_named(refusal.code);
  // A code that error_code_named does not know is a mismatch between the sketch model and the
  // error codes, not something a user can put right, so it is thrown.
  if (!code) throw std::logic_error("the sketch model refused with the unknown code '" + refusal.code + "'");
  return *code;
}

Error sketch_check_refusal(const sketch::SketchError& refusal, std::vector<std::string> entities) {
  Error error;
  error.code = sketch_refusal_code(refusal);
  error.message = refusal.message;
  error.hint = refusal.hint;
  error.entities = std::move(entities);
  // Marks and arguments go along only while the text is still what the templates rendered;
  // otherwise just the plain message and hint are passed on.
  if (refusal.still_identified()) {
    error.messageMark = TemplateMark{std::string(refusal.messageId), refusal.messageRendering};
    error.hintMark = TemplateMark{std::string(refusal.hintId), refusal.hintRendering};
    error.messageArgs = message_arguments_json(refusal.messageArgs);
  }
  return error;
}

const doc::Body* find_untaught_body(const json& args, const DocumentSlot& slot, Representations accepted) {
  // Without an open document there are no bodies to judge, so nothing is found.
  return slot.document ? find_untaught_body(args, *slot.document, accepted) : nullptr;
}

// Looks at every string value in the arguments, however deeply nested and whatever its key, and
// returns the first body whose representation is not accepted.
const doc::Body* find_untaught_body(const json& args, const doc::Document& document, Representations accepted) {
  using namespace refusals_detail;
  return walk_strings(args, [&](const std::string& text) -> const doc::Body* {
    // "bd:" alone is three characters, so at least one must follow. This cheap test spares the
    // other strings a full parse.
    if (text.size() <= 3 || !text.starts_with("bd:")) return nullptr;
    std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    // A text can begin with bd: and still parse as something other than a body; such ids are
    // passed over.
    if (!id || id->kind != doc::EntityKind::body) return nullptr;
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
    // A body that does not exist is passed over as well: this check is about representation, and
    // an unknown id is for the command's own lookup to refuse.
    return body && !accepts_representation(accepted, body->representation) ? body : nullptr;
  });
}

std::optional<Outcome> refuse_untaught_body(std::string_view command, Representations accepted, Context& context) {
  const DocumentSlot& slot = context.document_slot();
  // With no document open this refuses nothing, which leaves that answer to others.
  return slot.document ? refuse_untaught_body(command, accepted, context.args, *slot.document) : std::nullopt;
}

std::optional<Outcome> refuse_untaught_body(std::string_view command, Representations accepted, const json& args,
                                            const doc::Document& document) {
  using namespace refusals_detail;
  const doc::Body* body = find_untaught_body(args, document, accepted);
  if (!body) return std::nullopt;
  return refuse_not_exact(*body, untaught, json{{"command", std::string(command)}});
}

// ---- The wrong-kind rewrite ---------------------------------------------------------------------

const std::vector<KindNoun>& kind_noun_table() {
  using namespace refusals_detail;
  // Built once, on the first call, from doc::kPrefixes, so a kind added there gets its noun and
  // message id without a change here.
  static const std::vector<KindNoun> table = [] {
    std::vector<KindNoun> rows;
    for (const doc::EntityKindRow& row : doc::kPrefixes) {
      const std::string kind(row.name);
      rows.push_back(KindNoun{kind, "kind_noun." + kind, doc::with_article(kind_phrase(row.kind), true)});
    }
    return rows;
  }();
  return table;
}

// Runs of spaces, tabs and line breaks part the words and give no empty ones; a blank text gives
// an empty list.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Takes the refusal's sentence with its opening words already removed, and returns what stands
// before the id. From "canvas bd:3 exists in this document." and bd:3 it returns "canvas".
std::optional<std::string> noun_before_id(std::string_view rest, std::string_view id) {
  if (id.empty()) {
    // An empty id leaves two spaces side by side where it was filled in: "canvas  exists" has its
    // gap at 6, which gives "canvas". A gap at 0 would give an empty noun and is turned down.
    const auto gap = rest.find("  ");
    if (rest.size() <= 1 || gap == std::string_view::npos || gap < 1) return std::nullopt;
    return std::string(rest.substr(0, gap));
  }
  const std::string needle = " " + std::string(id);
  for (std::size_t from = 0;;) {
    const auto at = rest.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t after = at + needle.size();
    // The id must end here. Looking for bd:1 in "body bd:12 exists" finds a match followed by 2,
    // which is another id, so the search goes on one character further.
    if (after == rest.size() || rest[after] == ' ' || rest[after] == '.' || rest[after] == ',') {
      return std::string(rest.substr(0, at));
    }
    from = at + 1;
  }
}

// Guards the rewrite against sentences that merely begin like an unknown-entity refusal.
// "construction plane" passes; a capital, a digit, other punctuation or a fourth word does not.
bool is_plain_kind_phrase(std::string_view phrase) {
  if (phrase.empty() || !(phrase[0] >= 'a' && phrase[0] <= 'z')) return false;
  for (char c : phrase) {
    if (!((c >= 'a' && c <= 'z') || c == ' ' || c == '-')) return false;
  }
  const std::vector<std::string> words = split_words(phrase);
  if (words.empty() || words.size() > 3) return false;
  // These nouns name no particular kind, so an id cannot be of the wrong kind for them.
  return std::none_of(words.begin(), words.end(), [](const std::string& word) {
    return word == "entity" || word == "element" || word == "thing" || word == "id";
  });
}

json kind_noun_message(std::string_view phrase) {
  std::string kind(phrase);
  // The table's kinds are spelt with underscores, so "construction plane" is looked up as
  // construction_plane.
  std::replace(kind.begin(), kind.end(), ' ', '_');
  for (const KindNoun& row : kind_noun_table()) {
    if (row.kind == kind) return message_payload(lower_first_letter(row.phrase), row.message_id, json::object());
  }
  // A noun the table does not know still gets its article, but has no message id to go with it.
  return message_payload(doc::with_article(phrase, false), "", json::object());
}

json hint_message(const Error& error) {
  // The id is passed on only while the hint is still the text its mark was made for; otherwise the
  // hint goes as plain text under an empty id.
  return message_payload(error.hint, error.hint_still_identified() ? std::string_view(error.hintMark->id) : "",
                         error.messageArgs);
}

std::optional<Outcome> unknown_body_refusal(const DocumentSlot& slot, std::string_view sent_id,
                                            std::string_view body_id) {
  using namespace refusals_detail;
  // Having no document open counts as not having the body, so that case is refused too.
  if (slot.document && slot.document->find(doc::parse_number<doc::BodyNumber>(body_id))) return std::nullopt;
  // The sentence names the body, while the entities list the id that was sent first and the body's
  // id second.
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message, unknown_body_hint,
                                                   json{{"id", body_id}},
                                                   {std::string(sent_id), std::string(body_id)}));
}

// Returns a replacement error when an id was reported as unknown although it is of another kind
// than the one asked for, and nothing when the error should stand. It works from the sentence
// alone, so it depends on how the refusals are worded and does not look into the document.
std::optional<Error> rewrite_wrong_kind(const Error& error) {
  using namespace refusals_detail;
  if (error.code != ErrorCode::unknown_entity) return std::nullopt;
  std::string_view rest = error.message;
  // 3 and 12 are the lengths of the two openings, spaces included; what is left begins with the
  // noun.
  if (rest.starts_with("No ")) rest.remove_prefix(3);
  else if (rest.starts_with("There is no ")) rest.remove_prefix(12);
  else return std::nullopt;

  const std::string* id = nullptr;
  std::optional<std::string> phrase;
  // An error can list ids that its sentence does not mention, such as the text sent beside its
  // owner, so the first one found in the sentence is taken. Whenever phrase is set, id is set with
  // it.
  for (const std::string& entity : error.entities) {
    phrase = noun_before_id(rest, entity);
    if (phrase) {
      id = &entity;
      break;
    }
  }
  if (!phrase || !is_plain_kind_phrase(*phrase)) return std::nullopt;
  json wanted = kind_noun_message(*phrase);
  // An empty id has no kind to compare, so it gets its own sentence, and that has to happen before
  // parsing.
  if (id->empty()) {
    Error rewritten = make_error(empty_id, json{{"wanted", wanted}, {"hint", hint_message(error)}});
    return with_details(std::move(rewritten), error.details);
  }
  std::optional<doc::EntityId> parsed = doc::parse_entity_id(*id);
  // A malformed id has no kind either, and the error stands as it was.
  if (!parsed) return std::nullopt;
  const std::vector<std::string> phrase_words = split_words(*phrase);
  // If the noun already holds a word for the id's kind, the kind was right and the entity really
  // is missing. "No body bd:7" keeps its refusal, while "No canvas bd:7" goes on to be rewritten.
  for (const std::string& word : kind_words(parsed->kind)) {
    if (std::find(phrase_words.begin(), phrase_words.end(), word) != phrase_words.end()) return std::nullopt;
  }
  json hint = hint_message(error);
  // A reference mesh sent for a body can be turned into one, so that step is put in front of the
  // original hint, which stays inside as {hint}.
  if (parsed->kind == doc::EntityKind::reference_mesh && *phrase == "body") {
    const json args = {{"hint", std::move(hint)}};
    hint = message_payload(render_message(reference_mesh_as_body.text, args), reference_mesh_as_body.id, args);
  }
  Error rewritten = make_error_with_entities(other_kind,
                                             json{{"id", *id},
                                                  {"kind", kind_noun_message(kind_phrase(parsed->kind))},
                                                  {"wanted", wanted},
                                                  {"hint", std::move(hint)}},
                                             {*id});
  // The details of the first error are carried over, so nothing the command attached is lost in
  // the rewrite.
  return with_details(std::move(rewritten), error.details);
}

}  // namespace kelvo::bus
