/*
 * Recognizes counterbores, countersinks, plain holes, slots, fillets and chamfers from lists of
 * faces and edges, and reports the faces left over. collect_feature_lists fills those lists from a
 * kernel solid; recognize_features then runs the detectors over them in a fixed order. The passes
 * share a `claimed` vector, so a face taken by an earlier feature does not start a later one. The
 * detectors read through Reading, which carries both lists and one distance tolerance, and return
 * an empty optional when a test fails. The find_ functions run single detectors on the same logic.
 */
#include "analysis/feature_recognition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/face_kinds.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace {

// Unit vectors count as parallel within about 4.5e-5 radians (0.0026 degrees), because cos t is
// close to 1 - t*t/2 for small t.
constexpr double kSquareCosine = 0.999999999;
// A full turn less one microradian, and one microradian in degrees.
constexpr double kWholeTurn = 359.9999427042205;
constexpr double kMicroradian = 5.729577951308232e-5;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
// Both vectors must be unit length. The sign is dropped, so opposite directions count as parallel,
// while a zero vector is parallel to nothing.
bool parallel(const Vec3& a, const Vec3& b) { return std::abs(dot3(a, b)) >= kSquareCosine; }

// Holds references, not copies: the two lists must outlive the Reading, and the pointers that
// face() returns point into the caller's list.
struct Reading {
  const std::vector<FeatureFace>& faces;
  const std::vector<FeatureEdge>& edges;
  double tolerance;

  bool near(const Vec3& a, const Vec3& b) const { return length3(sub3(a, b)) <= tolerance; }

  // Faces come in index order, so the index is usually the position; the scan covers any other list.
  const FeatureFace* face(std::uint64_t index) const {
    if (index < faces.size() && faces[index].index == index) return &faces[index];
    for (const FeatureFace& candidate : faces) {
      if (candidate.index == index) return &candidate;
    }
    return nullptr;
  }

  bool share_edge(std::uint64_t a, std::uint64_t b) const {
    return std::any_of(edges.begin(), edges.end(), [&](const FeatureEdge& edge) {
      return (edge.face_a == a && edge.face_b == b) || (edge.face_a == b && edge.face_b == a);
    });
  }

  bool near_contact(const std::vector<FaceContact>& contacts, const Vec3& point) const {
    return std::any_of(contacts.begin(), contacts.end(), [&](const FaceContact& c) { return near(c.at, point); });
  }

  // The cone must go all the way round: one split into two 180 degree faces fails here, so it is
  // read neither as a drill tip nor as a countersink.
  bool whole_cone_along(const FeatureFace& face, const Vec3& direction) const {
    return face.surface == "cone" && face.has_axis && face.turn >= kWholeTurn && parallel(face.axis_direction, direction);
  }

  // collect_feature_lists sets `concave` only when the kernel knows it, so a half cylinder of
  // unknown concavity is not accepted as a slot end.
  bool concave_half_cylinder(const FeatureFace& face) const {
    return face.surface == "cylinder" && face.has_axis && face.concave == true &&
           std::abs(face.turn - 180.0) <= kMicroradian;
  }
};

// The other face of an edge that holds `face` on one side, or nothing.
std::optional<std::uint64_t> other_side(const FeatureEdge& edge, std::uint64_t face) {
  // A seam edge has the same face on both sides and gives back `face` itself; tangent_flats and
  // fillet test for that so a face is not its own neighbour.
  if (edge.face_a == face) return edge.face_b;
  if (edge.face_b == face) return edge.face_a;
  return std::nullopt;
}

void claim(std::vector<bool>& claimed, std::uint64_t index) {
  if (index < claimed.size()) claimed[index] = true;
}

// An index past the end reads as unclaimed, so a short or empty vector means that nothing there is
// taken.
bool is_claimed(const std::vector<bool>& claimed, std::uint64_t index) {
  return index < claimed.size() && claimed[index];
}

