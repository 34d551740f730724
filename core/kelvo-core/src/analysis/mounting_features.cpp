/*
 * Turns a solid's cylindrical faces into holes and bosses, then recognises holes of one size and
 * direction that sit in a line, in a grid or on a circle. collect_mounting_faces reads the faces
 * from the kernel, and its two lists are what detect_mounting_features takes. Each group of
 * matching holes is projected onto a plane square to its first hole. The fit functions work on
 * those 2D points and use the frame to turn directions and centres back into document axes. The
 * tolerance is a length and has to be in the same unit as the coordinates.
 */
#include "analysis/mounting_features.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/cylindrical_faces.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace {

// Square to each other within about 0.0026 degrees.
constexpr double kParallel = 0.999999999;

// A frame direction (d.u, d.v) back in document axes.
Vec3 in_space(const Vec2& d, const PatternFrame& frame) {
  // The frame's origin is left out, so the result is a direction or an offset. A caller that wants
  // a position adds the origin itself, as fit_circle_arrangement does for its centre.
  return add3(scale3(frame.u, d.x), scale3(frame.v, d.y));
}

// Each gap is compared with the pitch on its own, so small errors are not summed along the row.
// The stations must be sorted ascending; fewer than two of them pass, having no gap to fail.
bool gaps_match(const std::vector<double>& stations, double pitch, double tolerance) {
  for (std::size_t k = 1; k < stations.size(); ++k) {
    if (std::abs(stations[k] - stations[k - 1] - pitch) > tolerance) return false;
  }
  return true;
}

// The absolute value accepts a flat facing either way along the direction; round_feature tells the
// two apart afterwards. The extent test uses the face's box and not its outline. That matters for
// a hole, whose axis end lies in the opening, where the flat itself has no material.
bool on_flat(const Vec3& p, const FlatFace& flat, const Vec3& direction, double tolerance) {
  if (std::abs(dot3(flat.normal, direction)) < kParallel) return false;
  if (std::abs(dot3(sub3(p, flat.centroid), flat.normal)) > tolerance) return false;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (p[axis] < flat.box_min[axis] - tolerance || p[axis] > flat.box_max[axis] + tolerance) return false;
  }
  return true;
}

std::optional<RoundFeature> round_feature(const CylinderFace& cylinder, const std::vector<FlatFace>& flats,
                                          double tolerance) {
  const Vec3 axis = sub3(cylinder.axis_end, cylinder.axis_start);
  const double length = length3(axis);
  // Written as a negated comparison so that a NaN length is turned away along with a zero one,
  // before the division below.
  if (!(length > 0.0)) return std::nullopt;
  RoundFeature feature;
  feature.face = cylinder.face;
  feature.hole = cylinder.hole;
  feature.diameter = cylinder.diameter;
  feature.direction = canonical_direction(scale3(axis, 1.0 / length));
  // The canonical direction may run against the cylinder's own axis. Swapping the ends then keeps
  // start to end running along feature.direction.
  const bool reversed = dot3(axis, feature.direction) < 0.0;
  feature.start = reversed ? cylinder.axis_end : cylinder.axis_start;
  feature.end = reversed ? cylinder.axis_start : cylinder.axis_end;
  feature.length = length;
  bool open[2] = {false, false};
  const Vec3 ends[2] = {feature.start, feature.end};
  for (int side = 0; side < 2; ++side) {
    const Vec3& p = ends[side];
    // Points from the other end out through this one. A plate's top at z=10 with normal +z agrees
    // with the outward direction of a hole ending there, so that end is an opening. The floor of a
    // blind hole at z=4 also has normal +z, but outward is -z there, so the floor goes to
    // stands_on, as does the plate under a boss.
    const Vec3 outward = sub3(p, ends[1 - side]);
    for (const FlatFace& flat : flats) {
      if (!on_flat(p, flat, feature.direction, tolerance)) continue;
      if (dot3(outward, flat.normal) > 0.0) {
        feature.openings.push_back({flat.face, p});
        open[side] = true;
      } else {
        feature.stands_on.push_back({flat.face, p});
      }
    }
  }
  // A boss can have flats at both ends too, so the hole flag is part of the test.
  feature.through = feature.hole && open[0] && open[1];
  return feature;
}

