#pragma once
// The argument contract of drawing into a sketch: one draw entry (a curve, a shape or a run of
// text) and one fit-point tangent handle, which the spline editor takes as well.
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The `type` values in published order, "text" last.
json draw_curve_kinds();
json draw_entry_schema();
json tangent_handle_schema();

}  // namespace kelvo::bus
