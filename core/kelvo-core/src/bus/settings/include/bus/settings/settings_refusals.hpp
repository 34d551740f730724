#pragma once
// The refusal of a command whose settings file (printers, fit calibrations) could not be written.
#include "bus/command/outcome.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::bus {

// FILE_LOCKED in the writer's own words: its text, and its id and arguments while the text is still
// the rendering of its template; the hint says nothing was changed.
Outcome refuse_not_saved(const Reason& reason);

}  // namespace kelvo::bus
