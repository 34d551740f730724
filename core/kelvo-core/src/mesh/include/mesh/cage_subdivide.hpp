#pragma once
// One Catmull-Clark step applied to a whole cage, laid out so that old points and faces keep their ids.
#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

// The finer cage: every old point at its old index, then one point per old edge, then one per old face;
// the piece at each old face's first corner keeps its slot, the other pieces are appended and their
// positions listed in `indices`. Old edge names stay in the list but name no edge any more.
CageEditResult subdivide_whole_cage(const WorkingCage& cage);

// The faces one refinement would give: the corners of every face summed, deleted slots counting none.
std::uint64_t subdivided_face_count(const doc::Cage& cage);

}  // namespace kelvo::mesh
