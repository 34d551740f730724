/*
 * Weighs a list of bodies one by one, then together, and expresses the inertia in a frame the
 * caller picks. mass_report filters out bodies that enclose no material, measures the rest as
 * volumes, and applies the density afterwards through mass_figures. The measured records are kept
 * and handed to the rollup, so the combined row builds on the same numbers as the single rows. A
 * kernel failure at any point discards the whole report. The remaining functions build frames and
 * gather or check the entries before the weighing.
 */
#include "analysis/mass_report.hpp"

#include <array>
#include <cmath>

#include "document/body.hpp"
#include "document/assembly.hpp"
#include "document/document.hpp"
#include "kernel/mass_rollup.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Computes a · (t b). With a equal to b this is the moment about that axis; with two different
// axes it is the off-diagonal element between them, which is how a tensor is read in rotated axes
// without building a rotation matrix.
double bilinear(const Matrix& t, const Vec3& a, const Vec3& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) sum += a[i] * t[i][j] * b[j];
  }
  return sum;
}

// A body as the rollup takes it, once it is known to enclose material.
struct SolidMember {
  // For a mesh this points at the body's own position and triangle arrays, so the body must stay
  // in place while the member is used.
  kernel::RollupMember member;
  kernel::InertiaProperties record;  // its own report, which the rollup sums instead of integrating again
  std::optional<double> density;
};

// Null for a body that encloses no material: a sheet, a wire, an empty shape, an open or
// inconsistently wound mesh, a freeform body.
std::optional<kernel::RollupMember> solid_member(const doc::Body& body) {
  if (const mesh::Triangles* triangles = body.mesh_triangles()) {
    const kernel::MeshMassProperties measured = kernel::mesh_mass_properties(triangles->positions, triangles->triangles);
    // The zero test is exact: a mesh with a tiny or negative volume still counts as a solid here.
    if (!measured.valid || measured.volume == 0.0) return std::nullopt;
    return kernel::RollupMember{nullptr, &triangles->positions, &triangles->triangles};
  }
  const kernel::Solid* exact = body.find_brep_solid();
  if (!exact || exact->empty() || exact->shape.solidity() != kernel::Solidity::solid) return std::nullopt;
  return kernel::RollupMember{exact, nullptr, nullptr};
}

// Relies on solid_member filling either the shape pointer or both mesh pointers; a null shape
// means the mesh pointers are dereferenced unchecked.
kernel::InertiaProperties measure_member(const kernel::RollupMember& member, kernel::KernelError& error) {
  if (member.shape) return kernel::inertia_properties(member.shape->shape, error);
  return kernel::mesh_inertia_properties(*member.positions, *member.triangles, error);
}

// `rho` in g/mm^3 (the record's mass is a volume) or 1 for a rollup already weighted in g/cm^3.
MassFigures mass_figures(const kernel::InertiaProperties& record, const InertiaFrame& frame, std::optional<double> rho,
                         std::optional<double> density) {
  MassFigures figures;
  figures.volume = record.volume;
  figures.area = record.area;
  figures.centre = record.centre;
  figures.density = density;
  // Example: 1000 mm^3 at 7.85 g/cm^3 arrives with rho 0.00785 and gives 7.85 g. Without a rho,
  // mass, inertia and principal moments are left unfilled, while volume, area, centre, axes and
  // radii are still reported because they need no density.
  if (rho) {
    figures.mass = record.mass * *rho;
    const kernel::InertiaTensor t = inertia_in_frame(record, frame);
    figures.inertia = kernel::InertiaTensor{t.ixx * *rho, t.iyy * *rho, t.izz * *rho,
                                            t.ixy * *rho, t.ixz * *rho, t.iyz * *rho};
    figures.principal_moments.emplace();
  }
  for (std::size_t i = 0; i < 3; ++i) {
    // Axes, moments and radii are taken straight from the record, so the chosen frame changes the
    // inertia tensor but not these.
    figures.principal_axes[i] = record.inertia.principal_axes[i];
    if (rho) (*figures.principal_moments)[i] = record.inertia.principal_moments[i] * *rho;
    figures.radii_of_gyration[i] = record.inertia.radii_of_gyration[i];
  }
  return figures;
}

// A density sent with the request wins over the body's material, even where the body has one.
std::optional<double> body_density(const doc::Body& body, std::optional<double> sent) {
  if (sent) return sent;
  if (body.material) return body.material->density;
  return std::nullopt;
}

// Needs at least one solid, since the common density starts from the first. `count` is the number
// of entries asked for, so the row can show how many of them were solid.
std::optional<MassRollupRow> combined_row(const std::vector<SolidMember>& solids, std::size_t count,
                                          const InertiaFrame& frame, kernel::KernelError& error) {
  std::vector<kernel::RollupMember> members;
  std::vector<double> weights;
  bool every_density = true;
  for (const SolidMember& solid : solids) {
    members.push_back(solid.member);
    // Points into `solids`, which must not be resized until the rollup has run.
    members.back().measured = &solid.record;
    if (solid.density) {
      weights.push_back(*solid.density / 1000.0);
    } else {
      every_density = false;
    }
  }
  // Weights pair with members by position, so a partial list would shift densities onto the wrong
  // bodies. One unknown density therefore drops them all, and the combined row then carries no
  // mass.
  if (!every_density) weights.clear();
  const kernel::MassRollup record = kernel::mass_rollup(members, weights, error);
  if (error.reports_failure()) return std::nullopt;
  std::optional<double> common;
  if (every_density) {
    // Survives only when the densities are exactly equal: 2.7 and 2.7 report 2.7, while 2.7 and
    // 7.85 report none, though the combined mass is still given.
    common = solids.front().density;
    for (const SolidMember& solid : solids) {
      if (*solid.density != *common) common.reset();
      if (!common) break;
    }
  }
  return MassRollupRow{count, solids.size(),
                       mass_figures(record, frame, every_density ? std::optional<double>(1.0) : std::nullopt, common)};
}

}  // namespace

