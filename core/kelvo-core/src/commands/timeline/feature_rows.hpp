#pragma once
// A timeline feature as query.features reports it, with who made it and when, joined at read time
// from the undo step that minted it.
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;

json feature_row(const Context& context, const doc::Feature& feature);
// Appends the rows of the features held after the rollback marker, and the `rollback` key, when
// the caller's slot is rolled back; adds nothing otherwise.
void list_held_features(const Context& context, json& reply);

}  // namespace kelvo::bus