// Distance of a point from the line through `origin` along the unit `direction`.
double off_line(const Vec3& point, const Vec3& origin, const Vec3& direction) {
  // Subtracting the part of the offset that runs along the line leaves the perpendicular part. For
  // point (3,4,7), origin 0 and direction z, the dot product is 7, the rest is (3,4,0) and the
  // distance is 5.
  const Vec3 offset = sub3(point, origin);
  return length3(sub3(offset, scale3(direction, dot3(offset, direction))));
}

// Flat floors are tried before cones, so a hole standing on a face at `at` reports "flat" even
// when a cone also borders it. Empty means that neither was found.
std::optional<HoleBottom> bottom_at(const Reading& read, const RoundFeature& hole, const Vec3& at) {
  for (const FaceContact& floor : hole.stands_on) {
    if (read.near(floor.at, at)) return HoleBottom{floor.face, "flat"};
  }
  for (const FeatureEdge& edge : read.edges) {
    const std::optional<std::uint64_t> other = other_side(edge, hole.face);
    if (!other) continue;
    const FeatureFace* cone = read.face(*other);
    if (!cone || !read.whole_cone_along(*cone, hole.direction)) continue;
    // A drill tip has its wide end on the hole and narrows from there. With a hole of diameter 6,
    // a cone from radius 3 to 0 passes, while a countersink cone from 3 up to 6 gives 12 against 6
    // and fails.
    if (std::abs(2.0 * cone->cone_max_radius - hole.diameter) <= read.tolerance &&
        cone->cone_max_radius - read.tolerance > cone->radius) {
      return HoleBottom{cone->index, "cone"};
    }
  }
  return std::nullopt;
}

// The roles are fixed: `head` is the wide round and `shank` the narrow one, so a caller that does
// not know which is which must try both orders.
std::optional<CounterboreFeature> counterbore(const Reading& read, const RoundFeature& head, const RoundFeature& shank) {
  if (!(head.diameter > shank.diameter + read.tolerance) || !parallel(head.direction, shank.direction)) return {};
  // With the directions already parallel, one shank point on the head's axis is enough to make the
  // two coaxial.
  if (off_line(shank.start, head.start, head.direction) > read.tolerance) return {};
  Vec3 mouth, step, far, direction;
  // The two rounds must run in the same sense and meet end to end. Either the shank starts where
  // the head ends, or the head starts where the shank ends; in the second case the direction is
  // flipped so that it still points from the mouth inward.
  if (read.near(shank.start, head.end)) {
    mouth = head.start;
    step = head.end;
    far = shank.end;
    direction = head.direction;
  } else if (read.near(head.start, shank.end)) {
    mouth = head.end;
    step = head.start;
    far = shank.start;
    direction = scale3(head.direction, -1.0);
  } else {
    return {};
  }
  // A head whose outer end does not open on a face is an inner widening, not a counterbore.
  if (!read.near_contact(head.openings, mouth)) return {};
  const FaceContact* step_face = nullptr;
  for (const FaceContact& contact : head.stands_on) {
    if (!read.near(contact.at, step)) continue;
    // A step that shares an edge with the head wins at once; otherwise the first contact at the
    // step level is kept as a fallback.
    if (read.share_edge(contact.face, head.face)) {
      step_face = &contact;
      break;
    }
    if (!step_face) step_face = &contact;
  }
  if (!step_face) return {};
  CounterboreFeature row;
  row.face = head.face;
  row.shank = shank.face;
  row.step = step_face->face;
  row.diameter = shank.diameter;
  row.head_diameter = head.diameter;
  row.head_depth = head.length;
  // The depth runs from the mouth to the far end of the shank: a head 4 deep over a shank of
  // length 10 gives 14.
  row.depth = head.length + shank.length;
  row.direction = direction;
  row.entry = mouth;
  row.through = read.near_contact(shank.openings, far);
  // Only openings at the mouth are copied; those at the other end of the head are left out.
  for (const FaceContact& opening : head.openings) {
    if (read.near(opening.at, mouth)) row.openings.push_back(opening);
  }
  if (!row.through) row.bottom = bottom_at(read, shank, far);
  return row;
}

