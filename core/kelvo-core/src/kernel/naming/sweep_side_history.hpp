#pragma once
// Completing the naming history of a loft or sweep from the roles of its faces: the edges and
// vertices no builder history reached take their origins from the faces around them. No Open
// CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The role of each face of a loft or sweep, in the result's face order; a face past the end of the
// list counts as a side.
enum : std::int32_t { face_role_start_cap = 0, face_role_end_cap = 1, face_role_side = 2 };
using FaceRoles = std::vector<std::int32_t>;

// An edge with no origins and neither cap flag, held only by side faces (at least two), takes the
// union of their origins. Only faces the history has entries for are consulted.
void inherit_side_edge_origins(const Solid& result, const FaceRoles& roles,
                               NamingHistory& history);

// Cap faces take their cap flag; each vertex takes the origins of the edges through it that have
// origins and the flags of the caps it lies on; an edge without origins on a cap takes the origins
// of the side faces that hold it and that cap's flag. Every origin list ends sorted, no repeats.
void capture_sweep_side_history(const Solid& result, const FaceRoles& roles,
                                NamingHistory& history);

// Re-expresses every origin through `table`: origin k becomes the numbers table[k] holds (none when
// k is past the table's end); each list ends sorted, no repeats.
void compose_origins(NamingHistory& history, const IndexLists& table);

}  // namespace kelvo::kernel
