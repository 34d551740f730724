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

// True when the failure says no named edge suits a blend: `error` then holds an invalid-argument
// sentence in the blend's words ("round" or "chamfer") naming `first_edge` when it was the only
// edge named (also set as the edge at fault). False, recording nothing, for any other failure.
// Fills `error` with the invalid-argument sentence that names `edge` as one the blend cannot rest
// on, and sets it as the edge at fault.
void blame_unsuitable_edge(std::string_view verb, std::uint64_t edge, KernelError& error);

bool explain_blend_failure(const Standard_Failure& failure, std::string_view verb,
                           std::size_t named, std::uint64_t first_edge, KernelError& error);

// The builder takes no contour for an edge it cannot rest on (one between two faces that meet
// smoothly, say) and goes on with the others, so the blend would build without it. True, with
// `error` naming the first such edge of `named` in the caller's order as for an edge named alone,
// when the builder left one out of every contour; false, recording nothing, when each has one.
template <typename Entry>
bool blame_edge_left_out(const BRepFilletAPI_LocalOperation& builder, const std::vector<Entry>& named,
                         const std::vector<TopoDS_Edge>& edges, std::string_view verb, KernelError& error) {
  for (const Entry& entry : named) {
    if (builder.Contour(edges[entry.edge]) == 0) {
      blame_unsuitable_edge(verb, entry.edge, error);
      return true;
    }
  }
  return false;
}

}  // namespace kelvo::kernel
