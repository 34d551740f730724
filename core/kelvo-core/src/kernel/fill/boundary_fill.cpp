/*
 * Turns a set of sheets into solids: a volume maker intersects all operands at once, and each
 * solid it yields above a minimum volume becomes a candidate cell. The cells are sorted before any
 * is chosen, so the result order does not depend on the order of the keep points. Keep points then
 * select cells, and with none given all cells are returned. Failures come back as an empty vector
 * with the error set, whether an early check, the maker or a raised kernel exception caused them.
 */
#include "kernel/boundary_fill.hpp"

#include <BOPAlgo_MakerVolume.hxx>
#include <BRepClass3d_SolidClassifier.hxx>

#include <algorithm>

#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFillNeedsSheet{"kernel.boundary_fill_needs_least_sheet_body",
                                      "A boundary fill needs at least one sheet body"};
constexpr MessageTemplate kFillOperandEmpty{"kernel.boundary_fill_operand_no",
                                        "A boundary fill operand has no geometry"};
constexpr MessageTemplate kFillNotIntersected{"kernel.not_intersect_sheets",
                                          "The geometry kernel could not intersect those sheets"};
constexpr MessageTemplate kFillNoCell{"kernel.sheets_enclose_no_volume_no_cell",
                                  "The sheets enclose no volume \u2014 there is no cell to fill"};
constexpr MessageTemplate kFillKeepPointAmbiguous{
    "kernel.keep_point_does_not_name_exactly_one_cell",
    "The keep point ({x}, {y}, {z}) does not name exactly one enclosed cell \u2014 it sits on a "
    "wall, or inside none"};
constexpr MessageTemplate kFillRefused{"kernel.not_fill_boundary_set",
                                       "The geometry kernel could not fill that boundary set{because}"};

// A cell must hold more than this, in cubic millimetres.
constexpr double kSmallestCell = 1e-18;
// A point nearer to a face than this is classified as on the wall, so one 5e-8 mm away names no
// cell.
constexpr double kKeepPointTolerance = 1e-7;

// The one cell the point lies inside, or cells.size() when it lies inside none or several, or on
// some cell's wall (even one it is also inside of).
std::size_t cell_named_by(const std::vector<LumpCandidate>& cells, const Vec3& point) {
  const gp_Pnt at(point.x, point.y, point.z);
  // The size is no valid index, so it serves as the "no cell" answer.
  std::size_t named = cells.size();
  std::size_t inside = 0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const TopAbs_State state =
        BRepClass3d_SolidClassifier(cells[c].solid, at, kKeepPointTolerance).State();
    if (state == TopAbs_ON) return cells.size();
    if (state == TopAbs_IN) {
      ++inside;
      named = c;
    }
  }
  // The index kept is that of the last match, so it means something only when exactly one cell
  // matched.
  return inside == 1 ? named : cells.size();
}

}  // namespace

std::vector<Solid> boundary_fill(const std::vector<Shape>& operands, const std::vector<Vec3>& keep,
                                 KernelError& error) {
  if (operands.empty()) {
    error.set(kFillNeedsSheet);
    return {};
  }
  for (const Shape& operand : operands) {
    // All operands are checked before the maker is built, so a single one without faces stops the
    // fill.
    if (operand.solidity() == Solidity::no_faces) {
      error.set(kFillOperandEmpty);
      return {};
    }
  }
  return run_guarded(
      [&]() -> std::vector<Solid> {
        BOPAlgo_MakerVolume maker;
        TopTools_ListOfShape arguments;
        for (const Shape& operand : operands) arguments.Append(occt_shape(operand));
        maker.SetArguments(arguments);
        // The sheets belong to their bodies: the intersection works on copies of what it changes.
        maker.SetNonDestructive(Standard_True);
        // Perform reads the arguments and the non-destructive flag, so both are set before it
        // runs.
        run_bounded("the volume maker", [&](const Message_ProgressRange& range) { maker.Perform(range); });
        // The maker records such failures instead of raising them, so this test has to come before
        // its shape is read.
        if (maker.HasErrors()) {
          error.set(kFillNotIntersected);
          return {};
        }
        std::vector<LumpCandidate> cells;
        for (TopExp_Explorer it(maker.Shape(), TopAbs_SOLID); it.More(); it.Next()) {
          const double volume = volume_of(it.Current());
          // A zero, negative or NaN volume also fails this comparison and drops out.
          if (volume > kSmallestCell) cells.push_back({it.Current(), volume, {}});
        }
        if (cells.empty()) {
          error.kind = KernelError::Kind::no_enclosed_cell;
          error.set(kFillNoCell);
          return {};
        }
        for (LumpCandidate& cell : cells) cell.box = bounding_box(cell.solid);
        // Cells that compare equal keep the order in which the explorer found them.
        std::stable_sort(cells.begin(), cells.end(), &lump_before);
        // Without keep points all flags start true. With three cells and two points both inside
        // cell 1, the flags end as false, true, false and that cell is returned once.
        std::vector<bool> chosen(cells.size(), keep.empty());
        for (const Vec3& point : keep) {
          const std::size_t cell = cell_named_by(cells, point);
          if (cell == cells.size()) {
            // One unusable point fails the whole fill, even when earlier points have already
            // chosen cells.
            error.kind = KernelError::Kind::ambiguous_point;
            error.set(kFillKeepPointAmbiguous, {{"x", stream_number_text(point.x)},
                                            {"y", stream_number_text(point.y)},
                                            {"z", stream_number_text(point.z)}});
            return {};
          }
          chosen[cell] = true;
        }
        std::vector<Solid> solids;
        for (std::size_t c = 0; c < cells.size(); ++c) {
          if (chosen[c]) solids.push_back(wrap_shape(cells[c].solid));
        }
        return solids;
      },
      [&](const Standard_Failure& failure) {
        error.set(kFillRefused, {{"because", failure_reason(failure)}});
        return std::vector<Solid>{};
      });
}

}  // namespace kelvo::kernel
