#pragma once
// The arguments of the refusals that name a body failing the geometry check among several (an
// imported file's, a paste's). No Open CASCADE here; the faces are counted in the kernel
// (exchange/face_health.hpp).
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// "index" (from 1), "total", "affected", "faces"; "others": "none" for a lone body, "fine" when
// this is the only body failing, else "at_fault"; "others_fine": the bodies besides this one;
// "more": the failing bodies besides this one. Every number unsigned.
MessageArguments face_check_args(const FaceCheckCount& count);

}  // namespace kelvo::kernel
