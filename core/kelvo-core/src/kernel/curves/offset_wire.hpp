#pragma once
// A closed planar wire moved sideways within its plane, with sharp corners kept sharp, and the
// source curves of every edge of the answer. Kernel-private.
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

#include <cstdint>
#include <vector>

#include "naming/naming_history.hpp"

namespace kelvo::kernel {

// The offset wires (the sign of the distance is Open CASCADE's: positive grows a wire that runs
// counter-clockwise about its plane's normal). Empty when the offset failed or consumed the wire;
// the caller says why. With `origins`, one record per edge of the answer, in answer order, naming
// `first_index` + i for every source edge i it came from. Catches nothing.
std::vector<TopoDS_Wire> offset_wire(const TopoDS_Wire& wire, double distance,
                                     const std::vector<TopoDS_Shape>& source_edges,
                                     std::uint64_t first_index,
                                     std::vector<OriginSeed>* origins = nullptr);

}  // namespace kelvo::kernel
