/*
 * Divides a solid body with a tool shape or a plane and returns the pieces together in one result.
 * Both entry points empty the history and meet in split_impl, which checks the operands and runs
 * the splitter under a guard; the plane route first has divide_with_plane turn the plane into a
 * face. A refusal sets the error and returns an empty Solid.
 */
#include "kernel/split.hpp"

#include <BRepAlgoAPI_Splitter.hxx>

#include "split/split_support.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSplitNoTool{"kernel.split_needs_cutting_tool_no",
                                       "A split needs a cutting tool and this one has no geometry"};
constexpr MessageTemplate kSplitNoBody{
    "kernel.split_needs_solid_body_divide_operand",
    "A split needs a solid body to divide and this operand has no geometry"};
constexpr MessageTemplate kSplitNoDirection{
    "kernel.split_plane_needs_direction_normal_no",
    "A split plane needs a direction and this normal has no length"};
constexpr MessageTemplate kSplitOnSheet{
    "kernel.split_divides_solid_bodies_operand_sheet",
    "A split divides SOLID bodies — this operand is a sheet, and feature.trim is how a sheet is "
    "divided (its remove points name what goes)"};
constexpr MessageTemplate kSplitNotDivided{
    "kernel.not_split_body_tool", "The geometry kernel could not split that body with that tool"};
constexpr MessageTemplate kSplitNoSecondPiece{
    "kernel.tool_not_divide_body_no_second",
    "The tool does not divide the body — no second piece exists"};
constexpr MessageTemplate kSplitRefused{"kernel.refused_split",
                                        "The geometry kernel refused that split{because}"};

// The number of solids in the result tells whether the tool divided anything: when it misses a
// body of one solid, the count stays at 1 and the refusal is marked no_effect. The history is read
// from the splitter, so it has to be captured before the splitter goes out of scope.
Solid divide_solid(const Shape& body, const TopoDS_Shape& tool, KernelError& error,
                   CombineHistory* history) {
  BRepAlgoAPI_Splitter splitter;
  if (!run_splitter(splitter, occt_shape(body), tool)) {
    error.set(kSplitNotDivided);
    return {};
  }
  if (count_solids(splitter.Shape()) <= 1) {
    error.kind = KernelError::Kind::no_effect;
    error.set(kSplitNoSecondPiece);
    return {};
  }
  Solid result = wrap_shape(splitter.Shape());
  if (history != nullptr) capture_division_history(splitter, body, result.shape, *history);
  return result;
}

// The checks of the body and the tool, then the division under a guard. A null history is not
// filled.
Solid split_impl(const Shape& body, const TopoDS_Shape& tool, KernelError& error,
                 CombineHistory* history) {
  if (!solid_and_tool_ok(body, tool, kSplitNoBody, kSplitOnSheet, kSplitNoTool, error)) return {};
  return run_division(kSplitRefused, error, history,
                      [&] { return divide_solid(body, tool, error, history); });
}

}  // namespace

Solid split_with_tool(const Shape& body, const Shape& tool, KernelError& error,
                      CombineHistory& history) {
  history = CombineHistory{};
  // Tested before the body, so a call where both are empty is refused for its tool.
  if (!tool) {
    error.set(kSplitNoTool);
    return {};
  }
  return split_impl(body, occt_shape(tool), error, &history);
}

Solid split_with_plane(const Shape& body, const Vec3& point, const Vec3& normal, KernelError& error,
                       CombineHistory& history) {
  // The face goes on as an ordinary tool, so a plane meets the same checks, the refusal of a sheet
  // included. A failure in the splitter is already handled by the guard inside split_impl.
  return divide_with_plane(
      body, point, normal, {kSplitNoBody, kSplitNoDirection, kSplitRefused}, error, history,
      [&](const TopoDS_Shape& plane) { return split_impl(body, plane, error, &history); });
}

}  // namespace kelvo::kernel
