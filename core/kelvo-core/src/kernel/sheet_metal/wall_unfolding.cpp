/*
 * Turns a bent body into a flat layout: planar faces are surveyed and paired into walls, one wall
 * is fixed as the base, and the others are laid out from it across the bends. The steps in
 * unfold_walls build on each other through the shared WallUnfolding: walls need the survey,
 * placements need the walls, and bend lines need the finished placements. bend_line_on_blank does
 * the geometry for both the unrolling and the bend lines, so the two agree on where a bend lies.
 * Walls and bends that cannot be reached are counted, not treated as errors.
 */
#include "sheet_metal/wall_unfolding.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "naming/lineage_capture.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoFlatFace{"kernel.body_no_flat_face_nothing_lay",
                                      "That body has no flat face, so there is nothing to lay out flat"};

// Walls are paired at this distance tolerance; their normals must be exactly opposite.
constexpr double kWallPairTolerance = 1e-6;
constexpr double kOppositeAngle = 1e-12;
constexpr double kOverlapClassifierTolerance = 1e-7;
constexpr double kClassifierGapTolerance = 0.1;
// Areas closer than this count as equal, so that rounding does not decide which wall becomes the
// base.
constexpr double kAreaTie = 1e-7;
constexpr double kShortestFlatDirection = 1e-7;

// Faces i and a bound one wall: opposite normals, `thickness` apart, i behind a.
bool across_wall(const std::vector<FaceSurvey>& survey, std::uint64_t a, std::uint64_t i,
                 double thickness, double tolerance) {
  const FaceSurvey& from = survey[a];
  const FaceSurvey& to = survey[i];
  // Face a is taken to be planar without a check; the callers here pass only bend flats and faces
  // already found planar.
  if (i == a || !to.planar) return false;
  if (std::numbers::pi - from.normal.Angle(to.normal) > kOppositeAngle) return false;
  if (std::abs(from.plane.Distance(to.plane) - thickness) > tolerance) return false;
  // Two faces looking at each other across a slot also have opposite normals at the right
  // distance, and only this sign tells them from a wall. With a at z = 2 facing up, i at z = 0
  // facing down and a thickness of 2, the product is -2 and the pair passes; across a slot it is
  // positive.
  return gp_Vec(from.centroid, to.centroid).Dot(gp_Vec(from.normal)) < 0.0;
}

// The common neighbour is typically a rim or edge face that touches both skins of the sheet.
bool share_a_neighbour(const FaceNeighbours& neighbours, std::uint64_t a, std::uint64_t b) {
  for (const std::uint64_t n : neighbours[a]) {
    if (std::find(neighbours[b].begin(), neighbours[b].end(), n) != neighbours[b].end()) return true;
  }
  return false;
}

// Returns twice the signed area, positive for counter-clockwise corners: a unit square gives 2 or
// -2. The caller needs only the sign.
double shoelace(const std::array<Vec2, 4>& corners) {
  double twice_area = 0.0;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const Vec2& p = corners[k];
    const Vec2& q = corners[(k + 1) % corners.size()];
    twice_area += p.x * q.y - q.x * p.y;
  }
  return twice_area;
}

// Normal cross x makes a right-handed frame, so a face is laid out as seen from its outward side
// and not mirrored. A normal of +Z with x along +X gives +Y.
gp_Dir flat_axis_dir(const gp_Dir& normal, const gp_Dir& x_dir) {
  return gp_Dir(normal.Crossed(x_dir));
}

