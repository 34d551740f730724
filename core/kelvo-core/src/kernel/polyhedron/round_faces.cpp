/*
 * Turns round records into faces in two ways: a record without end planes or notches gets a patch
 * straight from its cylinder or cone surface, while records that cross are solved together as
 * solids. For such a group, linked records are collected into index lists, their solids are fused
 * or subtracted, and the faces of the result are matched back to the records by surface. Matched
 * faces are stored pointing away from the axis or centre; round_face_to_add applies a round
 * record's own reversal last. If one member fails, the whole group is refused, with holder telling
 * which record to name.
 */
#include "polyhedron/round_faces.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <ElCLib.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cmath>
#include <map>

#include "shape/occt_values.hpp"
#include "polyhedron/round_face_cut.hpp"
#include "polyhedron/sphere_faces.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNotMadeFromCylinder{
    "kernel.polyhedron_face_not_made_from_cylinder",
    "Face {face} of {faces} could not be made from its cylinder"};
constexpr MessageTemplate kNotMadeFromCone{
    "kernel.polyhedron_face_not_made_from_cone",
    "Face {face} of {faces} could not be made from its cone"};

// How far a face may lie off a record's surface and still be taken for it.
double round_tolerance(const RoundFace& round) {
  // The tolerance grows with the record: start 0, end 4 and radius 1 give 5e-7 + 1e-7 = 6e-7.
  return std::max(std::abs(round.end - round.start) + std::abs(round.radius), 1.0) * 1e-7 + 1e-7;
}

bool lists_round(const SphereFace& sphere, std::size_t k) {
  return std::find(sphere.crossings.begin(), sphere.crossings.end(), k) != sphere.crossings.end();
}

// The solid a sphere of a group adds: the whole ball, or the piece its flat faces leave.
TopoDS_Shape group_sphere_solid(const SphereFace& sphere, FaceFailure& failure) {
  if (!(sphere.radius > 0.0)) return {};
  if (!sphere.loops.empty()) return sphere_piece(sphere, failure);
  // Without loops to cut by, only a whole ball can be built, so the latitude range has to reach
  // both poles to within 1e-9 and there may be no notches.
  const double pole = 0.5 * M_PI - 1e-9;
  if (!sphere.notches.empty() || sphere.lowest > -pole || sphere.highest < pole) return {};
  BRepPrimAPI_MakeSphere made(to_pnt(sphere.centre), sphere.radius);
  made.Build();
  return made.IsDone() ? made.Shape() : TopoDS_Shape();
}

// The face of `result` on the sphere's surface, forward or reversed so that its normal points out
// of the ball; a null face when not exactly one face lies there or no sample tells the way.
TopoDS_Face group_sphere_face(const TopoDS_Shape& result, const SphereFace& sphere) {
  const gp_Pnt centre = to_pnt(sphere.centre);
  const double tolerance = std::max(sphere.radius, 1.0) * 1e-7 + 1e-7;
  TopoDS_Face face;
  int found = 0;
  for (TopExp_Explorer explorer(result, TopAbs_FACE); explorer.More(); explorer.Next()) {
    const TopoDS_Face& candidate = TopoDS::Face(explorer.Current());
    const BRepAdaptor_Surface surface(candidate, Standard_True);
    if (surface.GetType() != GeomAbs_Sphere) continue;
    const gp_Sphere ball = surface.Sphere();
    if (ball.Location().Distance(centre) <= tolerance &&
        std::abs(ball.Radius() - sphere.radius) <= tolerance) {
      face = candidate;
      ++found;
    }
  }
  if (found != 1) return {};
  // The orientation taken from the solid is dropped first: around a hollow it points into the
  // ball, and the flip below needs a fixed start.
  face.Orientation(TopAbs_FORWARD);
  bool inward = false;
  const bool told = find_inside_sample(face, [&](const gp_Pnt2d& uv) {
    gp_Pnt point;
    const gp_Vec normal = surface_normal_at(face, uv, point);
    if (!(point.Distance(centre) > 1e-7) || !(normal.Magnitude() > 1e-7)) return false;
    inward = normal.Dot(gp_Vec(centre, point)) < 0.0;
    return true;
  });
  if (!told) return {};
  if (inward) face.Orientation(TopAbs_REVERSED);
  return face;
}

