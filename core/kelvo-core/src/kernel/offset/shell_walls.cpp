/*
 * Builds the walls of a shell on one body: to one side of the skin, with a separate thickness for
 * some faces, or straddling the skin. A one-sided request is checked, measured for room and, where
 * walls may meet, tried in a copy of the process before it is built here. The builder's answer is
 * then measured, since a finished build can still be unusable, and only after that are its history
 * captured and its collapsed faces removed. A middle wall is two one-sided walls of half the
 * thickness fused into one solid. Failures raised by the library become refusals in the error.
 */
#include "offset/shell_walls.hpp"

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>

#include "base/process.hpp"
#include "kernel/kernel.hpp"
#include "naming/edit_history.hpp"
#include "offset/collapsed_faces.hpp"
#include "offset/facing_walls.hpp"
#include "offset/offset_lineage.hpp"
#include "offset/offset_skin.hpp"
#include "shape/face_indices.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kShellNeedsSolid{
    "kernel.shell_needs_solid_hollow_body_no",
    "A shell needs a solid to hollow and this body has no geometry"};
constexpr MessageTemplate kShellNoOpenFace{
    "kernel.shell_needs_least_face_open_none",
    "A shell needs at least one face to open and none were named. Read query.tessellate and name "
    "the face the hollow opens through."};
constexpr MessageTemplate kOpenFacePastEnd{
    "kernel.body_only_faces_no_face_index_3",
    "That body has only {faces, plural, one {# face} other {# faces}}, so there is no face at "
    "index {index}. Read query.tessellate and name one of the faces it reports."};
constexpr MessageTemplate kOpenFaceTwice{"kernel.face_named_twice_open_face_once",
                                         "Face {face} was named twice. Open a face once."};
constexpr MessageTemplate kEveryFaceOpen{
    "kernel.shell_cannot_open_every_face_body",
    "A shell cannot open every face of the body \u2014 there would be no wall left. Leave at "
    "least one face closed."};
constexpr MessageTemplate kWallFacePastEnd{
    "kernel.body_only_faces_no_face_index_4",
    "That body has only {faces, plural, one {# face} other {# faces}}, so there is no face at "
    "index {index} to give a wall of its own. Read query.tessellate and name one of the faces it "
    "reports."};
constexpr MessageTemplate kWallOnOpenFace{
    "kernel.face_being_opened_no_wall_give",
    "Face {face} is being opened, so it has no wall to give a thickness to. Name it in one list "
    "or the other, not both."};
constexpr MessageTemplate kWallTwice{"kernel.face_given_wall_twice_give_each",
                                     "Face {face} was given a wall twice. Give each face one "
                                     "thickness."};
constexpr MessageTemplate kWallOtherSide{
    "kernel.every_wall_shell_goes_same_side",
    "Every wall of one shell goes to the same side, and face {face}'s thickness has the opposite "
    "sign to the shell's. Shell inward and outward in two calls."};
constexpr MessageTemplate kEatsThrough{
    "kernel.thickness_too_large_wall_eat_through",
    "That thickness is too large for the geometry \u2014 the wall would eat through the far side "
    "of the body. Use a thinner wall, or open a different face."};
constexpr MessageTemplate kMeetsItself{
    "kernel.thickness_too_large_wall_meets_itself",
    "That thickness is too large for the geometry \u2014 the wall meets itself, and the body came "
    "back with no hollow in it at all. Use a thinner wall, or open a different face."};
constexpr MessageTemplate kWallsEatThrough{
    "kernel.wall_thicknesses_too_large_wall_eat",
    "One of those wall thicknesses is too large for the geometry \u2014 the wall would eat "
    "through the far side of the body. Use thinner walls, or open a different face."};
constexpr MessageTemplate kWallsMeetThemselves{
    "kernel.wall_thicknesses_too_large_wall_meets",
    "One of those wall thicknesses is too large for the geometry \u2014 the wall meets itself, and "
    "the body came back with no hollow in it at all. Use thinner walls, or open a different "
    "face."};
constexpr MessageTemplate kInwardWallOutside{
    "kernel.thickness_too_large_inward_wall_came",
    "That thickness is too large for the geometry \u2014 the inward wall came back reaching "
    "OUTSIDE the body it was cut from, which no shell can do. Use a thinner wall, or open a "
    "different face."};
constexpr MessageTemplate kMiddleNotPositive{
    "kernel.middle_wall_straddles_skin_thickness_size",
    "A middle wall straddles the skin, so its thickness is a size rather than a direction and "
    "must be a positive number of millimetres. Shell inward or outward if you meant one side."};
