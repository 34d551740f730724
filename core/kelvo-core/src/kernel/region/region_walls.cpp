/*
 * Builds thin-walled solids from a region by giving its boundary loops walls between two offsets,
 * then extruding or revolving them. The extrusion sweeps its walls on the XOY plane and places the
 * joined result on the region's frame last, while the revolve turns separate wall regions and keys
 * the joined faces afresh. Both start from the first wall, fuse the others in one at a time and
 * require the union to be a whole solid. Histories are tracked only when the caller passes one,
 * and must follow every union before they are applied to the final solid.
 */
#include "kernel/region_walls.hpp"

#include <BRepAlgoAPI_Fuse.hxx>
#include <Geom_Plane.hxx>
#include <gp.hxx>

#include <cmath>

#include "extrusion/extrusion_checks.hpp"
#include "extrusion/flat_sweep.hpp"
#include "kernel/kernel.hpp"
#include "kernel/revolve.hpp"
#include "naming/face_keys.hpp"
#include "naming/origin_capture.hpp"
#include "naming/prism_faces.hpp"
#include "region/region_face.hpp"
#include "region/thin_walls.hpp"
#include "revolve/revolve_checks.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kThinExtrusionNotFinite{
    "kernel.thin_extrusion_start_end_wall_edges",
    "A thin extrusion's start, end and wall edges must all be finite numbers"};
constexpr MessageTemplate kWallFaceNotBuilt{"kernel.not_build_face_wall",
                                            "The geometry kernel could not build a face for that wall"};
constexpr MessageTemplate kWallNotSwept{"kernel.not_sweep_wall",
                                        "The geometry kernel could not sweep that wall"};
constexpr MessageTemplate kWallsNotJoined{"kernel.not_join_region_walls",
                                          "The geometry kernel could not join that region's walls"};
constexpr MessageTemplate kWallsCross{"kernel.walls_cross_each_other_rather_enclosing",
                                      "Those walls cross each other rather than enclosing a solid"};
constexpr MessageTemplate kWallWithoutVolume{"kernel.wall_swept_shape_no_volume",
                                             "That wall swept into a shape with no volume"};
constexpr MessageTemplate kWallsRevolvedWithoutVolume{
    "kernel.walls_revolved_shape_no_volume", "Those walls revolved into a shape with no volume"};
constexpr MessageTemplate kThinExtrusionRefused{
    "kernel.refused_thin_extrusion", "The geometry kernel refused that thin extrusion{because}"};
constexpr MessageTemplate kThinRevolveRefused{
    "kernel.refused_thin_revolve", "The geometry kernel refused that thin revolve{because}"};

// An angular tolerance in radians: faces and edges merge in the simplification only when their
// directions agree almost exactly.
constexpr double kWallJoinTolerance = 1e-12;

// Joins one more wall into the walls so far; the histories of both, when tracked, follow the
// union and the wall's entries are appended. A null shape with `error` set when the union fails.
TopoDS_Shape join_wall(const TopoDS_Shape& joined, const TopoDS_Shape& wall,
                       TrackedShapes* joined_history, TrackedShapes* wall_history,
                       KernelError& error) {
  BRepAlgoAPI_Fuse fuse;
  if (!run_common(fuse, joined, wall)) {
    error.set(kWallsNotJoined);
    return {};
  }
  // Once, after the union: building again would discard the simplification.
  fuse.SimplifyResult(Standard_True, Standard_True, kWallJoinTolerance);
  // This has to come after the simplification, whose merges the builder adds to its own history.
  // Both histories go through the same builder before being combined, and the wall's is used up by
  // the move.
  if (joined_history != nullptr && wall_history != nullptr) {
    carry_history_through_builder(*joined_history, fuse);
    carry_history_through_builder(*wall_history, fuse);
    append_tracked(*joined_history, std::move(*wall_history));
  }
  return fuse.Shape();
}

bool walls_enclose_solid(const TopoDS_Shape& shape, KernelError& error) {
  if (whole_solid(shape)) return true;
  error.kind = KernelError::Kind::result_invalid;
  error.set(kWallsCross);
  return false;
}

