#pragma once
// Faces an offset shrinks to nothing. Offsetting a round by its own radius (a 2 mm wall inside a
// 2 mm fillet) lays the round's offset onto its axis: the offset builders keep it as a face of no
// area, which passes the topology check yet meshes to nothing, integrates to nothing elsewhere and
// fails the face check of any reader. The faces either side of it meet exactly where it collapsed,
// so leaving it out and sewing them gives the sharp inner edge the wall really has.
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The result with every collapsed face left out and its neighbours sewn, the history (sized to the
// result, or null) carried onto it; the result as it was when no face collapsed, or when what is
// left does not close up into one valid solid of the same volume. Open CASCADE failures pass to the
// caller.
Solid without_collapsed_faces(Solid result, OffsetHistory* history);

}  // namespace kelvo::kernel
