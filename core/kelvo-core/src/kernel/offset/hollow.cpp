#include "kernel/hollow.hpp"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "kernel/kernel.hpp"
#include "kernel/separation.hpp"
#include "naming/edit_history.hpp"
#include "offset/collapsed_faces.hpp"
#include "offset/offset_lineage.hpp"
#include "offset/offset_skin.hpp"
#include "offset/separate_solid_walls.hpp"
#include "offset/thin_wall.hpp"
#include "shape/library_turn.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kHollowNeedsSolid{
    "kernel.hollow_needs_solid_hollow_out_body",
    "A hollow needs a solid to hollow out and this body has no geometry"};
constexpr MessageTemplate kHollowMiddleNotPositive{
    "kernel.middle_wall_straddles_skin_thickness_size_2",
    "A middle wall straddles the skin, so its thickness is a size rather than a direction and "
    "must be a positive number of millimetres. Hollow inward or outward if you meant one side."};
constexpr MessageTemplate kHollowMiddleBelowTwice{
    "kernel.middle_wall_built_half_each_side",
    "A middle wall is built half to each side, so its thickness must be at least twice the "
    "modelling tolerance \u2014 {minimum} mm. Use a thicker wall, or hollow to one side."};
constexpr MessageTemplate kHollowPieceRefused{
    "kernel.piece_could_not_take_wall",
    "The body is in {pieces} separate pieces and piece {piece} could not take that wall - "
    "{reason}"};
constexpr MessageTemplate kHollowPiecesCollide{
    "kernel.body_separate_pieces_wall_thick_grown",
    "The body is in {pieces} separate pieces and a wall that thick grown outward makes piece "
    "{piece} and piece {piece2} run into each other. Use a thinner wall, or hollow inward."};
constexpr MessageTemplate kHollowNoSkin{
    "kernel.wall_too_thick_offsetting_skin_far",
    "That wall is too thick for the geometry \u2014 offsetting the skin that far did not produce "
    "a solid at all. Use a thinner wall."};
constexpr MessageTemplate kHollowWallMeetsItself{
    "kernel.wall_too_thick_wall_meet_itself",
    "That wall is too thick for the geometry \u2014 the wall would meet itself and there would be "
    "nothing left to hollow. Use a thinner wall."};
constexpr MessageTemplate kHollowNoCavity{
    "kernel.wall_left_body_solid_hollow_came",
    "That wall left the body solid \u2014 the hollow came out with no cavity in it at all. Use a "
    "thinner wall."};
constexpr MessageTemplate kHollowSeveralPieces{
    "kernel.hollow_came_back_pieces_rather_use",
    "That hollow came back in {pieces} pieces rather than one. Use a thinner wall."};
constexpr MessageTemplate kHollowRefused{"kernel.refused_hollow",
                                         "The geometry kernel refused that hollow{because}"};

// A middle wall straddles the skin, so each half must itself reach the modelling tolerance.
constexpr double kSmallestMiddleWall = 2e-6;
// Volumes closer than this (relative, or absolute for tiny bodies) mean nothing was cut away.
constexpr double kCavityRelativeVolume = 1e-9;
constexpr double kCavityVolumeFloor = 1e-18;

// How much the wall takes outward and inward of the skin, in mm; 0 leaves that skin where it is.
struct HollowSides {
  double outward = 0.0;
  double inward = 0.0;
};

Solid refuse_wall(KernelError& error, const MessageTemplate& refusal,
                  MessageArguments arguments = {}) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(refusal, std::move(arguments));
  return {};
}

bool has_shape_to_hollow(const Solid& solid, KernelError& error) {
  if (!occt_shape(solid.shape).IsNull()) return true;
  error.set(kHollowNeedsSolid);
  return false;
}

std::vector<TopoDS_Shape> skin_sub_shapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, kind, map);
  return {map.cbegin(), map.cend()};
}

