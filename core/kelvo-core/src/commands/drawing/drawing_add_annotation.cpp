// drawing.add_annotation: a note, mark, symbol or callout on one drawing view.
#include "annotation_fields.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "drawing_replies.hpp"
#include "view_replies.hpp"

namespace kelvo::bus {
namespace drawing_add_annotation_detail {

// Adds one annotation to a drawing view and answers with the outcome of that edit. The argument
// struct is used from two sides: the command definition lists its fields to build the schema, and
// the handler reads the same fields out of context.args, so both agree on every JSON name. The
// handler resolves the view id, packs the view's number and the annotation's fields into a
// request, runs drawing::add_annotation and lets annotation_outcome turn the answer into a reply.
struct DrawingAddAnnotationArguments {
  IdField<doc::View> view{"view",
    "The view to draw the note on, e.g. \"vw:1\". query.drawings lists every view this document holds, on the sheet it "
    "is placed on."};
  // The schema names this group's text, entities and kind one at a time. A field added to the
  // group is not offered to callers of this command until it is listed there as well.
  AnnotationFields annotation;
  NumberField x{"x",
                "Millimetres from the view's own origin, to the right - where the note's text sits. These are the "
                "same coordinates query.view_geometry answers, so a number read off the picture is the number to "
                "send. Left out, where the words read: out beyond the picture from the point the leader goes to (a "
                "note that points at nothing under the picture's lower-left corner), clear of every other word, "
                "line and picture and on the page; a centre mark or a centreline on what it marks. A sent y keeps, "
                "and only x is sought."};
  NumberField y{"y",
                "Millimetres from the view's own origin, upward. Left out, where the words read, as for x; a sent x "
                "keeps, and only y is sought."};
  SchemaField group = drawing_group_field();
};

// The sibling commands define a function with this same name and signature, so the enclosing
// detail namespace is what keeps the definitions from colliding at link time.
Outcome add(Context& context) {
  const DrawingAddAnnotationArguments& fields = argument_fields<DrawingAddAnnotationArguments>();
  doc::Document& document = *context.document_slot().document;
  const Named<doc::View> view = named(fields.view, document, context.args);
  // This check has to come before view.record is dereferenced below. Returning here also means
  // that an unresolved view leaves the document as it was.
  if (view.refusal) return *view.refusal;
  // x and y are declared beside the annotation group, not inside it, so they are handed to
  // annotation_fields separately. The request holds the view's number, not a pointer to its
  // record.
  const drawing::AddAnnotation request{doc::number_of(*view.record),
                                       annotation_fields(fields.annotation, fields.x, fields.y, context.args)};
  // The entities check words a face that does not read in its own sentences.
  Outcome face_refusal;
  // The edit is an argument of annotation_outcome, so it has finished before the reply is built.
  // face_refusal is a local of this function because the face reader needs an Outcome that
  // outlives the edit.
  return annotation_outcome(document,
                            drawing::add_annotation(document, request, context.step<doc::StepOptions>(),
                                                    annotation_replay(context), face_reader(document, face_refusal)));
}

}  // namespace drawing_add_annotation_detail

// The std::string around placement_report is what lets the literals on both sides be joined with
// +.
CommandDef drawing_add_annotation() {
  using namespace drawing_add_annotation_detail;
  const DrawingAddAnnotationArguments& fields = argument_fields<DrawingAddAnnotationArguments>();
  return {
      .name = "drawing.add_annotation",
      .summary =
          "Put an annotation on a drawing view. Eight kinds: a note (words, with a leader to each corner it points "
          "at, or none for a general note), a centre mark (the cross at a round feature's centre) and a centreline "
          "(the chain line between two corners), a surface finish and a weld (a symbol with the words beside it), "
          "and three whose words the model supplies on every read - a hole or thread callout, an assembly balloon "
          "and a sheet-metal bend callout. A note's text is stored EXACTLY as sent and never recomputed - the "
          "opposite of a dimension, whose number is measured afresh on every read. A note points at any number of "
          "corners, a leader to each, or at none; a centre mark takes exactly one circular edge (its cross at the "
          "circle's centre) or one corner, and a centreline exactly two corners, neither with text. Corners are named in the MODEL (\"vx:<body>.<n>\"), so the mark survives a "
          "recompute, and a corner removed later leaves the annotation in place, dangling and still carrying its "
          "words. x and y are where the text sits, in the view's own millimetres; left out, "
          "at the end of a leader outside the picture, clear of everything else on the sheet. " +
          std::string(placement_report) + "Undoable; it adds nothing to the "
          "timeline and changes no geometry, mass or export.",
      .schema = object_schema({fields.view, fields.annotation.text, fields.annotation.entities, fields.annotation.kind,
                               fields.x, fields.y, fields.group}),
      .handler = add,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