constexpr MessageTemplate kMiddleBelowTwice{
    "kernel.middle_wall_built_two_half_walls",
    "A middle wall is built as two half walls, so its thickness must be at least twice the "
    "modelling tolerance \u2014 {minimum} mm. Use a thicker wall, or shell to one side."};
constexpr MessageTemplate kFaceWallNotPositive{
    "kernel.face_wall_straddles_skin_too_thickness",
    "Face {face}'s wall straddles the skin too, so its thickness is a size rather than a "
    "direction and must be a positive number of millimetres."};
constexpr MessageTemplate kFaceWallBelowTwice{
    "kernel.face_wall_built_two_half_walls",
    "Face {face}'s wall is built as two half walls, so its thickness must be at least twice the "
    "modelling tolerance \u2014 {minimum} mm."};
constexpr MessageTemplate kHalvesApart{
    "kernel.two_halves_middle_wall_not_join",
    "The two halves of that middle wall would not join into one solid. Use a thinner wall, or "
    "shell to one side."};
constexpr MessageTemplate kMiddleInPieces{
    "kernel.middle_wall_came_back_pieces_rather",
    "That middle wall came back in {pieces} pieces rather than one. Use a thinner wall, or open a "
    "different face."};

// A middle wall is two half walls, each of which must reach the modelling tolerance.
constexpr double kSmallestMiddleShell = 2.0 * kMinimumLength;
// A change of volume this small (relative, or absolute for tiny bodies) hollowed nothing.
constexpr double kNoHollowRelativeVolume = 1e-9;

// How long a copy of the process may take over a wall the builder may fault on; one that takes
// longer is taken to be stuck, as the build here would be.
constexpr std::chrono::seconds kCopyBuildLimit{60};
// The build computes without waiting on anything: a copy of it that stands still waits on a lock
// another thread of the core held at the fork, and is forked again.
constexpr std::chrono::seconds kCopyBuildStall{2};

bool has_geometry(const Shape& body) { return !occt_shape(body).IsNull(); }

// Marks the refusal as an invalid result, the kind by which the shell's entry point knows that the
// builder was reached and that another thickness is worth probing. The empty solid lets a caller
// refuse and return in one statement.
Solid refuse_answer(KernelError& error, const MessageTemplate& refusal,
                    MessageArguments arguments = {}) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(refusal, std::move(arguments));
  return {};
}

// Sets no kind of its own: this refusal is recognised later by its kShellRefused key.
Solid refuse_failure(KernelError& error, const Standard_Failure& failure) {
  error.set(kShellRefused, {{"because", failure_reason(failure)}});
  return {};
}

// Solids at or below the smallest volume count as nothing, so a stray sliver neither passes for a
// wall nor adds to the number of pieces.
bool holds_volume(double volume) { return volume > kSmallestSolidVolume; }

bool holds_material(const std::vector<double>& volumes) {
  return std::any_of(volumes.begin(), volumes.end(), &holds_volume);
}

// The sentences a one-sided wall's answer is refused with: one thickness, or per-face walls.
struct AnswerRefusals {
  // Held by reference, so they must name templates that outlive the check; the constants at the
  // top of the file do.
  const MessageTemplate& eats_through;
  const MessageTemplate& meets_itself;
};

// The answer must hold material, must have hollowed something, and an inward wall must stay
// inside the body it was cut from. The refusal recorded, or none.
bool answer_usable(const Shape& body, const TopoDS_Shape& answer, bool done, double thickness,
                   const AnswerRefusals& refusals, KernelError& error) {
  // Each solid measured once: whether any holds material, and how much they hold together.
  const std::vector<double> volumes = done ? solid_volumes(answer) : std::vector<double>{};
  // A build that did not finish arrives here with no volumes, so it is refused with the same
  // sentence as one that left no material.
  if (!holds_material(volumes)) {
    refuse_answer(error, refusals.eats_through);
    return false;
  }
  const double before = volume_of(occt_shape(body));
  const double after = std::accumulate(volumes.begin(), volumes.end(), 0.0);
  // For a body of 1,000,000 cubic mm the relative limit is 0.001 cubic mm: an answer whose volume
  // differs by no more than that is the body handed back unhollowed. For tiny bodies the smallest
  // solid volume takes over as the limit.
  if (std::max(std::abs(before) * kNoHollowRelativeVolume, kSmallestSolidVolume) >=
      std::abs(after - before)) {
    refuse_answer(error, refusals.meets_itself);
    return false;
  }
  // Only an inward wall is held to the body's bounds, because an outward one is meant to pass
  // them.
  if (thickness < 0.0 && box_escapes(body, answer, before, after)) {
    refuse_answer(error, kInwardWallOutside);
    return false;
  }
  return true;
}