// Expects n to be of unit length, since the projection below subtracts dot(n, reference) times n.
// For n = (0, 0, 1) the reference stays x, giving u = (1, 0, 0) and v = (0, 1, 0).
PatternFrame pattern_frame(const Vec3& origin, const Vec3& n) {
  // The world axis most nearly square to n, so that u is well conditioned.
  Vec3 reference{1.0, 0.0, 0.0};
  double chosen = std::abs(n.x);
  // The small margin leaves ties with the earlier axis, so rounding noise in n does not switch the
  // frame from one axis to another.
  if (chosen - 1e-12 > std::abs(n.y)) {
    reference = {0.0, 1.0, 0.0};
    chosen = std::abs(n.y);
  }
  if (chosen - 1e-12 > std::abs(n.z)) reference = {0.0, 0.0, 1.0};
  const Vec3 u = unit_vector_or_zero(sub3(reference, scale3(n, dot3(n, reference))));
  return {origin, u, cross3(n, u)};
}

// The group must not be empty: its first hole supplies the origin and direction, and its size
// divides the diameter sum.
HolePattern hole_pattern(const std::vector<RoundFeature>& holes, const std::vector<std::size_t>& group,
                         double tolerance) {
  const RoundFeature& first = holes[group.front()];
  const PatternFrame frame = pattern_frame(first.start, first.direction);
  HolePattern pattern;
  pattern.direction = first.direction;
  std::vector<Vec2> points;
  double diameters = 0.0;
  for (std::size_t member : group) {
    const RoundFeature& hole = holes[member];
    pattern.holes.push_back(hole.face);
    diameters += hole.diameter;
    const Vec3 p = sub3(hole.start, frame.origin);
    // The component along the direction is dropped, so holes that start at different depths still
    // land in one plane.
    const Vec2 point{dot3(p, frame.u), dot3(p, frame.v)};
    // Coaxial bores of one size are one position.
    const bool seen = std::any_of(points.begin(), points.end(),
                                  [&](const Vec2& kept) { return length2(sub2(point, kept)) <= tolerance; });
    if (!seen) points.push_back(point);
  }
  pattern.diameter = diameters / static_cast<double>(group.size());
  // Grid and circle are tried only when the points are not in a line, and both may then be set:
  // the corners of a square are a 2 by 2 grid and also four even positions on a circle. When
  // nothing fits, the pattern still stands with its holes and mean diameter.
  pattern.line = fit_line_arrangement(points, frame, tolerance);
  if (!pattern.line) {
    pattern.grid = fit_grid_arrangement(points, frame, tolerance);
    pattern.circle = fit_circle_arrangement(points, frame, tolerance);
  }
  return pattern;
}

// The last cluster whose value lies within tolerance of `value`; the first when none does.
std::size_t cluster_of(const std::vector<double>& clusters, double value, double tolerance) {
  std::size_t found = 0;
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    if (std::abs(clusters[k] - value) <= tolerance) found = k;
  }
  return found;
}

}  // namespace

// Appends to the lists without clearing them. On a false return they keep what was gathered before
// the face that failed.
bool collect_mounting_faces(const kernel::Solid& solid, MountingFaces& faces, kernel::KernelError& error,
                            std::vector<double>* areas) {
  const std::vector<kernel::CylindricalFace> cylinders = kernel::find_cylindrical_faces(solid.shape);
  for (std::size_t index = 0; index < cylinders.size(); ++index) {
    const kernel::CylindricalFace& found = cylinders[index];
    if (!found.present) continue;
    // The index is the position in the kernel's list, counted before absent entries are skipped,
    // so skipping does not renumber later faces.
    faces.cylinders.push_back({index, found.bore, found.diameter, found.axis_start, found.axis_end});
  }
  const std::size_t count = solid.shape ? solid.shape.face_count() : 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    const kernel::Face face = kernel::face_at(solid.shape, index, error);
    if (error.reports_failure()) return false;
    // Recorded before the plane test, so curved faces have an entry too and the areas stay in step
    // with the face indices when the list starts empty.
    if (areas) areas->push_back(face.area);
    if (face.surface != "plane" || !face.has_normal) continue;
    faces.flats.push_back({index, face.normal, face.centroid, face.area, face.box.min, face.box.max});
  }
  return true;
}

