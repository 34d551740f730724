#pragma once
// Naming histories of the edits that reshape one body: drafts, hollows and middle-plane walls.
// Each routine sizes its record to the result, fills it, and leaves every list sorted without
// repeats. Kernel-private; they report and catch nothing, so Open CASCADE failures reach the
// calling operation's guard.
#include <optional>

#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "naming/lineage_capture.hpp"

class BRepOffsetAPI_DraftAngle;

namespace kelvo::kernel {

// Each input element lands on the result element that is its tapered (or kept) image; `tapered`
// lists the input faces the draft reports as modified.
void capture_draft_history(const BRepOffsetAPI_DraftAngle& draft, const Shape& input,
                           const Shape& result, DraftHistory& history);

// One side of a hollow's cut: the body offset by its wall (with the offset's builder), or the body
// itself (no builder), and that skin's faces, edges and vertices, which must outlive the call.
struct HollowOperand {
  std::optional<BuilderHistory> offset;
  SubShapeList faces;
  SubShapeList edges;
  SubShapeList vertices;
};

// A hollow cuts the inner skin from the outer. Every body element is traced through its skin's
// offset and then through the cut: images keep what they are images of (and of what they were
// generated from), and what the cut generated counts as generated from everything behind it.
void capture_hollow_history(const HollowOperand& outer, const HollowOperand& inner,
                            BuilderHistory cut, const Shape& input, const Shape& result,
                            OffsetHistory& history);

// A middle-plane wall fuses two half walls, each with its history against the body; the result's
// history carries both through the fuse the same way.
void merge_middle_wall_history(const Solid& first_half, const OffsetHistory& first_history,
                               const Solid& second_half, const OffsetHistory& second_history,
                               BuilderHistory fuse, const Solid& result, OffsetHistory& history);

}  // namespace kelvo::kernel
