#pragma once
// The step every drawing test records its changes under.
#include "document/undo_step.hpp"

namespace kelvo::drawing::testing {

inline doc::StepOptions options() { return {"drawing.test", "", "cl:1", ""}; }

}  // namespace kelvo::drawing::testing