// The index is not checked here, so it must have passed check_shell_arguments. Callers pass the
// operand made from the body, and so rely on its face list keeping the body's order.
const TopoDS_Face& body_face(const Shape& body, std::uint64_t index) {
  return body.impl()->faces[index];
}

// The thick-solid builders fault on some bodies whose walls run into each other across the body
// (a thin wall opened at one face, shelled inward past half its thickness, is one), and nothing
// short of the build tells which. So where walls may meet, the build is first run in a copy of
// the process; true when that copy faulted or never finished.
bool build_faults_in_copy(const Shape& operand, const std::vector<std::uint64_t>& open_faces,
                          double thickness, const std::vector<FaceWall>& walls,
                          const std::function<void()>& build) {
  // Starts true so that a failed measurement, swallowed below, leads to the careful path through
  // the copy and not straight to a build here.
  bool may_meet = true;
  // A body the look cannot measure is built in the copy too.
  try {
    may_meet = facing_walls_may_meet(operand, open_faces, thickness, walls);
  } catch (const Standard_Failure&) {
  }
  if (!may_meet) return false;
  // What the copy builds stays in the copy, so a run that ends well only shows that the build can
  // be repeated in this process. A run that ended in any way other than these three also lets the
  // build go ahead here, where its failure can be reported.
  const process::CopyRunEnd end = process::run_in_copy(build, kCopyBuildLimit, kCopyBuildStall);
  return end == process::CopyRunEnd::faulted || end == process::CopyRunEnd::timed_out ||
         end == process::CopyRunEnd::stalled;
}

}  // namespace

// The order of these tests matters: the body must have geometry before its faces are counted, and
// face numbers must be in range before they index the tables below.
bool check_shell_arguments(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                           double thickness, const std::vector<FaceWall>& walls,
                           KernelError& error) {
  if (!has_geometry(body)) {
    error.set(kShellNeedsSolid);
    return false;
  }
  if (open_faces.empty()) {
    error.set(kShellNoOpenFace);
    return false;
  }
  if (!check_distinct_face_indices(body, open_faces, kOpenFacePastEnd, kOpenFaceTwice, error)) {
    return false;
  }
  const std::uint64_t face_count = body.face_count();
  // Comparing sizes is enough because the indices are already known to be distinct and in range:
  // six of them on a six-faced box must be every face.
  if (open_faces.size() == face_count) {
    error.set(kEveryFaceOpen);
    return false;
  }
  // The sign is a direction, so only the magnitude is measured as a length.
  if (!check_length(std::abs(thickness), "shell_thickness", error)) return false;
  std::vector<bool> open(face_count, false), walled(face_count, false);
  for (const std::uint64_t face : open_faces) open[face] = true;
  for (const FaceWall& wall : walls) {
    const std::uint64_t face = wall.face;
    // Has to precede the two lookups below, which index by this face number unchecked.
    if (face >= face_count) {
      error.set(kWallFacePastEnd, {{"faces", face_count}, {"index", face}});
      return false;
    }
    if (open[face]) {
      error.set(kWallOnOpenFace, {{"face", face}});
      return false;
    }
    if (walled[face]) {
      error.set(kWallTwice, {{"face", face}});
      return false;
    }
    walled[face] = true;
    if (!check_length(std::abs(wall.thickness), "shell_wall_thickness", error)) return false;
    // A shell of -2 with a wall of 3 is refused here. Later steps judge the side by the shell's
    // thickness alone, and the room test negates each wall's thickness to get its reach, so mixed
    // signs would mislead both.
    if ((wall.thickness < 0.0) != (thickness < 0.0)) {
      error.set(kWallOtherSide, {{"face", face}});
      return false;
    }
  }
  return true;
}

