#pragma once
// Dividing bodies along a cutting tool: imprinting it onto faces of a solid, splitting a solid into
// pieces, trimming pieces off a sheet; the reverse of a trim, which drops the holes of sheet faces;
// and taking a sheet apart into its connected pieces. The tool is a body's shape, or a plane
// through a point with a normal, made large enough to cross the whole body. No Open CASCADE here.
//
// The operands are only read. Every failure is recorded in `error` and answered with an empty
// Solid and an empty history; a tool that would change nothing is refused with the kind
// no_effect. A history names, for each face, edge and vertex of the result, the operand's elements
// it came from, in `first` (sorted, without repeats); `second` stays empty.
#include <cstdint>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/separation.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// The solid with the named faces (positions in its face list, in any order, repeats allowed)
// divided where the tool crosses them; the volume does not change.
Solid split_faces_with_tool(const Shape& body, const std::vector<std::uint64_t>& faces,
                            const Shape& tool, KernelError& error, CombineHistory& history);
Solid split_faces_with_plane(const Shape& body, const std::vector<std::uint64_t>& faces,
                             const Vec3& point, const Vec3& normal, KernelError& error,
                             CombineHistory& history);

// One result holding every piece of the solid, in the order the division gives them.
Solid split_with_tool(const Shape& body, const Shape& tool, KernelError& error,
                      CombineHistory& history);
Solid split_with_plane(const Shape& body, const Vec3& point, const Vec3& normal, KernelError& error,
                       CombineHistory& history);

// The sheet cut along the tool, less each piece nearest to a remove point: a compound of the faces
// left, neighbours still sharing their edges. A point as near to two pieces as to one is refused
// with the kind ambiguous_point, a trim that would leave nothing with result_invalid.
Solid trim_sheet(const Shape& sheet, const Shape& tool, const std::vector<Vec3>& remove_points,
                 KernelError& error, CombineHistory& history);
Solid trim_sheet_with_plane(const Shape& sheet, const Vec3& point, const Vec3& normal,
                            const std::vector<Vec3>& remove_points, KernelError& error,
                            CombineHistory& history);

// The sheet with each named face (positions in its face list) rebuilt on its surface without the
// inner loops no other face of the sheet meets; every other element is kept as it was. A rebuilt
// face's entry names the face it replaces.
Solid untrim(const Shape& sheet, const std::vector<std::uint64_t>& faces, KernelError& error,
             CombineHistory& history);

// The sheet's pieces of faces connected across shared edges: the largest area first, equal areas
// by the lower corner of their boxes (x, then y, then z). `origins`, when given, is emptied, then
// gets one entry per piece. A sheet without faces has no pieces and no failure.
std::vector<Solid> sheet_pieces(const Shape& sheet, KernelError& error,
                                std::vector<LumpOrigins>* origins);

}  // namespace kelvo::kernel
