/*
 * Reverses the orientation of a sheet body and records which faces, edges and vertices of the
 * input they are in the result. Operands without faces and solids are refused before any geometry
 * is touched, and a failure leaves the history empty.
 */
#include "kernel/sheet_flip.hpp"

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFlipNeedsSheet{
    "kernel.flip_needs_sheet_body_operand_no",
    "A flip needs a sheet body and this operand has no geometry"};
constexpr MessageTemplate kFlipRefusesSolid{
    "kernel.flip_reverses_sheet_body_normals_solid",
    "A flip reverses a SHEET body's normals \u2014 a solid's outward normals ARE its material, so "
    "there is nothing on a solid to flip"};
constexpr MessageTemplate kFlipRefused{"kernel.refused_flip",
                                       "The geometry kernel refused that flip{because}"};

}  // namespace

Solid flip_normals(const Solid& body, KernelError& error, CombineHistory& history) {
  // Cleared on entry, so a refusal below cannot leave the caller with entries from an earlier
  // operation.
  history = CombineHistory{};
  const Solidity solidity = body.shape.solidity();
  if (solidity == Solidity::no_faces) {
    error.set(kFlipNeedsSheet);
    return {};
  }
  if (solidity == Solidity::solid) {
    error.set(kFlipRefusesSolid);
    return {};
  }
  return run_guarded(
      [&] {
        // Reversed() changes only the orientation flag and shares the underlying geometry, which
        // is why the sub-shapes can be paired by identity below.
        Solid flipped = wrap_shape(occt_shape(body.shape).Reversed());
        size_history_to(history, flipped.shape);
        record_identical_sub_shapes(faces_of(body.shape), faces_of(flipped.shape), history.faces);
        record_identical_sub_shapes(edges_of(body.shape), edges_of(flipped.shape), history.edges);
        record_identical_sub_shapes(vertices_of(body.shape), vertices_of(flipped.shape),
                                    history.vertices);
        normalize_index_lists(history.faces);
        return flipped;
      },
      [&](const Standard_Failure& failure) {
        // The exception may have come halfway through the recording, so partial entries are thrown
        // away.
        history = CombineHistory{};
        error.set(kFlipRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
