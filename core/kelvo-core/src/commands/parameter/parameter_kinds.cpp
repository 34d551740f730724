/*
 * Describes the kind argument, reads it from a call and words the refusal for a name already in
 * use. The reader refuses nothing: what it cannot use falls back to a kind the caller supplies, so
 * the caller decides what an absent kind means.
 */
#include "parameter_kinds.hpp"

#include "parameter_commands.hpp"

namespace kelvo::bus {

// The default and the closing sentence exclude each other: a schema default on a changing command
// would contradict leaving the kind alone.
json parameter_kind_schema(bool with_default) {
  std::string description =
      "What the parameter measures - a length in millimetres, an angle in degrees, or a bare count. This is the "
      "QUANTITY, never a display unit: the wire is always millimetres and degrees, and how a number is written for a "
      "person is a preference (units.length). It is what lets a panel say whether 25.4 is a distance or an angle.";
  json schema = {{"type", "string"}, {"enum", {"length", "angle", "count"}}};
  if (with_default) {
    schema["default"] = "length";
  } else {
    description += " Omit it to leave the kind alone.";
  }
  schema["description"] = std::move(description);
  return schema;
}

// An absent member, a non-string and an unrecognised word all give `current`.
doc::ParameterKind read_kind_argument(const json* kind, doc::ParameterKind current) {
  if (!kind || !kind->is_string()) return current;
  return doc::parse_parameter_kind(kind->get_ref<const std::string&>()).value_or(current);
}

Outcome refuse_name_taken(std::string_view name, bool renaming) {
  static constexpr MessageTemplate taken{"parameter_refusal.name_taken",
                                         "There is already a parameter called ''{name}''."};
  static constexpr MessageTemplate taken_hint{
      "parameter_refusal.name_taken.hint",
      "Parameter names are unique within a document - that is what makes a name inside an expression unambiguous. "
      "Use param.set to change the one that is here, or pick another name."};
  static constexpr MessageTemplate taken_rename_hint{
      "parameter_refusal.name_taken.hint_rename",
      "Parameter names are unique within a document. Rename or delete the other one first, or pick another name."};
  // The first hint sends the caller to param.set, which is no help to someone already renaming
  // through it, hence the second text.
  return refuse_invalid_argument(taken, renaming ? taken_rename_hint : taken_hint, {{"name", name}}, nullptr);
}

}  // namespace kelvo::bus