// Returns the first cone in edge order that fits, so a hole with a sink at both ends yields one
// row, chosen by the order of the edges.
std::optional<CountersinkFeature> countersink(const Reading& read, const RoundFeature& hole) {
  for (const FeatureEdge& edge : read.edges) {
    const std::optional<std::uint64_t> other = other_side(edge, hole.face);
    if (!other) continue;
    const FeatureFace* cone = read.face(*other);
    if (!cone || !read.whole_cone_along(*cone, hole.direction)) continue;
    // Here the narrow end of the cone has to match the hole, the reverse of the test in bottom_at.
    // With a hole of diameter 6, a cone from radius 3 to 6 passes.
    if (std::abs(2.0 * cone->radius - hole.diameter) > read.tolerance) continue;
    if (!(cone->cone_max_radius > cone->radius + read.tolerance)) continue;
    // The half angle is divided by through its tangent below, so zero must be kept out.
    if (!(cone->cone_half_angle > 0.0 && cone->cone_half_angle < 90.0)) continue;
    // The shared edge lies at the sunk end, so the nearer hole end is the one under the cone. For
    // a midpoint on the rim of a hole of radius 3 and length 4 the distances are 3 and 5; a tie
    // goes to the start.
    const bool from_start = length3(sub3(hole.start, edge.midpoint)) <= length3(sub3(hole.end, edge.midpoint));
    const Vec3 near_end = from_start ? hole.start : hole.end;
    const Vec3 far_end = from_start ? hole.end : hole.start;
    CountersinkFeature row;
    row.face = cone->index;
    row.shank = hole.face;
    row.direction = unit_vector_or_zero(sub3(far_end, near_end));
    // The radius grows by tan(half angle) per unit of depth. From radius 3 to 6 at 45 degrees the
    // sink is 3 deep, and the entry lies 3 outside the hole's near end, against the direction.
    row.sink_depth = (cone->cone_max_radius - cone->radius) / std::tan(radians(cone->cone_half_angle));
    row.entry = sub3(near_end, scale3(row.direction, row.sink_depth));
    row.head_diameter = 2.0 * cone->cone_max_radius;
    row.head_angle = 2.0 * cone->cone_half_angle;
    row.diameter = hole.diameter;
    row.depth = row.sink_depth + hole.length;
    row.through = read.near_contact(hole.openings, far_end);
    if (!row.through) row.bottom = bottom_at(read, hole, far_end);
    for (const FeatureEdge& rim : read.edges) {
      const std::optional<std::uint64_t> beyond = other_side(rim, cone->index);
      if (!beyond) continue;
      const FeatureFace* flat = read.face(*beyond);
      // The direction points into the part, so the surface that the sink opens on has a normal
      // pointing the other way; flats facing along the direction are skipped.
      if (flat && flat->flat && parallel(flat->normal, row.direction) && dot3(flat->normal, row.direction) <= 0.0) {
        row.openings.push_back({flat->index, row.entry});
      }
    }
    return row;
  }
  return std::nullopt;
}

// Neighbours must join along a smooth straight edge, which is how a slot's flat wall runs into its
// round end.
std::vector<std::uint64_t> tangent_flats(const Reading& read, std::uint64_t face) {
  std::vector<std::uint64_t> found;
  for (const FeatureEdge& edge : read.edges) {
    if (!edge.smooth || !edge.straight) continue;
    const std::optional<std::uint64_t> other = other_side(edge, face);
    if (!other || *other == face) continue;
    const FeatureFace* neighbour = read.face(*other);
    if (neighbour && neighbour->flat && std::find(found.begin(), found.end(), *other) == found.end()) {
      found.push_back(*other);
    }
  }
  // The list is sorted and free of duplicates, which lets slot compare the walls of two ends with
  // a plain vector comparison.
  std::sort(found.begin(), found.end());
  return found;
}

// The last edge between two faces, in either order.
const FeatureEdge* last_edge_between(const Reading& read, std::uint64_t a, std::uint64_t b) {
  const FeatureEdge* found = nullptr;
  for (const FeatureEdge& edge : read.edges) {
    if ((edge.face_a == a && edge.face_b == b) || (edge.face_a == b && edge.face_b == a)) found = &edge;
  }
  return found;
}

