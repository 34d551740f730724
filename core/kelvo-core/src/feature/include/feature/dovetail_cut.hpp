#pragma once
// A sliding dovetail cut across the flat face two exact pieces share: the key's line laid across the
// face, the checks that the second piece lets the key slide out along it and leaves walls round the
// socket, and the two tools the joint moves material with: the socket (the key grown by the
// clearance, carried a millimetre past either end of the second piece's face) and the tail (the
// second piece's material inside the key). The caller words each status.
#include <cstdint>
#include <optional>

#include "feature/dovetail_key.hpp"
#include "feature/joint_faces.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

struct DovetailRequest {
  ExactPieces pieces;
  std::optional<Vec3> direction;  // the slide, laid onto the shared plane; not of zero length
  double width = 10.0;
  double depth = 5.0;
  double angle = 15.0;
  double clearance = 0.2;
};

enum class DovetailStatus : std::uint8_t {
  cut = 0,
  kernel_failed,           // `error` says why
  no_shared_face,
  direction_through_face,  // the direction points along the shared plane's normal
  faces_do_not_overlap,
  face_too_narrow,         // no line leaves the walls `placement.room` says
  slide_blocked,           // the second piece goes on past an end of its face, across the socket
  piece_too_thin,          // the second piece holds too little material at `thin_at`
  key_holds_none,          // the key takes nothing of the second piece
};

struct Dovetail {
  DovetailStatus status = DovetailStatus::cut;
  kernel::KernelError error;
  DovetailSizes sizes;
  SharedPlane plane;
  KeyPlacement placement;
  Vec3 key_origin;     // on the shared plane, the key's line through it
  Vec3 key_direction;  // the slide
  Vec3 thin_at;
  kernel::Solid socket;
  kernel::Solid tail;
};

// The slide is the direction given, else the first piece's face's long axis; the key's line is the
// one across the overlap that keeps the most wall on its narrower side. Checked in this order: the
// plane, the direction, the overlap and its room, the slide past either end, the walls (45 probes
// through the second piece), the tail.
Dovetail cut_dovetail(const DovetailRequest& request);

}  // namespace kelvo::feature
