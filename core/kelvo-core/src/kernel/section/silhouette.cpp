/*
 * Works out a body's outline, seen in a plane's frame, with Open CASCADE's hidden-line
 * computation. silhouette_curves resolves the body and guards the work; outline_curves collects
 * the curves and passes them through unique_curves.
 */
#include "kernel/silhouette.hpp"

#include "hidden_lines/hlr_edges.hpp"
#include "kernel/planar_curves.hpp"
#include "shape/occt_guard.hpp"
#include "shape/sub_shape.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSilhouetteRefused{
    "kernel.not_work_out_silhouette",
    "The geometry kernel could not work out that silhouette{because}"};

std::vector<Curve2d> outline_curves(const TopoDS_Shape& shape, const PlaneFrame& frame,
                                    KernelError& error) {
  HLRBRep_HLRToShape extractor(hidden_line_computation({shape}, frame));
  const HlrContext context{extractor, projection_basis(frame), error};
  std::vector<Curve2d> curves;
  // Both passes add to the same list, so outlines hidden behind other material are included. If
  // either pass fails, the curves of both are given up.
  for (const bool visible : {true, false}) {
    if (!collect_hlr_class_edges(context, HLRBRep_OutLine, visible, curves, nullptr)) return {};
  }
  // Runs after both passes, so that it sees visible and hidden curves together.
  return unique_curves(std::move(curves));
}

}  // namespace

std::vector<Curve2d> silhouette_curves(const Solid& body, const PlaneFrame& frame,
                                       KernelError& error) {
  const TopoDS_Shape shape = resolve_sub_shape(body, SubShapeRef{}, "that", error);
  if (shape.IsNull()) return {};
  return run_guarded([&] { return outline_curves(shape, frame, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kSilhouetteRefused, {{"because", failure_reason(failure)}});
                       return std::vector<Curve2d>{};
                     });
}

}  // namespace kelvo::kernel
