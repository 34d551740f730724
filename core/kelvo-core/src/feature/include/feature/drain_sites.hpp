#pragma once
// Where drain holes go into the sealed void of a hollowed body, and whether one fits: the site
// probe (the skin point nearest a point, the hole's axis into the material, thirteen rays along it
// that must all end in the void) and the search down a build direction for the lowest floor of the
// void, with the sites spread as far apart as it allows. Both work on either kind of body through
// `DrainGeometry`: an exact solid asked through one kernel prober, or a mesh with its shells.
// Nothing here changes a document.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/probe.hpp"
#include "kernel/solid.hpp"

namespace kelvo::mesh {
struct ShelledMesh;
}

namespace kelvo::feature {

// What a body answers the probe and the search: rays cut into material, void and outside runs, and
// the nearest surface point of a point. The exact kind may fail (`error` set); the mesh kind never.
class DrainGeometry {
 public:
  virtual ~DrainGeometry() = default;
  virtual std::vector<std::vector<kernel::ProbeSpan>> classify(const std::vector<kernel::ProbeRay>& rays,
                                                                kernel::KernelError& error) = 0;
  // The nearest point, the outward unit normal there, the distance, the face (0 on a mesh) and
  // whether it lies on the outer skin rather than on a void's wall.
  virtual kernel::NearestFacePoint nearest(const Vec3& point, kernel::KernelError& error) = 0;
};

// An exact solid, its caster and classifiers set up once for every question of one command.
std::unique_ptr<DrainGeometry> exact_drain_geometry(const kernel::Solid& solid);
// The same questions set up afresh for every call, as the bare kernel answers them: the benchmark's
// measure of what the shared prober saves.
std::unique_ptr<DrainGeometry> unshared_exact_drain_geometry(const kernel::Solid& solid);
// A mesh body's shells; `mesh` must outlive the answer.
std::unique_ptr<DrainGeometry> mesh_drain_geometry(const mesh::ShelledMesh& mesh);

// One hole as the probe places it: where it opens on the skin, its unit axis into the material, the
// drill's length from half a millimetre outside `at`, and the wall it crosses.
struct DrainHole {
  Vec3 at;
  Vec3 axis;
  double length = 0.0;
  double wall = 0.0;
};

enum class DrainVerdict : std::int32_t {
  placed = 0,
  off_skin = 1,        // farther from the surface than the hole's radius
  inside_void = 2,     // nearest a void's wall, not the outer skin
  no_void_behind = 3,  // the first wall along the axis does not lead into a void
  void_edge = 4,       // at the drill's depth some of the thirteen rays are not in the void
};

struct DrainSiteProbe {
  DrainVerdict verdict = DrainVerdict::placed;
  Vec3 point;
  Vec3 normal;
  double distance = 0.0;
  std::uint64_t face = 0;
  bool outer = true;
  DrainHole hole;  // only when placed
};

// The hole of radius `radius` at the point, its rays `reach` long. Stops as soon as `error` is set.
DrainSiteProbe probe_drain_site(DrainGeometry& geometry, const Vec3& point, double radius, double reach,
                                kernel::KernelError& error);

// The probe's reach: the body's diagonal, the diameter and 2 mm more.
double drain_reach(const Box& bounds, double radius);

// The search's inputs: the body's box across and along `down` (towards the build plate).
struct DrainSearchFrame {
  Vec3 box_min;  // least u, v and down coordinates of the box's corners
  Vec3 box_max;
  Vec3 u_axis;
  Vec3 v_axis;
  Vec3 down;
  double extent = 0.0;
  double diameter = 0.0;
  double radius = 0.0;
  double reach = 0.0;
  std::int32_t count = 1;
};

// The frame of a search down `down` (unit) over a body of `bounds`.
DrainSearchFrame drain_search_frame(const Box& bounds, const Vec3& down, double diameter, std::int32_t count);

// A grid ray's candidate under the lowest void it crosses.
struct DrainCandidate {
  Vec3 point;
  double floor = 0.0;
  std::int32_t ray = 0;
};

// The candidates of the search's 256 rays, lowest floor first; empty with `error` set on a failure.
std::vector<DrainCandidate> drain_candidates(DrainGeometry& geometry, const DrainSearchFrame& frame,
                                             kernel::KernelError& error);

// The sites chosen, at most `count`, in choosing order; empty when none fits (or `error` is set).
std::vector<DrainSiteProbe> search_drain_sites(DrainGeometry& geometry, const DrainSearchFrame& frame,
                                               kernel::KernelError& error);

// The 48-sided rod a mesh is drilled with, corners on the circle of `radius`: from half a
// millimetre outside the hole's opening along its axis for its length; closed, facing out.
mesh::Triangles drain_tool_mesh(const DrainHole& hole, double radius);

// The frame of a hole's tool and rays: x = normalised axis x r (r = (1, 0, 0) unless the axis is
// within 0.9 of x, then (0, 1, 0)), y = axis x x.
struct DrainFrame {
  Vec3 x;
  Vec3 y;
};
DrainFrame drain_frame(const Vec3& axis);

}  // namespace kelvo::feature
