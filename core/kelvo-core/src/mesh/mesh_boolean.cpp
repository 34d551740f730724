#include "mesh/clean_triangles.hpp"
#include "mesh/mesh_boolean.hpp"
#include "mesh/stopping.hpp"

#include "solid/solid_input.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace kelvo::mesh {
namespace mesh_boolean_detail {

constexpr const char* kUnreadable =
    "{error, select, notManifold {Its surface is not a single closed skin - it passes through itself or an edge joins "
    "more than two triangles} nonFiniteVertex {A corner has a coordinate that is not a finite number} resultTooLarge "
    "{It is too large for the boolean to hold} other {The boolean library could not read it as a closed solid}}";

const char* select_key(SolidStatus status) {
  switch (status) {
    case SolidStatus::non_finite_vertex: return "nonFiniteVertex";
    case SolidStatus::not_manifold: return "notManifold";
    case SolidStatus::result_too_large: return "resultTooLarge";
    default: return "other";
  }
}

// What is known of input `position`; unknown past the answers given.
SelfIntersection known_at(std::span<const SelfIntersection> known, std::size_t position) {
  return position < known.size() ? known[position] : SelfIntersection::unknown;
}

// The input's solid, or the failure that blames it (position 0 the base, k the k-th tool). An input
// known clean is read so, and no boolean on it checks it again.
bool read_input(const Triangles& triangles, std::int32_t position, SelfIntersection known, Solid& solid,
                MeshBooleanResult& result) {
  solid = Solid::from_triangles(triangles, known == SelfIntersection::clean ? known : SelfIntersection::unknown);
  if (solid.status() == SolidStatus::ok && !solid.empty()) return true;
  result.failed_input = position;
  solid_status_reason(result.reason, solid);
  return false;
}

// The base, then each tool; the first that is no solid is blamed. Sets the base volume.
bool read_inputs(const MeshBase& base, const std::vector<Triangles>& tools, std::span<const SelfIntersection> known,
                 Solid& base_solid, std::vector<Solid>& tool_solids, MeshBooleanResult& result) {
  base_solid = base.solid(known_at(known, 0));
  if (base_solid.status() != SolidStatus::ok || base_solid.empty()) {
    result.failed_input = 0;
    solid_status_reason(result.reason, base_solid);
    return false;
  }
  tool_solids.resize(tools.size());
  for (std::size_t k = 0; k < tools.size(); ++k) {
    if (!read_input(tools[k], static_cast<std::int32_t>(k + 1), known_at(known, k + 1), tool_solids[k], result)) {
      return false;
    }
  }
  result.base_volume = base_solid.volume();
  return true;
}

// The inputs as the checks see them, the base first.
std::vector<const Triangles*> inputs_of(const Triangles& base, const std::vector<Triangles>& tools) {
  std::vector<const Triangles*> inputs{&base};
  for (const Triangles& tool : tools) inputs.push_back(&tool);
  return inputs;
}

void blame_crossing(std::size_t position, MeshBooleanResult& result) {
  result.failed_input = static_cast<std::int32_t>(position);
  solid_error_reason(result.reason, SolidStatus::not_manifold);
}

// Blames the first input known to pass through itself; false when none is.
bool refuse_known_crossing(std::size_t inputs, std::span<const SelfIntersection> known, MeshBooleanResult& result) {
  for (std::size_t position = 0; position < std::min(inputs, known.size()); ++position) {
    if (known[position] != SelfIntersection::passes_through) continue;
    blame_crossing(position, result);
    return true;
  }
  return false;
}

// Works out every unknown answer in order, writing back what it learns, until an input passes
// through itself: that one is blamed, and the answer false.
bool check_unknown(const std::vector<const Triangles*>& inputs, std::span<SelfIntersection> known,
                   MeshBooleanResult& result) {
  for (std::size_t position = 0; position < inputs.size(); ++position) {
    SelfIntersection answer = known_at(known, position);
    if (answer == SelfIntersection::unknown) {
      answer = self_intersection_of(*inputs[position]);
      if (position < known.size()) known[position] = answer;
    }
    if (answer == SelfIntersection::passes_through) {
      blame_crossing(position, result);
      return false;
    }
  }
  return true;
}

// A boolean that found a surface passing through itself blames the first input that does.
std::int32_t input_passing_through_itself(const Triangles& base, const std::vector<Triangles>& tools) {
  if (triangles_self_intersect(base)) return 0;
  for (std::size_t k = 0; k < tools.size(); ++k) {
    if (triangles_self_intersect(tools[k])) return static_cast<std::int32_t>(k + 1);
  }
  return -1;
}

// A boolean's result the solid refused: its reason and, where a surface passed through itself, the
// input to blame. False where the result stands.
bool refuse_failed_result(const Solid& out, const Triangles& base, const std::vector<Triangles>& tools,
                          MeshBooleanResult& result) {
  if (out.status() == SolidStatus::ok) return false;
  solid_error_reason(result.reason, out.status());
  if (out.status() == SolidStatus::not_manifold) result.failed_input = input_passing_through_itself(base, tools);
  return true;
}

// Pieces largest first, read back as triangles; `keep` decides on each volume. Volumes are
// compared to twelve digits: two mirror-image halves summed in different orders differ in the last
// bits, and are equal. Equal volumes go by the caller's `sides` (none: all one side), then by their
// triangles, which come out in an order of their own: the library numbers the pieces in an order
// that follows where in memory they were made.
template <class Keep>
bool add_pieces(std::vector<Solid> solids, MeshBooleanResult& result, Keep keep, std::vector<int> sides = {}) {
  sides.resize(solids.size(), 0);
  std::vector<double> volumes(solids.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    volumes[i] = solids[i].volume();
    largest = std::max(largest, std::abs(volumes[i]));
  }
  struct Piece {
    double rank = 0.0;
    int side = 0;
    double volume = 0.0;
    Triangles triangles;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    if (solids[i].empty() || !keep(volumes[i])) continue;
    Piece piece{largest > 0.0 ? std::round(volumes[i] / largest * 1e12) : 0.0, sides[i], volumes[i],
                solids[i].to_triangles()};
    // Corners a rounding error off a cut leave triangles without area along it.
    clean_triangles(piece.triangles);
    // Rounded to doubles, features finer than a double can hold may fold onto each other: such a
    // piece is a failure, never a result.
    if (check_welded(piece.triangles) != SolidStatus::ok) {
      result.pieces.clear();
      result.volumes.clear();
      solid_error_reason(result.reason, SolidStatus::boolean_failed);
      return false;
    }
    pieces.push_back(std::move(piece));
  }
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.side != b.side) return a.side < b.side;
    const std::vector<double>& p = a.triangles.positions;
    const std::vector<double>& q = b.triangles.positions;
    if (p != q) return std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end());
    return a.triangles.triangles < b.triangles.triangles;
  });
  for (Piece& piece : pieces) {
    result.pieces.push_back(std::move(piece.triangles));
    result.volumes.push_back(piece.volume);
  }
  return true;
}

