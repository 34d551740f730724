#pragma once
// Turns the one blend failure of Open CASCADE that users meet most, an edge the blend cannot rest
// on, into a sentence that names the edge. Kernel-private: it reads the library's failure.
#include <BRepFilletAPI_LocalOperation.hxx>
#include <Standard_Failure.hxx>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <TopoDS_Edge.hxx>

#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kSizesDifferOnChain{
    "kernel.sizes_differ_on_chain",
    "Edges {edge} and {other} run on into each other smoothly, so one blend follows both, and they were given "
    "different sizes"};

// True when the failure says no named edge suits a blend: `error` then holds an invalid-argument
// sentence in the blend's words ("round" or "chamfer") naming `first_edge` when it was the only
// edge named (also set as the edge at fault). False, recording nothing, for any other failure.
// Fills `error` with the invalid-argument sentence that names `edge` as one the blend cannot rest
// on, and sets it as the edge at fault.
void blame_unsuitable_edge(std::string_view verb, std::uint64_t edge, KernelError& error);

bool explain_blend_failure(const Standard_Failure& failure, std::string_view verb,
                           std::size_t named, std::uint64_t first_edge, KernelError& error);

// Fills `error` with the edge_smooth sentence naming `edge`, and sets it as the edge at fault.
void blame_smooth_edge(std::string_view verb, std::uint64_t edge, KernelError& error);

// True when the two faces of `edge` in `solid` meet tangent along it, so that the edge is no
// corner at all.
bool faces_meet_smoothly(const TopoDS_Shape& solid, const TopoDS_Edge& edge);

// The builder takes no contour for an edge it cannot rest on (one between two faces that meet
// smoothly, say) and goes on with the others, so the blend would build without it. True, with
// `error` naming the first such edge of `named` in the caller's order, when the builder left one
// out of every contour: as edge_smooth when its faces meet tangent, else as for an edge named
// alone; false, recording nothing, when each has one.
template <typename Entry, typename Edges>
bool blame_edge_left_out(const BRepFilletAPI_LocalOperation& builder, const TopoDS_Shape& solid,
                         const std::vector<Entry>& named, const Edges& edges,
                         std::string_view verb, KernelError& error) {
  for (const Entry& entry : named) {
    if (builder.Contour(edges[entry.edge]) == 0) {
      if (faces_meet_smoothly(solid, edges[entry.edge])) {
        blame_smooth_edge(verb, entry.edge, error);
      } else {
        blame_unsuitable_edge(verb, entry.edge, error);
      }
      return true;
    }
  }
  return false;
}

// Adds each named edge to the builder through `add`, but one that an earlier named edge's tangent
// chain already holds: the builder blends a chain whole at the sizes it was given first and would
// drop the later edge's. That edge is left out when `same` finds its sizes those of the edge that
// brought its chain; otherwise `error` holds sizes_differ_on_chain with both edges, and the result
// is false.
template <typename Entry, typename Edges, typename Same, typename Add>
bool add_along_chains(BRepFilletAPI_LocalOperation& builder, const std::vector<Entry>& named,
                      const Edges& edges, const Same& same, const Add& add,
                      KernelError& error) {
  std::vector<std::size_t> chain_maker;  // by contour, from 1: the named edge that brought it
  for (std::size_t i = 0; i < named.size(); ++i) {
    const int contour = builder.Contour(edges[named[i].edge]);
    if (contour > 0 && static_cast<std::size_t>(contour) <= chain_maker.size()) {
      const std::size_t maker = chain_maker[static_cast<std::size_t>(contour) - 1];
      if (same(maker, i)) continue;
      error.kind = KernelError::Kind::sizes_differ_on_chain;
      error.edges = {named[maker].edge, named[i].edge};
      error.set(kSizesDifferOnChain, {{"edge", named[maker].edge}, {"other", named[i].edge}});
      return false;
    }
    add(i);
    while (chain_maker.size() < static_cast<std::size_t>(builder.NbContours())) chain_maker.push_back(i);
  }
  return true;
}

}  // namespace kelvo::kernel