// Checks that two half cylinders and two walls close into one slot, then measures it. `a` is the
// unit axis of the ends, and all levels below are dot products with it.
std::optional<SlotFeature> slot_with(const Reading& read, const FeatureFace& e1, const FeatureFace& e2,
                                     const std::array<std::uint64_t, 2>& walls, const FeatureFace& w2, const Vec3& a,
                                     double axis_gap) {
  const auto in = [](std::uint64_t face, std::uint64_t x, std::uint64_t y) { return face == x || face == y; };
  int seams = 0;
  double seam_length = 0.0;
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  for (const FeatureEdge& edge : read.edges) {
    if (!edge.smooth || !edge.straight) continue;
    const bool end_wall = (in(edge.face_a, e1.index, e2.index) && in(edge.face_b, walls[0], walls[1])) ||
                          (in(edge.face_b, e1.index, e2.index) && in(edge.face_a, walls[0], walls[1]));
    if (!end_wall) continue;
    // One seam off the axis, or of another length than the first, rejects the whole candidate
    // instead of being skipped.
    if (!parallel(edge.direction, a)) return {};
    if (seams == 0) seam_length = edge.length;
    if (std::abs(edge.length - seam_length) > read.tolerance) return {};
    ++seams;
    // Each seam covers its midpoint level plus and minus half its length: a midpoint at 5 and a
    // length of 10 cover levels 0 to 10.
    const double middle = dot3(edge.midpoint, a);
    top = std::max(top, middle + edge.length / 2.0);
    bottom = std::min(bottom, middle - edge.length / 2.0);
  }
  // Two ends times two walls make four seams; fewer means that the ring is not closed, more that
  // an edge is split.
  if (seams != 4) return {};
  const FeatureEdge* side_1 = last_edge_between(read, e1.index, walls[0]);
  const FeatureEdge* side_2 = last_edge_between(read, e1.index, walls[1]);
  if (!side_1 || !side_2) return {};
  // The two seams of a half cylinder lie a full diameter apart, measured across the walls. The
  // first end alone is measured, since slot has already matched the radii and the walls of both.
  const double width = std::abs(dot3(sub3(side_2->midpoint, side_1->midpoint), w2.normal));
  if (std::abs(width - 2.0 * e1.radius) > read.tolerance) return {};
  bool open_top = false;
  bool open_bottom = false;
  std::optional<std::uint64_t> floor_top;
  std::optional<std::uint64_t> floor_bottom;
  for (const FeatureEdge& edge : read.edges) {
    // Sharp edges of the first end against flats square to the axis show what lies at each level.
    // A flat facing outward there is the surface the slot opens on; one facing back into the slot
    // is its floor.
    if (edge.smooth) continue;
    const std::optional<std::uint64_t> other = other_side(edge, e1.index);
    if (!other) continue;
    const FeatureFace* flat = read.face(*other);
    if (!flat || !flat->flat || !parallel(flat->normal, a)) continue;
    const double level = dot3(edge.midpoint, a);
    const bool facing_up = dot3(flat->normal, a) > 0.0;
    if (std::abs(level - top) <= read.tolerance) {
      // At the top level a normal along +a means open and one along -a means floor; at the bottom
      // level the meanings are swapped.
      if (facing_up) open_top = true;
      else floor_top = flat->index;
    } else if (std::abs(level - bottom) <= read.tolerance) {
      if (facing_up) floor_bottom = flat->index;
      else open_bottom = true;
    }
  }
  SlotFeature row;
  row.ends = {std::min(e1.index, e2.index), std::max(e1.index, e2.index)};
  row.walls = walls;
  row.width = 2.0 * e1.radius;
  // The overall length includes both round ends: radius 3 with axes 14 apart gives 20.
  row.length = 2.0 * e1.radius + axis_gap;
  row.depth = seam_length;
  row.through = open_top && open_bottom;
  // The slot runs from its open end towards its floor. When both levels are open and no floor lies
  // at the bottom, it runs along +a and enters at the bottom level.
  const bool runs_down = floor_bottom || (open_top && !open_bottom);
  row.direction = runs_down ? scale3(a, -1.0) : a;
  const double entry = runs_down ? top : bottom;
  if (!row.through) {
    const std::optional<std::uint64_t> floor = runs_down ? floor_bottom : floor_top;
    if (floor) row.bottom = HoleBottom{*floor, "flat"};
  }
  const FeatureFace& first = e1.index < e2.index ? e1 : e2;
  const FeatureFace& second = e1.index < e2.index ? e2 : e1;
  // An axis origin can lie at any level, so each centre is slid along the axis to the entry: from
  // level 2 to entry level 10 it moves by 8. The centres follow the order of `ends`, lower index
  // first.
  row.centres[0] = add3(first.axis_origin, scale3(a, entry - dot3(first.axis_origin, a)));
  row.centres[1] = add3(second.axis_origin, scale3(a, entry - dot3(second.axis_origin, a)));
  return row;
}