// Walls of each bend's flats, paired across the bend's own thickness, then walls of the faces left
// over, paired across the stock's thickness; failing both, the largest flat face alone.
void find_walls(WallUnfolding& unfolding, const std::vector<SheetBend>& bends, double thickness,
                const FaceNeighbours& neighbours, const std::vector<TopoDS_Face>& faces) {
  const std::vector<FaceSurvey>& survey = unfolding.survey;
  std::vector<std::uint64_t>& wall_of = unfolding.wall_of_face;
  auto& walls = unfolding.walls;
  for (const SheetBend& bend : bends) {
    for (const std::uint64_t e : bend.flats) {
      // A flat between two bends is listed by both, and the first bend has already given it a
      // wall.
      if (e >= faces.size() || wall_of[e] != kNoWall) continue;
      const std::uint64_t f =
          opposite_wall_face(survey, kWallPairTolerance, neighbours, e, bend.thickness);
      // The number is taken before the wall is appended, so walls.size() is the index the new
      // entry will get.
      wall_of[e] = walls.size();
      if (f == kNoFace) {
        // A flat with no opposite face still becomes a wall, with the face standing in both
        // places, so that its bend can be unrolled.
        walls.emplace_back(e, e);
        continue;
      }
      wall_of[f] = walls.size();
      walls.emplace_back(std::min(e, f), std::max(e, f));
    }
  }
  for (std::uint64_t j = 0; j < faces.size(); ++j) {
    if (!survey[j].planar || wall_of[j] != kNoWall) continue;
    // For a 100 by 50 by 2 plate and a thickness of 2, the top and bottom pair up, while the rims
    // lie 100 and 50 apart, find no partner and stay outside the walls.
    const std::uint64_t f = opposite_wall_face_by_overlap(survey, wall_of, thickness,
                                                          kWallPairTolerance, neighbours, faces, j);
    if (f == kNoFace) continue;
    wall_of[j] = wall_of[f] = walls.size();
    // The larger face goes first, and the first face is the one a base wall is laid out from.
    walls.emplace_back(survey[j].area >= survey[f].area ? std::pair{j, f} : std::pair{f, j});
  }
  if (!walls.empty()) return;
  std::uint64_t largest = kNoFace;
  for (std::uint64_t h = 0; h < faces.size(); ++h) {
    if (survey[h].planar && (largest == kNoFace || survey[h].area > survey[largest].area)) largest = h;
  }
  // With no planar face the wall list stays empty, which unfold_walls reports as an error.
  if (largest == kNoFace) return;
  wall_of[largest] = 0;
  walls.emplace_back(largest, largest);
}

// Picks the wall whose first face is largest; on a tie the lower face number wins, so first faces
// 7 and 3 of equal area give the wall of face 3. Needs at least one wall.
std::uint64_t choose_base_wall(const WallUnfolding& unfolding) {
  std::uint64_t best = 0;
  for (std::uint64_t w = 1; w < unfolding.walls.size(); ++w) {
    const std::uint64_t face = unfolding.walls[w].first;
    const std::uint64_t best_face = unfolding.walls[best].first;
    const double gain = unfolding.survey[face].area - unfolding.survey[best_face].area;
    if (gain > kAreaTie || (std::abs(gain) <= kAreaTie && face < best_face)) best = w;
  }
  return best;
}

// Walls reached through bends that join exactly two walls, one placed and one not, pass after
// pass until a pass places nothing. The new wall is laid from the face on the same side of the
// metal as the placed wall's face.
void unroll(WallUnfolding& unfolding, const std::vector<SheetBend>& bends, double k_factor) {
  const std::vector<std::uint64_t>& wall_of = unfolding.wall_of_face;
  bool placed_any = true;
  // Each further pass needs a wall placed in the one before, and a placed wall stays placed, so
  // the loop ends. Repeating lets a bend listed early wait for a wall that a later bend places.
  while (placed_any) {
    placed_any = false;
    for (const SheetBend& bend : bends) {
      if (bend.flats.size() != 2) continue;
      const std::uint64_t a = bend.flats[0];
      const std::uint64_t b = bend.flats[1];
      if (a >= wall_of.size() || b >= wall_of.size()) continue;
      if (wall_of[a] == kNoWall || wall_of[b] == kNoWall) continue;
      const bool a_placed = unfolding.placements[wall_of[a]].placed;
      // Equal states mean either that neither wall is placed yet or that both are. Skipping the
      // second case keeps a closed ring of walls from moving one that already lies in the flat.
      if (a_placed == unfolding.placements[wall_of[b]].placed) continue;
      const std::uint64_t placed_face = a_placed ? a : b;
      std::uint64_t unplaced_face = a_placed ? b : a;
      const WallPlacement& from = unfolding.placements[wall_of[placed_face]];
      // The bend's flats both lie on its inner side. If the placed wall was laid out from its
      // other face, the new wall must switch to its partner too, or the layout would mix the two
      // sides of the metal. In a one-face wall the switch gives the same face.
      if (from.face != placed_face) {
        const auto& [first, second] = unfolding.walls[wall_of[unplaced_face]];
        unplaced_face = unplaced_face == first ? second : first;
      }
      const FaceSurvey& target = unfolding.survey[unplaced_face];
      if (!target.planar) continue;
      const BendInFlat line = bend_line_on_blank(unfolding.survey, k_factor, bend, from);
      if (!line.ok) continue;
      WallPlacement& placing = unfolding.placements[wall_of[unplaced_face]];
      placing.face = unplaced_face;
      // The new wall's local origin is the bend's axis point dropped onto its plane, and its x
      // runs along the axis. Turning x onto the line's direction and shifting by the allowance
      // puts the wall's own tangent line at the far edge of the bend's strip.
      placing.origin = project_onto_plane(target.plane, to_pnt(bend.axis_point));
      placing.x_dir = to_dir(bend.axis_direction);
      placing.y_dir = flat_axis_dir(target.normal, placing.x_dir);
      placing.turn = line.direction;
      placing.offset = {line.point.x + line.allowance * line.normal.x,
                        line.point.y + line.allowance * line.normal.y};
      placing.placed = true;
      placed_any = true;
    }
  }
}