// One skin of a wall: the body's own (no builder, the body's canonical lists), or its offset with
// the builder that made it. The history traces every element by identity, so an offset skin's
// lists need no canonical order.
struct HollowSkin {
  BRepOffsetAPI_MakeOffsetShape builder;
  TopoDS_Shape shape;
  bool offset = false;
  std::vector<TopoDS_Shape> faces, edges, vertices;

  void make(const Shape& body, double distance) {
    if (distance == 0.0) {
      shape = occt_shape(body);
      return;
    }
    offset = true;
    shape = close_offset_shell(offset_skin(builder, occt_shape(body), distance));
  }

  HollowOperand operand(const Shape& body) {
    if (!offset) return {std::nullopt, faces_of(body), edges_of(body), vertices_of(body)};
    faces = skin_sub_shapes(shape, TopAbs_FACE);
    edges = skin_sub_shapes(shape, TopAbs_EDGE);
    vertices = skin_sub_shapes(shape, TopAbs_VERTEX);
    return {BuilderHistory(builder), faces, edges, vertices};
  }
};

// Whether a wall reaching this far inward has no room in the piece: every point of it lies nearer
// the skin than half its box's thinnest side, so an inner skin that far in encloses nothing. The
// offset builder takes minutes to find that out on a curved part; this is said at once.
bool no_room_inward(const Solid& solid, double inward) {
  if (!(inward > 0.0)) return false;
  const Box box = bounding_box_or_zero(solid.shape);
  const double thinnest = std::min({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  return thinnest > 0.0 && 2.0 * inward >= thinnest;
}

// One wall: the outer skin's solid less the inner skin's.
Solid hollow_piece(const Solid& solid, HollowSides sides, KernelError& error,
                   HollowHistory* history) {
  if (!has_shape_to_hollow(solid, error)) return {};
  if (no_room_inward(solid, sides.inward)) return refuse_wall(error, kHollowWallMeetsItself);
  const LibraryTurn turn("the hollowing", error);
  if (!turn.taken()) return {};
  return run_guarded(
      [&]() -> Solid {
        // The offset builders widen the tolerances of the shape they are given, in place: they get a
        // copy of the body's, whose elements stand in the body's order, so the history's indices
        // still name the body's elements.
        const Shape own = unshared_copy(solid.shape);
        HollowSkin outer, inner;
        outer.make(own, sides.outward);
        inner.make(own, -sides.inward);
        if (outer.shape.IsNull() || inner.shape.IsNull()) return refuse_wall(error, kHollowNoSkin);
        BRepAlgoAPI_Cut cut;
        const bool done = run_common(cut, outer.shape, inner.shape);
        const std::vector<double> volumes = done ? solid_volumes(cut.Shape()) : std::vector<double>{};
        const auto over = [&](double floor) {
          return std::count_if(volumes.begin(), volumes.end(), [&](double v) { return v > floor; });
        };
        if (over(kSmallestSolidVolume) == 0) return refuse_wall(error, kHollowWallMeetsItself);
        const double before = volume_of(occt_shape(solid.shape));
        const double after = std::accumulate(volumes.begin(), volumes.end(), 0.0);
        if (std::abs(after - before) <=
            std::max(std::abs(before) * kCavityRelativeVolume, kCavityVolumeFloor)) {
          return refuse_wall(error, kHollowNoCavity);
        }
        const std::uint64_t pieces = over(kCavityVolumeFloor);
        if (pieces != 1) {
          return refuse_wall(error, kHollowSeveralPieces, {{"pieces", pieces}});
        }
        Solid result = wrap_shape(cut.Shape());
        if (history != nullptr) {
          capture_hollow_history(outer.operand(own), inner.operand(own), cut, own, result.shape, *history);
        }
        return without_collapsed_faces(std::move(result), history);
      },
      [&](const Standard_Failure& failure) {
        // A history is filled only on success; a failure while tracing it leaves none.
        if (history != nullptr) *history = HollowHistory{};
        error.set(kHollowRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// Each separate solid of the body gets its own wall; the walls are put back as one body.
Solid hollow_pieces(const Solid& solid, HollowSides sides, KernelError& error,
                    HollowHistory* history) {
  // A body of one solid is one piece: taking it apart would measure and wrap it for nothing.
  if (count_solids(occt_shape(solid.shape)) < 2) return hollow_piece(solid, sides, error, history);
  KernelError split_error;
  std::vector<LumpOrigins> origins;
  const std::vector<Solid> pieces = separate_solids(solid.shape, split_error, origins);
  if (split_error.reports_failure() || pieces.size() < 2 || origins.size() != pieces.size()) {
    return hollow_piece(solid, sides, error, history);
  }
  const std::uint64_t count = pieces.size();
  std::vector<Solid> walls;
  std::vector<HollowHistory> histories(history != nullptr ? pieces.size() : 0);
  for (std::size_t m = 0; m < pieces.size(); ++m) {
    KernelError piece_error;
    walls.push_back(hollow_piece(pieces[m], sides, piece_error,
                                 history != nullptr ? &histories[m] : nullptr));
    if (piece_error.reports_failure()) {
      record_inner_failure(error, piece_error, kHollowPieceRefused,
                          {{"pieces", count}, {"piece", std::uint64_t{m + 1}}});
      return {};
    }
  }
  return run_guarded(
      [&]() -> Solid {
        // Grown outward, neighbouring walls can reach into each other; eaten inward they cannot.
        if (sides.outward > 0.0) {
          if (const auto pair = first_overlapping_walls(walls)) {
            return refuse_wall(error, kHollowPiecesCollide,
                               {{"pieces", count},
                                {"piece", std::uint64_t{pair->first + 1}},
                                {"piece2", std::uint64_t{pair->second + 1}}});
          }
        }
        Solid result = wrap_shape(compound_of_walls(walls));
        if (history != nullptr) {
          merge_piece_histories(solid.shape, walls, histories, origins, result.shape, *history);
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        // A history is filled only on success; a failure while tracing it leaves none.
        if (history != nullptr) *history = HollowHistory{};
        error.set(kHollowRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// Only what the builders made of the wall: a request refused before them is not about its thickness.
bool built_and_refused(const KernelError& error) {
  return error.kind == KernelError::Kind::result_invalid || error.key == kHollowRefused.id;
}

}  // namespace

Solid hollow_body(const Solid& solid, double thickness, KernelError& error,
                  HollowHistory& history) {
  history = HollowHistory{};
  if (!has_shape_to_hollow(solid, error)) return {};
  if (!check_length(std::abs(thickness), "hollow_wall_thickness", error)) return {};
  const auto sides_of = [](double wall) {
    return wall > 0.0 ? HollowSides{wall, 0.0} : HollowSides{0.0, -wall};
  };
  Solid result = hollow_pieces(solid, sides_of(thickness), error, &history);
  if (built_and_refused(error)) refuse_as_too_thin(thickness, error, [&](double probe) {
    KernelError probe_error;
    return !hollow_pieces(solid, sides_of(probe), probe_error, nullptr).empty() &&
           !probe_error.reports_failure();
  });
  return result;
}

Solid hollow_body_middle(const Solid& solid, double thickness, KernelError& error,
                         HollowHistory& history) {
  history = HollowHistory{};
  if (!has_shape_to_hollow(solid, error)) return {};
  if (!(thickness > 0.0) || !std::isfinite(thickness)) {
    error.set(kHollowMiddleNotPositive);
    return {};
  }
  if (!check_length(thickness, "middle_hollow_wall_thickness", error)) return {};
  if (thickness < kSmallestMiddleWall) {
    error.set(kHollowMiddleBelowTwice, {{"minimum", stream_number_text(kSmallestMiddleWall)}});
    return {};
  }
  Solid result = hollow_pieces(solid, {thickness * 0.5, thickness * 0.5}, error, &history);
  if (built_and_refused(error)) refuse_as_too_thin(thickness, error, [&](double probe) {
    KernelError probe_error;
    return !hollow_pieces(solid, {probe * 0.5, probe * 0.5}, probe_error, nullptr).empty() &&
           !probe_error.reports_failure();
  });
  return result;
}

}  // namespace kelvo::kernel
