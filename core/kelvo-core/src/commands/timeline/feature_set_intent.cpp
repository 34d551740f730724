// feature.set_intent: the sentence that says why a timeline feature is there, dated and attributed,
// or its clearing; an input to nothing.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/change_events.hpp"
#include "modelling/intent_arguments.hpp"
#include "timeline_commands.hpp"

namespace kelvo::bus {
namespace feature_set_intent_detail {

constexpr const char* kFeatureHint =
    "A timeline feature is \"ft:<n>\", e.g. \"ft:2\". query.features lists the timeline in order.";
// Answers a missing field. A text that is no feature id gets not_feature_id, and a proper id that
// finds nothing gets feature_not_in_timeline, so the three mistakes read differently.
constexpr Refusal feature_required{ErrorCode::invalid_argument, "intent.feature_required_name_timeline",
                                   "`feature` is required - name the timeline feature this note is about.", kFeatureHint};
constexpr Refusal not_feature_id{ErrorCode::invalid_argument, "intent.feature_not_feature_id",
                                 "`feature` is \"{id}\", which is not a timeline feature ID.", kFeatureHint};

// Takes the place of the general answer to a malformed id. is_an_id is passed on to id_entities,
// which builds the entity list of the refusal from it and the text.
struct IntentFeature : OfKind<doc::EntityKind::feature> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_feature_id, {{"id", text}}, id_entities(text, is_an_id));
  }
};

// Handed to read_intent_argument, so the reader of the note can answer in words that fit a
// timeline feature. The entries cover a missing note, one that is not a string, a blank one and
// one that is too long.
const IntentHints feature_hints{
    {"intent.intent_required_say_what.hint",
     "Send a sentence (\"this fillet clears the bearing\"), or null to take the note off this feature. Required either "
     "way - a forgotten field would silently erase something somebody typed."},
    {"intent.intent_sentence.hint", "Send a string - the reason this feature is here - or null to clear the note."},
    {"intent.intent_empty.hint",
     "Write the reason this feature is here, or send null to clear the note - a blank note and no note would otherwise "
     "be two spellings of the same thing."},
    {"intent.intent_characters_most_note.hint",
     "Say why this feature is here. A design document belongs in the document's metadata (doc.set_metadata), not on a "
     "timeline chip."}};

struct FeatureSetIntentArguments {
  EntityIdField<IntentFeature> feature{"feature",
                                       "The timeline feature the note is about, e.g. \"ft:2\", from query.features "
                                       "or from a body's featureId on query.tree."};
  // Null and absence mean different things here: null clears the note, while leaving the field out
  // is refused.
  SchemaField intent = intent_field(
      "The reason this feature is here, as a sentence - or null to clear the note. Required either way. Up to 2000 "
      "characters; a blank string is refused, because null is how a note is taken off.");
  TextListField entities = note_entities_field(
      "The ids this note is about, e.g. [\"fc:1.3\", \"sk:2\"] - optional, and most notes name nothing. Each must be "
      "something this document holds right now, so that query.features reporting one as no longer alive means it was "
      "removed. Refused beside intent: null, which clears the note.");
  SchemaField group{"group", group_schema()};
};

// The feature's number, or the refusal.
std::optional<Outcome> read_intent_feature(const Context& context, const doc::Document& document,
                                           std::uint64_t& number) {
  // Returns nothing on success and a refusal otherwise, the reverse of the usual reading of an
  // optional. `number` is written only once the feature has been found, so a caller must test the
  // return value before using it.
  const EntityIdField<IntentFeature>& feature = argument_fields<FeatureSetIntentArguments>().feature;
  // Presence is tested before read(), so that a forgotten field gets the sentence that says it is
  // required.
  if (!feature.present(context.args)) return Outcome::failure(feature_required);
  SentId sent = feature.read(context.args);
  if (sent.refusal) return std::move(*sent.refusal);
  if (!document.find_feature(sent.id->index))
    return Outcome::failure(feature_not_in_timeline, {{"id", sent.text}}, {sent.text});
  number = sent.id->index;
  return std::nullopt;
}

