#pragma once
// The engineering mass-properties report of bodies: each weighed at its own density (or one sent
// for all), with its inertia in a chosen frame and its principal properties, plus the rollup of
// every solid among them. Units: mm, mm^2, mm^3, g/cm^3, g and g.mm^2.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/mass_properties.hpp"

namespace kelvo::doc {
class Document;
struct Body;
struct Occurrence;
}  // namespace kelvo::doc

namespace kelvo::analysis {

// Where an inertia tensor is taken: about each record's own centre ("com"), or about an origin in
// three unit axes (the document's own for "world").
struct InertiaFrame {
  bool about_own_centre = false;
  Vec3 origin{};
  Vec3 x_axis{1.0, 0.0, 0.0};
  Vec3 y_axis{0.0, 1.0, 0.0};
  Vec3 z_axis{0.0, 0.0, 1.0};
  std::string name;
};

InertiaFrame centre_of_mass_frame();
InertiaFrame world_frame();
// About the system's origin in its axes, z = x cross y.
InertiaFrame coordinate_system_frame(std::string name, Vec3 origin, Vec3 x_axis, Vec3 y_axis);

// One body to weigh and the text that brought it in (its own id, or the placement's).
struct WeighedEntry {
  std::string name;
  const doc::Body* body = nullptr;
};

// Whether the body belongs to the placement, directly or through placements nested in it. A chain
// that leaves the document's placements, or runs longer than there are placements (a corrupt
// cycle), owns nothing.
bool placement_owns_body(const doc::Document& document, std::uint64_t placement, const doc::Body& body);
// Every body of the document the placement owns, in document order, each named `name`.
std::vector<WeighedEntry> placement_entries(const doc::Document& document, std::uint64_t placement,
                                            const std::string& name);

// The record's tensor (per its mass, about its centre, document axes) moved to the frame's point
// and turned into its axes; positive products, as a handbook tabulates them.
kernel::InertiaTensor inertia_in_frame(const kernel::InertiaProperties& record, const InertiaFrame& frame);

// The first two entries that reach one body, named twice or by two texts.
struct RepeatedBody {
  std::size_t first = 0;
  std::size_t second = 0;
};
std::optional<RepeatedBody> first_repeated_body(const std::vector<WeighedEntry>& entries);

// What is known of a record that encloses material. Mass, inertia and principal moments only with a
// density; inertia in the frame, the principal properties about the record's own centre.
struct MassFigures {
  double volume = 0.0;
  double area = 0.0;
  Vec3 centre{};
  std::optional<double> density;  // g/cm^3, the one every member shares
  std::optional<double> mass;
  std::optional<kernel::InertiaTensor> inertia;
  std::array<Vec3, 3> principal_axes{};
  std::optional<std::array<double, 3>> principal_moments;
  std::array<double, 3> radii_of_gyration{};
};

// None for a body that encloses no material.
struct MassRow {
  std::string id;
  std::optional<MassFigures> solid;
};

struct MassRollupRow {
  std::size_t count = 0;     // the entries
  std::size_t measured = 0;  // the solids among them
  MassFigures figures;
};

struct MassReport {
  std::vector<MassRow> bodies;            // in entry order
  std::optional<MassRollupRow> combined;  // none without a solid
};

// `density` (g/cm^3) overrides every body's material. A kernel failure on a solid or on the rollup
// leaves `error` set and the report empty: no partial report.
MassReport mass_report(const std::vector<WeighedEntry>& entries, std::optional<double> density,
                       const InertiaFrame& frame, kernel::KernelError& error);

}  // namespace kelvo::analysis
