#pragma once
// What the view commands share: their answer from the library's, the fields every view that draws
// bodies carries, and the readers of those fields.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::bus {

// The library's refusal, the kernel's when a development failed, or `face_refusal` when the face
// reader refused; else the view as query.drawings lists it, with `view`, `sheet` and `drawing`,
// and its one drawing.changed event.
Outcome view_outcome(const doc::Document& document, const drawing::ViewAnswer& answer,
                     Outcome face_refusal = Outcome{});

// Faces read as the modelling commands read them; a refusal is kept in `refusal` for view_outcome.
drawing::FaceReader face_reader(const doc::Document& document, Outcome& refusal);

// `scale`: a number, or null for "follow what this view follows".
SchemaField nullable_scale_field(std::string description);
// The scale sent; nothing when it was left out or null.
std::optional<double> view_scale(const SchemaField& field, const json& args);
// A number-or-null setting as sent: left out, null (an empty inner value) or a number.
std::optional<std::optional<double>> nullable_number(const SchemaField& field, const json& args);

// `bodies` as body numbers, parsed once here; nothing when it was left out. A list longer than a
// view draws, or an entry that is no body id, is refused.
struct ViewBodies {
  std::optional<std::vector<doc::BodyNumber>> numbers;
  std::optional<Outcome> refusal;
};
ViewBodies view_bodies(const TextListField& field, const doc::Document& document, const json& args);
// The one body of a flat-pattern view, in the same words.
ViewBodies view_body(const TextField& field, const doc::Document& document, const json& args);

// The view a child is made from and what every child takes, read once; the refusal when the view or
// a body id names nothing.
struct ChildFields {
  const IdField<doc::View>& view;
  const TextField& name;
  const TextListField& bodies;
  const SchemaField& scale;
  const BoolField& hidden_lines;
  const BoolField& tangent_edges;
};
struct ChildRead {
  drawing::ChildView child;
  std::optional<Outcome> refusal;
};
ChildRead read_child(const ChildFields& fields, const doc::Document& document, const json& args);

// Which way a view looks, with the schema's default when there is one.
ChoiceField<doc::ViewDirection> view_direction_field(std::string description,
                                                     std::optional<doc::ViewDirection> fallback = std::nullopt);

// A detail's window: {x, y, radius}, any subset, in the millimetres of the view it enlarges.
class WindowField : public ArgumentField {
public:
  WindowField(std::string name, std::string description);

  // The members as sent; nothing when the window was left out.
  std::optional<drawing::WindowChange> read(const json& args) const;
};

// Where a projected or a section view sits beside its parent.
ChoiceField<doc::ProjectionSide> projection_side_field(std::string description);

// What puts a base or a flat-pattern view at a place on a sheet, worded alike for both.
struct SheetPlaceFields {
  IdField<doc::Sheet> sheet;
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

// A projected view as sent: the view it is folded off, where it sits and the settings it draws
// with; the refusal of a parent or a body that names none.
struct ProjectedRead {
  drawing::ProjectView request;
  std::optional<Outcome> refusal;
};
ProjectedRead read_projected(const IdField<doc::View>& view, const ChoiceField<doc::ProjectionSide>& side,
                             const BoolField& hidden_lines, const ProjectedFields& shared,
                             const doc::Document& document, const json& args);

}  // namespace kelvo::bus
