#pragma once
// Tapering faces of a solid about a neutral plane, so that a moulded part comes out of its mould.
// No Open CASCADE here.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

struct DraftFace {
  std::uint64_t face = 0;  // in the body's face order
  double angle = 0.0;  // degrees, strictly between -90 and 90 and not 0; the sign picks the side
};

// Every face leans about the plane through the frame's origin normal to its normal, which is also
// the pull direction. Refusals: a body without geometry, no faces, an index out of range, a face
// named twice, an angle that is not finite, at or beyond 90 degrees or zero, and a neutral plane
// that is not finite or has no normal (kind left as it was); a face the taper cannot be added to
// (face_not_tapered, with the face at fault and whether the request named it); a taper that
// consumes what it has to meet (result_invalid); any other Open CASCADE failure (kind left as it
// was). A given history is filled on success.
Solid draft(const Solid& body, const std::vector<DraftFace>& faces, const PlaneFrame& neutral_plane,
            KernelError& error, DraftHistory* history);
Solid draft_without_history(const Solid& body, const std::vector<DraftFace>& faces,
                            const PlaneFrame& neutral_plane, KernelError& error);
// Empties the four lists of `history` first.
Solid draft_with_history(const Solid& body, const std::vector<DraftFace>& faces,
                         const PlaneFrame& neutral_plane, KernelError& error,
                         DraftHistory& history);

}  // namespace kelvo::kernel
