#include "test_shapes.hpp"

#include "shape/shape_impl.hpp"

namespace kelvo::kernel::test {

Solid wrapped(TopoDS_Shape shape) { return wrap_shape(std::move(shape)); }

}  // namespace kelvo::kernel::test
