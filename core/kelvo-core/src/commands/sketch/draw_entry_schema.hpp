#pragma once
// The argument contract of drawing into a sketch: one draw entry (a curve, a shape or a run of
// text) and one fit-point tangent handle, which the spline editor takes as well.
#include "bus/command/arguments.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The members of a run of text's `onPath`.
struct OnPathMembers {
  TextField curve;
  NumberField offset;
  OnPathMembers();
};

// The members of one draw entry, each declared once: the entry's schema is made of them and its
// reader reads through them. Which of them an entry needs depends on its type and mode.
struct DrawEntryMembers {
  TextField type;
  SchemaField mode;
  SchemaField tangent_to;
  SchemaField near;
  SchemaField minor_radius;
  SchemaField control_points;
  SchemaField fit_points;
  SchemaField fit_tangents;
  SchemaField weights;
  NumberField rho;
  IntegerField degree;
  BoolField closed;
  SchemaField sides;
  SchemaField width;
  SchemaField third;
  SchemaField start;
  SchemaField end;
  SchemaField center;
  SchemaField radius;
  SchemaField start_angle;
  SchemaField end_angle;
  SchemaField from;
  BoolField construction;
  SchemaField text;
  SchemaField font;
  SchemaField size;
  SchemaField position;
  SchemaField rotation;
  TextField align;
  SchemaField on_path;
  DrawEntryMembers();
};

// The `type` values in published order, "text" last.
json draw_curve_kinds();
json draw_entry_schema();
json tangent_handle_schema();

}  // namespace kelvo::bus
