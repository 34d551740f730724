#pragma once
// The fields a GD&T symbol's add and set commands both take, with the schemas that state the
// characteristics' grammar to whoever reads query.commands.
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "drawing/gdt_edits.hpp"

namespace kelvo::bus {

struct GdtFields {
  GdtFields();

  SchemaField kind;
  SchemaField label;
  SchemaField characteristic;
  SchemaField tolerance;
  SchemaField diameter;
  SchemaField modifier;
  SchemaField datums;
  SchemaField entities;
};

// The symbol's fields as sent, with the place its box sits.
drawing::GdtFields gdt_fields(const GdtFields& fields, const NumberField& x, const NumberField& y, const json& args);

// The symbol as the commands answer it, with the view, sheet and drawing that hold it; the refusal
// unchanged.
Outcome gdt_outcome(const doc::Document& document, const drawing::Answer<drawing::Placed<doc::GdtNumber>>& answer);

}  // namespace kelvo::bus
