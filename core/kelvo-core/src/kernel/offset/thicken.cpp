/*
 * Gives a sheet body a thickness and answers with a solid wall. A single open skin goes straight
 * through Open CASCADE's simple thickening, whose builder can also report where the faces came
 * from; closed or multiple shells are thickened one at a time and gathered into one result. Either
 * way each wall passes through finish_wall before it is wrapped. A wall centred on the sheet is
 * made by first offsetting the sheet back by half the thickness and then thickening it by the
 * whole.
 */
#include "kernel/thicken.hpp"

#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "kernel/kernel.hpp"
#include "kernel/surface_offset.hpp"
#include "offset/offset_lineage.hpp"
#include "offset/offset_skin.hpp"
#include "offset/separate_solid_walls.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kThickenNoGeometry{
    "kernel.thicken_needs_sheet_body_give_thickness",
    "A thicken needs a sheet body to give thickness to and this body has no geometry"};
constexpr MessageTemplate kThickenNotSheet{
    "kernel.thicken_starts_sheet_body_faces_no",
    "A thicken starts from a SHEET body \u2014 faces with no enclosed material \u2014 and this "
    "shape already holds a solid. feature.shell and feature.hollow are the solid-side walls."};
constexpr MessageTemplate kOffsetSurfaceNotBuilt{
    "kernel.thickness_cannot_built_sheet_offset_surface",
    "That thickness cannot be built on this sheet \u2014 the offset surface could not be "
    "constructed. Use a thinner wall."};
constexpr MessageTemplate kClosedSheetNotWalled{
    "kernel.thickness_cannot_built_closed_sheet_offsetting",
    "That thickness cannot be built on this closed sheet \u2014 offsetting the skin that far did "
    "not close into a wall. Use a thinner wall."};
constexpr MessageTemplate kNothingEnclosed{
    "kernel.thickness_cannot_built_sheet_answer_enclosed",
    "That thickness cannot be built on this sheet \u2014 the answer enclosed no material. Use a "
    "thinner wall."};
constexpr MessageTemplate kInvalidWall{
    "kernel.thickness_thickened_sheet_invalid_solid_wall",
    "That thickness thickened this sheet into an invalid solid \u2014 the wall likely crosses "
    "itself where the surface curves tighter than the thickness. Use a thinner wall."};
constexpr MessageTemplate kShellRefusedWall{
    "kernel.shell_could_not_take_wall",
    "The sheet is in {shells} separate shells and shell {shell} could not take that wall - "
    "{reason}"};
constexpr MessageTemplate kThickenRefused{"kernel.refused_thicken",
                                          "The geometry kernel refused that thicken{because}"};

// Always returns false, so that the bool helpers can record a refusal and return it in one
// statement.
bool refuse_thickened(KernelError& error, const MessageTemplate& refusal) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(refusal);
  return false;
}

// A thickened shape turned outward when it came back inside out, then checked to hold material
// and to be valid. False after recording why not.
bool finish_wall(TopoDS_Shape& wall, KernelError& error) {
  // Measured once: the sum tells which way the wall faces, each solid whether it holds material.
  std::vector<double> volumes = solid_volumes(wall);
  // The sign of a volume follows the orientation of its faces. Volumes of -30 and -20 add up to
  // -50, so the whole wall is reversed and the stored values become 30 and 20 without measuring
  // again.
  if (std::accumulate(volumes.begin(), volumes.end(), 0.0) < 0.0) {
    wall.Reverse();
    for (double& volume : volumes) volume = -volume;
  }
  // One solid above the limit is enough. A shape with no solids gives an empty list, for which
  // none_of is true, so it is refused here too.
  if (std::none_of(volumes.begin(), volumes.end(),
                   [](double volume) { return volume > kSmallestSolidVolume; })) {
    return refuse_thickened(error, kNothingEnclosed);
  }
  if (!passes_shape_check(wall)) {
    return refuse_thickened(error, kInvalidWall);
  }
  return true;
}

// One shell (or a sheet that holds none) into a solid: a closed one through the offset builder's
// thickening, an open one by the simple offset.
bool thicken_shell(const TopoDS_Shape& shell, double thickness, TopoDS_Shape& wall,
                   KernelError& error) {
  // The simple offset raises side walls from the free edges of an open shell. A closed shell has
  // none, so the general builder runs with its thickening flag on and makes the material between
  // the two skins. GeomAbs_Intersection extends neighbouring faces until they meet, which keeps
  // corners sharp instead of rounding them.
  if (BRep_Tool::IsClosed(shell)) {
    BRepOffset_MakeOffset offset;
    offset.Initialize(shell, thickness, kOffsetTolerance, BRepOffset_Skin, Standard_False,
                      Standard_False, GeomAbs_Intersection, Standard_True, Standard_False);
    offset.MakeThickSolid();
    if (!offset.IsDone()) return refuse_thickened(error, kClosedSheetNotWalled);
    wall = offset.Shape();
  } else {
    BRepOffsetAPI_MakeThickSolid simple;
    simple.MakeThickSolidBySimple(shell, thickness);
    if (!simple.IsDone()) return refuse_thickened(error, kOffsetSurfaceNotBuilt);
    wall = simple.Shape();
  }
  return finish_wall(wall, error);
}

