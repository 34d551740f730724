/*
 * Sketch curves or body edges are joined one at a time into a wire, with a check after each join
 * so that the first gap stops the work. A sketch curve becomes a 2-D curve, then an edge on the
 * frame's plane, and the finished wire is given its 3-D curves at the end. Body edges are picked
 * by index, copied as a group and joined as copies. A refusal is a null wire plus a message in the
 * caller's KernelError. The sketch route also turns Open CASCADE failures into such messages,
 * while the body route lets them rise.
 */
#include "curves/curve_chain.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax3.hxx>

#include <string>

#include "curves/curves.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// These role phrases are macros because the templates splice them in by joining adjacent string
// literals, which a constant could not do. The keys before the braces are the words passed as
// `what`, so a new role needs a branch here, in the capitalised twin below and in the templates
// that spell out their own select.
#define KELVO_CHAIN_ROLE                                                                       \
  "{what, select, path {that path} guide_rail {that guide rail} centerline {that centerline} " \
  "curves {that run of curves} composite_curve {that composite curve} other {that chain}}"
#define KELVO_CHAIN_ROLE_CAPITAL                                                               \
  "{what, select, path {That path} guide_rail {That guide rail} centerline {That centerline} " \
  "curves {That run of curves} composite_curve {That composite curve} other {That chain}}"
#define KELVO_CHAIN_OWNER                                                                        \
  "{owner, select, sweep {A sweep} pattern {A pattern} loft {A loft} projection {A projection} " \
  "other {A feature}}"

constexpr MessageTemplate kChainCurveDegenerate{
    "kernel.one_curve_that_degenerate_zero_length",
    "One curve on " KELVO_CHAIN_ROLE
    " is degenerate — a zero-length line, a zero radius, or a spline whose control points and "
    "knots disagree"};
constexpr MessageTemplate kChainEdgeNotBuilt{
    "kernel.not_build_edge_for_that_chain",
    "The geometry kernel could not build an edge for " KELVO_CHAIN_ROLE};
// The select holds the whole clause rather than a noun, since a run of curves is worded
// differently from the other roles.
constexpr MessageTemplate kChainNoCurves{
    "kernel.owner_needs_chain_no_curves_given", KELVO_CHAIN_OWNER
    " needs {what, select, path {a path, and no path curves were given} guide_rail {a guide rail, "
    "and no guide rail curves were given} centerline {a centerline, and no centerline curves were "
    "given} curves {a run of curves, and none were given} composite_curve {a composite curve, and "
    "no composite curve curves were given} other {a chain, and no curves were given}}"};
constexpr MessageTemplate kChainCurveGap{
    "kernel.that_chain_not_join_up_one_curve", KELVO_CHAIN_ROLE_CAPITAL
    " does not join up — one curve does not meet the next. Close the gap in the sketch, or add a "
    "coincident constraint at the ends."};
constexpr MessageTemplate kChainRefused{
    "kernel.not_build_curve_chain", "The geometry kernel could not build " KELVO_CHAIN_ROLE "{because}"};
constexpr MessageTemplate kChainNoEdges{
    "kernel.owner_needs_chain_no_edges_given", KELVO_CHAIN_OWNER
    " needs {what, select, path {a path, and no path edges were given} guide_rail {a guide rail, "
    "and no guide rail edges were given} centerline {a centerline, and no centerline edges were "
    "given} curves {a run of curves, and no edges were given} composite_curve {a composite curve, "
    "and no composite curve edges were given} other {a chain, and no edges were given}}"};
constexpr MessageTemplate kChainBodyEmpty{"kernel.that_chain_names_edges_body_no_geometry",
                                          KELVO_CHAIN_ROLE_CAPITAL
                                          " names edges of a body that has no geometry"};
// For a path naming index 12 of a body with 12 edges this reads "That path names edge 12 of a body
// that has 12 edges"; the plural branch gives "1 edge" for a body with one.
constexpr MessageTemplate kChainEdgePastEnd{
    "kernel.that_chain_names_edge_body_has_edges", KELVO_CHAIN_ROLE_CAPITAL
    " names edge {edge} of a body that has {edges, plural, one {# edge} other {# edges}}"};
constexpr MessageTemplate kChainEdgeGap{
    "kernel.that_chain_not_join_up_one_edge", KELVO_CHAIN_ROLE_CAPITAL
    " does not join up — one edge does not meet the next. Name the edges of one unbroken chain."};

#undef KELVO_CHAIN_ROLE
#undef KELVO_CHAIN_ROLE_CAPITAL
#undef KELVO_CHAIN_OWNER

TopoDS_Wire chain_wire_unguarded(const PlaneFrame& frame, const std::vector<Curve2d>& curves,
                                 std::string_view what, KernelError& error) {
  BRepBuilderAPI_MakeWire builder;
  for (const Curve2d& curve : curves) {
    const TopoDS_Edge edge = edge_for_chain_curve(frame, curve, what, error);
    if (edge.IsNull()) return {};
    builder.Add(edge);
    // The builder accepts a first edge on its own and each later one only if it meets the wire so
    // far, so order matters: with A, C, B, where B alone links the other two, the chain is refused
    // at C. Testing after every Add also keeps Wire() from being called on a failed builder, which
    // would raise.
    if (!builder.IsDone()) {
      error.set(kChainCurveGap, {{"what", std::string(what)}});
      return {};
    }
  }
  TopoDS_Wire wire = builder.Wire();
  // The edges were made from 2-D curves on a plane and have no 3-D curve yet; code that reads an
  // edge's 3-D curve directly would find none without this step.
  BRepLib::BuildCurves3d(wire);
  return wire;
}

}  // namespace

