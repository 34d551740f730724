#pragma once
// The edges of a finished hidden-line computation, by class and visibility, drawn as curves in
// the drawing plane. Kernel-private.
#include <HLRBRep_HLRToShape.hxx>
#include <HLRBRep_TypeOfResultingEdge.hxx>
#include <TopoDS_Shape.hxx>

#include <vector>

#include "hidden_lines/edge_projection.hpp"
#include "kernel/hidden_lines.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct HlrContext {
  HLRBRep_HLRToShape& extractor;
  ProjectionBasis basis;
  KernelError& error;
};

// The visible edges of the class that belong to `shape`, appended to `curves`. An edge seen
// edge-on is skipped; when it is a circle or an ellipse, the segment it covers goes to
// `alternates` (when given). False, with the projection's error, for any other failure.
bool collect_hlr_edges(const HlrContext& context, const TopoDS_Shape& shape,
                       HLRBRep_TypeOfResultingEdge kind, std::vector<Curve2d>& curves,
                       std::vector<Curve2d>* alternates);
// The same over the edges of the class and visibility of every shape of the computation.
bool collect_hlr_class_edges(const HlrContext& context, HLRBRep_TypeOfResultingEdge kind,
                             bool visible, std::vector<Curve2d>& curves,
                             std::vector<Curve2d>* alternates);
// The visible outline of the shapes, each shape's sharp edges, outlines and smooth edges in turn:
// `visible` without repeats, then the edge-on segments that lie along no visible line, and
// `tangent` the smooth edges that repeat no visible curve. `hidden` is left alone.
bool collect_silhouette_edges(const HlrContext& context, const std::vector<TopoDS_Shape>& shapes,
                              ViewCurves& silhouette);

}  // namespace kelvo::kernel
