/*
 * Sews a target and other sheets into one connected shape and, when asked, closes it into a solid.
 * The operands and the tolerance are checked first, then the sewing runs under a guard and is
 * refused if more than one piece is left. A solid is tried only when no free edge remains, and if
 * none can be made the sewn shape is returned as it is. The history is optional in stitch and is
 * read from the sewing tool once the result is final.
 */
#include "kernel/stitch.hpp"

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>

#include <optional>

#include "kernel/kernel.hpp"
#include "naming/stitch_lineage.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNotSewn{"kernel.not_sew_sheets",
                                   "The geometry kernel could not sew those sheets"};
constexpr MessageTemplate kSeparateShells{
    "kernel.stitch_leave_separate_shells_not_every",
    "The stitch would leave {shells, plural, one {# separate shell} other {# separate shells}} — "
    "not every sheet meets the others within the tolerance"};
constexpr MessageTemplate kStitchRefused{"kernel.refused_stitch",
                                         "The geometry kernel refused that stitch{because}"};

// Shells, and faces in no shell.
std::uint64_t sewn_pieces(const TopoDS_Shape& sewn) {
  std::uint64_t pieces = 0;
  for (TopExp_Explorer shells(sewn, TopAbs_SHELL); shells.More(); shells.Next()) ++pieces;
  // The last argument skips faces that lie inside a shell, which the first loop has already
  // covered. One shell of four faces and one loose face give 2.
  for (TopExp_Explorer faces(sewn, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next()) {
    ++pieces;
  }
  return pieces;
}

// The first shell closed into a solid facing outward, when it makes a valid one with material.
std::optional<TopoDS_Shape> closed_solid(const TopoDS_Shape& sewn) {
  const TopExp_Explorer shells(sewn, TopAbs_SHELL);
  if (!shells.More()) return std::nullopt;
  BRepBuilderAPI_MakeSolid maker(TopoDS::Shell(shells.Current()));
  if (!maker.IsDone()) return std::nullopt;
  TopoDS_Shape solid = maker.Solid();
  double volume = volume_of(solid);
  // A negative volume means the shell faces inward: at -8 the solid is reversed and goes on with
  // 8.
  if (volume < 0.0) {
    solid.Reverse();
    volume = -volume;
  }
  // Written as a negated greater-than so that a volume that is not a number fails too. The
  // validity check runs only when the volume has passed.
  if (!(volume > kSmallestSolidVolume) || !BRepCheck_Analyzer(solid, Standard_True).IsValid()) {
    return std::nullopt;
  }
  return solid;
}

void capture_stitch_history(const BRepBuilderAPI_Sewing& sewing, const Shape& target,
                            const std::vector<Shape>& others, const Shape& result,
                            CombineHistory& history) {
  size_history_to(history, result);
  const StitchContext context(sewing, result, history);
  record_stitch_lineage(context, target, true, 0, 0, 0);
  // Running offsets that number the elements of the others in one sequence: if the first has 6
  // faces and the second 4, they are recorded from 0 and from 6. The target is recorded apart from
  // them, with offsets of zero.
  std::uint64_t faces = 0, edges = 0, vertices = 0;
  for (const Shape& other : others) {
    record_stitch_lineage(context, other, false, faces, edges, vertices);
    faces += other.face_count();
    edges += other.edge_count();
    vertices += other.vertex_count();
  }
  normalize_combine_history(history);
}

Solid sew(const Shape& target, const std::vector<Shape>& others, double tolerance, bool make_solid,
          KernelError& error, CombineHistory* history) {
  // The flags turn on sewing, the analysis of degenerated shapes and the cutting of free edges,
  // and turn off non-manifold sewing.
  BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True,
                               Standard_False);
  sewing.Add(occt_shape(target));
  for (const Shape& other : others) sewing.Add(occt_shape(other));
  run_bounded("the stitching", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
  TopoDS_Shape sewn = sewing.SewedShape();
  if (sewn.IsNull()) {
    error.set(kNotSewn);
    return {};
  }
  const std::uint64_t pieces = sewn_pieces(sewn);
  if (pieces > 1) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kSeparateShells, {{"shells", pieces}});
    return {};
  }
  // A free edge borders one face only, so a shell that has one is open and cannot enclose
  // material. When closed_solid gives nothing, the sheet is kept and no error is set.
  if (make_solid && sewing.NbFreeEdges() == 0) {
    if (std::optional<TopoDS_Shape> solid = closed_solid(sewn)) sewn = std::move(*solid);
  }
  Solid result = wrap_shape(std::move(sewn));
  if (history != nullptr) capture_stitch_history(sewing, target, others, result.shape, *history);
  return result;
}

}  // namespace

Solid stitch(const Shape& target, const std::vector<Shape>& others, double tolerance,
             bool make_solid, KernelError& error, CombineHistory* history) {
  if (history != nullptr) *history = CombineHistory{};
  if (!stitch_operand_ok(error, target)) return {};
  // Every operand is checked before any sewing starts, and the first one refused ends the call.
  for (const Shape& other : others) {
    if (!stitch_operand_ok(error, other)) return {};
  }
  if (!check_length(tolerance, "stitch_tolerance", error)) return {};
  return run_guarded([&] { return sew(target, others, tolerance, make_solid, error, history); },
                     [&](const Standard_Failure& failure) {
                       // The failure may come from the capture of the history, after part of it
                       // was written, so it is emptied again.
                       if (history != nullptr) *history = CombineHistory{};
                       error.set(kStitchRefused, {{"because", failure_reason(failure)}});
                       return Solid{};
                     });
}

Solid stitch_with_history(const Shape& target, const std::vector<Shape>& others, double tolerance,
                          bool make_solid, KernelError& error, CombineHistory& history) {
  return stitch(target, others, tolerance, make_solid, error, &history);
}

}  // namespace kelvo::kernel
