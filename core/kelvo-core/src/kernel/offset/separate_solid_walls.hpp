#pragma once
// What the walls of a body in several separate solids share, whether the body is hollowed or
// shelled: the failure of one piece told as the whole body's, the test that walls grown outward
// stay apart, and putting the pieces and their lineage back together as one body. Kernel-private;
// Open CASCADE failures pass to the calling operation's guard.
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/separation.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A failure inside the operation (one solid's, one shell's) told as the whole body's: the inner
// record, kind included, then `sentence` with `arguments` and the inner failure as {reason}.
void record_inner_failure(KernelError& error, const KernelError& inner,
                          const MessageTemplate& sentence, MessageArguments arguments);

// The first pair j < k (smallest j, then smallest k) of walls that share volume, if any. Only
// pairs whose bounding boxes meet are intersected; `intersections`, when given, is set to how many
// were.
std::optional<std::pair<std::size_t, std::size_t>> first_overlapping_walls(
    const std::vector<Solid>& walls, std::size_t* intersections = nullptr);

// Every solid of every wall, wall order first, as one compound.
TopoDS_Shape compound_of_walls(const std::vector<Solid>& walls);

// The whole result's history from each piece's: a result element that is an element of wall m
// takes that element's lists, translated through piece m's lump origins into the body's numbers
// (an index past the origins, or not below the body's count of its kind, is dropped). Sized to
// the result, filled, normalised.
void merge_piece_histories(const Shape& body, const std::vector<Solid>& walls,
                           const std::vector<OffsetHistory>& histories,
                           const std::vector<LumpOrigins>& origins, const Shape& result,
                           OffsetHistory& history);

}  // namespace kelvo::kernel