InertiaFrame centre_of_mass_frame() {
  InertiaFrame frame;
  // Each row is then taken about its own centre and the combined row about the combined centre, so
  // the tensors of the rows do not simply add up.
  frame.about_own_centre = true;
  frame.name = "com";
  return frame;
}

InertiaFrame world_frame() {
  InertiaFrame frame;
  frame.name = "world";
  return frame;
}

InertiaFrame coordinate_system_frame(std::string name, Vec3 origin, Vec3 x_axis, Vec3 y_axis) {
  InertiaFrame frame;
  frame.origin = origin;
  frame.x_axis = x_axis;
  frame.y_axis = y_axis;
  // Completes a right-handed set. Nothing here normalises, so x_axis and y_axis must come in as
  // perpendicular unit vectors or the inertia is scaled and skewed.
  frame.z_axis = cross3(x_axis, y_axis);
  frame.name = std::move(name);
  return frame;
}

// Climbs from the body's own placement through the parents, so a body nested several levels down
// still belongs to the outer placement. Id 0 ends the climb, and a parent that cannot be found
// counts as not owned.
bool placement_owns_body(const doc::Document& document, std::uint64_t placement, const doc::Body& body) {
  std::uint64_t at = body.occurrence;
  // A chain of placements is no longer than the placements there are: a longer one is a cycle.
  for (std::size_t steps = 0; at != 0 && steps <= document.occurrences().size(); ++steps) {
    if (at == placement) return true;
    const doc::Occurrence* occurrence = document.occurrences().find(at);
    if (!occurrence) return false;
    at = occurrence->parent.value;
  }
  return false;
}

std::vector<WeighedEntry> placement_entries(const doc::Document& document, std::uint64_t placement,
                                            const std::string& name) {
  std::vector<WeighedEntry> entries;
  for (const doc::Body& body : document.bodies()) {
    // The entry stores the body's address, so it is good only while the document's bodies stay
    // where they are.
    if (placement_owns_body(document, placement, body)) entries.push_back({name, &body});
  }
  return entries;
}

// Moves the tensor from the centre of mass to the frame's point by the parallel-axis rule, then
// turns it into the frame's axes. Example: mass 2 with its centre 3 along x from the point adds 2
// * 9 = 18 to iyy and izz and nothing to ixx.
kernel::InertiaTensor inertia_in_frame(const kernel::InertiaProperties& record, const InertiaFrame& frame) {
  const Vec3 point = frame.about_own_centre ? record.centre : frame.origin;
  const double dx = record.centre.x - point.x;
  const double dy = record.centre.y - point.y;
  const double dz = record.centre.z - point.z;
  const double m = record.mass;
  const kernel::InertiaPart& c = record.inertia;
  const double ixx = c.ixx + m * (dy * dy + dz * dz);
  const double iyy = c.iyy + m * (dx * dx + dz * dz);
  const double izz = c.izz + m * (dx * dx + dy * dy);
  const double pxy = c.ixy + m * dx * dy;
  const double pxz = c.ixz + m * dx * dz;
  const double pyz = c.iyz + m * dy * dz;
  // The record holds products of inertia with a positive sign, while a tensor carries them
  // negated. They are negated here and back again on return, so input and output share one
  // convention.
  const Matrix t{{{ixx, -pxy, -pxz}, {-pxy, iyy, -pyz}, {-pxz, -pyz, izz}}};
  const Vec3& u = frame.x_axis;
  const Vec3& v = frame.y_axis;
  const Vec3& w = frame.z_axis;
  return {bilinear(t, u, u), bilinear(t, v, v), bilinear(t, w, w),
          -bilinear(t, u, v), -bilinear(t, u, w), -bilinear(t, v, w)};
}

// Compares addresses and returns the earliest repeat: for A, B, B, A it gives positions 1 and 2,
// not 0 and 3. The cost grows with the square of the list.
std::optional<RepeatedBody> first_repeated_body(const std::vector<WeighedEntry>& entries) {
  for (std::size_t k = 1; k < entries.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (entries[j].body == entries[k].body) return RepeatedBody{j, k};
    }
  }
  return std::nullopt;
}

MassReport mass_report(const std::vector<WeighedEntry>& entries, std::optional<double> density,
                       const InertiaFrame& frame, kernel::KernelError& error) {
  MassReport report;
  std::vector<SolidMember> solids;
  for (const WeighedEntry& entry : entries) {
    // A body without material keeps its row, with no figures, so rows stay in step with the
    // entries.
    MassRow row{entry.body->id, std::nullopt};
    if (const std::optional<kernel::RollupMember> member = solid_member(*entry.body)) {
      const kernel::InertiaProperties record = measure_member(*member, error);
      if (error.reports_failure()) return {};
      const std::optional<double> row_density = body_density(*entry.body, density);
      // Divides g/cm^3 by 1000 to get g/mm^3, matching lengths in millimetres; the undivided
      // density is what gets reported.
      row.solid = mass_figures(record, frame,
                               row_density ? std::optional<double>(*row_density / 1000.0) : std::nullopt, row_density);
      solids.push_back({*member, record, row_density});
    }
    report.bodies.push_back(std::move(row));
  }
  if (!solids.empty()) {
    report.combined = combined_row(solids, entries.size(), frame, error);
    if (error.reports_failure()) return {};
  }
  return report;
}

}  // namespace kelvo::analysis
