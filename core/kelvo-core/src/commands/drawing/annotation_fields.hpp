#pragma once
// What the annotation commands share: the replay a recorded command runs under, the fields
// drawing.add_annotation and drawing.set_annotation both take, and their reply.
#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "drawing/annotations.hpp"

namespace kelvo::bus {

// Empty for a client's own command.
drawing::AnnotationReplay annotation_replay(const Context& context);

json annotation_text_schema();
json annotation_entities_schema();
ChoiceField<doc::AnnotationKind> annotation_kind_field();

struct AnnotationFields {
  SchemaField text{"text", annotation_text_schema()};
  SchemaField entities{"entities", annotation_entities_schema()};
  ChoiceField<doc::AnnotationKind> kind = annotation_kind_field();
};
// The fields as sent, with the place the text sits.
drawing::AnnotationFields annotation_fields(const AnnotationFields& fields, const NumberField& x, const NumberField& y,
                                            const json& args);

// The annotation as the commands answer it, with the view, sheet and drawing that hold it; the
// refusal unchanged.
Outcome annotation_outcome(const doc::Document& document,
                           const drawing::Answer<drawing::Placed<doc::AnnotationNumber>>& answer);

}  // namespace kelvo::bus
