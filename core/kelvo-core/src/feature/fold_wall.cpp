/*
 * Decides whether a seat on a sheet's rim can carry a folded wall, and lays out the wall's span,
 * its frames and the relief notches beside it.
 */
#include "feature/fold_wall.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::feature {
namespace fold_wall_detail {

constexpr double kShortestEdge = 1e-7;
constexpr double kRimTolerance = 1e-5;

}  // namespace fold_wall_detail

SeatFault seat_fault(const kernel::FlangeSeat& seat, double thickness) {
  using namespace fold_wall_detail;
  using Status = kernel::FlangeSeat::Status;
  switch (seat.status) {
    case Status::seated:
      break;
    case Status::not_straight:
      return SeatFault::not_straight;
    case Status::not_two_faces:
      return SeatFault::not_two_faces;
    case Status::not_flat:
      return SeatFault::not_flat;
    case Status::not_square:
      return SeatFault::not_square;
  }
  // The negated test also refuses a NaN length.
  if (!(seat.length > kShortestEdge)) return SeatFault::not_straight;
  // A rim is as wide as the sheet is thick; any other width means the edge borders some other
  // face.
  if (std::fabs(seat.width - thickness) > kRimTolerance) return SeatFault::not_on_rim;
  return SeatFault::none;
}

FoldWallLayout fold_wall_layout(const kernel::FlangeSeat& seat, double thickness, bool up,
                                std::optional<double> width, double relief_width) {
  // The wall turns toward n; the bend's inside starts on the sheet face that faces it.
  const Vec3 n = up ? seat.wall_normal : scale3(seat.wall_normal, -1.0);
  // A wall turned down starts from the opposite sheet face, one thickness away.
  const Vec3 origin = up ? seat.origin : add3(seat.origin, scale3(seat.wall_normal, -thickness));
  const Vec3 e = cross3(seat.rim_normal, n);
  // The value is signed: a 40 mm seat running against e gives -40 and the span -40 to 0. A width
  // of 10 is then centred on it, from -25 to -15.
  const double s = seat.length * dot3(seat.direction, e);
  FoldWallLayout layout;
  layout.span = {std::min(0.0, s), std::max(0.0, s)};
  if (width) layout.span = {s / 2 - *width / 2, s / 2 + *width / 2};
  layout.wall_frame = {origin, seat.rim_normal, n, e};
  layout.notch_frame = {origin, seat.rim_normal, e, scale3(n, -1.0)};
  // The notches lie just outside the span, one at each end, so the wall keeps its full width.
  layout.notches = {{{layout.span.first - relief_width, layout.span.first},
                     {layout.span.second, layout.span.second + relief_width}}};
  return layout;
}

}  // namespace kelvo::feature
