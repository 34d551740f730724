#pragma once
// The one builder behind the sweep entries, and how it finds which end of the path starts at the
// profile. Kernel-private.
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "kernel/sweep.hpp"
#include "kernel/region.hpp"

namespace kelvo::kernel {

// Where the path came from, which words a refusal of both its ends uses.
enum class PathSource : int { drawn = 0, edges = 1 };

// The region swept along `path` (and `rail`, null for none). Refusals return an empty Solid and
// leave `history` as it was; Open CASCADE failures become a refusal.
Solid sweep_impl(const Region& profile, const TopoDS_Wire& path, const TopoDS_Wire& rail,
                 const SweepOptions& options, PathSource source, bool surface, KernelError& error,
                 NamingHistory* history);

// True when the sweep can start from the profile's plane; `reverse` set when the path must be
// travelled from its last vertex. Open CASCADE failures reach the caller's guard.
bool orient_path_to_profile(const TopoDS_Wire& path, const gp_Pln& plane,
                            const TopoDS_Wire& outer, bool closed, PathSource source,
                            bool& reverse, KernelError& error);

}  // namespace kelvo::kernel
