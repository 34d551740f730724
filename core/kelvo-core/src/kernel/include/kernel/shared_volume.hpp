#pragma once
// The material two bodies share, measured and boxed, without making a body of it: what a clash
// report asks of every pair it checks, at a fraction of a full intersection's cost.
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

struct SharedVolume {
  bool shares = false;  // some solid of the intersection holds more than 1e-18 mm3
  double volume = 0.0;  // mm3, summed over the intersection's solids
  Box box;              // of the intersection, when it shares
  bool unmeasured = false;  // the intersection was made but could not be measured; `error` says why
};

// The intersection of the two bodies, the first read as the argument and the second as the tool,
// neither changed, as `common` makes it but with its faces left as the boolean cut them: its
// volume and its box are the same. A failure of the boolean or of the measurement sets `error`.
SharedVolume shared_volume(const Shape& first, const Shape& second, KernelError& error);

}  // namespace kelvo::kernel
