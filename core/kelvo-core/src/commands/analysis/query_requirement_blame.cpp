// query.requirement_blame: the recorded change after which a failing requirement stopped being met,
// found by rebuilding the model as it stood before each change, newest first, in scratch sessions.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/requirements.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/session/session.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rebuild_with_edits.hpp"
#include "requirement_reads.hpp"

namespace kelvo::bus {
namespace query_requirement_blame_detail {

// Each model searched is a whole rebuild of the timeline before a change.
constexpr std::uint64_t kMostModelsRebuilt = 40;

// The two refusals below share one hint, because both mean the caller sent an id that
// query.requirements would not have listed.
constexpr MessageTemplate not_a_feature{"requirement.not_a_feature", "{id} is not a feature of this model."};
constexpr MessageTemplate not_a_requirement{"requirement.not_a_requirement", "{id} is not a requirement - it is {label}."};
constexpr MessageTemplate not_a_feature_hint{"requirement.not_a_feature.hint",
                                             "query.requirements lists every requirement with its featureId."};

// The phrase picks its wording by the change argument that describe_change writes: "feature" needs
// label and featureId beside it, while the other branch needs command and position. It is a macro
// so that adjacent string literals join into one constant text at compile time.
#define KELVO_CHANGE_PHRASE \
  "{change, select, feature {{label} ({featureId})} other {{command} (operation {position} of the recipe)}}"
constexpr MessageTemplate blame_suppressed{
    "requirement_blame.suppressed",
    "It is suppressed, so it is not checked and nothing can break it. feature.suppress with suppressed false switches "
    "it back on."};
// The reply for a requirement whose status on the current model is already pass; nothing is
// rebuilt, so searched stays 0.
constexpr MessageTemplate blame_met{"requirement_blame.met", "It is met now, so nothing has broken it."};
constexpr MessageTemplate blame_no_changes{"requirement_blame.no_changes",
                                           "The timeline has no change that could have broken it."};
constexpr MessageTemplate blame_never_met{
    "requirement_blame.never_met",
    "It was not met at any earlier point in the timeline either, so no one change broke it."};
// Needs count beside the arguments of the change phrase, so blame merges the two sets before
// rendering.
constexpr MessageTemplate blame_not_found{
    "requirement_blame.not_found",
    "Not found among the {count, plural, one {# model} other {# models}} before the newest changes - what broke it is "
    "earlier than " KELVO_CHANGE_PHRASE "."};
constexpr MessageTemplate blame_unrebuildable{
    "requirement_blame.unrebuildable",
    "The model as it stood before " KELVO_CHANGE_PHRASE " could not be rebuilt, so the search stopped there: {failure}"};
// Covers an element that one change created and whose requirement was not judged a fail after it.
// The nested reason is the one recorded for the model that already has the element.
constexpr MessageTemplate blame_made_unmeasurable{
    "requirement_blame.made_unmeasurable",
    KELVO_CHANGE_PHRASE " made what it measures, and it has not been measurable since: {reason}"};
constexpr MessageTemplate blame_no_feature{"requirement_blame.no_feature",
                                           "It was broken by a {command} that made no timeline feature of its own."};
#undef KELVO_CHANGE_PHRASE

constexpr MessageTemplate point_no_model{"requirement_reason.no_model", "There is no model at this point."};
// The verb agrees with count, while names arrives already joined into one string by
// evaluate_requirement_at.
constexpr MessageTemplate point_absent{"requirement_reason.absent",
                                       "{count, plural, one {{names} is} other {{names} are}} not in the model at "
                                       "this point."};

struct BlameArguments {
  TextField feature{"featureId", "The requirement's feature id (ft:N), as query.requirements lists it.",
                    {.required = true}};
};

// Element id as sent to its reference key in the current model, for the ids that have one.
using ReferenceKeys = std::vector<std::pair<std::string, std::string>>;

// The requirement judged on one model.
struct RequirementPoint {
  // A point that returns early because something is absent keeps this default, so its status alone
  // does not tell it apart from a measurement that gave no answer; the absent flag does.
  std::string status = "unmeasured";
  std::optional<double> measured;
  std::string reason;
  std::string reason_id;
  json reason_args = json::object();
  // True when there is no document or when at least one entity is not in it. The search reads this
  // as "not made yet" and treats it differently from a failed read.
  bool absent = false;

