/*
 * Holds what features with an `operation` argument share: its words and schema, the rules for the
 * arguments beside it, and the turning of `targets` into bodies. One word table feeds both
 * operation fields and operation_word, and one set of companion fields feeds both checks.
 * resolve_feature_targets never looks at the operation, so turning down `targets` for new_body is
 * left to refuse_operation_companions. Both checks answer with an empty optional when there is
 * nothing to refuse.
 */
#include "modelling/feature_operation.hpp"

#include <utility>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_operation_detail {

constexpr Refusal operation_name_unused{
    ErrorCode::invalid_argument, "sketch.name_given_operation_makes",
    "`name` was given with operation \"{operation}\", which makes no new body to name.",
    "Drop `name`. The result keeps the name of the body it modified; rename that body instead."};
constexpr Refusal operation_occurrence_unused{
    ErrorCode::invalid_argument, "sketch.occurrence_given_operation_files",
    "`occurrence` was given with operation \"{operation}\", which files its result where the body it modified already "
    "is.",
    "Drop `occurrence`, or use operation \"new_body\" to make a body of its own."};
constexpr Refusal operation_targets_unused{ErrorCode::invalid_argument, "sketch.targets_given_operation_new_body",
                                           "`targets` was given with operation \"new_body\", which makes a "
                                           "body of its own and is not about any existing one.",
                                           "Drop `targets`, or ask for \"join\", \"cut\" or \"intersect\"."};
constexpr MessageTemplate operation_target_not_body_hint{
    "id_text.not_body.hint_sketch_2",
    "A `targets` entry looks like \"bd:1\". query.tree lists the bodies this document holds."};
constexpr Refusal operation_target_twice{ErrorCode::invalid_argument, "sketch.body_named_twice_targets",
                                         "Body {text} is named twice in `targets`.", "Name each body at most once."};

using OperationWord = ChoiceField<BodyOperation>::Word;
// Used for reading the argument and for quoting it in refusals, so a new operation needs its row
// here to work in both directions.
constexpr OperationWord operation_words[] = {{"new_body", BodyOperation::new_body},
                                             {"join", BodyOperation::join},
                                             {"cut", BodyOperation::cut},
                                             {"intersect", BodyOperation::intersect}};

}  // namespace feature_operation_detail