// The faces of `result` that may be the round record's: those on its surface, and when there are
// several, those whose inside lies on the boundary of the record's own solid piece.
std::vector<TopoDS_Face> round_candidates(const TopoDS_Shape& result, const RoundFace& round,
                                          const TopoDS_Shape& piece) {
  std::vector<TopoDS_Face> candidates;
  for (TopExp_Explorer explorer(result, TopAbs_FACE); explorer.More(); explorer.Next()) {
    if (face_lies_on_round(TopoDS::Face(explorer.Current()), round))
      candidates.push_back(TopoDS::Face(explorer.Current()));
  }
  // Two equal cylinders on one axis share a surface, so each record can match both faces; the
  // record's own piece then tells them apart. A lone match is taken without this test.
  if (candidates.size() <= 1) return candidates;
  const double tolerance = round_tolerance(round);
  std::vector<TopoDS_Face> kept;
  for (const TopoDS_Face& candidate : candidates) {
    bool on_piece = false;
    find_inside_sample(candidate, [&](const gp_Pnt2d& uv) {
      gp_Pnt point;
      surface_normal_at(candidate, uv, point);
      BRepClass3d_SolidClassifier classifier(piece, point, tolerance);
      on_piece = classifier.State() == TopAbs_ON;
      return true;
    });
    if (on_piece) kept.push_back(candidate);
  }
  return kept;
}

// A face some round record has settled on is no other's: passes until nothing changes.
void settle_candidates(const std::vector<std::size_t>& group_round,
                       std::map<std::size_t, std::vector<TopoDS_Face>>& candidates) {
  // With lists {A}, {A, B} and {B, C}, A leaves the second list, which settles it on B, and B then
  // leaves the third. Another pass follows only after a removal, so the loop ends.
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::size_t x : group_round) {
      if (candidates[x].size() != 1) continue;
      const TopoDS_Face settled = candidates[x].front();
      for (std::size_t other : group_round) {
        std::vector<TopoDS_Face>& list = candidates[other];
        if (other == x || list.size() <= 1) continue;
        const auto end = std::remove_if(list.begin(), list.end(), [&](const TopoDS_Face& face) {
          return face.IsSame(settled);
        });
        if (end != list.end()) {
          list.erase(end, list.end());
          removed = true;
        }
      }
    }
  }
}

}  // namespace

// The seed must already be in group_round and marked, or a crossing leading back to it would add
// it twice. Marked records are passed over, so marks carried from group to group keep a record out
// of two groups.
FaceFailure gather_crossing_group(const std::vector<RoundFace>& round,
                                  const std::vector<SphereFace>& spheres, GroupMarks& marks,
                                  std::vector<std::size_t>& group_round,
                                  std::vector<std::size_t>& group_spheres,
                                  const FaceNumbering& numbering) {
  FaceFailure failure;
  const auto take_round = [&](std::uint64_t a) {
    if (marks.round[a]) return;
    marks.round[a] = true;
    group_round.push_back(a);
  };
  // The list grows while it is walked, which carries the search to indirect links; an index
  // survives push_back where an iterator might not. Seed 0 crossing 2, with a sphere listing 2 and
  // 5, ends as rounds 0, 2 and 5 plus that sphere.
  for (std::size_t next = 0; next < group_round.size(); ++next) {
    const std::size_t x = group_round[next];
    for (std::uint64_t a : round[x].crossings) {
      if (a >= round.size()) {
        failure.set(kCrossingNotFused, face_args(numbering.total(), numbering.of_round(x)));
        return failure;
      }
      take_round(a);
    }
    for (std::size_t j = 0; j < spheres.size(); ++j) {
      if (marks.spheres[j] || !lists_round(spheres[j], x)) continue;
      marks.spheres[j] = true;
      group_spheres.push_back(j);
      // Every sphere's crossings were checked against the round list before any group is built.
      for (std::uint64_t a : spheres[j].crossings) take_round(a);
    }
  }
  return failure;
}

