/*
 * Runs a builder its caller has already set up, under a progress range that can stop it, and hands
 * back a wrapped Solid or a recorded error.
 */
#include "blends/local_operation.hpp"

#include <BRepBuilderAPI_MakeShape.hxx>

#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

Solid build_local_operation(BRepBuilderAPI_MakeShape& builder, std::string_view operation,
                            const MessageTemplate& too_large, KernelError& error) {
  BoundedOperation bound(operation);
  builder.Build(bound.range());
  // Asked before IsDone, so that a stopped run is not reported as a size too large.
  if (bound.fail_if_stopped(error)) return {};
  if (!builder.IsDone() || !has_positive_volume(builder.Shape())) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(too_large);
    return {};
  }
  return wrap_shape(builder.Shape());
}

}  // namespace kelvo::kernel