Outcome feature_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args,
                        std::vector<std::string> entities, ErrorCode code) {
  // Without entities the error is made without an entity list; otherwise the list goes along with
  // the message.
  if (entities.empty()) return Outcome::failure(make_error(code, message, hint, std::move(args)));
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

// Searches the table by value. An operation without a row gives an empty string instead of an
// error.
const char* operation_word(BodyOperation operation) {
  using namespace feature_operation_detail;
  for (const OperationWord& entry : operation_words) {
    if (entry.value == operation) return entry.word;
  }
  return "";
}

// The two arguments are spliced into the description, so each feature can name its own shape and
// itself. The last value makes new_body the default when the argument is left out.
ChoiceField<BodyOperation> operation_field(std::string_view shaped, std::string_view feature) {
  using namespace feature_operation_detail;
  return {"operation",
          "What to do with the " + std::string(shaped) +
              " solid. new_body makes a body of its own, and is the default. join adds it to a body it meets, cut "
              "subtracts it from every body it meets, and intersect keeps only what it and each body it meets have in "
              "common — all three modify bodies that already exist, so they keep their IDs, names and visibility and "
              "no new body appears. A body the " +
              std::string(feature) +
              " does not actually meet is left alone and is not an error; if it meets none, the call is refused with "
              "NOTHING_TO_MEET. join may meet only one body, because merging two bodies that already existed is a "
              "different question.",
          std::vector<OperationWord>(std::begin(operation_words), std::end(operation_words)),
          BodyOperation::new_body};
}

// Offers the same words as operation_field but passes no default, and takes the whole description
// from the caller.
ChoiceField<BodyOperation> operation_field_sent_only(std::string description) {
  using namespace feature_operation_detail;
  return {"operation", std::move(description),
          std::vector<OperationWord>(std::begin(operation_words), std::end(operation_words))};
}

IdListField targets_field(std::string description) {
  return {"targets", std::move(description), "Body entity ID, e.g. \"bd:1\"."};
}

IdListField feature_targets_field() {
  return targets_field(
      "Which bodies this feature may modify, e.g. [\"bd:1\"]. Refused with new_body, which has nothing to be about. "
      "Omit for every body in the document.");
}

TextField new_body_name_field() {
  return {"name",
          "Optional body name, for new_body only. Refused with join, cut and intersect: those make no new body, and "
          "the result keeps the name of the body it modified."};
}

SchemaField new_body_placement_field() { return {"occurrence", new_body_placement_schema()}; }

// Built on the first call and kept for the life of the program, so holding the returned reference
// is fine.
const OperationFields& operation_fields() {
  static const OperationFields fields{feature_targets_field(), new_body_name_field(), new_body_placement_field()};
  return fields;
}

// The rule is two-sided: new_body may carry name and occurrence but not targets, while join, cut
// and intersect may carry targets but neither of the others.
std::optional<Outcome> refuse_operation_companions(const json& args, BodyOperation operation) {
  using namespace feature_operation_detail;
  const OperationFields& fields = operation_fields();
  if (operation == BodyOperation::new_body) {
    if (!fields.targets.present(args)) return std::nullopt;
    return Outcome::failure(operation_targets_unused);
  }
  // Name is looked at before occurrence, so a cut sent with both is refused for name alone.
  if (fields.name.present(args)) {
    return Outcome::failure(operation_name_unused, {{"operation", operation_word(operation)}});
  }
  if (fields.occurrence.present(args)) {
    return Outcome::failure(operation_occurrence_unused, {{"operation", operation_word(operation)}});
  }
  return std::nullopt;
}

// Appends to targets, and the duplicate check compares against everything already in it, so the
// caller should start with an empty list. On a refusal it still holds the bodies accepted so far.
// The pointers refer to bodies owned by the document and last only as long as those stay in place.
std::optional<Outcome> resolve_feature_targets(const doc::Document& document, const json& args,
                                               std::vector<const doc::Body*>& targets,
                                               const FeatureTargetCheck& check) {
  using namespace feature_operation_detail;
  const IdListField& field = operation_fields().targets;
  // Leaving the argument out selects every body of the document, in document order, and check is
  // not run on them; it applies to bodies named by the caller.
  if (!field.present(args)) {
    for (const doc::Body& body : document.bodies()) targets.push_back(&body);
    return std::nullopt;
  }
  for (const json& entry : field.list(args)) {
    // An entry that is not a string becomes empty text, so the conversion cannot throw and the
    // entry goes through the same ID parsing as the rest.
    const std::string text = entry.is_string() ? entry.get<std::string>() : std::string();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    // The kind matters as well as the form: "fc:1.5" names a face and is refused here as not a
    // body, whereas a body ID that the document does not hold gets past this and is refused below
    // as unknown.
    if (!id || id->kind != doc::EntityKind::body) {
      return feature_refusal(not_body_id, operation_target_not_body_hint, {{"text", text}}, {text});
    }
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
    if (!body) {
      return feature_refusal(unknown_body_message, unknown_body_held_hint, {{"id", text}}, {text},
                             ErrorCode::unknown_entity);
    }
    // Compares the bodies found and not the texts sent, so the test does not depend on how an ID
    // was written.
    for (const doc::Body* earlier : targets) {
      if (earlier == body) {
        return Outcome::failure(operation_target_twice, {{"text", text}}, {text});
      }
    }
    // The check is optional. It runs before the body is added, and its first refusal ends the
    // whole call.
    if (check) {
      if (std::optional<Outcome> refusal = check(*body, text)) return refusal;
    }
    targets.push_back(body);
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