// A null solid would leave an empty accumulator empty and still report success, so
// cut_crossing_rounds tests each solid before passing it in.
bool fuse_into(TopoDS_Shape& accumulator, const TopoDS_Shape& solid) {
  if (accumulator.IsNull()) {
    accumulator = solid;
    return true;
  }
  return fuse_of(accumulator, solid, accumulator);
}

// Compares unbounded surfaces: neither the face's stretch along the axis nor its angles are looked
// at, which is why round_candidates may need its second test. Axes running in opposite directions
// count as parallel.
bool face_lies_on_round(const TopoDS_Face& face, const RoundFace& round) {
  gp_Dir axis;
  if (!unit_direction(round.axis, axis)) return false;
  const double tolerance = round_tolerance(round);
  const BRepAdaptor_Surface surface(face, Standard_True);
  if (round.slope == 0.0) {
    if (surface.GetType() != GeomAbs_Cylinder) return false;
    const gp_Cylinder cylinder = surface.Cylinder();
    return cylinder.Axis().Direction().IsParallel(axis, 1e-7) &&
           std::abs(cylinder.Radius() - round.radius) <= tolerance &&
           gp_Lin(cylinder.Axis()).Distance(to_pnt(round.origin)) <= tolerance;
  }
  if (surface.GetType() != GeomAbs_Cone) return false;
  const gp_Cone cone = surface.Cone();
  // The apex lies where the radius reaches 0: radius 2 and slope 0.5 put it at height -4. The
  // angle test below uses absolute values because the sign changes with the axis direction.
  const gp_Pnt apex = to_pnt(round.origin).Translated(-round.radius / round.slope * gp_Vec(axis));
  return cone.Axis().Direction().IsParallel(axis, 1e-7) &&
         std::abs(std::abs(std::tan(cone.SemiAngle())) - std::abs(round.slope)) <= 1e-7 &&
         cone.Apex().Distance(apex) <= tolerance;
}

bool orient_round_face(TopoDS_Face& face, const RoundFace& round) {
  face.Orientation(TopAbs_FORWARD);
  const gp_Lin axis(to_pnt(round.origin), to_dir(round.axis));
  bool inward = false;
  const bool told = find_inside_sample(face, [&](const gp_Pnt2d& uv) {
    gp_Pnt point;
    const gp_Vec normal = surface_normal_at(face, uv, point);
    // On the axis itself, as at a cone's point, there is no outward direction, so such a sample
    // cannot tell.
    if (!(axis.Distance(point) > 1e-7) || !(normal.Magnitude() > 1e-7)) return false;
    const gp_Pnt foot = ElCLib::Value(ElCLib::Parameter(axis, point), axis);
    inward = normal.Dot(gp_Vec(foot, point)) < 0.0;
    return true;
  });
  if (told && inward) face.Orientation(TopAbs_REVERSED);
  return told;
}

