#pragma once
// The fields a GD&T symbol's add and set commands both take, with the schemas that state the
// characteristics' grammar to whoever reads query.commands.
#include "bus/command/arguments.hpp"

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

}  // namespace kelvo::bus
