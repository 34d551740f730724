// param.set_intent: the sentence that says why a parameter has its value, dated and attributed, or
// its clearing; it stays with the parameter through a rename.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "modelling/change_events.hpp"
#include "modelling/intent_arguments.hpp"
#include "parameter_commands.hpp"

namespace kelvo::bus {
namespace param_set_intent_detail {

// Stores or clears the note attached to a parameter, leaving expressions and values alone and
// starting no rebuild here. The handler resolves the parameter, has read_intent_argument turn the
// remaining arguments into a note or a refusal, and compares the result with the stored note. A
// note that matches ends the call early as unrecorded. Otherwise the document is updated in one
// step, and the reply and event are built from the name and the stored result.
constexpr Refusal parameter_required{
    ErrorCode::invalid_argument, "intent.parameter_required_name_parameter",
    "`parameter` is required - name the parameter this note is about.",
    "A parameter is named, never numbered: send its name, e.g. \"wall\". query.parameters lists the ones this document "
    "holds."};

// Replacement hints for the shared intent reader, worded for a parameter. They are matched by
// position, so their order has to follow the fields of IntentHints: missing, not a string, blank,
// too long.
const IntentHints parameter_hints{
    {"intent.intent_required_say_what.hint_2",
     "Send a sentence (\"0.4 mm nozzle, so 3 mm is seven perimeters\"), or null to take the note off this parameter. "
     "Required either way - a forgotten field would silently erase something somebody typed."},
    {"intent.intent_sentence.hint_2", "Send a string - the reason this value is what it is - or null to clear the note."},
    {"intent.intent_empty.hint_2",
     "Write the reason this value is what it is, or send null to clear the note - a blank note and no note would "
     "otherwise be two spellings of the same thing."},
    {"intent.intent_characters_most_note.hint_2",
     "Say why this value is what it is. A design document belongs in the document's metadata (doc.set_metadata), not "
     "on a parameter row."}};

struct ParamSetIntentArguments {
  TextField parameter{"parameter",
                      "The parameter the note is about, BY NAME, e.g. \"wall\" - parameters have no ID. "
                      "query.parameters lists the ones this document holds.",
                      {.required = true}};
  SchemaField intent = intent_field(
      "The reason this parameter is the value it is, as a sentence - or null to clear the note. Required either way. "
      "Up to 2000 characters; a blank string is refused, because null is how a note is taken off.");
  TextListField entities = note_entities_field(
      "The ids this note is about, e.g. [\"fc:1.3\"] - optional, and most notes name nothing. Each must be something "
      "this document holds right now. Another parameter cannot be named here, because a parameter has no ID. Refused "
      "beside intent: null, which clears the note.");
  SchemaField group{"group", group_schema()};
};

Outcome set_parameter_intent(Context& context) {
  doc::Document& document = *context.document_slot().document;
  // Kept as an optional so that a missing `parameter` gets its own refusal. Falling back to an
  // empty string would report it as an unknown parameter instead.
  const std::optional<std::string> sent = argument_fields<ParamSetIntentArguments>().parameter.find(context.args);
  if (!sent) return Outcome::failure(parameter_required);
  const std::string name = *sent;
  if (!document.find_parameter(name)) return unknown_parameter_refusal(name);
  // From here an empty `argument.note` means the note is to be cleared; a missing or unusable
  // intent has come back as a refusal.
  IntentArgument argument = read_intent_argument(context, document, parameter_hints);
  if (argument.refusal) return std::move(*argument.refusal);

  // Sending a note that same_note finds equal to the stored one succeeds without adding a step or
  // an event, and is kept out of the timeline. The reply has the same shape as after a change.
  if (same_note(document.find_parameter_intent(name), argument.note)) {
    Outcome unchanged =
        Outcome::success({{"parameterName", name}, {"intent", short_note_json(document.find_parameter_intent(name))}});
    unchanged.unrecorded = true;
    return unchanged;
  }
  // The stamp must be taken before the note is moved into the document below. Clearing leaves it
  // empty.
  const std::optional<json> stamp = argument.note ? std::optional(note_stamp_json(*argument.note)) : std::nullopt;
  // The label for clearing does not name the parameter, while the one for writing does: "Note on
  // wall" against "Clear note".
  const std::string label = argument.note ? "Note on " + name : "Clear note";
  // The document takes a list of name and note pairs; this command sends exactly one. An empty
  // note in the pair is how a clearing is passed on.
  document.set_parameter_intent({{name, std::move(argument.note)}}, context.step<doc::StepOptions>(label));
  // The note is looked up again so that the reply reports what the document holds after the step.
  Outcome done = Outcome::success({{"parameterName", name}, {"intent", short_note_json(document.find_parameter_intent(name))}},
                                  {param_intent_changed_event({name})});
  // Hands the note's stamp to the record of this call; after a clearing there is none to add.
  done.recordExtra = stamp;
  return done;
}

}  // namespace param_set_intent_detail

CommandDef param_set_intent() {
  using namespace param_set_intent_detail;
  const ParamSetIntentArguments& fields = argument_fields<ParamSetIntentArguments>();
  return {
      .name = "param.set_intent",
      .summary =
          "Say WHY a parameter is the value it is - \"0.4 mm nozzle, so 3 mm is seven perimeters\", \"the bearing's "
          "outer diameter, from the datasheet\". The note sits beside the parameter and is an input to nothing: it "
          "changes no value, no expression and no rebuild, which is what lets it be a sentence rather than a number. A "
          "parameter's note is its OWN, never the note on a feature that reads it - many features read one parameter, "
          "and a reason about the value must not vanish when one of them is deleted. Dated and attributed "
          "automatically, so a note an AI wrote can be told from one a person wrote. entities are the ids the sentence "
          "is about and must exist when the note is written; query.parameters later reports each one as still alive "
          "or not. Send intent as null to clear the note - required either way. Read them back on query.parameters. A "
          "rename keeps the note. Saved with the file, and undoable in one step.",
      .schema = object_schema({fields.parameter, fields.intent, fields.entities, fields.group}),
      .handler = set_parameter_intent,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // A note may name any body, and its text is free.
      .representations = Representations::any,
      .names_its_author = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