// holder moves on before each member's work, so a failure names the member in hand. Rounds use
// their own index and spheres follow them: with 4 rounds, sphere 1 is 5. Faces and seams are
// written as they are found, so a late refusal leaves earlier ones behind.
FaceFailure cut_crossing_rounds(const std::vector<RoundFace>& round,
                                const std::vector<SphereFace>& spheres,
                                const std::vector<std::size_t>& group_round,
                                const std::vector<std::size_t>& group_spheres, BuiltFaces& built,
                                std::vector<Seam>& seams, std::size_t& holder) {
  FaceFailure failure;
  const auto refuse = [&failure] {
    failure.set(kCrossingNotFused);
    return failure;
  };
  // A failure a solid piece recorded of its own stands; otherwise the crossing refusal.
  const auto refuse_unless_recorded = [&failure, &refuse] {
    return failure.failed() ? failure : refuse();
  };
  if (group_round.empty()) return refuse();
  bool mixed = false;
  for (std::size_t x : group_round)
    mixed = mixed || round[x].reversed != round[group_round[0]].reversed;

  // Outward solids fused, inward ones (holes, hollow spheres) fused apart and cut out of them.
  // A group of holes alone and no sphere is fused as if outward.
  TopoDS_Shape outward;
  TopoDS_Shape inward;
  std::map<std::size_t, TopoDS_Shape> pieces;
  for (std::size_t x : group_round) {
    holder = x;
    // cut_round_solid reaches past the ends and relies on the end planes to trim the surplus,
    // which would otherwise enter the fuse.
    if (round[x].end_planes.empty()) return refuse();
    const TopoDS_Shape solid = cut_round_solid(round[x], failure);
    if (solid.IsNull()) return refuse_unless_recorded();
    pieces[x] = solid;
    // Two crossing holes on their own go to outward, as there is no body to cut them from; a hole
    // crossing a shaft goes to inward.
    const bool out = !round[x].reversed || (!mixed && group_spheres.empty());
    if (!fuse_into(out ? outward : inward, solid)) return refuse();
  }
  for (std::size_t j : group_spheres) {
    holder = round.size() + j;
    const TopoDS_Shape solid = group_sphere_solid(spheres[j], failure);
    if (solid.IsNull()) return refuse_unless_recorded();
    if (!fuse_into(spheres[j].reversed ? inward : outward, solid)) return refuse();
  }
  // Subtracting only after all the fuses lets a hole pass through every outward solid, whatever
  // the order of the group. Inward solids with nothing outward are refused.
  if (!inward.IsNull()) {
    if (outward.IsNull() || !cut_of(outward, inward, outward)) return refuse();
  }
  const TopoDS_Shape result = unified(outward);

  for (std::size_t j : group_spheres) {
    holder = round.size() + j;
    const TopoDS_Face face = group_sphere_face(result, spheres[j]);
    if (face.IsNull()) return refuse();
    if (!spheres[j].loops.empty()) append_closed_rims(face, false, seams);
    built.spheres[j] = face;
  }
  std::map<std::size_t, std::vector<TopoDS_Face>> candidates;
  for (std::size_t x : group_round) {
    holder = x;
    candidates[x] = round_candidates(result, round[x], pieces[x]);
    if (candidates[x].empty()) return refuse();
  }
  // Lists may overlap up to here, so exactly one face per record is demanded only afterwards.
  settle_candidates(group_round, candidates);
  for (std::size_t x : group_round) {
    holder = x;
    if (candidates[x].size() != 1) return refuse();
    TopoDS_Face face = candidates[x].front();
    if (!orient_round_face(face, round[x])) return refuse();
    append_closed_rims(face, true, seams);
    built.round[x] = face;
  }
  return failure;
}

FaceFailure cut_crossing_rounds_turning_seams(const std::vector<RoundFace>& round,
                                              const std::vector<SphereFace>& spheres,
                                              const std::vector<std::size_t>& group_round,
                                              const std::vector<std::size_t>& group_spheres,
                                              BuiltFaces& built, std::vector<Seam>& seams,
                                              std::size_t& holder) {
  // Each attempt collects its seams apart, so those of a failed one are dropped. Faces it left in
  // built are overwritten by a successful retry, which writes the slot of every group member.
  std::vector<Seam> own_seams;
  FaceFailure first =
      cut_crossing_rounds(round, spheres, group_round, group_spheres, built, own_seams, holder);
  if (!first.failed()) {
    seams.insert(seams.end(), own_seams.begin(), own_seams.end());
    return first;
  }
  const auto turnable = [&](std::size_t x) {
    return round[x].sweep >= kFullTurn && gp_Vec(to_xyz(round[x].axis)).Magnitude() > 1e-7 &&
           gp_Vec(to_xyz(round[x].seam)).Magnitude() > 1e-7;
  };
  if (std::none_of(group_round.begin(), group_round.end(), turnable)) return first;
  const std::size_t first_holder = holder;
  for (int quarter = 1; quarter <= 3; ++quarter) {
    // Each retry starts from the given seams, turned by 90, 180 or 270 degrees; turning the
    // previous copy further would make the second retry 90 + 180 = 270. Partial sweeps keep their
    // seam, which sets where the face begins.
    std::vector<RoundFace> turned = round;
    for (std::size_t x : group_round) {
      if (turnable(x))
        turned[x].seam = rotate_vector(round[x].seam, round[x].axis, quarter * 0.5 * M_PI);
    }
    own_seams.clear();
    std::size_t retry_holder = 0;
    const FaceFailure retry = cut_crossing_rounds(turned, spheres, group_round, group_spheres,
                                                  built, own_seams, retry_holder);
    if (!retry.failed()) {
      seams.insert(seams.end(), own_seams.begin(), own_seams.end());
      return retry;
    }
  }
  holder = first_holder;
  return first;
}