MountingFeatures detect_mounting_features(const std::vector<CylinderFace>& cylinders, const std::vector<FlatFace>& flats,
                                          double tolerance) {
  MountingFeatures found;
  found.flats = flats;
  // Larger flats come first, and so do their entries in each feature's openings and stands_on. The
  // stable sort keeps input order for equal areas, which makes the result repeatable.
  std::stable_sort(found.flats.begin(), found.flats.end(),
                   [](const FlatFace& a, const FlatFace& b) { return a.area > b.area; });
  for (const CylinderFace& cylinder : cylinders) {
    std::optional<RoundFeature> feature = round_feature(cylinder, found.flats, tolerance);
    if (!feature) continue;
    (feature->hole ? found.holes : found.bosses).push_back(std::move(*feature));
  }
  const std::vector<RoundFeature>& holes = found.holes;
  std::vector<bool> taken(holes.size(), false);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    if (taken[i]) continue;
    std::vector<std::size_t> group{i};
    for (std::size_t j = i + 1; j < holes.size(); ++j) {
      if (taken[j]) continue;
      // Members are compared with the seed hole, not with each other. At tolerance 0.1 a 5.0 seed
      // takes both 5.08 and 4.92, although those two differ by 0.16.
      if (std::abs(holes[j].diameter - holes[i].diameter) > tolerance) continue;
      if (std::abs(dot3(holes[j].direction, holes[i].direction)) < kParallel) continue;
      group.push_back(j);
    }
    // A lone hole makes no pattern. It needs no mark, because later seeds look only at holes after
    // themselves.
    if (group.size() < 2) continue;
    for (std::size_t member : group) taken[member] = true;
    found.patterns.push_back(hole_pattern(holes, group, tolerance));
  }
  return found;
}

std::optional<LineArrangement> fit_line_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                    double tolerance) {
  if (points.size() < 2) return std::nullopt;
  // The farthest pair sets the baseline, so the direction rests on the longest span and is least
  // disturbed by small errors in position.
  std::size_t from = 0;
  std::size_t to = 1;
  double farthest = -1.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const double distance = length2(sub2(points[j], points[i]));
      if (distance > farthest) {
        farthest = distance;
        from = i;
        to = j;
      }
    }
  }
  if (farthest <= tolerance) return std::nullopt;
  const Vec2 base = points[from];
  const Vec2 delta = sub2(points[to], base);
  const Vec2 d{delta.x / farthest, delta.y / farthest};
  std::vector<double> stations;
  for (const Vec2& p : points) {
    // Since d has unit length, the cross product is the point's distance from the baseline. One
    // stray point rejects the whole line.
    if (std::abs(cross2(sub2(p, base), d)) > tolerance) return std::nullopt;
    stations.push_back(dot2(sub2(p, base), d));
  }
  std::sort(stations.begin(), stations.end());
  LineArrangement line;
  line.direction = canonical_direction(unit_vector_or_zero(in_space(d, frame)));
  line.length = farthest;
  const double spacing = stations[1] - stations[0];
  // Spacing is set only when the gaps agree with the first one. Stations 0, 20, 40 give 20;
  // stations 0, 20, 50 are still a line of length 50, but without a spacing.
  if (gaps_match(stations, spacing, tolerance)) line.spacing = spacing;
  return line;
}

std::optional<GridArrangement> fit_grid_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                    double tolerance) {
  if (points.size() < 4) return std::nullopt;
  const Vec2 base = points.front();
  // Tries the direction from the first point to each other point as the column axis. For a square
  // of side 10 the diagonal gives three columns and three rows, nine cells for four points, and is
  // passed over; a side gives two by two. The first direction that fits wins, so point order
  // decides which way counts as columns.
  for (std::size_t k = 1; k < points.size(); ++k) {
    const Vec2 delta = sub2(points[k], base);
    const double length = length2(delta);
    if (length <= tolerance) continue;
    const Vec2 d{delta.x / length, delta.y / length};
    std::vector<double> along;
    std::vector<double> across;
    for (const Vec2& p : points) {
      const Vec2 offset = sub2(p, base);
      along.push_back(dot2(offset, d));
      across.push_back(d.x * offset.y - d.y * offset.x);
    }
    const std::vector<double> columns = cluster_values(along, tolerance);
    const std::vector<double> rows = cluster_values(across, tolerance);
    if (columns.size() < 2 || rows.size() < 2 || columns.size() * rows.size() != points.size()) continue;
    std::vector<bool> filled(columns.size() * rows.size(), false);
    bool clash = false;
    for (std::size_t p = 0; p < points.size() && !clash; ++p) {
      const std::size_t cell =
          cluster_of(columns, along[p], tolerance) * rows.size() + cluster_of(rows, across[p], tolerance);
      // There are as many cells as points, so if no cell is hit twice, none is left empty.
      clash = filled[cell];
      filled[cell] = true;
    }
    if (clash) continue;
    const double column_pitch = columns[1] - columns[0];
    const double row_pitch = rows[1] - rows[0];
    if (!gaps_match(columns, column_pitch, tolerance) || !gaps_match(rows, row_pitch, tolerance)) continue;
    return GridArrangement{canonical_direction(unit_vector_or_zero(in_space(d, frame))), columns.size(), rows.size(),
                           column_pitch, row_pitch};
  }
  return std::nullopt;
}

