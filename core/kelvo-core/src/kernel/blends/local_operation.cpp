#include "blends/local_operation.hpp"

#include <BRepBuilderAPI_MakeShape.hxx>

#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

Solid build_local_operation(BRepBuilderAPI_MakeShape& builder, const MessageTemplate& too_large,
                            KernelError& error) {
  builder.Build();
  if (!builder.IsDone() || !has_positive_volume(builder.Shape())) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(too_large);
    return {};
  }
  return wrap_shape(builder.Shape());
}

}  // namespace kelvo::kernel
