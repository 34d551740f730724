/*
 * Supplies the schemas of the annotation members, converts sent arguments into the drawing
 * library's form, and turns the library's answer into a command outcome. The schema functions
 * initialise the members of the bus-side AnnotationFields, and the conversion then reads the
 * arguments through those same members. The conversion itself checks no rule about which kind
 * takes which text or targets; it only keeps what was sent apart from what was left out. The
 * outcome step runs last, on the document that holds the finished annotation.
 */
#include "annotation_fields.hpp"

#include "document/drawing_records.hpp"
#include "drawing_replies.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::bus {

drawing::AnnotationReplay annotation_replay(const Context& context) {
  if (context.replay == nullptr) return {};
  // The leading true marks a replay even when its unresolved list is empty, so an empty list alone
  // does not mean a live command.
  return {true, context.replay->unresolved};
}

ChoiceField<doc::AnnotationKind> annotation_kind_field() {
  using K = doc::AnnotationKind;
  // The words on the left of the pairs are what clients send. The rules for each kind are told in
  // this text and again in the text and entities schemas below, so a new kind touches all three.
  return {"kind",
          "Which kind of annotation this is, and it decides all three rules below - how many things it points at, "
          "whether it takes text, and what it points at. note (the default): words, with a leader to each corner "
          "it points at, any number of them or none (a general note), on any view - a flat pattern only without "
          "corners. centre_mark: the cross at a round feature's centre, exactly one circular edge \"eg:<body>.<n>\" "
          "(a hole's rim: the cross sits at the circle's centre) or one corner, no text. centreline: "
          "the chain line between exactly two corners, no text. surface_finish: the check mark with its value "
          "beside it, one corner or none (the part's default finish), text required. weld: the reference line and "
          "arrow with the designation, exactly one corner (the joint), text required. callout: a hole or thread "
          "callout, exactly one feature \"ft:<n>\" made by feature.hole or feature.thread, no text - its words are "
          "read off the feature. balloon: the circled item number of an assembly drawing, exactly one corner of "
          "the part it numbers, no text - the number comes from the parts list. bend_callout: \"UP 90° R1.5\" "
          "beside a fold line, exactly one face \"fc:<body>.<n>\" (the bend's inner face), no text, and only on a "
          "flat-pattern view. Every kind but a general note and a bend callout stays off flat-pattern views.",
          {{"note", K::note},
           {"centre_mark", K::centre_mark},
           {"centreline", K::centreline},
           {"surface_finish", K::surface_finish},
           {"weld", K::weld},
           {"callout", K::callout},
           {"balloon", K::balloon},
           {"bend_callout", K::bend_callout}}};
}

json annotation_text_schema() {
  // maxLength follows drawing::max_annotation_text, but the description spells the number out, so
  // a change to the constant needs that sentence edited as well.
  return {{"type", "string"},
          {"maxLength", drawing::max_annotation_text},
          {"description",
          "The words, stored exactly as sent and never recomputed - never parsed, trimmed or unit-converted. "
          "Required on a note, a surface finish and a weld, where it must say something. Refused on a centre mark "
          "and a centreline, which draw themselves from their corners (so turning a note into one clears its "
          "words in the same call with an empty text), and on a callout, a balloon and a bend callout, whose words "
          "are derived from the model. On a surface finish it is the value the shop reads (\"3.2\", \"Ra 3.2\", "
          "\"N7\", \"MACHINED\"); on a weld the designation in the drawing standard's own grammar (\"a5\", "
          "\"1/4\", \"FILLET 6 ALL AROUND\"). The drawing's standard decides the symbol and where the words sit, "
          "never what they say. At most 10000 characters."}};
}

json annotation_entities_schema() {
  return {{"type", "array"},
          {"items", {{"type", "string"}}},
          {"description",
          "What the annotation points at, in order. Corners \"vx:<body>.<n>\" for every kind but two: a callout "
          "names exactly one hole or thread feature \"ft:<n>\", a bend callout exactly one bend inner face "
          "\"fc:<body>.<n>\", and a centre mark may name one circular edge \"eg:<body>.<n>\" instead, its cross "
          "at the circle's centre. A note takes up to 1000 corners, or none for a general note. Two or more draw a "
          "multi-leader note: one block of words with a line running to each place it applies. A centre mark, a "
          "weld and a balloon take exactly one corner, a centreline exactly two, a surface finish one or none. "
          "These name the MODEL and not the picture, so the note follows the part through every edit that keeps "
          "those corners - and a corner later removed leaves the note in place, marked dangling and STILL "
          "CARRYING ITS OWN WORDS, rather than silently deleting it. A corner that does not exist now is "
          "refused."}};
}


drawing::AnnotationFields annotation_fields(const AnnotationFields& fields, const NumberField& x, const NumberField& y,
                                            const json& args) {
  // nullopt means the text was not sent. An empty string is a value of its own, the one that
  // clears a note's words when it becomes a centre mark, so the two must not be merged.
  std::optional<std::string> text;
  if (const json* sent = fields.text.find(args); sent != nullptr && sent->is_string()) text = sent->get<std::string>();
  std::optional<std::vector<std::string>> entities;
  if (const json* list = fields.entities.find(args); list != nullptr && list->is_array()) {
    // The list is created before the loop so that a sent [] arrives as a present, empty list,
    // which is a general note's "points at nothing", and not as a member left out.
    entities.emplace();
    // An item that is not a string becomes an empty id instead of being dropped, which keeps the
    // count and the order: ["vx:1.0", 7] arrives as "vx:1.0" and "".
    for (const json& item : *list) entities->push_back(item.is_string() ? item.get<std::string>() : std::string());
  }
  // The values fill drawing::AnnotationFields by position. x and y have the same type, so swapping
  // them would still compile and would transpose the text's place.
  return {fields.kind.find(args), std::move(text), std::move(entities), x.find(args), y.find(args)};
}

Outcome annotation_outcome(const doc::Document& document,
                           const drawing::Answer<drawing::Placed<doc::AnnotationNumber>>& answer) {
  // The refusal is tested before answer.result is read, since the lookup below needs the number of
  // a record that was really placed.
  if (answer.refusal) return drawing_refusal_outcome(*answer.refusal);
  // The record is looked up again by number, so document must already hold the change; the reply
  // then shows the annotation as it now stands.
  const doc::DrawingPlace<doc::Annotation> place =
      document.drawings().locate<doc::Annotation>(answer.result.record.value);
  json result = drawing::annotation_json(document, *place.item);
  add_sheet_findings(result, answer.result);
  return drawing_changed(std::move(result), doc::number_of(*place.drawing));
}

}  // namespace kelvo::bus
