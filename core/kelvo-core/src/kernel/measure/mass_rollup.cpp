/*
 * Combines several bodies, each with a weight, into one volume, area, mass, centre and inertia.
 * mass_rollup() turns the members into checked entries, then checks the weights, and only then
 * integrates, so a refused member or weight costs no exact integration. integrate_rollup() goes
 * over the entries twice, because the common centre is known only after the first pass and the
 * inertia is summed about it in the second. Members that are meshes or earlier reports join
 * through the same mesh record.
 */
#include "kernel/mass_rollup.hpp"

#include <GProp_GProps.hxx>

#include <cmath>
#include <optional>

#include "kernel/mesh_measures.hpp"
#include "measure/inertia.hpp"
#include "measure/mass_messages.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoBody{"kernel.no_body_measure", "There is no body to measure"};
constexpr MessageTemplate kShapeAndMesh{
    "kernel.member_rollup_must_exactly_shape_mesh",
    "A member of the rollup must be exactly one of a shape and a mesh"};
constexpr MessageTemplate kWeightCount{"kernel.not_weight_each_body_measure",
                                       "There is not one weight for each body to measure"};
constexpr MessageTemplate kWeightNotPositive{"kernel.body_weight_must_greater_zero",
                                             "A body's weight must be greater than zero"};
constexpr MessageTemplate kWeightNotFinite{"kernel.body_weight_must_finite",
                                           "A body's weight must be a finite number"};
constexpr MessageTemplate kRollupFailed{
    "kernel.not_measure_bodies", "The geometry kernel could not measure those bodies{because}"};

// A checked member: its exact shape, or its mesh's measures.
struct RollupEntry {
  // Points into the caller's member, which must outlive the entry; null marks an entry that uses
  // `mesh` instead.
  const TopoDS_Shape* shape = nullptr;
  MeshMassProperties mesh;
  double mesh_area = 0.0;
  double weight = 1.0;
  GProp_GProps volume;  // the exact shape's, about the origin, once measured
};

// Half a mesh counts as none: a shape given with positions but no triangles is still taken as a
// shape.
bool has_complete_mesh(const RollupMember& member) {
  return member.positions != nullptr && member.triangles != nullptr;
}

std::optional<RollupEntry> checked_member(const RollupMember& member, KernelError& error) {
  RollupEntry entry;
  // A report comes first: when there is one, the member's shape and mesh are not looked at.
  if (member.measured != nullptr) {
    // A report holds what the sums need: the volume, its centre and the inertia about it.
    const InertiaProperties& report = *member.measured;
    // A NaN volume fails this comparison too and is refused.
    if (!(report.volume > 0.0)) {
      error.set(kNoMassProperties);
      return std::nullopt;
    }
    entry.mesh = {report.volume, report.centre, report.inertia, true};
    entry.mesh_area = report.area;
    return entry;
  }
  if (member.shape != nullptr) {
    if (has_complete_mesh(member)) {
      error.set(kShapeAndMesh);
      return std::nullopt;
    }
    if (member.shape->shape.solidity() != Solidity::solid) {
      error.set(kNoMassProperties);
      return std::nullopt;
    }
    entry.shape = &occt_shape(member.shape->shape);
    return entry;
  }
  if (!has_complete_mesh(member)) {
    error.set(kNoMassProperties);
    return std::nullopt;
  }
  entry.mesh = mesh_mass_properties(*member.positions, *member.triangles);
  if (!entry.mesh.valid) {
    error.set(kMeshNotClosed);
    return std::nullopt;
  }
  entry.mesh_area = mesh_measure(*member.positions, *member.triangles).area;
  return entry;
}

bool weights_usable(const std::vector<double>& weights, std::size_t member_count,
                    KernelError& error) {
  // No weights at all is allowed and leaves each entry at its default of 1.
  if (weights.empty()) return true;
  if (weights.size() != member_count) {
    error.set(kWeightCount);
    return false;
  }
  for (double weight : weights) {
    if (!(weight > 0.0)) {
      error.set(kWeightNotPositive);
      return false;
    }
    // NaN was already refused by the comparison above, so what is caught here is infinity.
    if (!std::isfinite(weight)) {
      error.set(kWeightNotFinite);
      return false;
    }
  }
  return true;
}

MassRollup integrate_rollup(std::vector<RollupEntry>& entries) {
  const gp_Pnt origin(0.0, 0.0, 0.0);
  // Two sums, because weights change mass and centre but not volume. Volumes 2 and 3 with weights
  // 4 and 1 give volume 5 and mass 4 * 2 + 3 = 11; with centres at x = 0 and x = 11 the common
  // centre is 3 * 11 / 11 = 3.
  GProp_GProps weighted;
  GProp_GProps unweighted;
  GProp_GProps surface;
  double mesh_area = 0.0;
  for (RollupEntry& entry : entries) {
    if (entry.shape != nullptr) {
      // Kept in the entry because the second pass adds it again.
      entry.volume = precise_volume_properties(*entry.shape);
      weighted.Add(entry.volume, entry.weight);
      unweighted.Add(entry.volume, 1.0);
      surface.Add(precise_surface_properties(*entry.shape), 1.0);
    } else {
      const GProp_GProps mesh = gprops_from_mesh_properties(origin, entry.mesh);
      weighted.Add(mesh, entry.weight);
      unweighted.Add(mesh, 1.0);
      // The mesh's properties carry its volume alone, so its area is summed apart.
      mesh_area += entry.mesh_area;
    }
  }
  MassRollup rollup;
  rollup.volume = unweighted.Mass();
  rollup.area = mesh_area + surface.Mass();
  rollup.mass = weighted.Mass();
  const gp_Pnt centre = weighted.CentreOfMass();
  rollup.centre = to_vec3(centre);
  // Adding properties moves each member's inertia to the centre. The integration ignores any
  // system location it is handed, so an exact member's first-pass properties are reused.
  GProp_GProps about_centre(centre);
  for (const RollupEntry& entry : entries) {
    if (entry.shape != nullptr) {
      about_centre.Add(entry.volume, entry.weight);
    } else {
      // Built again rather than reused, now with the common centre as its location.
      about_centre.Add(gprops_from_mesh_properties(centre, entry.mesh), entry.weight);
    }
  }
  principal_inertia(about_centre, rollup.inertia);
  return rollup;
}

}  // namespace

MassRollup mass_rollup(const std::vector<RollupMember>& members, const std::vector<double>& weights,
                       KernelError& error) {
  if (members.empty()) {
    error.set(kNoBody);
    return {};
  }
  std::vector<RollupEntry> entries;
  entries.reserve(members.size());
  for (const RollupMember& member : members) {
    std::optional<RollupEntry> entry = checked_member(member, error);
    // The first refused member ends the rollup, with its reason already in the error.
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  if (!weights_usable(weights, members.size(), error)) return {};
  // Runs over the weights, not the entries, so an empty list changes nothing; otherwise the counts
  // have just been found equal.
  for (std::size_t i = 0; i < weights.size(); ++i) entries[i].weight = weights[i];
  // A failure in any one member gives up the whole rollup, and no partial sums are returned.
  return run_guarded([&] { return integrate_rollup(entries); },
                     [&](const Standard_Failure& failure) {
                       error.set(kRollupFailed, {{"because", failure_reason(failure)}});
                       return MassRollup{};
                     });
}

}  // namespace kelvo::kernel
