#pragma once
// Giving a sheet body a wall of a chosen thickness: the solid that results. No Open CASCADE here.
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A positive thickness builds the wall on the front of the sheet (the side its face normals point
// to), a negative one on the back. A sheet of several shells is thickened shell by shell into one
// body of several solids. `history`, when given, is filled on success; a sheet thickened shell by
// shell records no origins (every entry empty). An empty Solid after a refusal.
Solid thicken(const Shape& sheet, double thickness, KernelError& error,
              ElementHistory* history = nullptr);
// The same with the history emptied first; it holds something only after success.
Solid thicken_with_history(const Shape& sheet, double thickness, KernelError& error,
                           ElementHistory& history);
// Half the thickness to each side of the sheet; no history.
Solid thicken_middle(const Shape& sheet, double thickness, KernelError& error);

}  // namespace kelvo::kernel
