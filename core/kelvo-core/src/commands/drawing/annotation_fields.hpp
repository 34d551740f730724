#pragma once
// What the annotation commands share: the replay a recorded command runs under, and the fields
// drawing.add_annotation and drawing.set_annotation both take.
#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "drawing/annotations.hpp"

namespace kelvo::bus {

// Empty for a client's own command.
drawing::AnnotationReplay annotation_replay(const Context& context);

struct AnnotationFields {
  SchemaField text{"text", drawing::annotation_text_schema()};
  SchemaField entities{"entities", drawing::annotation_entities_schema()};
  SchemaField kind{"kind", drawing::annotation_kind_schema()};
};

}  // namespace kelvo::bus