// Does not look up `e1` in `claimed`; the caller does that. The vector is used here to leave out
// partners that are already taken.
std::optional<SlotFeature> slot(const Reading& read, const FeatureFace& e1, const std::vector<bool>& claimed) {
  if (!read.concave_half_cylinder(e1)) return {};
  const std::vector<std::uint64_t> walls = tangent_flats(read, e1.index);
  if (walls.size() != 2) return {};
  const FeatureFace* w1 = read.face(walls[0]);
  const FeatureFace* w2 = read.face(walls[1]);
  if (!w1 || !w2 || !parallel(w1->normal, w2->normal)) return {};
  const Vec3 a = canonical_direction(e1.axis_direction);
  // The walls must contain the axis direction, so their normals are square to it within 1e-6.
  if (std::abs(dot3(a, w1->normal)) > 1e-6) return {};
  for (const FeatureFace& e2 : read.faces) {
    if (e2.index == e1.index || is_claimed(claimed, e2.index) || !read.concave_half_cylinder(e2)) continue;
    if (std::abs(e2.radius - e1.radius) > read.tolerance || !parallel(e2.axis_direction, a)) continue;
    if (tangent_flats(read, e2.index) != walls) continue;
    const double gap = off_line(e2.axis_origin, e1.axis_origin, a);
    // Two halves on the same axis form a round hole, not a slot.
    if (gap <= read.tolerance) continue;
    // A partner that fails the detailed checks does not end the search; the next face is tried.
    if (std::optional<SlotFeature> found = slot_with(read, e1, e2, {walls[0], walls[1]}, *w2, a, gap)) return found;
  }
  return {};
}