TopoDS_Face round_face_to_add(const RoundFace& round, const TopoDS_Face& built,
                              FaceFailure& failure) {
  if (!(round.sweep > 0.0) || !(round.end > round.start)) {
    failure.set(kRoundNoExtent);
    return {};
  }
  const gp_Dir axis = to_dir(round.axis);
  const gp_Dir seam = to_dir(round.seam);
  TopoDS_Face face;
  // The patches below know only sweep and height bounds, so a record with cuts depends on a face
  // made beforehand.
  if (!round.end_planes.empty() || !round.notches.empty()) {
    if (built.IsNull()) {
      failure.set(kRoundNotCut);
      return {};
    }
    face = built;
  } else {
    const double sweep = std::min(round.sweep, kFullTurn);
    if (round.slope == 0.0) {
      if (!(round.radius > 0.0)) {
        failure.set(kRoundNoExtent);
        return {};
      }
      Handle(Geom_CylindricalSurface) surface =
          new Geom_CylindricalSurface(gp_Ax3(to_pnt(round.origin), axis, seam), round.radius);
      // On this surface u is the angle from the seam and v the height above the origin, so the
      // record's values serve unchanged.
      BRepBuilderAPI_MakeFace made(surface, 0.0, sweep, round.start, round.end, 1e-7);
      if (!made.IsDone()) {
        failure.set(kNotMadeFromCylinder);
        return {};
      }
      face = made.Face();
    } else {
      // Only values near zero are snapped; a clearly negative radius stays negative and is refused
      // below, since that end lies beyond the cone's point.
      const auto clamped = [](double r) { return std::abs(r) <= 1e-7 ? 0.0 : r; };
      const double r_start = clamped(round.slope * round.start + round.radius);
      const double r_end = clamped(round.slope * round.end + round.radius);
      if (!(r_start >= 0.0) || !(r_end >= 0.0) || (r_start == 0.0 && r_end == 0.0)) {
        failure.set(kConeRunsToPoint);
        return {};
      }
      const double half_angle = std::atan(round.slope);
      // The surface is based at round.start, so its radius there is r_start and v begins at 0. v
      // runs along the slanted side: slope 0.75 has a cosine of 0.8, so a height of 4 becomes 5.
      const gp_Pnt base = to_pnt(round.origin).Translated(round.start * gp_Vec(axis));
      Handle(Geom_ConicalSurface) surface =
          new Geom_ConicalSurface(gp_Ax3(base, axis, seam), half_angle, r_start);
      BRepBuilderAPI_MakeFace made(surface, 0.0, sweep, 0.0,
                                   (round.end - round.start) / std::cos(half_angle), 1e-7);
      if (!made.IsDone()) {
        failure.set(kNotMadeFromCone);
        return {};
      }
      face = made.Face();
    }
  }
  // Until here the face points away from the axis. The flip acts on a local copy, so the caller's
  // built face keeps its orientation.
  if (round.reversed) face.Reverse();
  return face;
}

}  // namespace kelvo::kernel
