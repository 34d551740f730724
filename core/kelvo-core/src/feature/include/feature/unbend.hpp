#pragma once
// One bend of a sheet-metal body opened flat, and a fold an unbend opened closed again, each as the
// two tools that make it in one step: the cut that takes the arc (or the flat) and the far side off
// the body, and the fuse that puts back the flat (or the arc) with the far side carried round onto
// its end, both keeping the names of the body's faces and edges they carry. Everything is measured
// off the metal or read off the unbend's kept fold; the caller words each status.
#include <cstdint>
#include <string>
#include <vector>

#include "document/timeline.hpp"
#include "feature/named_solids.hpp"
#include "feature/unbend_record.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::feature {

struct UnbendRequest {
  const doc::Body* body = nullptr;  // a sheet-metal body
  std::uint64_t bend_face = 0;      // either cylindrical face of the bend
  std::uint64_t wall = 0;           // the face of the wall that stays put
  kernel::Face wall_face;           // that face as measured
  double k_factor = 0.0;
};

enum class UnbendStatus : std::uint8_t {
  opened = 0,
  kernel_failed,      // `error` says why
  not_a_bend,         // the bend face is part of no bend of the body
  not_a_wall,         // the wall is none of the bend's `walls`
  wall_not_flat,      // the wall has no normal
  wall_off_axis,      // the wall stands `stand_off` from the axis, not the bend's radius
  nothing_left,       // taking the arc out leaves nothing
  would_tear,         // taking the arc out leaves `pieces` pieces, not two
  wall_gone,          // neither piece holds what became of the wall
  more_than_the_arc,  // `taken` of metal would go with the bend, whose arc holds `arc`
  flat_not_joined,    // the flat and the far side would not fuse
  bend_not_parted,    // the arc and the far side would not come off as one
};

struct Unbend {
  UnbendStatus status = UnbendStatus::opened;
  kernel::KernelError error;
  std::vector<std::uint64_t> walls;  // the bend's walls, for not_a_wall
  double radius = 0.0;               // the bend's inside radius, for wall_off_axis
  double stand_off = 0.0;
  std::size_t pieces = 0;
  double taken = 0.0;
  double arc = 0.0;
  UnbendRecord record;  // the fold opened, for the rebend
  NamedSolid tool;      // cut from the body
  NamedSolid added;     // fused back on: the flat and the far side
};

Unbend unbend_body(const UnbendRequest& request);

enum class RebendStatus : std::uint8_t {
  folded = 0,
  kernel_failed,         // `error` says why
  body_gone,             // no body `body_id` any more
  not_two_pieces,        // taking the flat out leaves `pieces` pieces
  missing_not_across,    // metal `volume` is missing over `span` of the fold, where a cut across takes `whole`
  cut_takes_bend,        // a cut across the flat takes the whole bend
  bend_not_joined,       // the bend and the far side would not fuse
  flat_not_parted,       // the flat and the far side would not come off as one
};

struct Rebend {
  RebendStatus status = RebendStatus::folded;
  kernel::KernelError error;
  const doc::Body* body = nullptr;  // the body the unbend opened
  std::string body_id;
  std::size_t pieces = 0;
  double volume = 0.0;
  double span = 0.0;
  double whole = 0.0;
  NamedSolid tool;   // cut from the body: the flat and the far side
  NamedSolid added;  // fused back on: the arc and the far side, carried back
};

// The fold the unbend's feature kept, closed on the body it opened.
Rebend rebend_body(const doc::Document& document, const doc::StepTransform& kept);

}  // namespace kelvo::feature