  // The text is rendered before args is moved into reason_args; the other order would render from
  // an emptied object.
  void set_reason(const MessageTemplate& message, json args) {
    reason = render_message(message.text, args);
    reason_id = std::string(message.id);
    reason_args = std::move(args);
  }
};

// Tolerates any recorded shape: a requirement that is not an object, or entities that is not an
// array, gives an empty list, and items that are not strings are skipped. The is_object test comes
// first because value() throws on other JSON types.
std::vector<std::string> entity_texts(const json& requirement) {
  std::vector<std::string> texts;
  const json entities = requirement.is_object() ? requirement.value("entities", json::array()) : json::array();
  for (const json& item : entities.is_array() ? entities : json::array()) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Taken once from the current model and then reused for every earlier one. An id without a key is
// left out here, so it is looked up later under its own text.
ReferenceKeys reference_keys_of(const json& requirement, const doc::Document& document) {
  ReferenceKeys keys;
  for (const std::string& text : entity_texts(requirement)) {
    if (std::optional<std::string> key = document.reference_key_of(text)) keys.emplace_back(text, std::move(*key));
  }
  return keys;
}

// The element the key names in `document`, written as its id there; none when that model does not make it.
std::optional<std::string> element_in(const doc::Document& document, std::string_view text, const std::string& key) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // Without a parsed owner there is nothing to resolve the key against, so the id comes back
  // unchanged and the has_entity check in evaluate_requirement_at decides whether it exists.
  if (!id || !id->owner) return std::string(text);
  return document.element_of_reference_key(id->kind, *id->owner, key);
}

// Judges the requirement on whichever model the context holds. blame uses it for the current model
// and for each scratch session, so both sides of a comparison come from the same steps: translate
// ids, check presence, measure.
RequirementPoint evaluate_requirement_at(const Context& context, const json& requirement, const ReferenceKeys& keys) {
  RequirementPoint point;
  const DocumentSlot& slot = context.document_slot();
  // A prefix of the recipe may leave no document at all, which counts as absent rather than as an
  // error.
  if (!slot.document) {
    point.absent = true;
    point.set_reason(point_no_model, json::object());
    return point;
  }
  const doc::Document& document = *slot.document;
  // Work on a copy, since the ids are rewritten for this one model and the caller passes the same
  // arguments again for the next.
  json rewritten = requirement;
  std::vector<std::string> missing;
  if (rewritten.is_object() && rewritten.contains("entities") && rewritten["entities"].is_array()) {
    for (json& item : rewritten["entities"]) {
      if (!item.is_string()) continue;
      const std::string text = item.get<std::string>();
      for (const auto& [id, key] : keys) {
        if (id != text) continue;
        if (std::optional<std::string> now = element_in(document, text, key)) {
          item = *now;
        } else {
          // The item keeps its old text here. That text could happen to name another element in
          // this model, so being listed as missing is what stops it from being measured by
          // mistake.
          missing.push_back(text);
        }
        break;
      }
    }
  }
  // Catches the ids the loop above could not resolve by key. Those already in missing are skipped,
  // so this pass does not name them a second time.
  for (const std::string& text : entity_texts(rewritten)) {
    if (std::find(missing.begin(), missing.end(), text) == missing.end() && !document.has_entity(text)) {
      missing.push_back(text);
    }
  }
  // One missing element is enough to stop: a check between two entities has no meaning with only
  // one of them present.
  if (!missing.empty()) {
    std::string names;
    // Two missing ids "ft:3" and "ft:5" give "ft:3 and ft:5", with a count of 2 choosing the
    // plural verb.
    for (const std::string& text : missing) names += (names.empty() ? "" : " and ") + text;
    point.absent = true;
    point.set_reason(point_absent, {{"count", missing.size()}, {"names", names}});
    return point;
  }
  const MeasuredRequirement measured = measure_requirement(document, rewritten);
  // The false says "not suppressed": blame has already returned for a suppressed requirement
  // before any model is judged.
  point.status = requirement_status(rewritten, false, &measured);
  // A number is reported only when the read answered; otherwise the reason it did not.
  if (measured.measurement.measured && !measured.refusal) {
    point.measured = measured.measurement.measured;
  } else if (std::optional<UnmeasuredReason> reason = unmeasured_reason(measured)) {
    // This reason already carries its rendered text, so its parts are moved across instead of
    // going through set_reason.
    point.reason = std::move(reason->text);
    point.reason_id = std::move(reason->id);
    point.reason_args = std::move(reason->args);
  }
  return point;
}

// The shape of before and after in the reply. measured and reason are present even when null,
// while reasonId and reasonArgs appear only when there is something to put in them.
json point_row(const RequirementPoint& point) {
  json row{{"status", point.status},
           {"measured", point.measured ? json(*point.measured) : json(nullptr)},
           {"reason", point.reason.empty() ? json(nullptr) : json(point.reason)}};
  if (!point.reason.empty() && !point.reason_id.empty()) {
    row["reasonId"] = point.reason_id;
    if (point.reason_args.is_object() && !point.reason_args.empty()) row["reasonArgs"] = point.reason_args;
  }
  return row;
}

// Works like RequirementPoint::set_reason but writes into the reply. Here too rendering has to
// precede the move of args, and reasonArgs is left out when there are none.
void set_reply_reason(json& reply, const MessageTemplate& message, json args) {
  reply["reason"] = render_message(message.text, args);
  reply["reasonId"] = message.id;
  if (args.is_object() && !args.empty()) reply["reasonArgs"] = std::move(args);
}

// Keys in more win over the same keys in base. Taking base by value lets blame pass its const
// change and keep it intact.
json merge_message_args(json base, const json& more) {
  for (const auto& [key, value] : more.items()) base[key] = value;
  return base;
}

// Produces exactly the arguments that the change phrase selects on. A null feature gives the
// operation form, so the two must be edited together.
json describe_change(const doc::Feature* feature, const std::string& feature_id, const std::string& command,
                     std::uint64_t position) {
  if (feature) return {{"change", "feature"}, {"label", feature->label}, {"featureId", feature_id}};
  return {{"change", "operation"}, {"command", command}, {"position", position}};
}

// The scratch sessions start with the live preference values and catalogs (make_scratch_session).
RebuildResult rebuild_before_change(const Context& context, const Registry& registry,
                                    const std::vector<journal::Record>& records, std::unique_ptr<Session>& scratch) {
  const DocumentSlot& live = context.document_slot();
  // Copied out of the live document as the parameters for the first pass; the prefix alone may not
  // have reached the values the current model has.
  const std::vector<doc::DocumentParameter> parameters(live.document->parameters().begin(),
                                                       live.document->parameters().end());
  RebuildResult first = rebuild_with_edits(records, registry, *scratch, {}, {}, {}, live.file_path, {}, parameters);
  // A failed rebuild or a timeline without expressions is final after one pass. Only expressions
  // make the choice of parameters matter enough for a second.
  if (!first.ok || !timeline_uses_expressions(shared_records(records))) return first;
  // The expressions of the prefix read the parameters it ended with, not those of the current model.
  std::unique_ptr<Session> second = make_scratch_session(*context.session);
  // This refers into the first scratch session, so the parameters are copied out of it before that
  // session is replaced below.
  const DocumentSlot& rebuilt = scratch->documents.front();
  std::vector<doc::DocumentParameter> prefix_parameters;
  if (rebuilt.document) {
    prefix_parameters.assign(rebuilt.document->parameters().begin(), rebuilt.document->parameters().end());
  }
  // The second pass replays the same records in a fresh session. One model searched can therefore
  // cost two replays, though blame counts it once.
  RebuildResult again = rebuild_with_edits(records, registry, *second, {}, {}, {}, live.file_path, {}, prefix_parameters);
  // The caller's session is swapped only on success. After a failure scratch still holds the first
  // pass, and blame looks at the result before it reads the session.
  if (again.ok) scratch = std::move(second);
  return again;
}

// These commands are not tested as suspects but are still replayed as part of every prefix that
// contains them. Anything one of them did to the measurement would be put down to the nearest
// older candidate, so a command belongs here only if it leaves measurements alone.
bool never_blamed(std::string_view command) {
  for (std::string_view kept : {"feature.require", "feature.set_intent", "param.set_intent", "feature.configuration"}) {
    if (command == kept) return true;
  }
  return false;
}

// Walks back one candidate at a time with two points, before and after, on either side of it. The
// first candidate where the verdict changes ends the search; other exits leave brokenBy null and
// set a reason.
Outcome blame(Context& context) {
  const Registry& registry = *context.registry;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  const std::string sent = argument_fields<BlameArguments>().feature.find(context.args).value_or("");
  const std::uint64_t number = doc::parse_feature_id(sent);
  // Zero stands for no feature number, so an id that yields 0 and a number the timeline does not
  // have end in the same error.
  const doc::Feature* requirement = number != 0 ? document.find_feature(number) : nullptr;
  if (!requirement) {
    return Outcome::failure(
        make_error(ErrorCode::invalid_argument, not_a_feature, not_a_feature_hint, {{"id", sent}}));
  }
  if (requirement->command != "feature.require") {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_a_requirement, not_a_feature_hint,
                                                     {{"id", sent}, {"label", requirement->label}}, {sent}));
  }
  const json& arguments = doc::recorded_json(requirement->arguments);
  // Every field is filled in before any early return, so each successful reply has the same keys.
  // The suppressed status holds only for the first exit; it is overwritten once the current model
  // has been judged.
  json reply{{"featureId", sent},
             {"statement", arguments.is_object() && arguments.contains("statement") && arguments["statement"].is_string()
                               ? arguments["statement"]
                               : json("")},
             {"status", "suppressed"},
             {"brokenBy", nullptr},
             {"brokenByLabel", nullptr},
             {"brokenByCommand", nullptr},
             {"before", nullptr},
             {"after", nullptr},
             {"reason", nullptr},
             {"searched", 0}};
  if (requirement->suppressed) {
    set_reply_reason(reply, blame_suppressed, json::object());
    return Outcome::success(std::move(reply));
  }
  const ReferenceKeys keys = reference_keys_of(arguments, document);
  // Not const, because this point moves back through the timeline: it starts as the current model
  // and later becomes each earlier one in turn.
  RequirementPoint after = evaluate_requirement_at(context, arguments, keys);
  reply["status"] = after.status;
  if (after.status == "pass") {
    set_reply_reason(reply, blame_met, json::object());
    return Outcome::success(std::move(reply));
  }
  const std::vector<journal::Record> records = applied_recipe(slot, registry);
  std::vector<std::size_t> candidates;
  // Starts at 1 because the first record has no earlier model to compare with. With zero or one
  // record the loop does not run and candidates stays empty.
  for (std::size_t c = 1; c < records.size(); ++c) {
    if (!never_blamed(records[c].command)) candidates.push_back(c);
  }
  std::uint64_t rebuilt = 0;
  for (auto at = candidates.rbegin(); at != candidates.rend(); ++at) {
    const std::size_t c = *at;
    const journal::Record& record = records[c];
    // Looked up in the current document, which also supplies the label shown. It is null when the
    // record made no feature or the document no longer finds it.
    const doc::Feature* made = record.feature != 0 ? document.find_feature(record.feature) : nullptr;
    const std::string made_id = made ? requirement_feature_id(made->number) : std::string();
    // Positions count from 1: records[4] is operation 5, and the model before it is built from
    // records[0] to records[3].
    const json change = describe_change(made, made_id, record.command, c + 1);
    // Tested before the next rebuild, so reaching the limit takes a 41st candidate. With exactly
    // 40, the last one is still searched and the loop ends through the never-met reason.
    if (rebuilt == kMostModelsRebuilt) {
      set_reply_reason(reply, blame_not_found, merge_message_args(change, {{"count", kMostModelsRebuilt}}));
      break;
    }
    // The end of the range is exclusive, so the suspect record itself is left out.
    const std::vector<journal::Record> prefix(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(c));
    std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
    const RebuildResult result = rebuild_before_change(context, registry, prefix, scratch);
    // Counted before the result is checked, so searched includes the rebuild that failed.
    ++rebuilt;
    if (!result.ok) {
      // The structured details are preferred as the nested failure argument; a plain message is
      // wrapped in an object when there are none.
      const json failure = result.details.is_object() ? result.details : json{{"message", result.message}};
      set_reply_reason(reply, blame_unrebuildable, merge_message_args(change, {{"failure", failure}}));
      break;
    }
    // A second context over the scratch session, so evaluate_requirement_at reads the rebuilt
    // model while the caller's context stays on the live one. scratch must outlive it.
    Context earlier;
    earlier.session = scratch.get();
    earlier.connection = context.connection;
    earlier.registry = &registry;
    earlier.requestId = context.requestId;
    const RequirementPoint before = evaluate_requirement_at(earlier, arguments, keys);
    // Two cases count as breaking. A wall that passes at 1.8 mm before the change and does not
    // pass after it is the first. The second is an element that did not exist before and fails as
    // soon as it does: the change that made it is to blame.
    const bool broke = before.status == "pass" || (before.absent && !after.absent && after.status == "fail");
    if (broke) {
      reply["brokenBy"] = made ? json(made_id) : json(nullptr);
      reply["brokenByLabel"] = made ? json(made->label) : json(nullptr);
      reply["brokenByCommand"] = record.command;
      reply["before"] = point_row(before);
      reply["after"] = point_row(after);
      // With a feature to name, reason stays null, since brokenBy with before and after already
      // answers.
      if (!made) set_reply_reason(reply, blame_no_feature, {{"command", record.command}});
      break;
    }
    // Reached only when after is present but its status is not fail. Going further back would only
    // find models where the element does not exist, so the search ends with the reason after could
    // not be judged.
    if (before.absent && !after.absent) {
      const json reason = message_payload(after.reason, after.reason_id, after.reason_args);
      set_reply_reason(reply, blame_made_unmeasurable, merge_message_args(change, {{"reason", reason}}));
      break;
    }
    // The model before this change is the one after the next older candidate, so it is reused
    // instead of rebuilt. It is not a pass here, because a pass would have ended the loop.
    after = before;
    // Set only after the oldest candidate has been examined without a break, so it cannot
    // overwrite a reason from another exit.
    if (std::next(at) == candidates.rend()) set_reply_reason(reply, blame_never_met, json::object());
  }
  // The loop body did not run in this case, so no other reason has been set.
  if (candidates.empty()) set_reply_reason(reply, blame_no_changes, json::object());
  reply["searched"] = rebuilt;
  return Outcome::success(std::move(reply));
}

}  // namespace query_requirement_blame_detail

