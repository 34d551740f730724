#pragma once
// What the view commands share: their answer from the library's, and the fields every view that
// draws bodies carries.
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::bus {

// The library's refusal, the kernel's when a development failed, or `face_refusal` when the face
// reader refused; else the reply with its one drawing.changed event.
Outcome view_outcome(drawing::ViewAnswer answer, Outcome face_refusal = Outcome{});

// Faces read as the modelling commands read them; a refusal is kept in `refusal` for view_outcome.
drawing::FaceReader face_reader(const doc::Document& document, Outcome& refusal);

// `scale`: a number, or null for "follow what this view follows".
SchemaField nullable_scale_field(std::string description);

// What puts a base or a flat-pattern view at a place on a sheet, worded alike for both.
struct SheetPlaceFields {
  TextField sheet;
  TextField name;
  NumberField x;
  NumberField y;
  SchemaField scale;
};
SheetPlaceFields sheet_place_fields();

// What a projected and a section view take alike.
struct ProjectedFields {
  TextField name;
  TextListField bodies;
  NumberField offset;
  SchemaField scale;
  BoolField tangent_edges;
};
ProjectedFields projected_fields();

}  // namespace kelvo::bus
