#pragma once
// The kind argument of the parameter commands, and the refusal of a name another parameter has.
#include "bus/command/outcome.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// `with_default` is for param.create, where an absent kind means a length; param.set leaves the
// kind alone when it is absent.
json parameter_kind_schema(bool with_default);
// The kind named by the "kind" member as sent (null when absent), or `current` when it names none.
doc::ParameterKind read_kind_argument(const json* kind, doc::ParameterKind current);
// `renaming`: the name was sent as param.set's newName.
Outcome refuse_name_taken(std::string_view name, bool renaming);

}  // namespace kelvo::bus
