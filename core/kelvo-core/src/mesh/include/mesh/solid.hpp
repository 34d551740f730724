#pragma once
// A closed triangle mesh as a solid for booleans, plane cuts and volume pieces. Coordinates are
// exact inside (so a chain of operations never re-reads rounded, possibly self-intersecting,
// intermediate results) and doubles only where triangles come in and go out. Values are immutable
// and cheap to copy; every operation runs on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::mesh {

// Why a solid could not be made. The numbers are the ones the boolean's failure texts select on.
enum class SolidStatus : std::int32_t {
  ok = 0,
  non_finite_vertex = 1,
  not_manifold = 2,  // not one closed, consistently wound skin, or it passes through itself
  result_too_large = 12,
  boolean_failed = 13,  // the boolean gave no closed result, even after a nudge
  stopped = 14,         // its stop token was asked before it was made
};

// Triangles with their equal positions made one vertex: positions in first-seen order (-0.0 read
// as 0.0, every distinct position kept), triangles naming a missing vertex or with two corners on
// one vertex dropped (as are one or two trailing indices), and every triangle turned over when the
// whole encloses a negative volume.
struct WeldedTriangles {
  Triangles triangles;
  bool turned_over = false;
};
WeldedTriangles weld_triangles(const Triangles& triangles);

struct SolidData;

class Solid {
 public:
  Solid();  // the empty solid: status ok, no triangles

  // Welded as weld_triangles does, then checked: a coordinate that is not finite, an edge not used
  // once in each direction or surfaces nested the wrong way, or more than 2^31 vertices or
  // triangles, give a solid with that status and nothing in it. `known` is what is known of the
  // triangles passing through themselves (self_intersection_of, or built so): passes_through gives
  // status not_manifold, and clean spares every boolean on the solid the library's own check.
  static Solid from_triangles(const Triangles& triangles, SelfIntersection known = SelfIntersection::unknown);
  static Solid failed(SolidStatus status);

  // Doubles again, -0.0 as 0.0, welded as weld_triangles does: points the rounding made equal are
  // one vertex, and an edge between them is gone with its two triangles. The same solid gives the
  // same bytes on every run: points in coordinate order, triangles in order after them.
  Triangles to_triangles() const;

  SolidStatus status() const;
  // clean when read from triangles known clean, or made by booleans, cuts, motions and pieces of
  // solids that all were, since every operation is exact; otherwise unknown. A boolean has the
  // library check, near the cut, only the operands not known clean: on a large operand the check
  // costs several times the boolean.
  SelfIntersection self_intersection() const;
  bool empty() const;  // no triangles (a failed solid is empty too)
  double volume() const;
  Box bounds() const;  // all zero when empty
  std::uint64_t triangle_count() const;

  // Carried by `motion`; a motion that mirrors turns every triangle over so the solid stays
  // outward facing.
  Solid transformed(const RigidMotion& motion) const;

  // The separate solids it holds, each with the voids inside it (grouped by the volume they
  // enclose, so a cavity's inner skin stays with the shell around it), in a fixed order.
  std::vector<Solid> decompose() const;

  // The part on the normal's side of the plane dot(unit_normal, x) = offset, then the part on the
  // other side; each capped flat where the plane passed.
  std::pair<Solid, Solid> split_by_plane(const Vec3& unit_normal, double offset) const;

  // The volumes it holds sorted, without cutting, into `groups` solids by where they lie: each goes
  // to the group `group_of` gives one of its corners (held below `groups`). For volumes each known
  // to lie wholly in one region of space.
  std::vector<Solid> grouped_by(const std::function<std::size_t(const Vec3&)>& group_of, std::size_t groups) const;

  const SolidData* data() const { return data_.get(); }

 private:
  explicit Solid(std::shared_ptr<const SolidData> data);
  friend Solid solid_from_data(std::shared_ptr<const SolidData> data);

  std::shared_ptr<const SolidData> data_;
};

enum class SolidOperation : std::uint8_t { join, cut, intersect };

// a join, cut or intersect b. An input that turns out to pass through itself gives status
// not_manifold; a result that is not closed is retried once with b nudged by a billionth of the
// boxes' diagonal, then given status boolean_failed. A failed input gives a failed result with
// its status. Other library failures are thrown as std::exception.
Solid solid_boolean(const Solid& a, const Solid& b, SolidOperation operation);

// The union of all: a balanced tree of joins over the solids ordered along a space-filling curve,
// where solids whose boxes meet nothing are set side by side without a boolean. No solids: the
// empty solid. Once `stop` is asked, or the bounds lent to this thread are reached
// (stopping.hpp), no join begins, and the result is failed with status stopped.
Solid solid_union(std::vector<Solid> solids, std::stop_token stop = {});

// Solids that do not meet, as one, without a boolean: the caller knows they do not. A failed one
// gives its failure.
Solid side_by_side(const std::vector<Solid>& solids);

// Whether the welded triangles pass through themselves: checked in inexact arithmetic, which is
// many times faster and enough to decide which input a failed boolean should be blamed on. Skins
// touching at a corner count as passing through, as they do for the corefinement that failed.
bool triangles_self_intersect(const Triangles& triangles);

// The same check, for what comes into the model: whether one closed skin, welded, passes through
// itself (a sliver does, lying along its neighbours). Unknown for triangles that are no closed
// skin or have a coordinate that is not finite, which every boolean refuses anyway, and for skins
// touching at a corner, which the check would take for a crossing: corefinement decides those
// where they meet the other operand. Unknown too once the bounds lent to this thread say to stop
// (stopping.hpp): its caller asks them.
SelfIntersection self_intersection_of(const Triangles& triangles);

// How many whole-mesh self-intersection checks (either of the two above) this process has run.
std::uint64_t self_intersection_checks();

}  // namespace kelvo::mesh
