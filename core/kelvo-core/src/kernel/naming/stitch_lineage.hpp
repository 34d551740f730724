#pragma once
// The operands of a stitch checked, and the lineage of the sewn result traced back to them.
// Kernel-private.
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"
#include "naming/lineage_capture.hpp"

namespace kelvo::kernel {

// True for a sheet; false with `error` set for an operand without faces or one holding a solid.
// The kind is left as it is.
bool stitch_operand_ok(KernelError& error, const Shape& operand);

struct StitchContext {
  const BRepBuilderAPI_Sewing& sewing;
  SubShapeList faces;
  SubShapeList edges;
  SubShapeList vertices;
  CombineHistory& history;  // sized to the result's faces, edges and vertices
};

// Appends base + i to the entry of the result element that operand element i became: into `first`
// for the target sheet, into `second` for a tool, whose bases count the tools before it.
void record_stitch_lineage(const StitchContext& context, const Shape& operand, bool target,
                           std::uint64_t face_base, std::uint64_t edge_base,
                           std::uint64_t vertex_base);

}  // namespace kelvo::kernel
