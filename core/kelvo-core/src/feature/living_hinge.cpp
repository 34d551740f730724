/*
 * Turns two pieces that meet on a shared plane into one body joined by a thin web along an edge of
 * the shared face. It sets up a frame on that edge, checks that both faces cover the web's
 * footprint, cuts the second piece back by the hinge's length everywhere but at the web, and fuses
 * what is left to the first. Each step relies on the frame and limits found before it, and the
 * first one that fails ends the work with its own status.
 */
#include "feature/living_hinge.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "feature/boolean_results.hpp"
#include "feature/dowel_layout.hpp"
#include "feature/footprint_geometry.hpp"
#include "feature/vectors.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kernel/combine.hpp"
#include "kernel/extrusion.hpp"

namespace kelvo::feature {
namespace living_hinge_detail {

constexpr double kInPlane = 1e-5;     // mm, and cosine: how far the edge may stand off the shared plane
constexpr double kProbe = 0.001;      // mm either side of the edge the face is looked for
constexpr double kDeeper = 1e-5;      // mm the second piece must reach past the opening
constexpr double kToolBefore = 0.5;   // mm the opening starts on the first piece's side of the plane
constexpr double kToolPast = 1.0;     // mm the opening's outline runs on past the second piece

// Sets the status and keeps everything else, so a refusal still carries what was worked out before
// it, such as the strain, the depth or the point off the face.
LivingHinge failed(LivingHinge hinge, LivingHingeStatus status) {
  hinge.status = status;
  return hinge;
}

// The opening tool's outline: a rectangle round all the second piece covers, with a notch in its
// near side that keeps the web's footprint out of it.
std::vector<Vec2> opening_outline(double xmin, double xmax, double ymin, double ymax, double ws, double we,
                                  double top) {
  // The outline runs past the piece on every side so that no wall of the tool lies on a wall of
  // the piece. The notch opens through the near side: with ws 5, we 35 and top 2, the tool stays
  // out of the 30 wide band from low up to 2.
  const double low = ymin - kToolPast;
  return {{xmin - kToolPast, low}, {ws, low}, {ws, top}, {we, top}, {we, low}, {xmax + kToolPast, low},
          {xmax + kToolPast, ymax + kToolPast}, {xmin - kToolPast, ymax + kToolPast}};
}

}  // namespace living_hinge_detail

LivingHinge cut_living_hinge(const LivingHingeRequest& request) {
  using namespace living_hinge_detail;
  const ExactPieces& pieces = request.pieces;
  const double t = request.thickness;
  const double len = request.length;
  LivingHinge hinge;
  kernel::KernelError& error = hinge.error;
  const std::optional<SharedPlane> shared = find_pieces_shared_plane(pieces, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  if (!shared) return failed(std::move(hinge), LivingHingeStatus::no_shared_face);
  hinge.plane = *shared;
  const Vec3& o = hinge.plane.origin;
  const Vec3& n = hinge.plane.normal;
  Vec3 u = unit_vector_or_zero(request.edge_direction);
  const Vec3& midpoint = request.edge_midpoint;
  // One tolerance serves two tests: the midpoint's distance from the plane, and the cosine between
  // the edge and the normal. An edge that passes through the plane at its midpoint fails the
  // second.
  if (std::abs(dot3(sub3(midpoint, o), n)) > kInPlane || std::abs(dot3(u, n)) > kInPlane) {
    return failed(std::move(hinge), LivingHingeStatus::edge_not_on_rim);
  }
  // With u in the plane, u, v and n are right-handed, and v is the direction in which the web's
  // thickness is laid off.
  Vec3 v = cross3(n, u);
  PiecesRegions regions = flatten_pieces_faces(pieces, hinge.plane, {o, u, v, n}, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);

  // The face must lie on one side of the edge on both pieces, and on neither piece on the other.
  const auto on_both = [&](const Vec2& p) {
    return region_contains(regions.first, p) && region_contains(regions.second, p);
  };
  const auto on_either = [&](const Vec2& p) {
    return region_contains(regions.first, p) || region_contains(regions.second, p);
  };
  {
    const Vec3 m = sub3(midpoint, o);
    const Vec2 above{dot3(m, u), dot3(m, v) + kProbe};
    const Vec2 below{dot3(m, u), dot3(m, v) - kProbe};
    if (!(on_both(above) && !on_either(below))) {
      if (!(on_both(below) && !on_either(above))) return failed(std::move(hinge), LivingHingeStatus::edge_not_on_rim);
      // The face lies on the negative side of v. Turning both axes keeps the frame right-handed
      // and points v into the face. The regions hold coordinates in the old frame, so they have to
      // be flattened again before the footprint test.
      u = scale3(u, -1);
      v = scale3(v, -1);
      regions = flatten_pieces_faces(pieces, hinge.plane, {o, u, v, n}, error);
      if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
    }
  }
  const PlaneFrame frame{o, u, v, n};
  // Measured after any turn of the axes, since both coordinates change sign with them. From here
  // the web covers ws..we along the edge and e0..e0 + t into the face; a midpoint at 20 and a
  // length of 30 give 5..35.
  const double m = dot3(sub3(midpoint, o), u);
  const double e0 = dot3(sub3(midpoint, o), v);
  const double ws = m - request.edge_length / 2;
  const double we = m + request.edge_length / 2;
  hinge.direction = u;
  hinge.from = plane_point(frame, ws, e0);
  hinge.to = plane_point(frame, we, e0);
  // Half the thickness over the radius len / pi, at which a web of this length bends through half
  // a turn. A thickness of 0.5 and a length of 5 give about 0.157.
  hinge.strain = t * 3.141592653589793 / (len * 2);

  const Footprint web{{m, e0 + t / 2}, {0, 1}, t, {1, 0}, request.edge_length};
  // Both faces must hold the whole footprint, or the web would overhang one of the pieces. The
  // first miss is reported as a point in space.
  for (const FaceRegion2d* region : {&regions.first, &regions.second}) {
    Vec2 off;
    if (footprint_covered(*region, web, off)) continue;
    hinge.off_face = plane_point(frame, off.x, off.y);
    return failed(std::move(hinge), LivingHingeStatus::web_off_face);
  }

  const kernel::Solid& second = *pieces.second;
  const Box box = kernel::bounding_box_or_zero(second.shape);
  // The limits start from the web's own rectangle, so the outline encloses it whatever the box
  // gives. The box's corners are projected onto the frame, which can overstate the piece's extent
  // when the frame is askew to the box, and only makes the tool larger.
  double xmin = ws, xmax = we, ymin = e0, ymax = e0 + t, depth = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 c = sub3({(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                         (corner & 4) ? box.max.z : box.min.z},
                        o);
    const double x = dot3(c, u), y = dot3(c, v);
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
    depth = std::max(depth, dot3(c, n));
  }
  hinge.depth = depth;
  // The opening reaches len along the normal, so the second piece must go deeper for anything to
  // remain beyond it for the web to carry.
  if (!(depth > len + kDeeper)) return failed(std::move(hinge), LivingHingeStatus::piece_too_shallow);

  SketchRegion outline;
  outline.frame = frame;
  outline.outer = polygon_loop(opening_outline(xmin, xmax, ymin, ymax, ws, we, e0 + t));
  // Starting before the plane keeps the tool's end face off the piece's own face, where the cut
  // would have to resolve two coincident faces. The first piece is not touched, as the cut is made
  // on the second alone.
  const kernel::Solid tool = kernel::make_prism(outline, -kToolBefore, len, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  hinge.opened = kernel::combine_without_history(second, tool, kernel::combine_cut, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  if (hinge.opened.empty()) return failed(std::move(hinge), LivingHingeStatus::opening_leaves_nothing);
  // Solids are counted before and after because the second piece may already hold several. Going
  // from 2 to 3 means one of them fell into two, so pieces_left is 3 - 2 + 1 = 2.
  const std::size_t before = result_solid_count(second, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  const std::size_t after = result_solid_count(hinge.opened, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  if (after > before) {
    hinge.pieces_left = after - before + 1;
    return failed(std::move(hinge), LivingHingeStatus::opening_severs_piece);
  }

  const kernel::Solid& first = *pieces.first;
  const std::size_t first_count = result_solid_count(first, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  // History is recorded for this union but not for the cut before it, so it traces faces back to
  // the first piece and to the opened second piece.
  hinge.joined = kernel::combine(first, hinge.opened, kernel::combine_fuse, error, &hinge.joined_history);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  // With one solid on each side, a web that meets the first piece leaves one: 1 + 1 == 1 + 1. If
  // they stay apart the union holds two, and 2 differs from 3.
  const std::size_t joined_count = result_solid_count(hinge.joined, error);
  if (error.reports_failure()) return failed(std::move(hinge), LivingHingeStatus::kernel_failed);
  // The union merged exactly one pair of solids: the web met the first piece.
  if (!(joined_count > 0 && after + first_count == joined_count + 1)) {
    return failed(std::move(hinge), LivingHingeStatus::web_would_not_join);
  }
  return hinge;
}

}  // namespace kelvo::feature
