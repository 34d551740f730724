/*
 * Screens the operands of a stitch and then, one operand at a time, writes down which sewn element
 * each of its faces, edges and vertices became. The same routine runs once per element kind, each
 * time with that kind's own result list, history list and base number. Entries are added to the
 * shared history in place, so it has to be sized to the sewn result before the first operand is
 * recorded.
 */
#include "naming/stitch_lineage.hpp"

#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kStitchNoGeometry{
    "kernel.stitch_needs_sheet_bodies_sew_operand",
    "A stitch needs sheet bodies to sew and one operand has no geometry"};
constexpr MessageTemplate kStitchSolid{
    "kernel.stitch_sews_sheet_bodies_faces_no",
    "A stitch sews SHEET bodies — faces with no enclosed material — and one operand already holds "
    "a solid. feature.combine is where solids join."};

void record_sewn_aspect(const BRepBuilderAPI_Sewing& sewing, SubShapeList inputs,
                        SubShapeList result, std::vector<CombineOrigins>& aspect, bool target,
                        std::uint64_t base) {
  const HistoryTarget entries(aspect, target ? Operand::first : Operand::second);
  entries.require(result.size());
  if (result.empty()) return;
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TopoDS_Shape image = sewn_image(sewing, inputs[i]);
    // An element with a null image, or whose image is not in the result list, leaves no entry.
    if (image.IsNull()) continue;
    const std::size_t position = index.position_of(image);
    if (position == index.none()) continue;
    // Two operand elements sewn into one append to the same position, so a joined edge keeps both
    // origins. With a base of 12, element 3 is recorded as 15.
    entries.append(position, base + i);
  }
}

}  // namespace

bool stitch_operand_ok(KernelError& error, const Shape& operand) {
  // Tested before solidity, so an operand without faces gets the geometry message and not the one
  // about solids.
  if (occt_shape(operand).IsNull() || operand.face_count() == 0) {
    error.set(kStitchNoGeometry);
    return false;
  }
  if (operand.solidity() == Solidity::sheet) return true;
  error.set(kStitchSolid);
  return false;
}

void record_stitch_lineage(const StitchContext& context, const Shape& operand, bool target,
                           std::uint64_t face_base, std::uint64_t edge_base,
                           std::uint64_t vertex_base) {
  CombineHistory& history = context.history;
  record_sewn_aspect(context.sewing, faces_of(operand), context.faces, history.faces, target,
                     face_base);
  record_sewn_aspect(context.sewing, edges_of(operand), context.edges, history.edges, target,
                     edge_base);
  record_sewn_aspect(context.sewing, vertices_of(operand), context.vertices, history.vertices,
                     target, vertex_base);
}

}  // namespace kelvo::kernel