// Each wall region numbers its own curves, so its history has to be put back in terms of the
// original region through that wall's own table. This must happen before histories are joined,
// since afterwards the entries of different walls can no longer be told apart.
void remap_wall_history(NamingHistory& history, const std::vector<IndexList>& curve_origins) {
  remap_wall_origins(history.faces, curve_origins);
  remap_wall_origins(history.edges, curve_origins);
  remap_wall_origins(history.vertices, curve_origins);
}

}  // namespace

Solid thin_extrude(const Region& region, double inner, double outer, double start, double end,
                   KernelError& error, NamingHistory* history) {
  return thin_extrude_impl(region, inner, outer, start, end, error, history);
}

Solid thin_extrude_impl(const Region& region, double inner, double outer, double start,
                        double end, KernelError& error, NamingHistory* history) {
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(inner) ||
      !std::isfinite(outer)) {
    error.set(kThinExtrusionNotFinite);
    return {};
  }
  const double travel = end - start;
  // The negated comparison also refuses NaN. Travel may be negative, as only its size is checked.
  if (!(std::fabs(travel) >= kMinimumLength)) {
    error.set(kExtrusionTooShort, {{"minimum", stream_number_text(kMinimumLength)}});
    return {};
  }
  // The offsets are ordered, not just apart: inner -1 with outer 1 is a wall 2 thick, while inner
  // 2 with outer -1 gives -3 and is refused.
  if (!(outer - inner >= kMinimumLength)) {
    error.set(kWallTooThin, {{"minimum", stream_number_text(kMinimumLength)}});
    return {};
  }
  // Evaluation stops at the first check that fails, so the error describes that one alone.
  if (!check_length(std::fabs(travel), "extrusion_distance", error) ||
      !check_length(outer - inner, "wall_thickness", error) ||
      !region_wallable(region, "extrude", error) || !region_frame_usable(region.frame, error)) {
    return {};
  }
  return run_guarded(
      [&]() -> Solid {
        // Every wall is built on this fixed plane; the region's frame and the start distance enter
        // only in place_flat_sweep, which is why the sweep below uses travel alone.
        const Handle(Geom_Plane) plane = new Geom_Plane(gp::XOY());
        const bool tracking = history != nullptr;
        const std::vector<const std::vector<Curve2d>*> loops = region_loops(region);
        TopoDS_Shape joined;
        TrackedShapes joined_history;
        // The region-wide index of the current loop's first curve. With an outer loop of 4 curves
        // and holes of 3 and 1, the loops begin at 0, 4 and 7, the same outer-first order
        // region_loops gives.
        std::uint64_t position = 0;
        for (std::size_t i = 0; i < loops.size(); ++i) {
          LoopWall loop;
          if (!offset_loop_wall(*loops[i], i > 0, inner, outer, position, plane, tracking, loop,
                                error)) {
            return {};
          }
          position += loops[i]->size();
          const TopoDS_Face face =
              flat_face(plane, loop.outer_edge, &loop.inner_edge, kWallFaceNotBuilt, error);
          if (face.IsNull()) return {};
          const auto prism = sweep_flat_face(face, travel, kWallNotSwept, error);
          if (!prism) return {};
          TrackedShapes wall_history;
          if (tracking) {
            capture_prism_history(*prism, loop.origins, {true, false}, {false, true},
                                  wall_history);
          }
          // The first wall has nothing to be fused with, so it becomes the starting shape and its
          // history the starting history.
          if (i == 0) {
            joined = prism->Shape();
            joined_history = std::move(wall_history);
            continue;
          }
          joined = join_wall(joined, prism->Shape(), tracking ? &joined_history : nullptr,
                             tracking ? &wall_history : nullptr, error);
          if (joined.IsNull()) return {};
        }
        // Tested once all loops are in, and for a single loop as well.
        if (!walls_enclose_solid(joined, error)) return {};
        return place_flat_sweep(joined, region.frame, start, travel,
                                tracking ? &joined_history : nullptr, history, kWallWithoutVolume,
                                error);
      },
      [&](const Standard_Failure& failure) {
        error.set(kThinExtrusionRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid thin_revolve(const Region& region, double inner, double outer, Vec3 axis_point,
                   Vec3 axis_direction, double start, double end, KernelError& error,
                   NamingHistory* history) {
  return thin_revolve_impl(region, inner, outer, axis_point, axis_direction, start, end, error,
                           history);
}

// The caller's history is written only on the two successful paths, so a call that returns early
// with an empty solid leaves it as it was.
Solid thin_revolve_impl(const Region& region, double inner, double outer, const Vec3& axis_point,
                        const Vec3& axis_direction, double start, double end,
                        KernelError& error, NamingHistory* history) {
  return run_guarded(
      [&]() -> Solid {
        const bool tracking = history != nullptr;
        const std::vector<WallRegion> walls =
            thin_wall_regions(region, inner, outer, tracking, error);
        if (walls.empty()) return {};
        std::vector<Solid> turned;
        // Sized up front so that entry i belongs to wall i, even when nothing is tracked and the
        // entries stay empty.
        std::vector<NamingHistory> histories(walls.size());
        turned.reserve(walls.size());
        for (std::size_t i = 0; i < walls.size(); ++i) {
          turned.push_back(revolve_impl(walls[i].region, axis_point, axis_direction, start, end,
                                        error, tracking ? &histories[i] : nullptr));
          if (turned.back().empty()) return {};
          if (tracking) remap_wall_history(histories[i], walls[i].curve_origins);
        }
        // A lone wall needs no union, so its solid and remapped history are returned as the
        // revolve made them, and none of the face keying below runs.
        if (walls.size() == 1) {
          if (tracking) *history = std::move(histories.front());
          return turned.front();
        }
        TopoDS_Shape joined = occt_shape(turned.front().shape);
        TrackedShapes joined_history;
        // The union works on shapes, so each solid's history is first turned into entries tied to
        // its shapes, which join_wall can then carry along.
        if (tracking) joined_history = solid_history_entries(turned.front(), histories.front());
        for (std::size_t i = 1; i < walls.size(); ++i) {
          TrackedShapes wall_history;
          if (tracking) wall_history = solid_history_entries(turned[i], histories[i]);
          joined = join_wall(joined, occt_shape(turned[i].shape),
                             tracking ? &joined_history : nullptr,
                             tracking ? &wall_history : nullptr, error);
          if (joined.IsNull()) return {};
        }
        if (!walls_enclose_solid(joined, error)) return {};
        // The union has its own faces, so the keys given to the separate walls no longer serve.
        // The axis and the profile's angle about it are worked out again here to key the joined
        // faces.
        RevolveAxis axis;
        if (!axis_in_plane(region.frame, axis_point, axis_direction, axis, error)) return {};
        gp_Pnt base;
        gp_Dir normal;
        // Only the face matters here; base and normal are filled because make_region_face requires
        // them. The zero offset keeps the profile on its own plane, and the first wall stands for
        // all of them.
        const TopoDS_Face first_face =
            make_region_face(walls.front().region, 0.0, base, normal, error, nullptr);
        if (first_face.IsNull()) return {};
        const double profile_angle = profile_angle_of(first_face, axis.frame);
        std::vector<TopoDS_Face> faces = explored_faces(joined);
        if (faces.empty()) {
          error.set(kWallsRevolvedWithoutVolume);
          return {};
        }
        std::vector<FaceKey> keys;
        keys.reserve(faces.size());
        for (const TopoDS_Face& face : faces) {
          // One axis frame, profile angle and pair of ends serves every face, so keys from
          // different walls can be compared with each other.
          keys.push_back(revolve_face_key(face, axis.frame, profile_angle, start, end));
        }
        // Keys match faces by position, so they are computed before the faces are moved away. The
        // tracked shapes are applied last because they need the finished solid.
        Solid solid = wrap_faces_by_key(joined, std::move(faces), keys, kSweepCapLabels);
        if (tracking) apply_tracked_shapes(joined_history, solid, *history);
        return solid;
      },
      [&](const Standard_Failure& failure) {
        error.set(kThinRevolveRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