void fail_on_exception(MeshBooleanResult& result, const std::exception& failure) {
  result.ok = false;
  result.pieces.clear();
  result.volumes.clear();
  library_failure_reason(result.reason, failure);
}

}  // namespace mesh_boolean_detail

void solid_error_reason(Reason& reason, SolidStatus status) {
  reason.set("mesh.boolean.unreadable", mesh_boolean_detail::kUnreadable,
             {{"error", mesh_boolean_detail::select_key(status)}});
}

void solid_status_reason(Reason& reason, const Solid& solid) {
  if (solid.status() != SolidStatus::ok) {
    solid_error_reason(reason, solid.status());
  } else {
    reason.set("mesh.boolean.no_volume", "It encloses no volume");
  }
}

void library_failure_reason(Reason& reason, const std::exception& failure) {
  reason.set("mesh.boolean.library_failed", "The boolean library failed: {because}", {{"because", failure.what()}});
}

const Solid& MeshBase::solid(SelfIntersection known) const {
  if (!solid_) {
    solid_ = Solid::from_triangles(triangles_, known == SelfIntersection::clean ? known : SelfIntersection::unknown);
  }
  return *solid_;
}

MeshBooleanResult mesh_boolean(const Triangles& base, const std::vector<Triangles>& tools, std::int32_t operation,
                               std::span<SelfIntersection> known, std::stop_token stop) {
  return mesh_boolean(MeshBase(base), tools, operation, known, std::move(stop));
}

MeshBooleanResult mesh_boolean(const MeshBase& base, const std::vector<Triangles>& tools, std::int32_t operation,
                               std::span<SelfIntersection> known, std::stop_token stop) {
  using namespace mesh_boolean_detail;
  MeshBooleanResult result;
  if (refuse_known_crossing(tools.size() + 1, known, result)) return result;
  const auto stopped = [&] {
    if (!stop.stop_requested()) return false;
    stopped_reason(result.reason);
    return true;
  };
  try {
    Solid base_solid;
    std::vector<Solid> tool_solids;
    if (!read_inputs(base, tools, known, base_solid, tool_solids, result) || stopped()) return result;
    if (!check_unknown(inputs_of(base.triangles(), tools), known, result) || stopped()) return result;
    const SolidOperation kind = operation == mesh_join  ? SolidOperation::join
                                : operation == mesh_cut ? SolidOperation::cut
                                                        : SolidOperation::intersect;
    Solid tool = solid_union(std::move(tool_solids), stop);
    if (stopped()) return result;
    // No tools: the empty solid, which a join or a cut leaves the base unchanged by.
    const Solid out = solid_boolean(base_solid, tool, kind);
    if (stopped() || refuse_failed_result(out, base.triangles(), tools, result)) return result;
    if (out.empty()) {
      result.ok = true;
      return result;
    }
    result.ok = add_pieces(kind == SolidOperation::join ? std::vector<Solid>{out} : out.decompose(), result,
                           [](double) { return true; });
  } catch (const std::exception& failure) {
    fail_on_exception(result, failure);
  }
  return result;
}

