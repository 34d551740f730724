#pragma once
// The common ending of the kernel's operations that reshape one body in place of a boolean
// (blends, drafts): run the builder, keep the result only when it is solid material.
#include <string_view>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

class BRepBuilderAPI_MakeShape;

namespace kelvo::kernel {

// The builder's shape, wrapped, its run a bounded `operation` ("the fillet"). When the builder is not done or its shape holds no solid of
// positive volume: an empty Solid, kind result_invalid and `too_large` recorded in `error`, the
// sentence that says which size the geometry could not take. Catches nothing.
Solid build_local_operation(BRepBuilderAPI_MakeShape& builder, std::string_view operation,
                            const MessageTemplate& too_large, KernelError& error);

}  // namespace kelvo::kernel
