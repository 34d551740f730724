#pragma once
// Lineage of results built by offsetting: thickened sheets, and shells and hollows built in stages
// (offset skins, then a boolean that joins or cuts them). A stage's lists are carried through the
// boolean that follows it; a body of several pieces carries each piece's lists onto the whole.
// Kernel-private; like the captures they use, these only append to lists the owning operation
// sized, and Open CASCADE failures pass to that operation's guard.
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "naming/lineage_capture.hpp"

namespace kelvo::kernel {

// One stage's two lists, one entry per element of the stage's result of one kind: the inputs each
// element was modified from (or kept as), and those it was generated from.
struct StageLists {
  IndexLists images;
  IndexLists generated;
};

// Result element k lists every input j that stores the very same surface (curve) object, whatever
// the two locations: an offset builder hands some faces on without reporting them. A result element
// without stored geometry matches nothing. `matches` holds one entry per result element.
void match_faces_by_surface(SubShapeList inputs, SubShapeList results, IndexLists& matches);
void match_edges_by_curve(SubShapeList inputs, SubShapeList results, IndexLists& matches);

// A thickened sheet's whole record: sized to the result, the builder's answers, then faces and
// edges matched by shared geometry (only where the builder reported nothing generated), normalised.
void capture_thicken_history(BuilderHistory builder, const Shape& input, const Shape& result,
                             OffsetHistory& history);

// What a stage made of its inputs. Without a builder the stage left them as they were: result
// element i is input i.
StageLists capture_stage_history(const std::optional<BuilderHistory>& builder,
                                 SubShapeList inputs, SubShapeList results);

// Carries a stage's lists (one entry per intermediate element; an intermediate element past their
// end carries nothing) through the final builder onto the final elements: a modified image takes
// both lists as they are, a generated one takes both as generated, and an intermediate element the
// builder kept passes both on unchanged. The targets hold one entry per final element.
void capture_offset_history(BuilderHistory final_builder, SubShapeList intermediate,
                            SubShapeList final_elements, const IndexLists& images,
                            const IndexLists& generated, IndexLists& final_images,
                            IndexLists& final_generated);

// Carries one piece's lists onto the whole result: target element j receives, for the piece
// element that is the same sub-shape, each of its indices x translated to table[x]; an index past
// the table, or whose translation is not below `limit`, is dropped. The target's index is built
// once by the caller, who carries every piece onto it.
void remap_stage_lists(SubShapeList piece, const IndexLists& images, const IndexLists& generated,
                       const std::vector<std::uint64_t>& table, std::uint64_t limit,
                       const ShapePositionIndex& target, IndexLists& target_images,
                       IndexLists& target_generated);

// The three kinds of an OffsetHistory: how to list that kind of element, and its two lists.
struct OffsetKind {
  SubShapeList (*elements)(const Shape&);
  IndexLists OffsetHistory::*images;
  IndexLists OffsetHistory::*generated;
};
inline constexpr OffsetKind kOffsetKinds[] = {
    {&faces_of, &OffsetHistory::faces, &OffsetHistory::faces_generated},
    {&edges_of, &OffsetHistory::edges, &OffsetHistory::edges_generated},
    {&vertices_of, &OffsetHistory::vertices, &OffsetHistory::vertices_generated},
};

// The six lists sized to the result (one empty entry per element), and normalised.
void size_offset_history(OffsetHistory& history, const Shape& result);
void normalize_offset_history(OffsetHistory& history);

}  // namespace kelvo::kernel