std::optional<ChamferFeature> chamfer(const Reading& read, const FeatureFace& f) {
  struct Crease {
    const FeatureEdge* edge;
    const FeatureFace* face;
  };
  std::vector<Crease> creases;
  for (const FeatureEdge& edge : read.edges) {
    if (edge.smooth || !edge.straight) continue;
    const std::optional<std::uint64_t> other = other_side(edge, f.index);
    if (!other) continue;
    const FeatureFace* o = read.face(*other);
    if (!o || !o->flat) continue;
    const double cosine = dot3(o->normal, f.normal);
    // Keeps neighbours tilted by less than 90 degrees from this face. A 45 degree chamfer sees
    // 0.707 on its two sides, while the end faces at 0 and coplanar faces at 1 drop out.
    if (std::abs(cosine) < kSquareCosine && cosine > 1e-9) creases.push_back({&edge, o});
  }
  for (std::size_t i = 0; i < creases.size(); ++i) {
    for (std::size_t j = i + 1; j < creases.size(); ++j) {
      const FeatureEdge& ei = *creases[i].edge;
      const FeatureEdge& ej = *creases[j].edge;
      const FeatureFace& fi = *creases[i].face;
      const FeatureFace& fj = *creases[j].face;
      if (fi.index == fj.index || !parallel(ei.direction, ej.direction) || parallel(fi.normal, fj.normal)) continue;
      const double mean = (ei.length + ej.length) / 2.0;
      // The allowance grows with the size: for edges of length 100 it is 0.0001 plus the
      // tolerance.
      if (std::abs(ei.length - ej.length) > mean * 1e-6 + read.tolerance) continue;
      // The chamfer must run along the line in which its two neighbours would meet, so its normal
      // has to be square to that line.
      if (std::abs(dot3(f.normal, unit_vector_or_zero(cross3(fi.normal, fj.normal)))) > 1e-6) continue;
      // The mean width is area over length. A 20 long face of area 40 is 2 wide and passes; a 10
      // by 10 face is as wide as it is long and fails. The length test comes first and guards the
      // division.
      if (!(mean > read.tolerance) || !(mean > f.area / mean)) continue;
      // Rebuilds the sharp corner that the chamfer cuts off, in the cross-section through the
      // middle of the first edge. With sides x = 10 and z = 10 and edges at (8,0,10) and (10,0,8),
      // the corner is (10,0,10) and both setbacks are 2.
      const std::optional<Vec3> corner =
          solve_three_planes({fi.normal, fj.normal, ei.direction},
                             {dot3(fi.normal, ei.midpoint), dot3(fj.normal, ej.midpoint), dot3(ei.direction, ei.midpoint)});
      if (!corner) continue;
      // Slides the second midpoint along the edge into that same cross-section, so that a
      // lengthwise shift between the edges does not add to the setback.
      const Vec3 across_j = add3(ej.midpoint, scale3(ei.direction, dot3(sub3(ei.midpoint, ej.midpoint), ei.direction)));
      ChamferSide side_i{fi.index, length3(sub3(*corner, ei.midpoint))};
      ChamferSide side_j{fj.index, length3(sub3(*corner, across_j))};
      if (side_j.face < side_i.face) std::swap(side_i, side_j);
      ChamferFeature row;
      row.face = f.index;
      row.between = {side_i, side_j};
      // This is the angle between the outward normals, 90 for a square corner. Rounding can push
      // the cosine just past 1, where acos gives NaN, hence the clamp.
      row.angle = degrees(std::acos(std::clamp(dot3(fi.normal, fj.normal), -1.0, 1.0)));
      row.length = mean;
      row.width = f.area / mean;
      return row;
    }
  }
  return {};
}

std::optional<FilletFeature> fillet(const Reading& read, const FeatureFace& face) {
  if (face.surface != "cylinder" && face.surface != "torus") return {};
  // A full cylinder is a hole or a boss, not a blend. A full torus stays allowed, since a fillet
  // around a round edge closes on itself.
  if (face.surface == "cylinder" && face.turn >= kWholeTurn) return {};
  std::vector<std::uint64_t> blends;
  for (const FeatureEdge& edge : read.edges) {
    if (!edge.smooth) continue;
    const std::optional<std::uint64_t> other = other_side(edge, face.index);
    if (other && *other != face.index && std::find(blends.begin(), blends.end(), *other) == blends.end()) {
      blends.push_back(*other);
    }
  }
  // A blend joins at least two different faces, so a single smooth neighbour is not enough.
  if (blends.size() < 2) return {};
  std::sort(blends.begin(), blends.end());
  return FilletFeature{face.index, face.surface, face.radius, face.turn, face.concave, std::move(blends)};
}

}  // namespace