// Collects the edges where two different walls meet directly. An edge between a flat and a bend's
// cylinder does not count, because the cylinder belongs to no wall.
void find_joined_edges(WallUnfolding& unfolding, const Shape& body,
                       const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                       const ShapePositionIndex& face_index) {
  const ElementRuns<TopoDS_Edge>& edges = body.impl()->edges;
  for (std::uint64_t e = 0; e < edges.size(); ++e) {
    const int found = edge_faces.FindIndex(edges[e]);
    if (found == 0) continue;
    std::uint64_t seen = kNoWall;
    for (const TopoDS_Shape& face : edge_faces.FindFromIndex(found)) {
      const std::size_t position = face_index.position_of(face);
      if (position == face_index.none()) continue;
      const std::uint64_t wall = unfolding.wall_of_face[position];
      if (wall == kNoWall) continue;
      if (seen == kNoWall) {
        seen = wall;
      } else if (wall != seen) {
        // Leaving the loop here records the edge once, however many walls meet at it.
        unfolding.joined_edges.push_back(e);
        break;
      }
    }
  }
}

// Each bend seen from the first of its flats whose wall is placed.
void lay_bend_lines(WallUnfolding& unfolding, const std::vector<SheetBend>& bends, double k_factor) {
  for (const SheetBend& bend : bends) {
    std::uint64_t from_face = kNoFace;
    for (const std::uint64_t d : bend.flats) {
      if (d < unfolding.wall_of_face.size() && unfolding.wall_of_face[d] != kNoWall &&
          unfolding.placements[unfolding.wall_of_face[d]].placed) {
        from_face = d;
        break;
      }
    }
    // Reached when the bend has no flats or when none of their walls was placed.
    if (from_face == kNoFace) {
      ++unfolding.unplaced_bends;
      continue;
    }
    const WallPlacement& from = unfolding.placements[unfolding.wall_of_face[from_face]];
    const BendInFlat line = bend_line_on_blank(unfolding.survey, k_factor, bend, from);
    if (!line.ok) {
      ++unfolding.unplaced_bends;
      continue;
    }
    const Vec2 p = line.point, u = line.direction, n = line.normal;
    const double allowance = line.allowance;
    const double h = bend.length / 2.0;
    // The line is drawn down the middle of the strip, half the allowance away from the tangent
    // line.
    const Vec2 middle{p.x + allowance / 2.0 * n.x, p.y + allowance / 2.0 * n.y};
    FlatBendLine flat;
    flat.inner_face = bend.inner_face;
    flat.outer_face = bend.outer_face;
    // line.point comes from the middle of the bend's axial range, so the ends lie half the length
    // either way: a length of 40 runs from -20 to +20 along the direction.
    flat.start = {middle.x - h * u.x, middle.y - h * u.y};
    flat.end = {middle.x + h * u.x, middle.y + h * u.y};
    flat.angle = bend.angle;
    flat.radius = bend.radius;
    flat.allowance = allowance;
    // True when the laid-out face is the one that runs into the inner side of the bend.
    flat.up = from.face == from_face;
    unfolding.bend_lines.push_back(flat);
    // The strip covers the whole allowance, from the tangent line of the placed wall to that of
    // the next. It is stored right after its line, so both lists share one index.
    std::array<Vec2, 4> band{Vec2{p.x - h * u.x, p.y - h * u.y}, Vec2{p.x + h * u.x, p.y + h * u.y},
                             Vec2{p.x + h * u.x + allowance * n.x, p.y + h * u.y + allowance * n.y},
                             Vec2{p.x - h * u.x + allowance * n.x, p.y - h * u.y + allowance * n.y}};
    // The corner order depends on which side of the direction the normal lies, so a clockwise
    // strip is reversed.
    if (shoelace(band) < 0.0) std::reverse(band.begin(), band.end());
    unfolding.bands.push_back(band);
  }
}

}  // namespace

