#pragma once
// A cantilever snap-fit grown square out of one flat face of an exact solid: a straight beam with a
// hook at its tip, fused into the face's body, and with a mating part given, the window the hook
// catches in cut through it. Everything that can refuse the fit is found on copies, so a refusal
// leaves the bodies as they were; the caller words each status.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "feature/footprint_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

// The beam and its hook in millimetres, the angles in degrees from the beam's axis.
struct SnapFitSizes {
  double length = 0.0;        // root to tip, the hook included
  double thickness = 0.0;     // the way the beam bends
  double width = 0.0;         // across the way it bends
  double hook = 0.0;          // how far the hook stands proud of the beam
  double insert_angle = 30.0; // the lead-in
  double retain_angle = 90.0; // the retaining face
  double clearance = 0.2;     // the window's gap round the hook on every side
};

struct SnapFitRequest {
  const kernel::Solid* solid = nullptr;        // the body the beam grows from
  std::uint32_t segments = 0;                  // its tessellation, which the face is flattened at
  std::uint64_t face_index = 0;                // the flat face, in the solid's face order
  Vec3 face_normal;                            // its outward normal, any length
  Vec3 face_centroid;                          // its centre of area
  std::optional<Vec3> direction;               // which way the hook points; not of zero length
  std::optional<Vec3> at;                      // where the beam stands, laid onto the face's plane
  const kernel::Solid* catch_solid = nullptr;  // the mating part the window is cut through, if any
  SnapFitSizes sizes;
};

enum class SnapFitStatus : std::uint8_t {
  grown = 0,
  kernel_failed,          // `error` says why
  beam_too_short,         // the hook's two faces take all of the beam: `profile.needed`
  face_not_in_body,       // the face index is past the solid's faces or its face names
  direction_out_of_face,  // the direction points along the face's normal
  footprint_off_face,     // some of the footprint stands off the face: `off_face`
  window_misses_catch,    // no part of the catch solid lies beside the hook, the way it points
  window_leaves_nothing,  // the window would take all of the catch solid
  window_severs_catch,    // the catch solid would fall into `catch_pieces` pieces
  beam_stands_apart,      // the fuse would leave the beam a solid of its own
};

struct SnapFit {
  SnapFitStatus status = SnapFitStatus::grown;
  kernel::KernelError error;
  HookProfile profile;
  Vec3 off_face;                 // in model space
  std::size_t catch_pieces = 0;
  Vec3 root;                     // the middle of the beam's footprint
  Vec3 normal;                   // the face's unit normal, the way the beam grows
  Vec3 direction;                // the unit direction the hook points
  kernel::Solid beam;
  kernel::Solid grown;           // the body with the beam fused on
  kernel::CombineHistory grown_history;
  kernel::Solid window;          // with a catch solid: the window's tool
  kernel::Solid cut;             // and the catch solid with the window cut through it
  kernel::CombineHistory cut_history;
};

// The beam stands on the face at `at` (else the face's centroid), its hook pointing along the
// direction laid onto the face (else square to the face's long axis, or the plane's own axis for a
// face without one); the window runs from the retaining face's foot to the tip, a millimetre past
// the catch solid's far side, grown by the clearance. Checked in this order: the hook's fit, the
// face, the direction, the footprint, the window, the fuse.
SnapFit grow_snap_fit(const SnapFitRequest& request);

}  // namespace kelvo::feature