// Faces and edges are appended without clearing, so pass empty lists to keep positions equal to
// face indices. When the mounting read fails, it returns false before adding to either list.
bool collect_feature_lists(const kernel::Solid& solid, FeatureLists& lists, kernel::KernelError& error) {
  std::vector<double> areas;
  if (!collect_mounting_faces(solid, lists.mounting, error, &areas)) return false;
  const std::vector<kernel::FaceKind> kinds = kernel::face_kinds(solid.shape);
  lists.faces.reserve(kinds.size());
  std::size_t next_flat = 0;
  const std::vector<FlatFace>& flats = lists.mounting.flats;
  for (std::uint64_t index = 0; index < kinds.size(); ++index) {
    const kernel::FaceKind& kind = kinds[index];
    FeatureFace face;
    face.index = index;
    face.surface = std::string(kind.kind);
    face.radius = kind.radius;
    face.cone_max_radius = kind.largest_radius;
    face.cone_half_angle = kind.half_angle;
    face.has_axis = kind.has_axis;
    face.axis_direction = kind.axis_direction;
    face.axis_origin = kind.axis_origin;
    face.turn = kind.span;
    if (kind.concavity_known) face.concave = kind.concave;
    // The flats are in face order, so one forward walk pairs them with their faces.
    while (next_flat < flats.size() && flats[next_flat].face < index) ++next_flat;
    // A flat takes its normal and area from the mounting read; other faces take the area from the
    // parallel `areas` list and keep their default normal.
    if (next_flat < flats.size() && flats[next_flat].face == index) {
      face.flat = true;
      face.normal = flats[next_flat].normal;
      face.area = flats[next_flat].area;
    } else if (index < areas.size()) {
      face.area = areas[index];
    }
    lists.faces.push_back(std::move(face));
  }
  for (const kernel::EdgeRelation& join : kernel::edge_relations(solid.shape)) {
    lists.edges.push_back(
        {join.first_face, join.second_face, join.tangent, join.angle, join.straight, join.direction, join.length, join.middle});
  }
  return true;
}

// The order of the passes decides who gets a face that fits several features: combined holes come
// before plain ones, and slots before fillets.
RecognizedFeatures recognize_features(const std::vector<FeatureFace>& faces, const std::vector<FeatureEdge>& edges,
                                      const MountingFaces& mounting, double tolerance) {
  const Reading read{faces, edges, tolerance};
  std::uint64_t largest = 0;
  for (const FeatureFace& face : faces) largest = std::max(largest, face.index);
  // Sized by the largest index, not by the count, so lists with gaps work: indices 0, 4 and 7 need
  // 8 entries.
  std::vector<bool> claimed(faces.empty() ? 0 : largest + 1, false);
  const std::vector<RoundFeature> holes = detect_mounting_features(mounting.cylinders, mounting.flats, tolerance).holes;
  std::vector<bool> hole_taken(holes.size(), false);
  RecognizedFeatures found;

  for (std::size_t i = 0; i < holes.size(); ++i) {
    // Each ordered pair is tried, since either hole may be the head. The inner loop stops as soon
    // as hole i is taken, so no hole ends up in two counterbores.
    for (std::size_t j = 0; j < holes.size() && !hole_taken[i]; ++j) {
      if (j == i || hole_taken[j]) continue;
      std::optional<CounterboreFeature> row = counterbore(read, holes[i], holes[j]);
      if (!row) continue;
      hole_taken[i] = hole_taken[j] = true;
      for (std::uint64_t face : {row->face, row->shank, row->step}) claim(claimed, face);
      if (row->bottom) claim(claimed, row->bottom->face);
      found.counterbores.push_back(std::move(*row));
    }
  }
  for (std::size_t i = 0; i < holes.size(); ++i) {
    if (hole_taken[i]) continue;
    std::optional<CountersinkFeature> row = countersink(read, holes[i]);
    if (!row) continue;
    hole_taken[i] = true;
    claim(claimed, row->face);
    claim(claimed, row->shank);
    if (row->bottom) claim(claimed, row->bottom->face);
    found.countersinks.push_back(std::move(*row));
  }
  // Holes that no counterbore or countersink used are reported as they are, with a bottom when
  // they are blind.
  for (std::size_t i = 0; i < holes.size(); ++i) {
    if (hole_taken[i]) continue;
    const RoundFeature& hole = holes[i];
    RecognizedHole row{hole, std::nullopt};
    claim(claimed, hole.face);
    if (!hole.through) {
      // Look at the end that does not open first; with neither end open, try both.
      const bool start_open = read.near_contact(hole.openings, hole.start);
      row.bottom = bottom_at(read, hole, start_open ? hole.end : hole.start);
      if (!row.bottom && !start_open) row.bottom = bottom_at(read, hole, hole.end);
      if (row.bottom) claim(claimed, row.bottom->face);
    }
    found.holes.push_back(std::move(row));
  }
  for (const FeatureFace& face : faces) {
    if (is_claimed(claimed, face.index)) continue;
    // A slot's half cylinder with its two tangent walls would also pass as a fillet, so this pass
    // has to run first.
    std::optional<SlotFeature> row = slot(read, face, claimed);
    if (!row) continue;
    for (std::uint64_t part : {row->ends[0], row->ends[1], row->walls[0], row->walls[1]}) claim(claimed, part);
    if (row->bottom) claim(claimed, row->bottom->face);
    found.slots.push_back(std::move(*row));
  }
  for (const FeatureFace& face : faces) {
    if (is_claimed(claimed, face.index)) continue;
    std::optional<FilletFeature> row = fillet(read, face);
    if (!row) continue;
    // Only the blend face is claimed. Its neighbours stay free and can still be a chamfer or end
    // up unexplained.
    claim(claimed, face.index);
    found.fillets.push_back(std::move(*row));
  }
  for (const FeatureFace& face : faces) {
    if (is_claimed(claimed, face.index) || !face.flat) continue;
    std::optional<ChamferFeature> row = chamfer(read, face);
    if (!row) continue;
    claim(claimed, face.index);
    found.chamfers.push_back(std::move(*row));
  }
  // Faces that no feature claimed are listed here; with no holes found, a plain box leaves all
  // six.
  for (const FeatureFace& face : faces) {
    if (!is_claimed(claimed, face.index)) found.unexplained.push_back({face.index, face.surface});
  }
  return found;
}

