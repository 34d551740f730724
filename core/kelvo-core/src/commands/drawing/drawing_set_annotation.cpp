// drawing.set_annotation: what an annotation is, says, points at or where its text sits.
#include "annotation_fields.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_set_annotation_detail {

// `fields` carries what the annotation is and says, while x and y are declared beside it with
// wording of their own. annotation_fields brings the two together again in the handler.
struct DrawingSetAnnotationArguments {
  IdField<doc::Annotation> annotation{"annotation",
    "The annotation to change, e.g. \"nt:1\". An annotation ID is unique in the document, so there is no view to name "
    "beside it."};
  AnnotationFields fields;
  NumberField x{"x", "Millimetres from the view's own origin, to the right - where the text sits."};
  NumberField y{"y", "Millimetres from the view's own origin, upward."};
  SchemaField group = drawing_group_field();
};

Outcome set(Context& context) {
  const DrawingSetAnnotationArguments& fields = argument_fields<DrawingSetAnnotationArguments>();
  doc::Document& document = *context.document_slot().document;
  // Only the id is checked in this handler. Whether the changed annotation makes sense is for
  // drawing::set_annotation to decide.
  const Named<doc::Annotation> annotation = named(fields.annotation, document, context.args);
  if (annotation.refusal) return *annotation.refusal;
  // The request names the annotation by number and carries only what the arguments hold. For a
  // call that sends just x, the other values go along as absent rather than being filled in from
  // the stored record here.
  const drawing::SetAnnotation request{doc::number_of(*annotation.record),
                                       annotation_fields(fields.fields, fields.x, fields.y, context.args)};
  // The entities check words a face that does not read in its own sentences.
  Outcome face_refusal;
  // The result goes to annotation_outcome whole, refused or not, so there is no refusal test
  // between the edit and the reply. face_refusal is declared outside the call because the reader
  // is given it, and it is not read afterwards: a face that cannot be read is reported through the
  // edit's own result.
  return annotation_outcome(document,
                            drawing::set_annotation(document, request, context.step<doc::StepOptions>(),
                                                    annotation_replay(context), face_reader(document, face_refusal)));
}

}  // namespace drawing_set_annotation_detail

CommandDef drawing_set_annotation() {
  using namespace drawing_set_annotation_detail;
  const DrawingSetAnnotationArguments& fields = argument_fields<DrawingSetAnnotationArguments>();
  // No field but the annotation is needed by the schema's wording, yet a call with the id alone
  // changes nothing and is not what the command is for: the summary asks for at least one value. A
  // new member of AnnotationFields has to be added to this schema by hand.
  return {
      .name = "drawing.set_annotation",
      .summary =
          "Change an annotation - absolute values only, and any subset of kind, text, entities, x and y. Absent "
          "fields stay exactly as they are, so a retry is always safe; send at least one. Sending entities "
          "reattaches a dangling annotation, and sending an EMPTY list is a real change, taking the leaders off and "
          "leaving a general note. Every rule is checked against the annotation as it will be, so a change of kind "
          "brings what the new kind needs in the same call: an empty text to turn a note into a mark or a derived "
          "kind, a feature to make a callout, a face to make a bend callout, corners to turn those back into "
          "anything else. " +
          std::string(placement_report) + "Undoable; it changes no geometry.",
      .schema = object_schema({fields.annotation, fields.fields.text, fields.fields.entities, fields.fields.kind,
                               fields.x, fields.y, fields.group}),
      .handler = set,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
