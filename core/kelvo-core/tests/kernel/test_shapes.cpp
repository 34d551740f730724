#include "test_shapes.hpp"

#include "shape/shape_impl.hpp"
#include <TopoDS_Shell.hxx>
#include "shape/shape_impl.hpp"

namespace kelvo::kernel::test {

Solid wrapped(TopoDS_Shape shape) { return wrap_shape(std::move(shape)); }

Solid open_channel() {
  const Solid box = wrapped(box_shape(10, 10, 10));
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  for (std::size_t face : {0, 1, 4}) builder.Add(shell, box.shape.impl()->faces[face]);
  return wrapped(shell);
}

}  // namespace kelvo::kernel::test