std::optional<CounterboreFeature> find_counterbore(const RoundFeature& head, const RoundFeature& shank,
                                                   const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges, double tolerance) {
  // The temporary Reading lives until the call returns, and the row holds indices and values, not
  // pointers into the lists.
  return counterbore({faces, edges, tolerance}, head, shank);
}

std::optional<CountersinkFeature> find_countersink(const RoundFeature& hole, const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges, double tolerance) {
  return countersink({faces, edges, tolerance}, hole);
}

std::optional<HoleBottom> find_hole_bottom(const RoundFeature& hole, const Vec3& at,
                                           const std::vector<FeatureFace>& faces,
                                           const std::vector<FeatureEdge>& edges, double tolerance) {
  return bottom_at({faces, edges, tolerance}, hole, at);
}

std::optional<SlotFeature> find_slot(const FeatureFace& face, const std::vector<bool>& claimed,
                                     const std::vector<FeatureFace>& faces, const std::vector<FeatureEdge>& edges,
                                     double tolerance) {
  return slot({faces, edges, tolerance}, face, claimed);
}

std::optional<ChamferFeature> find_chamfer(const FeatureFace& face, const std::vector<FeatureFace>& faces,
                                           const std::vector<FeatureEdge>& edges, double tolerance) {
  // `face` must be flat with its normal and area set; recognize_features checks that before its
  // own call, chamfer does not.
  return chamfer({faces, edges, tolerance}, face);
}

std::vector<std::uint64_t> flat_tangent_neighbours(std::uint64_t face, const std::vector<FeatureFace>& faces,
                                                   const std::vector<FeatureEdge>& edges) {
  // The tolerance of 0 has no effect, because tangent_flats compares flags and indices but no
  // distances.
  return tangent_flats({faces, edges, 0.0}, face);
}

std::optional<Vec3> solve_three_planes(const std::array<Vec3, 3>& n, const std::array<double, 3>& d) {
  const double det = dot3(n[0], cross3(n[1], n[2]));
  // For unit normals the determinant nears zero when two planes are parallel or all three run
  // along one line, and then no single point exists. Normals x, y, z with d = 2, 3, 4 give
  // determinant 1 and the point (2,3,4).
  if (std::abs(det) < 1e-12) return std::nullopt;
  // Cramer's rule in its vector form: x = (d0 (n1 x n2) + d1 (n2 x n0) + d2 (n0 x n1)) / det.
  const Vec3 sum = add3(add3(scale3(cross3(n[1], n[2]), d[0]), scale3(cross3(n[2], n[0]), d[1])),
                        scale3(cross3(n[0], n[1]), d[2]));
  return scale3(sum, 1.0 / det);
}

}  // namespace kelvo::analysis