MeshBooleanResult mesh_subtract_tools(const Triangles& base, const std::vector<Triangles>& tools,
                                      std::span<SelfIntersection> known) {
  return mesh_subtract_tools(MeshBase(base), tools, known);
}

MeshBooleanResult mesh_subtract_tools(const MeshBase& base, const std::vector<Triangles>& tools,
                                      std::span<SelfIntersection> known) {
  using namespace mesh_boolean_detail;
  MeshBooleanResult result;
  if (refuse_known_crossing(tools.size() + 1, known, result)) return result;
  try {
    Solid base_solid;
    std::vector<Solid> tool_solids;
    if (!read_inputs(base, tools, known, base_solid, tool_solids, result)) return result;
    if (!check_unknown(inputs_of(base.triangles(), tools), known, result)) return result;
    const Solid out =
        tools.empty() ? base_solid : solid_boolean(base_solid, solid_union(std::move(tool_solids)), SolidOperation::cut);
    if (refuse_failed_result(out, base.triangles(), tools, result)) return result;
    if (out.empty()) {
      result.ok = true;
      return result;
    }
    result.ok = add_pieces({out}, result, [](double) { return true; });
  } catch (const std::exception& failure) {
    fail_on_exception(result, failure);
  }
  return result;
}

MeshBooleanResult mesh_split(const Triangles& triangles, const Vec3& point, const Vec3& normal,
                             std::span<SelfIntersection> known) {
  using namespace mesh_boolean_detail;
  MeshBooleanResult result;
  const double length = std::sqrt(dot3(normal, normal));
  const Vec3 unit{normal.x / length, normal.y / length, normal.z / length};
  const double offset = dot3(unit, point);
  // A point off in infinity places the plane nowhere, like a normal without length.
  if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(offset)) {
    result.reason.set("mesh.split.no_direction", "The plane has no direction");
    return result;
  }
  if (refuse_known_crossing(1, known, result)) return result;
  try {
    Solid solid;
    if (!read_input(triangles, 0, known_at(known, 0), solid, result)) return result;
    if (!check_unknown({&triangles}, known, result)) return result;
    result.base_volume = solid.volume();
    const auto [ahead, behind] = solid.split_by_plane(unit, offset);
    std::vector<Solid> solids;
    std::vector<int> sides;  // of equal pieces, those on the normal's side come first
    for (const Solid* part : {&ahead, &behind}) {
      if (part->status() != SolidStatus::ok) {
        solid_error_reason(result.reason, part->status());
        // The plane is no surface that could pass through itself: the mesh does.
        if (part->status() == SolidStatus::not_manifold) result.failed_input = 0;
        return result;
      }
      if (part->empty()) continue;
      for (Solid& piece : part->decompose()) {
        if (piece.empty()) continue;
        solids.push_back(std::move(piece));
        sides.push_back(part == &ahead ? 0 : 1);
      }
    }
    const double sliver = std::max(result.base_volume, 1.0) * 1e-9;
    result.ok = add_pieces(std::move(solids), result, [sliver](double volume) { return volume > sliver; }, std::move(sides));
  } catch (const std::exception& failure) {
    fail_on_exception(result, failure);
  }
  return result;
}

ShrinkOutcome shrink_failing_subset(std::uint64_t n, std::uint8_t kind, const FailureTrial& trial, std::uint64_t budget) {
  ShrinkOutcome outcome;
  if (n < 2) return outcome;
  std::vector<std::uint64_t> items(n);
  std::iota(items.begin(), items.end(), std::uint64_t{0});
  while (items.size() >= 2) {
    const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
    std::vector<std::uint64_t> first(items.begin(), middle);
    std::vector<std::uint64_t> second(middle, items.end());
    // Both halves may have to be tried.
    if (budget < outcome.trials + 2) {
      outcome.status = 2;
      return outcome;
    }
    ++outcome.trials;
    if (trial(first) == std::optional<std::uint8_t>(kind)) {
      items = std::move(first);
      continue;
    }
    ++outcome.trials;
    if (trial(second) != std::optional<std::uint8_t>(kind)) {
      outcome.status = 1;
      return outcome;
    }
    items = std::move(second);
  }
  outcome.status = 0;
  outcome.index = items.front();
  return outcome;
}

IdSelection select_ids(const std::vector<std::string>& ids, const ShrinkOutcome& outcome) {
  if (ids.empty()) return {};
  if (ids.size() == 1) return {ids.front(), {ids.front()}};
  if (outcome.status == 0 && outcome.index < ids.size()) return {ids[outcome.index], {ids[outcome.index]}};
  return {std::string(), ids};
}

}  // namespace kelvo::mesh