// The schema takes its field from the same BlameArguments that the handler reads, so name and
// description stay in step. needs_document matters because blame dereferences the slot's document
// without a check.
CommandDef query_requirement_blame() {
  using namespace query_requirement_blame_detail;
  return {
      .name = "query.requirement_blame",
      .summary =
          "Which feature broke a requirement: the change after which it stopped being met. Give featureId, a "
          "requirement's ft: id from query.requirements. Kelvo rebuilds the model as it stood before each recorded "
          "change, newest first, and measures the requirement there with the same read query.requirements uses, "
          "until it finds the latest point where the requirement was met (or where what it measures did not exist "
          "yet). brokenBy names the feature (ft:) that the change right after that point made, brokenByCommand the "
          "command, and before and after say what the requirement measured on either side of it, so that a sentence "
          "such as \"the fillet at ft:7 took the wall from 1.8 mm to 1.2 mm\" is read straight off the reply. A change "
          "that made no feature of its own (a doc.delete, a doc.set_material) has brokenByCommand and a null "
          "brokenBy. Nothing is found when the requirement is met now, is suppressed, was never met at any earlier "
          "point, or the search stopped, and reason says which, in English, with reasonId (and reasonArgs when it "
          "takes any) naming that sentence in Kelvo's message catalogue so that a client can show it in the "
          "person's language. At most 40 earlier models are rebuilt and searched counts them. It answers about the "
          "timeline as it is now, so an edit to an early feature is blamed on that feature's place in the timeline. "
          "Nothing is changed. Each model searched is one rebuild, so it is meant for a requirement that is failing, "
          "not for every change.",
      .schema = object_schema({argument_fields<BlameArguments>().feature}),
      .readOnly = true,
      .handler = blame,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