std::vector<FaceSurvey> survey_faces(const std::vector<TopoDS_Face>& faces) {
  std::vector<FaceSurvey> survey(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const BRepAdaptor_Surface surface(faces[f], Standard_False);
    // The entry keeps its defaults but still takes its place, so survey positions stay equal to
    // face numbers.
    if (surface.GetType() != GeomAbs_Plane) continue;
    FaceSurvey& entry = survey[f];
    entry.planar = true;
    entry.plane = surface.Plane();
    entry.normal = to_dir(oriented_face_plane(faces[f], entry.plane));
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(faces[f], properties, Standard_False, Standard_False);
    entry.centroid = properties.CentreOfMass();
    // With unit density the surface's mass is its area.
    entry.area = properties.Mass();
  }
  return survey;
}

FaceNeighbours face_neighbours(const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces,
                               const std::vector<TopoDS_Face>& faces) {
  const ShapePositionIndex face_index{SubShapeList(faces)};
  FaceNeighbours neighbours(faces.size());
  std::vector<std::uint64_t> around;
  // The map is indexed from 1 up to and including its extent. An edge between faces 2 and 5 adds 5
  // to the list of 2 and 2 to the list of 5; an edge with a single face adds nothing.
  for (int e = 1; e <= edge_faces.Extent(); ++e) {
    around.clear();
    for (const TopoDS_Shape& face : edge_faces.FindFromIndex(e)) {
      const std::size_t position = face_index.position_of(face);
      if (position != face_index.none()) around.push_back(position);
    }
    for (const std::uint64_t d : around) {
      for (const std::uint64_t other : around) {
        // A seam can list one face twice, and a face must not become its own neighbour.
        if (other == d) continue;
        std::vector<std::uint64_t>& list = neighbours[d];
        if (std::find(list.begin(), list.end(), other) == list.end()) list.push_back(other);
      }
    }
  }
  return neighbours;
}

std::uint64_t opposite_wall_face(const std::vector<FaceSurvey>& survey, double tolerance,
                                 const FaceNeighbours& neighbours, std::uint64_t a,
                                 double thickness) {
  for (std::uint64_t i = 0; i < survey.size(); ++i) {
    if (across_wall(survey, a, i, thickness, tolerance) && share_a_neighbour(neighbours, a, i)) {
      return i;
    }
  }
  return kNoFace;
}

std::uint64_t opposite_wall_face_by_overlap(const std::vector<FaceSurvey>& survey,
                                            const std::vector<std::uint64_t>& wall_of_face,
                                            double thickness, double tolerance,
                                            const FaceNeighbours& neighbours,
                                            const std::vector<TopoDS_Face>& faces,
                                            std::uint64_t a) {
  for (std::uint64_t i = 0; i < survey.size(); ++i) {
    // Faces already in a wall are passed over, so a leftover face cannot take one side of a
    // finished wall.
    if (wall_of_face[i] != kNoWall || !across_wall(survey, a, i, thickness, tolerance)) continue;
    if (share_a_neighbour(neighbours, a, i)) return i;
    // The common neighbour is tried first because it needs no geometry. Otherwise only the centre
    // of i is tested against a, and a landing on the border counts as a hit.
    const gp_Pnt landing = project_onto_plane(survey[a].plane, survey[i].centroid);
    BRepClass_FaceClassifier classifier;
    classifier.Perform(faces[a], landing, kOverlapClassifierTolerance, Standard_False,
                       kClassifierGapTolerance);
    if (classifier.State() == TopAbs_IN || classifier.State() == TopAbs_ON) return i;
  }
  return kNoFace;
}

// Removes the point's height along the unit normal: for the plane z = 2, the point (1, 1, 5) has
// height 3 and lands at (1, 1, 2). The normal's sign does not matter, as it cancels in the
// product.
gp_Pnt project_onto_plane(const gp_Pln& plane, const gp_Pnt& point) {
  const gp_XYZ normal = plane.Axis().Direction().XYZ();
  const double height = (point.XYZ() - plane.Location().XYZ()).Dot(normal);
  return gp_Pnt(point.XYZ() - height * normal);
}