// Reads the feature first and the note second, so a request wrong in both is answered about the
// feature. It then either stops because the note is the same already, or stores the change as one
// undo step. No rebuild is started, which is how the note stays without effect on geometry.
Outcome set_feature_intent(Context& context) {
  doc::Document& document = *context.document_slot().document;
  std::uint64_t number = 0;
  if (std::optional<Outcome> refusal = read_intent_feature(context, document, number)) return std::move(*refusal);
  // Formatted from the number that was read, not copied from the sent text, so the answer, the
  // step label and the event name the feature in the same form.
  const std::string feature_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
  IntentArgument argument = read_intent_argument(context, document, feature_hints);
  if (argument.refusal) return std::move(*argument.refusal);

  // Sending the note the feature already has succeeds without opening an undo step or raising an
  // event. The outcome is marked unrecorded, since nothing changed that a record would need to
  // repeat.
  if (same_note(document.find_feature_intent(number), argument.note)) {
    Outcome unchanged =
        Outcome::success({{"featureId", feature_id}, {"intent", short_note_json(document.find_feature_intent(number))}});
    unchanged.unrecorded = true;
    return unchanged;
  }
  // Has to run before set_feature_intent, because the note is moved out of `argument` there and
  // its contents could no longer be relied on. A cleared note has no stamp.
  const std::optional<json> stamp = argument.note ? std::optional(note_stamp_json(*argument.note)) : std::nullopt;
  const std::string label = argument.note ? "Note on " + feature_id : "Clear note";
  // An empty optional passed here clears the note, so setting and clearing share this one call and
  // differ only in the label.
  document.set_feature_intent({{number, std::move(argument.note)}}, context.step<doc::StepOptions>(label));
  // The note is read back from the document, so the answer shows what was stored, not what was
  // sent.
  Outcome done = Outcome::success({{"featureId", feature_id}, {"intent", short_note_json(document.find_feature_intent(number))}},
                                  {feature_intent_changed_event({feature_id})});
  // Attaches the stamp of the new note to the command's record. When the note is cleared this
  // stays empty.
  done.recordExtra = stamp;
  return done;
}

}  // namespace feature_set_intent_detail

// Registers the command as recorded, where feature.reorder and feature.set_rollback are journaled;
// unlike those two, its handler rebuilds nothing. The schema comes from the same
// FeatureSetIntentArguments fields the handler's readers use, and the handler depends on
// needs_document because it dereferences the document at once.
CommandDef feature_set_intent() {
  using namespace feature_set_intent_detail;
  const FeatureSetIntentArguments& fields = argument_fields<FeatureSetIntentArguments>();
  return {
      .name = "feature.set_intent",
      .summary =
          "Say WHY a feature is here, in plain language - \"this fillet clears the bearing\", \"3 mm so it prints "
          "without supports\". The note sits beside the feature in the timeline and is an input to nothing: it changes "
          "no geometry, no rebuild and no dimension, which is what lets it be a sentence rather than a number. It is "
          "dated and attributed automatically, so a note an AI wrote can be told from one a person wrote. entities are "
          "the ids the sentence is about - the face it clears, the parameter it comes from - and they must exist when "
          "the note is written; query.features later reports each one as still alive or not, so a note whose subject "
          "was removed can be spotted instead of quietly misleading the next reader. Send intent as null to clear the "
          "note - required either way, so a forgotten field never erases something silently. Read them back on "
          "query.features. Saved with the file, and undoable in one step. Not a timeline feature itself: writing down "
          "a reason is not modelling.",
      .schema = object_schema({fields.feature, fields.intent, fields.entities, fields.group}),
      .handler = set_feature_intent,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // A note may name any body, and its text is free.
      .representations = Representations::any,
      .names_its_author = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
