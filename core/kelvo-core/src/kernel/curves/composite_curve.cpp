/*
 * Joins a run of curves, in the order given, into one wire and returns an independent copy of it.
 * Each member is resolved to an edge, either taken from an existing body or made from a curve in a
 * frame, and added to the wire before the next is looked at. The first member that fails ends the
 * run with an empty result and the error set.
 */
#include "kernel/composite_curve.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>

#include "curves/curve_chain.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kCompositeEmpty{"kernel.composite_curve_needs_least_curve",
                                          "A composite curve needs at least one curve"};
constexpr MessageTemplate kCompositeEdgePastEnd{
    "kernel.curve_composite_curve_names_edge_body",
    "Curve {ordinal} of that composite curve names edge {edge} of a body that has {edges, plural, "
    "one {# edge} other {# edges}}"};
constexpr MessageTemplate kCompositeGap{
    "kernel.curve_composite_curve_not_meet_one",
    "Curve {ordinal} of that composite curve does not meet the one before it closely enough to "
    "join. Bring the two ends together, or leave that curve out of the run."};
constexpr MessageTemplate kCompositeNotCopied{
    "kernel.not_copy_composite_curve", "The geometry kernel could not copy that composite curve"};
constexpr MessageTemplate kCompositeRefused{
    "kernel.not_build_composite_curve",
    "The geometry kernel could not build that composite curve{because}"};

// The member's edge, or a null edge with `error` set.
TopoDS_Edge composite_member_edge(const CompositeCurveMember& member, std::uint64_t ordinal,
                                  KernelError& error) {
  // Without a body the member is a curve placed by its own frame, and `edge` is not read.
  if (!member.body)
    return edge_for_chain_curve(member.frame, member.curve, "composite_curve", error);
  const ElementRuns<TopoDS_Edge>& edges = member.body.impl()->edges;
  // Positions count from zero: a body with 12 edges accepts 0 to 11, and 12 is refused.
  if (member.edge >= edges.size()) {
    error.set(kCompositeEdgePastEnd, {{"ordinal", ordinal},
                                      {"edge", member.edge},
                                      {"edges", static_cast<std::uint64_t>(edges.size())}});
    return {};
  }
  return edges[member.edge];
}

Solid composite_curve_unguarded(const std::vector<CompositeCurveMember>& members,
                                KernelError& error) {
  BRepBuilderAPI_MakeWire builder;
  std::uint64_t ordinal = 0;
  for (const CompositeCurveMember& member : members) {
    // Raised before use, so messages call the first member curve 1.
    ++ordinal;
    const TopoDS_Edge edge = composite_member_edge(member, ordinal, error);
    // The helper has already set the error, which is more exact than anything known here.
    if (edge.IsNull()) return {};
    builder.Add(edge);
    // Checked after each edge, while the ordinal still names the curve that did not join. Checking
    // once after the loop would lose which one it was.
    if (!builder.IsDone()) {
      error.set(kCompositeGap, {{"ordinal", ordinal}});
      return {};
    }
  }
  TopoDS_Wire wire = builder.Wire();
  // Edges that have only a curve on a surface get their 3D curve here, before the copy, so that
  // the copy carries it.
  BRepLib::BuildCurves3d(wire);
  // The copy is what makes the result independent of the bodies its edges came from.
  BRepBuilderAPI_Copy copy(wire, Standard_True, Standard_False);
  if (!copy.IsDone()) {
    error.set(kCompositeNotCopied);
    return {};
  }
  return wrap_shape(copy.Shape());
}

}  // namespace

Solid make_composite_curve(const std::vector<CompositeCurveMember>& members, KernelError& error) {
  if (members.empty()) {
    error.set(kCompositeEmpty);
    return {};
  }
  // An Open CASCADE exception from any step becomes an error with its reason and an empty result;
  // refusals set inside return normally and keep their own message.
  return run_guarded([&] { return composite_curve_unguarded(members, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kCompositeRefused, {{"because", failure_reason(failure)}});
                       return Solid{};
                     });
}

}  // namespace kelvo::kernel
