/*
 * Finds the material two shapes share, in two forms. One returns it as a Solid through the
 * kernel's common boolean ending, which also merges faces and edges; the other runs the builder
 * itself, skips the merge and only measures what came out. Both refuse null shapes before
 * building, and both set the non-destructive option before the builder runs, since it has no
 * effect on a run already made.
 */
#include "kernel/combine.hpp"
#include "kernel/shared_volume.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>

#include <cmath>

#include "boolean/boolean_builder.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kCommonRefused{"kernel.refused_intersection",
                                         "The geometry kernel refused that intersection{because}"};
constexpr MessageTemplate kSharedUnmeasured{"kernel.shared_volume_unmeasured",
                                            "The geometry kernel could not measure the shared material{because}"};

}  // namespace

Solid common(const Shape& first, const Shape& second, KernelError& error) {
  if (occt_shape(first).IsNull() || occt_shape(second).IsNull()) {
    error.set(kBooleanNeedsTwoSolids);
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
        // The shapes are put into Solids only to suit the signature, and no history is asked for.
        return run_boolean_builder(builder, Solid{first, {}}, Solid{second, {}}, combine_common, error, nullptr);
      },
      [&](const Standard_Failure& failure) {
        error.set(kCommonRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

SharedVolume shared_volume(const Shape& first, const Shape& second, KernelError& error) {
  SharedVolume shared;
  if (occt_shape(first).IsNull() || occt_shape(second).IsNull()) {
    error.set(kBooleanNeedsTwoSolids);
    return shared;
  }
  // First stage, the boolean alone: each failure leaves a null shape with the reason in `error`.
  const TopoDS_Shape made = run_guarded(
      [&] {
        BRepAlgoAPI_Common builder;
        TopTools_ListOfShape arguments;
        arguments.Append(occt_shape(first));
        TopTools_ListOfShape tools;
        tools.Append(occt_shape(second));
        builder.SetArguments(arguments);
        builder.SetTools(tools);
        // The operands are live bodies: a sub-shape whose tolerance must grow is copied.
        builder.SetNonDestructive(Standard_True);
        BoundedOperation bound("the boolean");
        builder.Build(bound.range());
        if (bound.fail_if_stopped(error)) return TopoDS_Shape();
        if (!builder.IsDone()) {
          error.set(kCommonRefused, {{"because", std::string()}});
          return TopoDS_Shape();
        }
        return builder.Shape();
      },
      [&](const Standard_Failure& failure) {
        error.set(kCommonRefused, {{"because", failure_reason(failure)}});
        return TopoDS_Shape();
      });
  // A failed boolean ends here with `unmeasured` not set, as that flag marks failures of the
  // measuring stage below. A result without solids goes on and adds up to nothing.
  if (error.reports_failure() || made.IsNull()) return shared;
  run_guarded(
      [&] {
        for (TopExp_Explorer solid(made, TopAbs_SOLID); solid.More(); solid.Next()) {
          const double volume = volume_of(solid.Current());
          shared.volume += volume;
          // The limit is held against each solid, not the sum. Two slivers of 0.6 times the limit
          // add up to 1.2 times it, yet `shares` stays false and the volume is put back to zero at
          // the end.
          if (volume > kSmallestSolidVolume) shared.shares = true;
        }
        // A NaN volume fails the comparison above without a sign, so the sum is tested here.
        if (!std::isfinite(shared.volume)) error.set(kSharedUnmeasured, {{"because", std::string()}});
        if (shared.shares && !error.reports_failure()) shared.box = bounding_box(made);
        return 0;
      },
      [&](const Standard_Failure& failure) {
        error.set(kSharedUnmeasured, {{"because", failure_reason(failure)}});
        return 0;
      });
  // A failure part way through the loop may leave `shares` set and a partial sum; both are
  // dropped, so no half-measured volume gets out.
  if (error.reports_failure()) {
    shared.unmeasured = true;
    shared.shares = false;
  }
  if (!shared.shares) shared.volume = 0.0;
  return shared;
}

}  // namespace kelvo::kernel