std::optional<CircleArrangement> fit_circle_arrangement(const std::vector<Vec2>& points, const PatternFrame& frame,
                                                        double tolerance) {
  if (points.size() < 3) return std::nullopt;
  const Vec2 a = points.front();
  // The first point, the one farthest from it and the one farthest from the line between them
  // define the circle. Wide spacing keeps the division by twice_area well conditioned.
  std::size_t far = 1;
  double reach = 0.0;
  for (std::size_t j = 1; j < points.size(); ++j) {
    const double distance = length2(sub2(points[j], a));
    if (distance > reach) {
      reach = distance;
      far = j;
    }
  }
  const Vec2 ab = sub2(points[far], a);
  std::size_t third = 0;
  double spread = 0.0;
  for (std::size_t j = 1; j < points.size(); ++j) {
    const double area = std::abs(cross2(sub2(points[j], a), ab));
    if (area > spread) {
      spread = area;
      third = j;
    }
  }
  // `spread` over |AB| is the third point's distance from the line AB.
  if (!(spread > 0.0) || spread / std::max(tolerance, reach) <= tolerance) return std::nullopt;
  const Vec2 ac = sub2(points[third], a);
  const double twice_area = 2.0 * cross2(ab, ac);
  // The centre relative to a, equally far from all three chosen points. With a = (0, 0), ab = (10,
  // 10) and ac = (10, 0) the offset is (5, 5) and the radius about 7.07.
  const Vec2 offset{(ac.y * dot2(ab, ab) - ab.y * dot2(ac, ac)) / twice_area,
                    (ab.x * dot2(ac, ac) - ac.x * dot2(ab, ab)) / twice_area};
  const Vec2 centre{a.x + offset.x, a.y + offset.y};
  const double radius = length2(offset);
  std::vector<double> angles;
  for (const Vec2& p : points) {
    if (std::abs(length2(sub2(p, centre)) - radius) > tolerance) return std::nullopt;
    angles.push_back(std::atan2(p.y - centre.y, p.x - centre.x));
  }
  std::sort(angles.begin(), angles.end());
  const double count = static_cast<double>(points.size());
  const double pitch = 2.0 * std::numbers::pi / count;
  // Closes the ring: the gap from the last angle round to the first. Dividing the tolerance by the
  // radius turns a length along the rim into an angle. Corners of a square at -135, -45, 45 and
  // 135 degrees close with -135 + 360 - 135 = 90, which equals the pitch.
  bool even = std::abs(angles.front() + 2.0 * std::numbers::pi - angles.back() - pitch) <= tolerance / radius;
  for (std::size_t k = 1; k < angles.size() && even; ++k) {
    even = std::abs(angles[k] - angles[k - 1] - pitch) <= tolerance / radius;
  }
  CircleArrangement circle;
  circle.centre = add3(frame.origin, in_space(centre, frame));
  circle.diameter = 2.0 * radius;
  // Uneven points still make a circle, only without an angle.
  if (even) circle.angle = 360.0 / count;
  return circle;
}

// Splits the sorted values wherever neighbours lie more than the tolerance apart and returns each
// run's mean, ascending. Runs chain: at tolerance 0.1 the values 0, 0.08 and 0.16 are one cluster
// with mean 0.08, although its ends are 0.16 apart.
std::vector<double> cluster_values(std::vector<double> values, double tolerance) {
  std::sort(values.begin(), values.end());
  std::vector<double> means;
  double sum = 0.0;
  std::size_t members = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (members > 0 && values[k] - values[k - 1] > tolerance) {
      means.push_back(sum / static_cast<double>(members));
      sum = 0.0;
      members = 0;
    }
    sum += values[k];
    ++members;
  }
  if (members > 0) means.push_back(sum / static_cast<double>(members));
  return means;
}

// Gives a direction and its opposite one common form by making the largest component positive. The
// margin lets the earlier axis win a tie, so (-0.7071, 0.7071, 0) is decided by x and becomes
// (0.7071, -0.7071, 0).
Vec3 canonical_direction(const Vec3& direction) {
  double chosen = direction.x;
  if (std::abs(direction.y) > std::abs(chosen) + 1e-12) chosen = direction.y;
  if (std::abs(direction.z) > std::abs(chosen) + 1e-12) chosen = direction.z;
  return chosen < 0.0 ? scale3(direction, -1.0) : direction;
}

}  // namespace kelvo::analysis