// Whether walls reaching this far inward have no room: where even the thinnest of them is as thick
// as the body's box is across at its thinnest, the walls either side of the middle meet, or one
// reaches the open face, and nothing is left hollow. The builders take minutes to find that out on
// a curved part; this is said at once.
bool no_room_inward(const Shape& body, double thickness, const std::vector<FaceWall>& walls) {
  // Outward walls have no far side to run into, so they pass.
  if (!(thickness < 0.0)) return false;
  double reach = -thickness;
  // The thinnest wall decides. With a shell of -5 and one wall of -2 the reach is 2, so a plate
  // whose box is 2 mm across is refused and one 3 mm across is left for the builder to judge.
  for (const FaceWall& wall : walls) reach = std::min(reach, -wall.thickness);
  const Box box = bounding_box_or_zero(body);
  const double thinnest = std::min({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  // A box with no extent in some direction says nothing about room, and without the first test it
  // would refuse every inward wall.
  return thinnest > 0.0 && reach >= thinnest;
}

// The cheap refusals come first, before the library's turn is asked for and anything is built. On
// failure the result is empty and the error holds the sentence; a null history means that the
// caller wants none.
Solid shell_one_side(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                     double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                     ElementHistory* history) {
  if (!check_shell_arguments(body, open_faces, thickness, walls, error)) return {};
  if (no_room_inward(body, thickness, walls)) return refuse_answer(error, kMeetsItself);
  // Handed over before a turn is taken here, because the per-face path takes its own.
  if (!walls.empty()) {
    return shell_with_face_walls(body, open_faces, thickness, walls, error, history);
  }
  // Kept as a named object so that it lasts until the function returns, covering the build, the
  // measuring and the history capture.
  const LibraryTurn turn("the shell", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        const Shape operand = thick_solid_operand(body);
        // The faces to open are taken from the operand and not from the body: the builder
        // recognises a face only as part of the very shape it is given.
        TopTools_ListOfShape closing;
        for (const std::uint64_t face : open_faces) closing.Append(body_face(operand, face));
        // Shared by the trial and the real build, so that what the copy of the process tried is
        // exactly what is then run here.
        const auto build = [&](BRepOffsetAPI_MakeThickSolid& builder) {
          run_bounded("the shell", [&](const Message_ProgressRange& range) {
            builder.MakeThickSolidByJoin(occt_shape(operand), closing, thickness, kOffsetTolerance,
                                         BRepOffset_Skin, Standard_True, Standard_False,
                                         GeomAbs_Intersection, Standard_False, range);
          });
          builder.Build();
        };
        // The trial builder lives inside the callback and its shape is thrown away; only how the
        // run ended matters. A fault, a stall or a timeout is told as a wall too thick for the
        // body.
        if (build_faults_in_copy(operand, open_faces, thickness, walls, [&] {
              BRepOffsetAPI_MakeThickSolid trial;
              build(trial);
            })) {
          return refuse_answer(error, kEatsThrough);
        }
        BRepOffsetAPI_MakeThickSolid builder;
        build(builder);
        const bool done = builder.IsDone();
        // An unfinished builder raises when asked for its shape, which would turn this refusal
        // into a library failure with a different sentence.
        const TopoDS_Shape answer = done ? builder.Shape() : TopoDS_Shape();
        if (!answer_usable(body, answer, done, thickness, {kEatsThrough, kMeetsItself}, error)) {
          return {};
        }
        Solid result = wrap_shape(answer);
        // The history has to be read while the builder is alive and against the faces of this
        // result. The removal of collapsed faces comes after it and is given the history too,
        // since dropping faces changes the numbering that the history follows.
        if (history != nullptr) capture_thicken_history(builder, operand, result.shape, *history);
        return without_collapsed_faces(std::move(result), history);
      },
      [&](const Standard_Failure& failure) { return refuse_failure(error, failure); });
}

// Uses the lower-level offset builder because it accepts a distance for each face. The arguments
// are not checked again here, so a caller must have passed them through check_shell_arguments
// first, as shell_one_side does.
Solid shell_with_face_walls(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                            double thickness, const std::vector<FaceWall>& walls,
                            KernelError& error, ElementHistory* history) {
  const LibraryTurn turn("the shell", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        const Shape operand = thick_solid_operand(body);
        const auto build = [&](BRepOffset_MakeOffset& builder) {
          // Gives the shell's thickness to the whole body first; the loop over the walls then
          // overrides single faces. With a shell of -2 and a wall of -5 on face 4, face 4 gets 5
          // mm and the other closed faces 2 mm.
          builder.Initialize(occt_shape(operand), thickness, kOffsetTolerance, BRepOffset_Skin,
                             Standard_True, Standard_False, GeomAbs_Intersection, Standard_True,
                             Standard_False);
          for (const std::uint64_t face : open_faces) builder.AddFace(body_face(operand, face));
          for (const FaceWall& wall : walls) {
            builder.SetOffsetOnFace(body_face(operand, wall.face), wall.thickness);
          }
          run_bounded("the shell", [&](const Message_ProgressRange& range) { builder.MakeThickSolid(range); });
        };
        if (build_faults_in_copy(operand, open_faces, thickness, walls, [&] {
              BRepOffset_MakeOffset trial;
              build(trial);
            })) {
          return refuse_answer(error, kWallsEatThrough);
        }
        BRepOffset_MakeOffset builder;
        build(builder);
        // From here on the answer is judged as in the single-thickness shell, but with sentences
        // that speak of several thicknesses.
        const bool done = builder.IsDone();
        const TopoDS_Shape answer = done ? builder.Shape() : TopoDS_Shape();
        if (!answer_usable(body, answer, done, thickness, {kWallsEatThrough, kWallsMeetThemselves},
                           error)) {
          return {};
        }
        Solid result = wrap_shape(answer);
        if (history != nullptr) capture_thicken_history(builder, operand, result.shape, *history);
        return without_collapsed_faces(std::move(result), history);
      },
      [&](const Standard_Failure& failure) { return refuse_failure(error, failure); });
}

