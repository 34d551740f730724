/*
 * Reads a body's validity from one atomic on its Impl; only an unknown state runs the analyzer,
 * whose verdict, good or bad, is then stored.
 */
#include "shape/shape_validity.hpp"

#include <BRepCheck_Analyzer.hxx>

#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

bool passes_shape_check(const TopoDS_Shape& shape) {
  return BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
}

bool shape_is_valid(const Shape& body) {
  // The body must not be empty, as its Impl is dereferenced here.
  Shape::Impl& impl = *body.impl();
  const std::int8_t known = impl.validity.load(std::memory_order_acquire);
  if (known != Shape::Impl::kValidityUnknown) return known == Shape::Impl::kValid;
  // Two readers may both check on the first question; they reach the same answer.
  const bool valid = passes_shape_check(impl.shape);
  impl.validity.store(valid ? Shape::Impl::kValid : Shape::Impl::kInvalid, std::memory_order_release);
  return valid;
}

void keep_shape_valid(const Shape& body) {
  // Overwrites even a stored kInvalid; an empty body is left alone.
  if (body) body.impl()->validity.store(Shape::Impl::kValid, std::memory_order_release);
}

}  // namespace kelvo::kernel