BendInFlat bend_line_on_blank(const std::vector<FaceSurvey>& survey, double k_factor,
                              const SheetBend& bend, const WallPlacement& plate) {
  BendInFlat line;
  gp_Dir axis;
  if (!unit_direction(bend.axis_direction, axis)) return line;
  const double r = axis.Dot(plate.x_dir);
  const double s = axis.Dot(plate.y_dir);
  const double cosine = plate.turn.x;
  const double sine = plate.turn.y;
  // The axis is a direction, so it gets the wall's turn but not its offset.
  const double t = r * cosine - s * sine;
  const double w = s * cosine + r * sine;
  const double along = std::hypot(t, w);
  // The projected axis has length 1 when it lies in the wall and shrinks to 0 as it stands up from
  // it. Stopping here avoids dividing by almost nothing below, and `ok` stays false.
  if (along < kShortestFlatDirection) return line;
  const FaceSurvey& face = survey[plate.face];
  const gp_Pnt on_plane = project_onto_plane(face.plane, to_pnt(bend.axis_point));
  const gp_Vec to_centre(on_plane, face.centroid);
  const double cx = to_centre.Dot(gp_Vec(plate.x_dir));
  const double cy = to_centre.Dot(gp_Vec(plate.y_dir));
  const double u = cx * cosine - cy * sine;
  const double v = cx * sine + cy * cosine;
  // The cross product is positive when the wall's centroid lies to the left of the line. For
  // direction (1, 0) and a centroid at (0, 5) it is 5, so side is -1 and the normal becomes (0,
  // -1), pointing away from the metal.
  const double side = t * v - w * u >= 0.0 ? -1.0 : 1.0;  // the normal leaves the wall
  const gp_Vec from_origin(plate.origin, on_plane);
  const double bx = from_origin.Dot(gp_Vec(plate.x_dir));
  const double by = from_origin.Dot(gp_Vec(plate.y_dir));
  // A point needs both the turn and the offset, unlike the directions above.
  line.point = {bx * cosine - by * sine + plate.offset.x, bx * sine + by * cosine + plate.offset.y};
  line.direction = {t / along, w / along};
  line.normal = {-side * line.direction.y, side * line.direction.x};
  // The arc length at the layer k_factor of the way through the metal, with the angle in radians.
  // A factor of 0.4, thickness 2, radius 3 and a quarter turn give 3.8 * 1.5708, about 5.97.
  line.allowance = (k_factor * bend.thickness + bend.radius) * bend.angle;
  line.ok = true;
  return line;
}

std::optional<WallUnfolding> unfold_walls(const Shape& body, const std::vector<SheetBend>& bends,
                                          double k_factor, double thickness, KernelError& error) {
  const std::vector<TopoDS_Face> faces = body.impl()->faces.to_vector();
  WallUnfolding unfolding;
  unfolding.survey = survey_faces(faces);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(occt_shape(body), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const FaceNeighbours neighbours = face_neighbours(edge_faces, faces);
  // find_walls reads this list by face number, so it must be full size and all kNoWall beforehand.
  unfolding.wall_of_face.assign(faces.size(), kNoWall);
  find_walls(unfolding, bends, thickness, neighbours, faces);
  if (unfolding.walls.empty()) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kNoFlatFace);
    return std::nullopt;
  }
  unfolding.base_wall = choose_base_wall(unfolding);
  // Sized once, before any reference into it is taken; `base` and the references in unroll rely on
  // it not growing.
  unfolding.placements.resize(unfolding.walls.size());
  WallPlacement& base = unfolding.placements[unfolding.base_wall];
  base.face = unfolding.walls[unfolding.base_wall].first;
  const FaceSurvey& base_face = unfolding.survey[base.face];
  base.origin = base_face.plane.Location();
  // gp_Ax3 picks some x direction square to the normal, so the layout's rotation in the flat has
  // no meaning of its own. Offset and turn keep their defaults, which puts the base plane's
  // location at the flat's origin.
  base.x_dir = gp_Ax3(base.origin, base_face.normal).XDirection();
  base.y_dir = flat_axis_dir(base_face.normal, base.x_dir);
  base.placed = true;
  unroll(unfolding, bends, k_factor);
  // Counted after the unrolling has settled: what remains has no chain of usable bends back to the
  // base wall.
  unfolding.unreached_walls = static_cast<std::uint64_t>(
      std::count_if(unfolding.placements.begin(), unfolding.placements.end(),
                    [](const WallPlacement& placement) { return !placement.placed; }));
  find_joined_edges(unfolding, body, edge_faces,
                    ShapePositionIndex(SubShapeList(faces)));
  lay_bend_lines(unfolding, bends, k_factor);
  return unfolding;
}

}  // namespace kelvo::kernel
