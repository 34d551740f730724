/*
 * Builds the outcomes and errors that commands answer with and turns them into JSON. The failure
 * and make_error overloads render a refusal's sentences and keep each template's id beside its
 * rendering, which Error::to_json later relies on to send ids. Large members may be held as
 * finished text in writtenResult instead of values in result; put_numbers chooses the side and
 * write_result joins both into one object. The remaining helpers serve selection merging, event
 * scoping and the shared "group" argument.
 */
#include "bus/command/outcome.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "bus/command/context.hpp"

namespace kelvo::bus {

json Event::to_json() const {
  json out = {{"type", type}};
  // An empty object counts as no payload, so such an event carries its type alone; an empty array
  // is still sent.
  if (!payload.is_null() && !(payload.is_object() && payload.empty())) out["payload"] = payload;
  return out;
}

json Error::to_json() const {
  json out = {{"code", code}, {"message", message}, {"hint", hint}};
  if (!entities.empty()) out["entities"] = entities;
  if (!details.is_null()) out["details"] = details;
  // make_error stores each rendered sentence next to its id, so a sentence reworded afterwards
  // goes out without an id that no longer describes it. The marks are dereferenced only behind
  // these two flags. Message and hint are judged separately, and one surviving id is enough for
  // the arguments to go along.
  const bool message_id = message_still_identified();
  const bool hint_id = hint_still_identified();
  if (message_id) out["messageId"] = messageMark->id;
  if (hint_id) out["hintId"] = hintMark->id;
  if ((message_id || hint_id) && messageArgs.is_object() && !messageArgs.empty()) {
    out["messageArgs"] = messageArgs;
  }
  return out;
}

Outcome Outcome::success(json result, std::vector<Event> events) {
  Outcome outcome;
  // A result is always an object; `{}` in a caller's braces arrives here as null.
  if (!result.is_null()) outcome.result = std::move(result);
  outcome.events = std::move(events);
  return outcome;
}

// Appends the result from one of three sources: a reply already framed, the values alone, or
// values merged with members held as text. The output is appended, so whatever `out` holds already
// stays.
void write_result(std::string& out, const Outcome& outcome) {
  if (const std::shared_ptr<const std::string>& frame = outcome.replyFrame) {
    // The frame ends with the brace that closes the reply after the result.
    out.append(*frame, outcome.replyFrameResultAt, frame->size() - outcome.replyFrameResultAt - 1);
    return;
  }
  // Only an object has members to splice among.
  if (outcome.writtenResult.empty() || !outcome.result.is_object()) {
    append_json(out, outcome.result);
    return;
  }
  // Both in byte order of their names, merged as dump_json would walk the object holding both.
  const json::object_t& members = outcome.result.get_ref<const json::object_t&>();
  auto member = members.begin();
  auto written = outcome.writtenResult.begin();
  out += '{';
  bool first = true;
  const auto name = [&](const std::string& key) {
    if (!first) out += ',';
    first = false;
    append_json(out, json(key));
    out += ':';
  };
  // Both maps are walked in step, the smaller name first. With values a and c and texts b and c,
  // this writes a, then b, then the text of c.
  while (member != members.end() || written != outcome.writtenResult.end()) {
    if (written == outcome.writtenResult.end() || (member != members.end() && member->first < written->first)) {
      name(member->first);
      append_json(out, member->second);
      ++member;
      continue;
    }
    // A name held on both sides is written once, from the text; the value is skipped, as two
    // members of one name would otherwise go out.
    if (member != members.end() && member->first == written->first) ++member;
    name(written->first);
    out += written->second;
    ++written;
  }
  out += '}';
}

namespace outcome_detail {

// Shared by both put_number_array overloads. The text path leaves an older value of the same name
// in result, which does no harm because write_result prefers the text.
template <class Number>
void put_numbers(Outcome& reply, const Context& context, const std::string& name, std::span<const Number> numbers) {
  // A number that is not finite stays a value, where the check of every answer finds it: as text it
  // would already read as null.
  const bool finite = std::all_of(numbers.begin(), numbers.end(), [](Number x) { return std::isfinite(static_cast<double>(x)); });
  if (context.replyAsText && finite) {
    std::string& text = reply.writtenResult[name];
    // The name may already hold text from an earlier call, and the numbers are appended.
    text.clear();
    append_json_numbers(text, numbers);
    return;
  }
  // A text left under this name would win in write_result and hide the values stored next.
  reply.writtenResult.erase(name);
  reply.result[name] = json::array_t(numbers.begin(), numbers.end());
}

}  // namespace outcome_detail

using namespace outcome_detail;

void put_number_array(Outcome& reply, const Context& context, const std::string& name, std::span<const double> numbers) {
  put_numbers(reply, context, name, numbers);
}

void put_number_array(Outcome& reply, const Context& context, const std::string& name,
                      std::span<const std::uint32_t> numbers) {
  put_numbers(reply, context, name, numbers);
}

Outcome Outcome::failure(Error error) {
  Outcome outcome;
  outcome.ok = false;
  outcome.error = std::move(error);
  return outcome;
}

Outcome Outcome::failure(const Refusal& refusal, json args, std::vector<std::string> entities) {
  return failure(make_error_with_entities(refusal, std::move(args), std::move(entities)));
}

std::string PlainSentence::render(const json& args) const { return render_message(text, args); }

// The arguments only fill in the sentences here. No marks are set and messageArgs stays empty, so
// the error goes out as finished text without ids.
Outcome Outcome::failure(const PlainRefusal& refusal, const json& args, std::vector<std::string> entities) {
  Error error;
  error.code = refusal.code;
  error.message = refusal.message.render(args);
  error.hint = refusal.hint.render(args);
  error.messageArgs = json::object();
  error.entities = std::move(entities);
  return failure(std::move(error));
}

Error make_error(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint, json args) {
  Error error;
  error.code = code;
  error.message = render_message(message.text, args);
  error.hint = render_message(hint.text, args);
  // The mark takes its own copy of the rendering, so a later change to error.message can be told
  // from it.
  error.messageMark = TemplateMark{std::string(message.id), error.message};
  error.hintMark = TemplateMark{std::string(hint.id), error.hint};
  // Moved last, because both renderings above read the arguments.
  error.messageArgs = std::move(args);
  return error;
}

Error make_error(const Refusal& refusal, json args) {
  // The hint's id derives from the refusal's: "page.bad" gives "page.bad.hint". The string is a
  // named local because the template passed on only views it.
  const std::string hint_id = std::string(refusal.id) + ".hint";
  return make_error(refusal.code, {refusal.id, refusal.text}, {hint_id, refusal.hint}, std::move(args));
}

IdentifiedSentences identify_sentences(const Refusal& refusal, json args) {
  const std::string hint_id = std::string(refusal.id) + ".hint";
  return identify_sentences(MessageTemplate{refusal.id, refusal.text}, MessageTemplate{hint_id, refusal.hint},
                            std::move(args));
}

Error make_error_with_entities(const Refusal& refusal, json args, std::vector<std::string> entities) {
  Error error = make_error(refusal, std::move(args));
  error.entities = std::move(entities);
  return error;
}

Error make_error_with_entities(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint,
                               json args, std::vector<std::string> entities) {
  Error error = make_error(code, message, hint, std::move(args));
  error.entities = std::move(entities);
  return error;
}

Error with_details(Error error, json details) {
  error.details = std::move(details);
  return error;
}

// Matches whole names, not prefixes, so a new event type counts as document-scoped only once it is
// listed. The array size must equal the number of entries: with fewer, the spare places are empty
// strings and an empty type would match.
bool is_document_scoped_event(std::string_view type) {
  static constexpr std::array<std::string_view, 30> scoped = {
      "document.changed",        "document.units_changed",   "document.parameters_changed",
      "document.saved",          "geometry.changed",         "sketch.changed",
      "plane.changed",           "axis.changed",             "point.changed",
      "coordinate_system.changed", "visibility.changed",     "opacity.changed",
      "entity.renamed",          "selection.changed",        "camera.changed",
      "component.changed",       "joint.changed",            "explode.changed",
      "section.changed",         "named_view.changed",       "metadata.changed",
      "folder.changed",          "timeline_group.changed",   "material.changed",
      "appearance.changed",      "drawing.changed",          "sheet_metal_rule.changed",
      "feature.intent_changed",  "param.intent_changed",     "document.branches_changed"};
  return std::find(scoped.begin(), scoped.end(), type) != scoped.end();
}

Event selection_changed_event(const std::vector<std::string>& ids) {
  return Event{"selection.changed", json{{"entityIds", ids}}};
}

// "remove" and "add" work on the current selection; every other mode replaces it with the given
// ids. With current a, b and given b, c, c: "remove" gives a, "add" gives a, b, c, and a
// replacement gives b, c. Order of first appearance is kept.
std::vector<std::string> merge_selection(const std::vector<std::string>& current,
                                         const std::vector<std::string>& given, std::string_view mode) {
  // Looked up in sets: a selection may be as long as one message can carry.
  std::vector<std::string> merged;
  if (mode == "remove") {
    const std::set<std::string_view> removed(given.begin(), given.end());
    for (const std::string& id : current) {
      if (!removed.contains(id)) merged.push_back(id);
    }
    return merged;
  }
  // The views point into `current` and `given`, not into `merged`, whose strings may move as it
  // grows.
  std::set<std::string_view> placed;
  if (mode == "add") {
    merged = current;
    placed.insert(current.begin(), current.end());
  }
  for (const std::string& id : given) {
    // insert reports false for an id already placed, which drops repeats within `given` as well as
    // ids the current selection holds.
    if (placed.insert(id).second) merged.push_back(id);
  }
  return merged;
}

json group_schema() {
  return {{"type", "string"},
          {"description",
           "Makes several commands one undo step. Mint an opaque token per gesture and send it with "
           "each command: consecutive changes from this client carrying the same token join the step "
           "the first one opened, so one gesture is one undo. Empty means this command gets a step of "
           "its own."},
          {"default", ""}};
}

// Missing arguments, a missing member and a member that is not a string all read as the empty
// token, the schema's default, so the command gets its own undo step.
std::string group_argument(const json& args) {
  if (!args.is_object()) return {};
  auto it = args.find("group");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace kelvo::bus
