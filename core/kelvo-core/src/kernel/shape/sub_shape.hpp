#pragma once
// A body and a SubShapeRef turned into the Open CASCADE shape they name, with one set of refusals
// for every operation that takes such a reference. Kernel-private.
#include <TopoDS_Shape.hxx>

#include <string_view>

#include "kernel/distance.hpp"

namespace kelvo::kernel {

// The whole shape, or the face, edge or vertex at the index with its orientation and location. A
// null shape with `error` set when the reference names nothing; `which` ("first", "second",
// "that", ...) names the body in the message.
TopoDS_Shape resolve_sub_shape(const Solid& body, const SubShapeRef& ref, std::string_view which,
                               KernelError& error);

}  // namespace kelvo::kernel
