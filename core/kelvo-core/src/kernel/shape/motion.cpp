/*
 * Makes moved, turned, mirrored, placed and resized copies of a body. Each public entry passes
 * through a check of its own inputs, which builds a gp_Trsf, and then through apply_motion, which
 * runs the Open CASCADE transform, compares the copy's size with the expected one and carries over
 * what the source already knows. A history, when asked for, receives tables that lead from each
 * face, edge and vertex of the copy back to its position in the source. Failures set `error` and
 * return an empty Solid.
 */
#include "kernel/motion.hpp"

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "triangles/mesh_lending.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/motion_engine.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/size_measure.hpp"

namespace kelvo::kernel {

namespace {

// "place" is not listed, so placements take the `other` branch, as does any word these selects do
// not know.
#define KELVO_MOTION_VERB \
  "{motion, select, mirror {reflect} move {move} turn {turn} scale {resize} other {place}}"
#define KELVO_MOTION_NOUN \
  "{motion, select, mirror {mirror} move {copy} turn {copy} scale {scale} other {placement}}"
#define KELVO_MEASURE_NOUN "{kind, select, solid {volume} sheet {surface area} other {length}}"
#define KELVO_MEASURE_HOLDER \
  "{kind, select, solid {a solid enclosing} sheet {a sheet with} other {a curve of}}"

// The entries below refuse such a body earlier, each in its own sentence; this one answers for
// callers that come to apply_motion directly.
constexpr MessageTemplate kMotionNoGeometry{
    "kernel.motion_needs_body_no_geometry",
    "{motion, select, mirror {A mirror needs a body to reflect} move {A pattern needs a body to "
    "move} turn {A pattern needs a body to turn} scale {A scale needs a body to resize} other {A "
    "placement needs a body to place}} and this body has no geometry"};
// Used when the factor is exactly 1; any other factor gets the sentence about the expected amount
// instead.
constexpr MessageTemplate kMotionChangedSize{
    "kernel.answer_not_come_back_same_amount",
    "The answer did not come back as " KELVO_MEASURE_HOLDER " the same " KELVO_MEASURE_NOUN
    " as the body it was asked to " KELVO_MOTION_VERB ". Report this \u2014 a " KELVO_MOTION_NOUN
    " cannot change a body's " KELVO_MEASURE_NOUN "."};
constexpr MessageTemplate kMotionWrongScale{
    "kernel.answer_not_come_back_expected_amount",
    "The answer did not come back as " KELVO_MEASURE_HOLDER " the expected " KELVO_MEASURE_NOUN
    " for the body it was asked to " KELVO_MOTION_VERB
    ". Report this \u2014 a uniform " KELVO_MOTION_NOUN " multiplies a body's " KELVO_MEASURE_NOUN
    " by exactly {kind, select, "
    "solid {the cube of its factor} sheet {the square of its factor} other {its factor}}."};

#undef KELVO_MOTION_VERB
#undef KELVO_MOTION_NOUN
#undef KELVO_MEASURE_NOUN
#undef KELVO_MEASURE_HOLDER

constexpr MessageTemplate kMirrorNoGeometry{
    "kernel.mirror_needs_body_reflect_body_no",
    "A mirror needs a body to reflect and this body has no geometry"};
constexpr MessageTemplate kMirrorNotFinite{
    "kernel.mirror_plane_needs_finite_coordinates_millimetres",
    "A mirror plane needs finite coordinates in millimetres"};
constexpr MessageTemplate kMirrorNoNormal{
    "kernel.mirror_plane_needs_normal_direction_given",
    "A mirror plane needs a normal direction, and the one given has no length. Give the direction "
    "the plane faces, as a vector of any length."};
constexpr MessageTemplate kPlaceNoGeometry{
    "kernel.placement_needs_body_place_body_no",
    "A placement needs a body to place and this body has no geometry"};

constexpr MessageTemplate kTranslateNoGeometry{
    "kernel.pattern_needs_body_move_body_no", "A pattern needs a body to move and this body has no geometry"};
constexpr MessageTemplate kTranslateNotFinite{
    "kernel.pattern_step_needs_finite_coordinates_millimetres",
    "A pattern step needs finite coordinates in millimetres. Give the displacement from the body to the copy, as a "
    "vector."};
constexpr MessageTemplate kRotateNoGeometry{
    "kernel.pattern_needs_body_turn_body_no", "A pattern needs a body to turn and this body has no geometry"};
constexpr MessageTemplate kRotateNotFinite{
    "kernel.pattern_axis_needs_finite_coordinates_millimetres",
    "A pattern axis needs finite coordinates in millimetres and a finite angle"};
constexpr MessageTemplate kRotateNoDirection{
    "kernel.pattern_about_axis_needs_direction_turn",
    "A pattern about an axis needs a direction to turn about, and the one given has no length. Give the direction "
    "the axis runs in, as a vector of any length."};
constexpr MessageTemplate kScaleNoGeometry{
    "kernel.scale_needs_body_resize_body_no", "A scale needs a body to resize and this body has no geometry"};
constexpr MessageTemplate kScaleNotFinite{
    "kernel.scale_needs_finite_factor_centre_finite",
    "A scale needs a finite factor and a centre with finite coordinates in millimetres"};
constexpr MessageTemplate kScaleNotPositive{
    "kernel.scale_factor_greater_zero_zero_collapse",
    "A scale factor has to be greater than zero: zero would collapse the solid, and a negative factor is a "
    "reflection composed with a positive scale \u2014 mirror the body, then scale it."};

constexpr double kRelativeMeasureTolerance = 1e-9;

// The size check of a moved copy: more than nothing, and within a relative 1e-9 of the expected.
// A NaN fails every comparison and so the check.
bool measure_as_expected(double after, double expected, const MeasureKind& kind) {
  // An expected volume of 8000 may be off by 0.000008. Where the expected size is below the floor,
  // the floor sets the allowance, but `after` must still exceed it.
  return after > kind.floor &&
         std::fabs(after - expected) <= std::max(kind.floor, expected) * kRelativeMeasureTolerance;
}

// One slot per sub-shape of the result, holding a position in the source. Slots start at the
// source's count, which is one past its last position, so a slot the builder's records do not fill
// still reads as "no source".
PositionTable motion_table(SubShapeList source, SubShapeList result,
                           const BRepBuilderAPI_Transform& builder) {
  PositionTable table(result.size(), source.size());
  record_transformed_positions(builder, source, result, table);
  return table;
}

// gp_Ax3 takes its main direction before its X direction, hence z ahead of x. Y is not passed:
// gp_Ax3 derives it as right-handed, so a displacement between two such frames cannot mirror the
// body.
gp_Ax3 placement_axes(const PlaneFrame& frame, const gp_Dir& x, const gp_Dir& z) {
  return gp_Ax3(to_pnt(frame.origin), z, x);
}

}  // namespace

// The shared path of every motion. `factor` must be the scale held in `transformation`, since the
// size check trusts it: 1.0 for everything but a resize. `motion` picks the wording of the
// messages, and `history` may be null when the caller does not need the tables.
Solid apply_motion(const Solid& body, const gp_Trsf& transformation, std::string_view motion,
                   KernelError& error, MotionHistory* history, double factor) {
  const MessageArguments motion_argument = {{"motion", std::string(motion)}};
  if (!body.shape) {
    error.set(kMotionNoGeometry, motion_argument);
    return {};
  }
  return run_guarded(
      [&] {
        // Copies the geometry, so the moved body shares nothing with its source; this version of
        // the transform never copies a triangulation.
        BRepBuilderAPI_Transform builder(occt_shape(body.shape), transformation, Standard_True);
        // A builder can end undone without throwing, and asking it for its shape would then throw;
        // this gives the plainer refusal first.
        if (!builder.IsDone()) {
          error.set(kMotionNotDone, motion_argument);
          return Solid{};
        }
        const MeasureKind kind = measure_kind_of(body.shape.solidity());
        const TopoDS_Shape& moved = builder.Shape();
        // An exact comparison: the rigid motions pass the literal 1.0, and a scale by exactly 1
        // takes the same path as they do. A factor of 1.0000001 already counts as a resize and is
        // measured again.
        const bool rigid = factor == 1.0;
        // A gp_Trsf is an orthogonal map times its scale factor, so one of unit scale cannot
        // change a size: the copy keeps the source's (cached) measure instead of integrating again,
        // and only a source with nothing to measure still fails the check.
        const bool keeps_size = rigid && std::fabs(transformation.ScaleFactor()) == 1.0;
        const double before = cached_measure(body.shape, kind);
        const double after = keeps_size ? before : measure_shape(moved, kind);
        double expected = 1.0;
        // Multiplies by the factor once per dimension: a solid of 1000 cubic mm scaled by 2 is
        // expected at 8000, a sheet of 100 square mm at 400 and a curve of 10 mm at 20.
        for (int i = 0; i < kind.dimension; ++i) expected *= factor;
        expected *= before;
        if (!measure_as_expected(after, expected, kind)) {
          // `set` leaves `kind` alone, so it is assigned here to tell a wrong result from a
          // refused input.
          error.kind = KernelError::Kind::result_invalid;
          error.set(rigid ? kMotionChangedSize : kMotionWrongScale,
                    {{"motion", std::string(motion)}, {"kind", std::string(kind.word)}});
          return Solid{};
        }
        Solid result = wrap_shape(moved);
        // Keeps the size just checked with the copy, so moving that copy again can start from it
        // rather than integrate.
        store_measure(result.shape, kind, after);
        // An isometry moves every point alike and keeps every tolerance, so the source's verdict of
        // the whole-shape check holds for the copy: a mirrored or moved part is not checked again.
        if (keeps_size) {
          // Loaded and stored atomically, because a shape's verdict may be reached on another
          // thread while the body is being copied. A resized copy does not inherit the verdict.
          result.shape.impl()->validity.store(body.shape.impl()->validity.load(std::memory_order_acquire),
                                              std::memory_order_release);
        }
        // Only a rigid copy that keeps its handedness borrows the source's mesh; a reflection never
        // does, so without a history it needs no tables.
        if (history == nullptr && (!rigid || transformation.IsNegative())) return result;
        // The tables come from the builder's own records of what became what, so they must be made
        // while `builder` is alive. They list faces and edges in the order faces_of and edges_of
        // give them, the order the history's positions refer to.
        std::vector<std::uint64_t> faces = motion_table(faces_of(body.shape), faces_of(result.shape), builder);
        std::vector<std::uint64_t> edges = motion_table(edges_of(body.shape), edges_of(result.shape), builder);
        // Copied rather than moved, as the loan below still needs both tables. Vertices are looked
        // up for the history alone, since the loan does not use them.
        if (history != nullptr) {
          history->faces = faces;
          history->edges = edges;
          history->vertices =
              motion_table(vertices_of(body.shape), vertices_of(result.shape), builder);
        }
        // A rigid copy whose every face and edge came from the source is drawn from the source's
        // mesh rather than meshed again; a reflection is refused a loan by lend_mesh itself.
        const auto unmatched = [](const std::vector<std::uint64_t>& table, std::size_t source_count) {
          // `source_count` is the filler left by motion_table: for a body of 6 faces, entries 0 to
          // 5 name a source face and a 6 means none was found.
          return std::find(table.begin(), table.end(), source_count) != table.end();
        };
        if (rigid && !unmatched(faces, body.shape.face_count()) && !unmatched(edges, body.shape.edge_count())) {
          // The tables are moved away here, so nothing after this may read `faces` or `edges`.
          result.shape.impl()->loan = lend_mesh(body.shape, transformation, std::move(faces), std::move(edges));
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        // Open CASCADE failures from anywhere above end here, including those raised while
        // measuring or building the tables, and the half-made copy is dropped.
        error.set(kMotionRefused,
                  {{"motion", std::string(motion)}, {"because", failure_reason(failure)}});
        return Solid{};
      });
}

namespace {

// The public twins share these; a null history skips the bookkeeping.
Solid mirror_with(const Solid& body, const Vec3& point, const Vec3& normal, KernelError& error,
                  MotionHistory* history) {
  if (!body.shape) {
    error.set(kMirrorNoGeometry);
    return {};
  }
  // Tested before the direction is normalised, so that a NaN or infinite normal is reported as
  // such and not as one without length.
  if (!all_finite(point) || !all_finite(normal)) {
    error.set(kMirrorNotFinite);
    return {};
  }
  gp_Dir direction;
  if (!unit_direction(normal, direction)) {
    error.set(kMirrorNoNormal);
    return {};
  }
  // With a gp_Ax2 the mirror is the plane through `point` across `direction`; a gp_Ax1 would give
  // a half turn about a line instead. For a plane at z = 10 facing z, a point at z = 12 lands at z
  // = 8. The factor passed on is 1.0, as a reflection changes handedness but not size.
  gp_Trsf reflection;
  reflection.SetMirror(gp_Ax2(to_pnt(point), direction));
  return apply_motion(body, reflection, "mirror", error, history, 1.0);
}

// Moves the body so that it sits in `target` as it sat in `starting`.
Solid place_with(const Solid& body, const PlaneFrame& starting, const PlaneFrame& target,
                 KernelError& error, MotionHistory* history) {
  if (!body.shape) {
    error.set(kPlaceNoGeometry);
    return {};
  }
  gp_Dir from_x, from_y, from_z, to_x, to_y, to_z;
  // The target is looked at only once the starting frame has passed, so with two bad frames
  // `error` speaks of the starting one.
  if (!make_placement_frame(starting, "starting", from_x, from_y, from_z, error) ||
      !make_placement_frame(target, "target", to_x, to_y, to_z, error)) {
    return {};
  }
  gp_Trsf displacement;
  // From first, to second; swapped, the body would move the opposite way. With equal axes and
  // origins at (0, 0, 0) and (5, 0, 0), a point at (1, 0, 0) goes to (6, 0, 0).
  displacement.SetDisplacement(placement_axes(starting, from_x, from_z),
                               placement_axes(target, to_x, to_z));
  return apply_motion(body, displacement, "place", error, history, 1.0);
}

// Both checks and the turn's axis: a direction is usable from a length of 1e-7 on.
Solid rotate_with(const Solid& body, const Vec3& point, const Vec3& direction, double angle, KernelError& error,
                  MotionHistory* history) {
  if (!body.shape) {
    error.set(kRotateNoGeometry);
    return {};
  }
  if (!all_finite(point) || !all_finite(direction) || !std::isfinite(angle)) {
    error.set(kRotateNotFinite);
    return {};
  }
  gp_Dir unit;
  if (!unit_direction(direction, unit)) {
    error.set(kRotateNoDirection);
    return {};
  }
  // The angle is in radians and follows the right-hand rule about `direction`: pi/2 about z
  // through the origin takes (1, 0, 0) to (0, 1, 0). An angle of zero is accepted and gives a
  // plain copy.
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(to_pnt(point), unit), angle);
  return apply_motion(body, turn, "turn", error, history, 1.0);
}

Solid scale_with(const Solid& body, const Vec3& centre, double factor, KernelError& error, MotionHistory* history) {
  if (!body.shape) {
    error.set(kScaleNoGeometry);
    return {};
  }
  if (!all_finite(centre) || !std::isfinite(factor)) {
    error.set(kScaleNotFinite);
    return {};
  }
  // Zero and negative factors stop here, so a scale does not reach apply_motion as a reflection.
  if (!(factor > 0.0)) {
    error.set(kScaleNotPositive);
    return {};
  }
  // A positive factor below Open CASCADE's resolution makes the transformation itself throw.
  const std::optional<gp_Trsf> resize = run_guarded(
      [&]() -> std::optional<gp_Trsf> {
        // `centre` stays where it is and all else moves away from or towards it: with the centre
        // at (10, 0, 0) and a factor of 2, (12, 0, 0) goes to (14, 0, 0).
        gp_Trsf scaling;
        scaling.SetScale(to_pnt(centre), factor);
        return scaling;
      },
      [&](const Standard_Failure& failure) -> std::optional<gp_Trsf> {
        error.set(kMotionRefused, {{"motion", std::string("scale")}, {"because", failure_reason(failure)}});
        return std::nullopt;
      });
  // `error` was already filled by the failure handler above.
  if (!resize) return {};
  return apply_motion(body, *resize, "scale", error, history, factor);
}

}  // namespace

// Both public forms of the move end here. A displacement of zero is accepted, unlike an axis or
// normal without length, and still gives a separate copy of the geometry.
Solid translate_body(const Solid& body, const Vec3& displacement, KernelError& error, MotionHistory* history) {
  if (!body.shape) {
    error.set(kTranslateNoGeometry);
    return {};
  }
  if (!all_finite(displacement)) {
    error.set(kTranslateNotFinite);
    return {};
  }
  gp_Trsf slide;
  slide.SetTranslation(gp_Vec(to_xyz(displacement)));
  return apply_motion(body, slide, "move", error, history, 1.0);
}

// A null history does not skip the face and edge tables here, because a slide is rigid and may
// borrow the source's mesh through them.
Solid translate_body(const Solid& body, const Vec3& displacement, KernelError& error) {
  return translate_body(body, displacement, error, nullptr);
}

Solid translate_body_with_history(const Solid& body, const Vec3& displacement, KernelError& error,
                                  MotionHistory& history) {
  // Emptied before anything is checked, so a call refused early does not leave positions from a
  // previous motion behind.
  history = MotionHistory{};
  return translate_body(body, displacement, error, &history);
}

Solid rotate_body(const Solid& body, const Vec3& point, const Vec3& direction, double angle, KernelError& error,
                  MotionHistory& history) {
  history = MotionHistory{};
  return rotate_with(body, point, direction, angle, error, &history);
}

Solid scale_body(const Solid& body, const Vec3& centre, double factor, KernelError& error, MotionHistory& history) {
  history = MotionHistory{};
  return scale_with(body, centre, factor, error, &history);
}

// With no history a reflection returns before any table is built, which makes this cheaper than
// its twin below.
Solid mirror_body(const Solid& body, const Vec3& point, const Vec3& normal, KernelError& error) {
  return mirror_with(body, point, normal, error, nullptr);
}

Solid mirror_body_with_history(const Solid& body, const Vec3& point, const Vec3& normal,
                               KernelError& error, MotionHistory& history) {
  history = MotionHistory{};
  return mirror_with(body, point, normal, error, &history);
}

// Like a move, a placement still builds the face and edge tables for the mesh loan; only the
// vertex table is saved.
Solid place(const Solid& body, const PlaneFrame& starting, const PlaneFrame& target,
            KernelError& error) {
  return place_with(body, starting, target, error, nullptr);
}

Solid place_with_history(const Solid& body, const PlaneFrame& starting, const PlaneFrame& target,
                         KernelError& error, MotionHistory& history) {
  history = MotionHistory{};
  return place_with(body, starting, target, error, &history);
}

}  // namespace kelvo::kernel