Handle(Geom_Plane) chain_plane(const PlaneFrame& frame) {
  if (!all_finite(frame.origin) || !all_finite(frame.normal) || !all_finite(frame.x_axis)) {
    throw Standard_ConstructionError("the plane's frame is not finite");
  }
  // gp_Ax3 keeps the normal exactly and uses only the part of the x axis that is square to it, so
  // a slightly slanted x axis is straightened. An x axis parallel to the normal leaves no such
  // part and raises.
  return new Geom_Plane(gp_Ax3(to_pnt(frame.origin), to_dir(frame.normal), to_dir(frame.x_axis)));
}

TopoDS_Edge edge_for_chain_curve(const PlaneFrame& frame, const Curve2d& curve,
                                 std::string_view what, KernelError& error) {
  // The plane is made anew for each curve, so a frame that is not finite raises at the first
  // curve, before that curve is examined.
  const Handle(Geom_Plane) plane = chain_plane(frame);
  const Handle(Geom2d_Curve) on_plane = spline_to_geom2d(curve);
  if (on_plane.IsNull()) {
    error.set(kChainCurveDegenerate, {{"what", std::string(what)}});
    return {};
  }
  BRepBuilderAPI_MakeEdge builder(on_plane, plane);
  builder.Build();
  if (!builder.IsDone()) {
    error.set(kChainEdgeNotBuilt, {{"what", std::string(what)}});
    return {};
  }
  return builder.Edge();
}

TopoDS_Wire chain_curves_to_wire(const PlaneFrame& frame, const std::vector<Curve2d>& curves,
                                 std::string_view what, std::string_view owner,
                                 KernelError& error) {
  // Without this check an empty list would reach Wire() on a builder that was never given an edge,
  // and the user would get the general refusal instead of being told that no curves were given.
  if (curves.empty()) {
    error.set(kChainNoCurves, {{"owner", std::string(owner)}, {"what", std::string(what)}});
    return {};
  }
  // Features join their chains before their own guards; a spline whose knots Open CASCADE
  // rejects must not raise out of them.
  return run_guarded([&] { return chain_wire_unguarded(frame, curves, what, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kChainRefused, {{"what", std::string(what)},
                                                 {"because", failure_reason(failure)}});
                       return TopoDS_Wire();
                     });
}

TopoDS_Wire chain_curves_to_wire(const CurveChain& chain, std::string_view what,
                                 std::string_view owner, KernelError& error) {
  return chain_curves_to_wire(chain.frame, chain.curves, what, owner, error);
}

TopoDS_Wire chain_edges_to_wire(const Shape& body, const std::vector<std::uint64_t>& edges,
                                std::string_view what, std::string_view owner, KernelError& error) {
  if (edges.empty()) {
    error.set(kChainNoEdges, {{"owner", std::string(owner)}, {"what", std::string(what)}});
    return {};
  }
  // This test comes before the body's edge list is read through impl(), so a body without geometry
  // gets its own message rather than one about an index.
  if (occt_shape(body).IsNull()) {
    error.set(kChainBodyEmpty, {{"what", std::string(what)}});
    return {};
  }
  const ElementRuns<TopoDS_Edge>& body_edges = body.impl()->edges;
  // Indices count from zero, so 12 edges allow 0 to 11. All of them are checked before anything is
  // copied, which lets the two loops below index the body without further tests.
  for (const std::uint64_t index : edges) {
    if (index >= body_edges.size()) {
      error.set(kChainEdgePastEnd, {{"what", std::string(what)},
                                    {"edge", index},
                                    {"edges", static_cast<std::uint64_t>(body_edges.size())}});
      return {};
    }
  }
  // The wire and the builders it feeds widen the tolerances of the edges and vertices they join, in
  // place: they join copies of the body's, which the document and its other readers share. Copied
  // together, the edges still meet at shared vertices as the body's do.
  BRep_Builder gather;
  TopoDS_Compound chain;
  gather.MakeCompound(chain);
  for (const std::uint64_t index : edges) gather.Add(chain, body_edges[index]);
  // The False leaves the geometry uncopied: the new edges and vertices have their own tolerances
  // but still refer to the body's curves and surfaces, which must therefore not be altered through
  // the wire.
  BRepBuilderAPI_Copy copy(chain, Standard_False);
  BRepBuilderAPI_MakeWire builder;
  for (const std::uint64_t index : edges) {
    // ModifiedShape maps an original edge to its counterpart in the copied compound, so the
    // caller's order is kept whatever order the compound stores.
    builder.Add(TopoDS::Edge(copy.ModifiedShape(body_edges[index])));
    if (!builder.IsDone()) {
      error.set(kChainEdgeGap, {{"what", std::string(what)}});
      return {};
    }
  }
  return builder.Wire();
}

std::vector<TopoDS_Edge> wire_edges_in_order(const TopoDS_Shape& wire) {
  std::vector<TopoDS_Edge> edges;
  // This explorer steps from edge to edge through shared vertices, whereas a plain topology
  // explorer would return the edges in the order they are stored.
  for (BRepTools_WireExplorer explorer(TopoDS::Wire(wire)); explorer.More(); explorer.Next()) {
    edges.push_back(explorer.Current());
  }
  return edges;
}

}  // namespace kelvo::kernel
