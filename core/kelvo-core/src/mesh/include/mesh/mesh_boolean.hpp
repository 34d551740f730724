#pragma once
// Booleans and plane cuts of triangle meshes as solids, the failure texts they give, and the two
// helpers that pin a failure on the fewest inputs. Nothing here touches a document: the commands
// that call these turn a failed result into a refusal.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/reason.hpp"
#include "mesh/solid.hpp"

namespace kelvo::mesh {

// A fresh result: not ok, no input blamed, no reason, no pieces, base volume 0. Ok with no pieces
// is a valid outcome: the operation left nothing.
struct MeshBooleanResult {
  bool ok = false;
  std::int32_t failed_input = -1;  // 0 the base, k the k-th tool; -1 when no input was refused
  Reason reason;
  std::vector<Triangles> pieces;  // largest volume first
  std::vector<double> volumes;    // mm3, in the order of `pieces`
  double base_volume = 0.0;       // mm3, before the operation
};

// The operation codes: any other value intersects.
enum : std::int32_t { mesh_join = 0, mesh_cut = 1, mesh_intersect = 2 };

// A base for several booleans, read as a solid once, when the first of them asks. It refers to the
// triangles, which must outlive it.
class MeshBase {
 public:
  explicit MeshBase(const Triangles& triangles) : triangles_(triangles) {}

  const Triangles& triangles() const { return triangles_; }
  // The library's failures are thrown from here, and the reading is tried again next time. `known`
  // is what is known of the triangles passing through themselves when they are first read: known
  // clean, no boolean on the solid checks it again.
  const Solid& solid(SelfIntersection known = SelfIntersection::unknown) const;

 private:
  const Triangles& triangles_;
  mutable std::optional<Solid> solid_;
};

// Each operation below takes what its caller knows of whether each input passes through itself:
// `known` holds the base's answer, then each tool's in order; an answer past its end is unknown. An
// input known to pass through itself is refused, blamed, before anything is built. An unknown
// answer is worked out (self_intersection_of) before the operation runs and written back into
// `known`, for the caller to keep; an input found to pass through itself is refused the same way.
// Should the library still find one passing through itself, the input it then blames is not
// written back: that check also counts corners where skins touch. Several operations on one
// MeshBase handed the same `known` read the base and work out its answer once between them.

// The tools united into one, then joined to, cut from or intersected with the base. A join keeps
// its result whole; a cut or an intersect gives each separate solid (with the voids inside it) as
// a piece. Once `stop` is asked no further step begins and the result is not ok (stopping.hpp);
// the corefinement under way, or a self-intersection check, runs to its end first.
MeshBooleanResult mesh_boolean(const Triangles& base, const std::vector<Triangles>& tools, std::int32_t operation,
                               std::span<SelfIntersection> known = {}, std::stop_token stop = {});
MeshBooleanResult mesh_boolean(const MeshBase& base, const std::vector<Triangles>& tools, std::int32_t operation,
                               std::span<SelfIntersection> known = {}, std::stop_token stop = {});
// The base minus the union of the tools, as one piece at most, never taken apart.
MeshBooleanResult mesh_subtract_tools(const Triangles& base, const std::vector<Triangles>& tools,
                                      std::span<SelfIntersection> known = {});
MeshBooleanResult mesh_subtract_tools(const MeshBase& base, const std::vector<Triangles>& tools,
                                      std::span<SelfIntersection> known = {});

// The connected solids on both sides of the plane through `point` facing `normal`, largest first;
// fragments of at most a billionth of the mesh's volume (of 1 mm3 under that) are dropped.
MeshBooleanResult mesh_split(const Triangles& triangles, const Vec3& point, const Vec3& normal,
                             std::span<SelfIntersection> known = {});

// "mesh.boolean.unreadable" for a status that is not ok.
void solid_error_reason(Reason& reason, SolidStatus status);
// The same, or "mesh.boolean.no_volume" for a solid that is ok but empty.
void solid_status_reason(Reason& reason, const Solid& solid);
// "mesh.boolean.library_failed" with the exception's text.
void library_failure_reason(Reason& reason, const std::exception& failure);

// Which one item of n makes a trial fail with `kind`, by halving: status 0 narrowed to `index`; 1
// neither half fails the same way; 2 not narrowed (fewer than two items, or the budget of trials
// would be exceeded). `trials` counts the calls made.
struct ShrinkOutcome {
  std::uint8_t status = 2;
  std::uint64_t index = 0;
  std::uint64_t trials = 0;
};
using FailureTrial = std::function<std::optional<std::uint8_t>(const std::vector<std::uint64_t>& items)>;
ShrinkOutcome shrink_failing_subset(std::uint64_t n, std::uint8_t kind, const FailureTrial& trial, std::uint64_t budget);

// What a failure is reported against: one id when there is one, or it was narrowed to one; else
// all of them with no primary.
struct IdSelection {
  std::string primary;
  std::vector<std::string> ids;
};
IdSelection select_ids(const std::vector<std::string>& ids, const ShrinkOutcome& outcome);

}  // namespace kelvo::mesh