// Faces that belong to no shell are not found, so a sheet made of a lone face gives an empty list,
// and callers must handle that case.
std::vector<TopoDS_Shape> shells_of(const TopoDS_Shape& sheet) {
  std::vector<TopoDS_Shape> shells;
  for (TopExp_Explorer it(sheet, TopAbs_SHELL); it.More(); it.Next()) {
    shells.push_back(it.Current());
  }
  return shells;
}

// Every shell on its own; the first that cannot take the wall ends the run.
Solid thicken_shell_by_shell(const TopoDS_Shape& sheet, const std::vector<TopoDS_Shape>& shells,
                             double thickness, KernelError& error, ElementHistory* history) {
  std::vector<Solid> walls;
  // Without shells the sheet itself is thickened and the loop below does not run, so walls holds
  // at least one entry by the time the result is put together.
  if (shells.empty()) {
    TopoDS_Shape wall;
    if (!thicken_shell(sheet, thickness, wall, error)) return {};
    walls.push_back(wrap_shape(wall));
  }
  for (std::size_t s = 0; s < shells.size(); ++s) {
    // Each shell gets its own error, so that its reason can be placed inside the message that says
    // which shell failed. For the second of three shells, s is 1 and the message says shell 2 of
    // 3. A lone shell needs no such frame and its error is passed on as it is.
    KernelError shell_error;
    TopoDS_Shape wall;
    if (!thicken_shell(shells[s], thickness, wall, shell_error)) {
      if (shells.size() == 1) {
        error = shell_error;
      } else {
        record_inner_failure(error, shell_error, kShellRefusedWall,
                            {{"shells", std::uint64_t{shells.size()}},
                             {"shell", std::uint64_t{s + 1}}});
      }
      return {};
    }
    walls.push_back(wrap_shape(wall));
    keep_shape_valid(walls.back().shape);  // finish_wall checked it
  }
  Solid result = walls.size() == 1 ? walls.front() : wrap_shape(compound_of_walls(walls));
  // The builders are gone by this point, so the history is only sized for the result; tracing the
  // faces is left to the single-skin path in thicken.
  if (history != nullptr) size_offset_history(*history, result.shape);
  return result;
}

}  // namespace

// The sign of the thickness picks the side of the sheet, and history may be null when the caller
// has no use for it.
Solid thicken(const Shape& sheet, double thickness, KernelError& error, ElementHistory* history) {
  if (occt_shape(sheet).IsNull()) {
    error.set(kThickenNoGeometry);
    return {};
  }
  if (sheet.solidity() != Solidity::sheet) {
    error.set(kThickenNotSheet);
    return {};
  }
  if (!check_length(std::abs(thickness), "thicken_thickness", error)) return {};
  const LibraryTurn turn("the thickening", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        // From here on the operand stands in for the sheet: the walls are built from it, and the
        // history must be captured against it, since the builder knows only the shapes it was
        // given.
        const Shape operand = thick_solid_operand(sheet);
        const TopoDS_Shape& shape = occt_shape(operand);
        const std::vector<TopoDS_Shape> shells = shells_of(shape);
        // A lone face holds no shell, yet it is one open skin whose faces the history can trace.
        const bool one_open_skin = shells.empty() ? !BRep_Tool::IsClosed(shape)
                                                  : shells.size() == 1 && !BRep_Tool::IsClosed(shells.front());
        if (!one_open_skin) {
          return thicken_shell_by_shell(shape, shells, thickness, error, history);
        }
        // The builder must stay alive until the history is captured, because
        // capture_thicken_history reads from it.
        BRepOffsetAPI_MakeThickSolid simple;
        simple.MakeThickSolidBySimple(shape, thickness);
        if (!simple.IsDone()) {
          refuse_thickened(error, kOffsetSurfaceNotBuilt);
          return {};
        }
        TopoDS_Shape wall = simple.Shape();
        // Comes before wrapping because finish_wall may reverse the shape.
        if (!finish_wall(wall, error)) return {};
        Solid result = wrap_shape(wall);
        keep_shape_valid(result.shape);  // finish_wall checked it
        if (history != nullptr) capture_thicken_history(simple, operand, result.shape, *history);
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kThickenRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// The history is cleared on entry and again after a failure, so a caller never sees entries from
// an earlier run or from a wall that was not delivered.
Solid thicken_with_history(const Shape& sheet, double thickness, KernelError& error,
                           ElementHistory& history) {
  history = ElementHistory{};
  Solid result = thicken(sheet, thickness, error, &history);
  if (result.empty()) history = ElementHistory{};
  return result;
}

// For a thickness of 4 the sheet first moves to -2 and is then thickened by 4, so the wall runs
// from -2 to +2 around the original. A thickness of -4 fills the same space from the other side.
// The error must arrive clear, because a failure already recorded in it would end the call after
// the offset.
Solid thicken_middle(const Shape& sheet, double thickness, KernelError& error) {
  Solid body;
  body.shape = sheet;
  const Solid offset = offset_surface(body, {}, thickness * -0.5, error);
  if (error.reports_failure()) return {};
  return thicken(offset.shape, thickness, error);
}

}  // namespace kelvo::kernel