// A thickness of 3 becomes an inward wall of 1.5 and an outward wall of 1.5 that meet along the
// body's skin. The sizes are checked here in full, so that a message quotes the thickness the
// caller gave and not its half; the face indices are left to shell_one_side.
Solid shell_middle(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                   double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                   ElementHistory* history) {
  if (!has_geometry(body)) {
    error.set(kShellNeedsSolid);
    return {};
  }
  // Written as a negated comparison so that a value that is not a number is refused too; infinity
  // needs the second test.
  if (!(thickness > 0.0) || !std::isfinite(thickness)) {
    error.set(kMiddleNotPositive);
    return {};
  }
  if (!check_length(thickness, "middle_shell_thickness", error)) return {};
  const std::string minimum = stream_number_text(kSmallestMiddleShell);
  // Each half is built as a wall of its own, so the whole must be at least two minimum lengths
  // thick.
  if (thickness < kSmallestMiddleShell) {
    error.set(kMiddleBelowTwice, {{"minimum", minimum}});
    return {};
  }
  std::vector<FaceWall> inner_walls, outer_walls;
  for (const FaceWall& wall : walls) {
    if (!(wall.thickness > 0.0) || !std::isfinite(wall.thickness)) {
      error.set(kFaceWallNotPositive, {{"face", wall.face}});
      return {};
    }
    if (!check_length(wall.thickness, "middle_shell_wall_thickness", error)) return {};
    if (wall.thickness < kSmallestMiddleShell) {
      error.set(kFaceWallBelowTwice, {{"face", wall.face}, {"minimum", minimum}});
      return {};
    }
    // A face wall of 4 goes into the two lists as -2 and 2, which matches the signs of the two
    // half shells and so passes the same-side test.
    inner_walls.push_back({wall.face, wall.thickness * -0.5});
    outer_walls.push_back({wall.face, wall.thickness * 0.5});
  }
  struct Half {
    Solid wall;
    ElementHistory history;
  } inner, outer;
  const auto build_half = [&](Half& half, double half_thickness,
                              const std::vector<FaceWall>& half_walls) {
    // Each half reports into a fresh error, which reaches the caller only if that half fails.
    KernelError half_error;
    half.wall = shell_one_side(body, open_faces, half_thickness, half_walls, half_error,
                               history != nullptr ? &half.history : nullptr);
    if (!half_error.reports_failure() && !half.wall.empty()) return true;
    error = half_error;
    return false;
  };
  // The outer half is not started when the inner one is refused, so the caller gets the first
  // failure.
  if (!build_half(inner, thickness * -0.5, inner_walls)) return {};
  if (!build_half(outer, thickness * 0.5, outer_walls)) return {};
  return run_guarded(
      [&]() -> Solid {
        BRepAlgoAPI_Fuse fuse;
        const bool done =
            run_common(fuse, occt_shape(inner.wall.shape), occt_shape(outer.wall.shape));
        const std::vector<double> volumes =
            done ? solid_volumes(fuse.Shape()) : std::vector<double>{};
        // Counts only the solids that hold volume. None means that the fuse failed or left
        // nothing; two or more mean that the halves did not grow together everywhere.
        const std::uint64_t pieces = std::count_if(volumes.begin(), volumes.end(), &holds_volume);
        if (pieces == 0) return refuse_answer(error, kHalvesApart);
        if (pieces != 1) return refuse_answer(error, kMiddleInPieces, {{"pieces", pieces}});
        Solid result = wrap_shape(fuse.Shape());
        if (history != nullptr) {
          // Goes through both half histories and the fuse, so that a face of the joined wall can
          // be traced by way of the half it came from back to the body. The fuse must still be
          // alive at this point.
          merge_middle_wall_history(inner.wall, inner.history, outer.wall, outer.history, fuse,
                                    result, *history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) { return refuse_failure(error, failure); });
}

}  // namespace kelvo::kernel
