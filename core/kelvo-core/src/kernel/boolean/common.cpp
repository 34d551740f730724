#include "kernel/combine.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <TopTools_ListOfShape.hxx>

#include "boolean/boolean_builder.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kCommonNeedsTwoBodies{
    "kernel.boolean_needs_two_solids_them_no",
    "A boolean needs two solids and one of them has no geometry"};
constexpr MessageTemplate kCommonRefused{"kernel.refused_intersection",
                                         "The geometry kernel refused that intersection{because}"};

}  // namespace

Solid common(const Shape& first, const Shape& second, KernelError& error) {
  if (occt_shape(first).IsNull() || occt_shape(second).IsNull()) {
    error.set(kCommonNeedsTwoBodies);
    return {};
  }
  return run_guarded(
      [&] {
        BRepAlgoAPI_Common builder;
        TopTools_ListOfShape arguments;
        arguments.Append(occt_shape(first));
        TopTools_ListOfShape tools;
        tools.Append(occt_shape(second));
        builder.SetArguments(arguments);
        builder.SetTools(tools);
        // Operands are live bodies and undo images: a sub-shape whose tolerance must grow is
        // copied, not changed in place.
        builder.SetNonDestructive(Standard_True);
        return run_boolean_builder(builder, Solid{first, {}}, Solid{second, {}}, false, error, nullptr);
      },
      [&](const Standard_Failure& failure) {
        error.set(kCommonRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
