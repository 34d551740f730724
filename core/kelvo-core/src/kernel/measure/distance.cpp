/*
 * Measures the shortest distance between two sub-shapes, or from a point to a whole body. Both
 * entry points check or resolve their inputs first, then run one shared search inside a guard that
 * turns kernel exceptions into an error message. Failures travel through the error argument, while
 * the returned value falls back to an empty result or zero.
 */
#include "kernel/distance.hpp"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoShortestDistance{
    "kernel.not_find_shortest_distance_between_two",
    "The geometry kernel could not find the shortest distance between those two"};
// Both entry points use this one when the kernel throws, with the failure's reason filled into the
// placeholder.
constexpr MessageTemplate kDistanceRefused{
    "kernel.not_measure_distance", "The geometry kernel could not measure that distance{because}"};
constexpr MessageTemplate kPointBodyNoSolid{
    "kernel.body_no_solid_nothing_measure_distance",
    "That body has no solid, so there is nothing to measure a distance to"};
constexpr MessageTemplate kPointNotFinite{
    "kernel.point_three_coordinates_millimetres_given_coordinate",
    "A point is three coordinates in millimetres, and the one given has a coordinate that is not "
    "a number"};
constexpr MessageTemplate kPointNotMeasured{"kernel.not_measure_point_body",
                                            "The geometry kernel could not measure from that point "
                                            "to that body"};

// Set up before it runs, so the search runs once.
bool measure_shortest(BRepExtrema_DistShapeShape& measure, const TopoDS_Shape& first,
                      const TopoDS_Shape& second) {
  measure.SetFlag(Extrema_ExtFlag_MINMAX);
  measure.SetAlgo(Extrema_ExtAlgo_Grad);
  measure.LoadS1(first);
  measure.LoadS2(second);
  measure.Perform();
  // A search can finish without finding a pair of points, and reading solution 1 would then be out
  // of range, so both conditions are needed.
  return measure.IsDone() && measure.NbSolution() >= 1;
}

}  // namespace

DistanceResult minimum_distance(const Solid& first, const SubShapeRef& first_ref,
                                const Solid& second, const SubShapeRef& second_ref,
                                KernelError& error) {
  const TopoDS_Shape from = resolve_sub_shape(first, first_ref, "first", error);
  // A first shape that does not resolve ends the call here, before the second is looked up.
  if (from.IsNull()) return {};
  const TopoDS_Shape to = resolve_sub_shape(second, second_ref, "second", error);
  if (to.IsNull()) return {};
  return run_guarded(
      [&] {
        BRepExtrema_DistShapeShape measure;
        if (!measure_shortest(measure, from, to)) {
          error.set(kNoShortestDistance);
          return DistanceResult{};
        }
        // Solutions count from 1. Several pairs may share the shortest distance, and the first is
        // reported; its points follow the loading order, so the first point lies on the first
        // shape.
        return DistanceResult{measure.Value(), to_vec3(measure.PointOnShape1(1)),
                              to_vec3(measure.PointOnShape2(1))};
      },
      [&](const Standard_Failure& failure) {
        error.set(kDistanceRefused, {{"because", failure_reason(failure)}});
        return DistanceResult{};
      });
}

// Zero is also a true answer, for a point touching the solid or inside it, so a caller has to look
// at the error to tell a failure from contact.
double point_distance(const Solid& body, const Vec3& point, KernelError& error) {
  if (occt_shape(body.shape).IsNull()) {
    error.set(kPointBodyNoSolid);
    return 0.0;
  }
  if (!all_finite(point)) {
    error.set(kPointNotFinite);
    return 0.0;
  }
  return run_guarded(
      [&] {
        BRepExtrema_DistShapeShape measure;
        if (!measure_shortest(measure, occt_shape(body.shape),
                              BRepBuilderAPI_MakeVertex(to_pnt(point)).Vertex())) {
          error.set(kPointNotMeasured);
          return 0.0;
        }
        return measure.Value();
      },
      [&](const Standard_Failure& failure) {
        error.set(kDistanceRefused, {{"because", failure_reason(failure)}});
        return 0.0;
      });
}

}  // namespace kelvo::kernel
