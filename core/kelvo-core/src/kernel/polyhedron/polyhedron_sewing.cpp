/*
 * Builds faces from flat, round and sphere records, sews them together and makes the result an
 * open sheet or a closed solid. Both operations go through sew_polyhedron, which checks the
 * records, has add_polyhedron_faces fill the sewing, performs it and hands it to the operation's
 * own `finish`. A sheet needs at least one free edge and a solid none. Several shells of a solid
 * go to solid_from_shells, which sorts them by nesting into outer shells and voids. A refusal
 * fills `error` and returns an empty Solid.
 */
#include "polyhedron/polyhedron_sewing.hpp"

#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>

#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "polyhedron/flat_faces.hpp"
#include "polyhedron/round_face_cut.hpp"
#include "polyhedron/round_faces.hpp"
#include "polyhedron/sphere_faces.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSewNoFacesSheet{"kernel.polyhedron_no_faces_build_sheet",
                                           "There are no faces to build a sheet from"};
constexpr MessageTemplate kSewNoFacesSolid{"kernel.polyhedron_no_faces_build_solid",
                                           "There are no faces to build a solid from"};
constexpr MessageTemplate kSewTolerance{"kernel.sewing_tolerance_must_positive_number_millimetres",
                                        "The sewing tolerance must be a positive number of "
                                        "millimetres"};
constexpr MessageTemplate kSewNotFinite{"kernel.polyhedron_face_number_not_finite",
                                        "Face {face} of {faces} holds a number that is not finite"};
constexpr MessageTemplate kSewNotSewn{"kernel.polyhedron_faces_not_sewn_together",
                                      "The faces could not be sewn together"};
constexpr MessageTemplate kSewClosesUp{
    "kernel.polyhedron_faces_close_up_solid_not_sheet",
    "The faces close up with nothing left open, so they make a solid rather than a sheet"};
constexpr MessageTemplate kSewNoSheet{"kernel.polyhedron_faces_not_sewn_into_sheet",
                                      "The faces could not be sewn into a sheet"};
constexpr MessageTemplate kSewSheetInvalid{"kernel.polyhedron_sheet_faces_make_not_valid",
                                           "The sheet the faces make is not valid"};
constexpr MessageTemplate kSewSheetRefused{
    "kernel.polyhedron_could_not_build_sheet",
    "The geometry kernel could not build the sheet{because}"};
constexpr MessageTemplate kSewUnmatched{"kernel.polyhedron_faces_leave_edges_unmatched",
                                        "The faces leave {edges, plural, one {# edge} other {# "
                                        "edges}} unmatched, so they do not close"};
constexpr MessageTemplate kSewShells{
    "kernel.polyhedron_faces_sewed_into_shells",
    "The faces sewed into {shells, plural, one {# shell} other {# shells}}, not one"};
constexpr MessageTemplate kSewNoSolid{"kernel.polyhedron_sewn_faces_not_make_solid",
                                      "The sewn faces do not make a solid"};
constexpr MessageTemplate kSewSolidInvalid{"kernel.polyhedron_solid_faces_make_not_valid",
                                           "The solid the faces make is not valid"};
constexpr MessageTemplate kSewNoVolume{"kernel.polyhedron_solid_faces_make_no_volume",
                                       "The solid the faces make encloses no volume"};
constexpr MessageTemplate kSewSolidRefused{
    "kernel.polyhedron_could_not_build_solid",
    "The geometry kernel could not build the solid{because}"};

// Every refusal here but the argument checks: the operation failed.
Solid record_face_failure(KernelError& error, std::string_view key,
                          std::string_view message_template, MessageArguments arguments) {
  error.kind = KernelError::Kind::result_invalid;
  error.set(key, message_template, std::move(arguments));
  // The empty Solid lets a caller record the refusal and leave in one return statement.
  return {};
}

Solid record_face_failure(KernelError& error, const MessageTemplate& constant,
                          MessageArguments arguments = {}) {
  return record_face_failure(error, constant.id, constant.text, std::move(arguments));
}

Solid refuse_argument(KernelError& error, const MessageTemplate& constant,
                      MessageArguments arguments = {}) {
  error.kind = KernelError::Kind::invalid_argument;
  error.set(constant, std::move(arguments));
  return {};
}

// ---- Numbers that are not finite never reach Open CASCADE ------------------------------------

bool finite(double value) { return std::isfinite(value); }

// An empty list passes, as it holds no number that could fail; whether a face may lack loops is
// for its builder to judge.
bool finite_points(const std::vector<std::vector<Point3>>& loops) {
  return std::all_of(loops.begin(), loops.end(), [](const std::vector<Point3>& loop) {
    return std::all_of(loop.begin(), loop.end(), [](const Point3& p) { return all_finite(p); });
  });
}

bool finite_edges(const std::vector<std::vector<LoopEdge>>& loops) {
  return std::all_of(loops.begin(), loops.end(), [](const std::vector<LoopEdge>& loop) {
    // The curve's numbers are checked on straight edges too, so a NaN left in an unused field
    // still refuses the face.
    return std::all_of(loop.begin(), loop.end(), [](const LoopEdge& e) {
      return all_finite(e.centre) && all_finite(e.axis) && finite(e.radius) &&
             all_finite(e.direction) && finite(e.minor);
    });
  });
}

bool finite_planes(const std::vector<CutPlane>& planes) {
  return std::all_of(planes.begin(), planes.end(), [](const CutPlane& plane) {
    return all_finite(plane.point) && all_finite(plane.normal);
  });
}

bool finite_notches(const std::vector<std::vector<CutPlane>>& notches) {
  return std::all_of(notches.begin(), notches.end(), finite_planes);
}

// One overload per record type, so that first_face_not_finite calls them alike. A number added to
// a record has to be added to its overload, or a NaN in it would go through to the builders.
bool finite_face(const FlatFace& face) {
  return all_finite(face.normal) && finite_points(face.loops) && finite_edges(face.edges);
}

bool finite_face(const RoundFace& face) {
  return all_finite(face.origin) && all_finite(face.axis) && all_finite(face.seam) &&
         finite(face.radius) && finite(face.sweep) && finite(face.start) && finite(face.end) &&
         finite(face.slope) && finite_planes(face.end_planes) && finite_notches(face.notches);
}

// `crossings` holds indexes into the round faces rather than measures; add_polyhedron_faces holds
// them against the count of round faces.
bool finite_face(const SphereFace& face) {
  return all_finite(face.centre) && all_finite(face.axis) && all_finite(face.seam) &&
         finite(face.radius) && finite(face.lowest) && finite(face.highest) &&
         finite_points(face.loops) && finite_edges(face.edges) && all_finite(face.own_point) &&
         finite_notches(face.notches);
}

// The number of the first face holding a number that is not finite; 0 when there is none.
std::uint64_t first_face_not_finite(const std::vector<FlatFace>& flat,
                                    const std::vector<RoundFace>& round,
                                    const std::vector<SphereFace>& spheres) {
  // The count runs on through the three lists from 1: with two flat and three round faces, the
  // first sphere face is number 6. That leaves 0 free to mean none.
  std::uint64_t number = 0;
  for (const FlatFace& face : flat) {
    ++number;
    if (!finite_face(face)) return number;
  }
  for (const RoundFace& face : round) {
    ++number;
    if (!finite_face(face)) return number;
  }
  for (const SphereFace& face : spheres) {
    ++number;
    if (!finite_face(face)) return number;
  }
  return 0;
}

// The checks both operations run before any face is built; false with `error` filled.
bool faces_usable(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                  const std::vector<SphereFace>& spheres, double tolerance,
                  const MessageTemplate& no_faces, KernelError& error) {
  if (flat.empty() && round.empty() && spheres.empty()) {
    // Having no faces is reported as result_invalid, while the two checks after it report
    // invalid_argument.
    record_face_failure(error, no_faces);
    return false;
  }
  // The negated comparison catches zero, negative numbers and NaN; infinity passes it and needs
  // the second test.
  if (!(tolerance > 0.0) || !std::isfinite(tolerance)) {
    refuse_argument(error, kSewTolerance);
    return false;
  }
  if (const std::uint64_t number = first_face_not_finite(flat, round, spheres); number != 0) {
    refuse_argument(error, kSewNotFinite,
                    face_args(flat.size() + round.size() + spheres.size(), number));
    return false;
  }
  return true;
}

// ---- Sewing ----------------------------------------------------------------------------------

// Checks the records, builds their faces and sews them, then hands the performed sewing to
// `finish`. An Open CASCADE failure anywhere after the checks is refused with `refused`.
template <class Finish>
Solid sew_polyhedron(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                     const std::vector<SphereFace>& spheres, double tolerance,
                     const MessageTemplate& no_faces, const MessageTemplate& refused,
                     KernelError& error, Finish&& finish) {
  if (!faces_usable(flat, round, spheres, tolerance, no_faces, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        // The flags turn on sewing, the analysis of degenerate shapes and the cutting of free
        // edges, and leave non-manifold sewing off, so that an edge joins at most two faces. The
        // free edge counts that the sheet and the solid test rest on this.
        BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True,
                                     Standard_False);
        const FaceFailure failure = add_polyhedron_faces(sewing, flat, round, spheres);
        // The first face that cannot be built ends the work before anything is sewn, and its key,
        // template and arguments pass to `error` unchanged.
        if (failure.failed())
          return record_face_failure(error, failure.key, failure.message_template,
                                     failure.arguments);
        run_bounded("the sewing of the faces", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
        if (sewing.SewedShape().IsNull()) return record_face_failure(error, kSewNotSewn);
        return finish(sewing);
      },
      [&](const Standard_Failure& failure) {
        return record_face_failure(error, refused, {{"because", failure_reason(failure)}});
      });
}

// `closed` is the caller's word and is not tested here. It holds for a face closed on itself, such
// as a whole sphere, and not for a sheet's lone face.
TopoDS_Shell shell_of_face(const TopoDS_Shape& face, bool closed) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  builder.Add(shell, face);
  if (closed) shell.Closed(Standard_True);
  return shell;
}

// The sewn shells in explorer order, then each face left outside a shell in a shell of its own.
std::vector<TopoDS_Shell> sewn_shells(const TopoDS_Shape& sewn, bool closed) {
  std::vector<TopoDS_Shell> shells;
  for (TopExp_Explorer explorer(sewn, TopAbs_SHELL); explorer.More(); explorer.Next())
    shells.push_back(TopoDS::Shell(explorer.Current()));
  // The third argument makes the explorer pass over faces inside a shell, which the first loop has
  // already taken with their shells.
  for (TopExp_Explorer explorer(sewn, TopAbs_FACE, TopAbs_SHELL); explorer.More(); explorer.Next())
    shells.push_back(shell_of_face(explorer.Current(), closed));
  return shells;
}

// Seen from far away a solid is outside itself; when its faces say otherwise they point inward.
bool inside_out(const TopoDS_Solid& solid) {
  BRepClass3d_SolidClassifier classifier(solid);
  classifier.PerformInfinitePoint(1e-7);
  return classifier.State() == TopAbs_IN;
}

// A point within 1e-7 of the skin is classified as on it and does not count as enclosed.
bool encloses(const TopoDS_Solid& solid, const gp_Pnt& point) {
  BRepClass3d_SolidClassifier classifier(solid, point, 1e-7);
  return classifier.State() == TopAbs_IN;
}

// The validity and volume checks of a finished solid or compound of solids.
Solid checked_solid(const TopoDS_Shape& result, KernelError& error) {
  if (!BRepCheck_Analyzer(result, Standard_True).IsValid())
    return record_face_failure(error, kSewSolidInvalid);
  GProp_GProps properties;
  // The last flag keeps the integration on the exact surfaces instead of a triangulation.
  BRepGProp::VolumeProperties(result, properties, Standard_False, Standard_False, Standard_False);
  // The mass is the volume at unit density. It comes out negative when the faces point inward, so
  // this refuses an inverted solid as well as an empty one or a NaN.
  if (!(properties.Mass() > 0.0)) return record_face_failure(error, kSewNoVolume);
  return wrap_shape(result);
}

// One sewn shell while solid_from_shells sorts out the nesting. `shell` is already turned to face
// outward, and `solid` is made from that shell alone, without voids, so that points can be tested
// against it. `test_point` is a vertex of the shell and stands for the whole of it, which takes
// for granted that shells lie wholly inside or outside one another.
struct ShellRecord {
  TopoDS_Shell shell;
  TopoDS_Solid solid;
  gp_Pnt test_point;
  int depth = 0;
  // Index in the records of the shell this one is a void of; it stays -1 for a shell of even
  // depth.
  int enclosing = -1;
};

}  // namespace

// Works in two stages: first the faces that need cutting are cut and kept in `built`, then all
// faces are added to the sewing, flat ones first, then round, then sphere faces. An empty failure
// means that each face was added. After a refusal the sewing can already hold some faces, so it
// should not be performed.
FaceFailure add_polyhedron_faces(BRepBuilderAPI_Sewing& sewing, const std::vector<FlatFace>& flat,
                                 const std::vector<RoundFace>& round,
                                 const std::vector<SphereFace>& spheres) {
  const FaceNumbering numbering{flat.size(), round.size(), spheres.size()};
  const std::uint64_t total = numbering.total();
  FaceFailure failure;
  // Filled by the cuts below and read by build_flat_face, so every cut that takes it has to run
  // before the flat faces.
  std::vector<Seam> seams;
  // Faces cut ahead of the adding, at the index of their record. A slot that no cut has filled is
  // still null when it is handed to round_face_to_add or sphere_face_to_add.
  BuiltFaces built{std::vector<TopoDS_Face>(round.size()),
                   std::vector<TopoDS_Face>(spheres.size())};
  // Takes a number in the count over all three lists, not an index into one of them, and writes it
  // into the failure just before returning it.
  const auto fail = [&](std::uint64_t number) {
    name_failed_face(failure, total, number);
    return failure;
  };

  // Round and sphere faces come first: their closed rims tell the flat faces where to start.
  for (std::size_t j = 0; j < spheres.size(); ++j) {
    // A sphere face without loops is left to sphere_face_to_add, and one that crosses round faces
    // is cut with its group below.
    if (spheres[j].loops.empty() || !spheres[j].crossings.empty()) continue;
    built.spheres[j] = cut_sphere_face(spheres[j], seams, failure);
    if (built.spheres[j].IsNull()) {
      // A null face may come back without a reason, and then a general one is given. Setting it
      // replaces the arguments, so the face's number has to be written afterwards, by `fail`.
      if (!failure.failed()) failure.set(kFaceNotCutFromSphere);
      return fail(numbering.of_sphere(j));
    }
  }
  for (std::size_t j = 0; j < spheres.size(); ++j) {
    for (std::uint64_t a : spheres[j].crossings) {
      // Checked for every sphere before any group is gathered, as these values index `round`: with
      // three round faces, a crossing of 3 is refused.
      if (a >= round.size()) {
        failure.set(kCrossingNotFused);
        return fail(numbering.of_sphere(j));
      }
    }
  }
  // A marked record belongs to a group already dealt with, so that no second group starts from it
  // and the loop over the remaining round faces passes it by.
  GroupMarks marks{std::vector<bool>(round.size()), std::vector<bool>(spheres.size())};
  for (std::size_t k = 0; k < round.size(); ++k) {
    if (marks.round[k]) continue;
    // A crossing may be written on either side, so a round face starts a group when it lists one
    // itself or when some sphere face lists it.
    const bool crosses = !round[k].crossings.empty() ||
                         std::any_of(spheres.begin(), spheres.end(), [k](const SphereFace& sphere) {
                           return std::find(sphere.crossings.begin(), sphere.crossings.end(), k) !=
                                  sphere.crossings.end();
                         });
    if (!crosses) continue;
    // The starting face is marked and listed before the rest of its group is gathered around it.
    marks.round[k] = true;
    std::vector<std::size_t> group_round{k};
    std::vector<std::size_t> group_spheres;
    failure = gather_crossing_group(round, spheres, marks, group_round, group_spheres, numbering);
    // Returned without `fail`, since no face number is known at this point; the gathering is given
    // `numbering` for that.
    if (failure.failed()) return failure;
    // Counts through the round faces and on into the spheres: with four round faces, a holder of 1
    // is round face 1 and a holder of 6 is sphere 6 - 4 = 2.
    std::size_t holder = 0;
    failure = cut_crossing_rounds_turning_seams(round, spheres, group_round, group_spheres, built,
                                                seams, holder);
    if (failure.failed()) {
      return fail(holder < round.size() ? numbering.of_round(holder)
                                        : numbering.of_sphere(holder - round.size()));
    }
  }
  for (std::size_t i = 0; i < round.size(); ++i) {
    // What remains to cut are round faces outside any group that have end planes or notches. A
    // round face with neither goes straight to round_face_to_add.
    if (marks.round[i] || (round[i].end_planes.empty() && round[i].notches.empty())) continue;
    built.round[i] = round_face_with_seam_retries(round[i], seams, failure);
    if (built.round[i].IsNull()) {
      if (!failure.failed()) failure.set(kRoundNotCut);
      return fail(numbering.of_round(i));
    }
  }

  for (std::size_t i = 0; i < flat.size(); ++i) {
    const TopoDS_Face face = build_flat_face(flat[i], seams, total, numbering.of_flat(i), failure);
    // build_flat_face has already put the face's number into the failure, so `fail` is not needed.
    if (face.IsNull()) return failure;
    sewing.Add(face);
  }
  for (std::size_t i = 0; i < round.size(); ++i) {
    const TopoDS_Face face = round_face_to_add(round[i], built.round[i], failure);
    if (face.IsNull()) return fail(numbering.of_round(i));
    sewing.Add(face);
  }
  for (std::size_t j = 0; j < spheres.size(); ++j) {
    const TopoDS_Face face =
        sphere_face_to_add(spheres[j], marks.spheres[j], built.spheres[j], failure);
    if (face.IsNull()) return fail(numbering.of_sphere(j));
    sewing.Add(face);
  }
  // A new, empty failure is returned rather than `failure`, so success does not hang on what an
  // earlier cut left in it.
  return {};
}

// Turns every shell to face outward, counts how many others hold it, and then makes one solid from
// each shell of even depth together with the voids directly inside it. It refuses when a shell
// makes no solid or has no vertex to test, or when a void has no shell around it.
Solid solid_from_shells(const std::vector<TopoDS_Shell>& shells, KernelError& error) {
  std::vector<ShellRecord> records;
  records.reserve(shells.size());
  // Taken by value, because the shell may be reversed below and the caller's list is constant.
  for (TopoDS_Shell shell : shells) {
    BRepBuilderAPI_MakeSolid first(shell);
    TopExp_Explorer vertex(shell, TopAbs_VERTEX);
    if (!first.IsDone() || !vertex.More()) return record_face_failure(error, kSewNoSolid);
    if (inside_out(first.Solid())) shell.Reverse();
    // The first solid was made from the shell as sewn, so a second is needed to carry the turned
    // one. Both the nesting tests and the voids below count on shells that face outward.
    BRepBuilderAPI_MakeSolid second(shell);
    if (!second.IsDone()) return record_face_failure(error, kSewNoSolid);
    // The depth starts at 0 and the enclosing index at -1, from the defaults of ShellRecord.
    records.push_back({shell, second.Solid(), BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()))});
  }
  // A shell's depth is how many others hold it; odd depths are voids of the shell one level out.
  for (ShellRecord& record : records) {
    for (const ShellRecord& other : records) {
      if (&other != &record && encloses(other.solid, record.test_point)) ++record.depth;
    }
  }
  // With shell A around B and B around C, the depths are 0, 1 and 2: B is a void of A, and C is a
  // separate solid standing in that void.
  for (std::size_t j = 0; j < records.size(); ++j) {
    if (records[j].depth % 2 == 0) continue;
    for (std::size_t l = 0; l < records.size(); ++l) {
      // Several shells may hold this one, and the depth picks the nearest. A shell of depth 3
      // inside A, B and C belongs to C, whose depth is 2.
      if (l != j && records[l].depth == records[j].depth - 1 &&
          encloses(records[l].solid, records[j].test_point))
        records[j].enclosing = static_cast<int>(l);
    }
    // Happens when the point tests contradict one another, so that no shell one level out holds
    // this one.
    if (records[j].enclosing < 0) return record_face_failure(error, kSewNoSolid);
  }
  std::vector<TopoDS_Shape> solids;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].depth % 2 != 0) continue;
    BRepBuilderAPI_MakeSolid made(records[i].shell);
    for (const ShellRecord& inner : records) {
      // A void's faces have to point away from the material and into the cavity, hence the
      // opposite of the outward sense given above. Reversed returns a turned copy and leaves the
      // record alone.
      if (inner.enclosing == static_cast<int>(i)) made.Add(TopoDS::Shell(inner.shell.Reversed()));
    }
    if (!made.IsDone()) return record_face_failure(error, kSewNoSolid);
    solids.push_back(made.Solid());
  }
  // With A, B and C nested as above there are two solids here: A hollowed by B, and C.
  return checked_solid(single_or_compound(solids), error);
}

Solid polyhedron_sheet(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                       const std::vector<SphereFace>& spheres, double tolerance,
                       KernelError& error) {
  return sew_polyhedron(
      flat, round, spheres, tolerance, kSewNoFacesSheet, kSewSheetRefused, error,
      [&](BRepBuilderAPI_Sewing& sewing) -> Solid {
        // A free edge belongs to one face alone. Without any, the faces enclose a space, and that
        // is refused here rather than returned as a sheet.
        if (sewing.NbFreeEdges() == 0) return record_face_failure(error, kSewClosesUp);
        const TopoDS_Shape sewn = sewing.SewedShape();
        // Sewing can hand back a bare face instead of a shell, and that face is wrapped so that
        // the result is made of shells either way. The shells are not marked closed, as this one
        // has open edges.
        const std::vector<TopoDS_Shell> shells =
            sewn.ShapeType() == TopAbs_FACE ? std::vector<TopoDS_Shell>{shell_of_face(sewn, false)}
                                            : sewn_shells(sewn, false);
        if (shells.empty()) return record_face_failure(error, kSewNoSheet);
        // Faces that do not all join leave several shells, which is allowed for a sheet.
        const TopoDS_Shape result =
            single_or_compound(std::vector<TopoDS_Shape>(shells.begin(), shells.end()));
        if (!BRepCheck_Analyzer(result, Standard_True).IsValid())
          return record_face_failure(error, kSewSheetInvalid);
        return wrap_shape(result);
      });
}

Solid polyhedron_solid(const std::vector<FlatFace>& flat, const std::vector<RoundFace>& round,
                       const std::vector<SphereFace>& spheres, double tolerance,
                       KernelError& error) {
  return sew_polyhedron(
      flat, round, spheres, tolerance, kSewNoFacesSolid, kSewSolidRefused, error,
      [&](BRepBuilderAPI_Sewing& sewing) -> Solid {
        // One free edge is already a gap in the skin, so the count is reported and no solid is
        // tried.
        if (const int free_edges = sewing.NbFreeEdges(); free_edges > 0)
          return record_face_failure(error, kSewUnmatched,
                                     {{"edges", static_cast<std::int64_t>(free_edges)}});
        const TopoDS_Shape sewn = sewing.SewedShape();
        std::vector<TopoDS_Shell> shells;
        // A bare face from more than one record means that the faces did not all end up in the
        // result. `shells` then stays empty and is refused below.
        if (sewn.ShapeType() != TopAbs_FACE) {
          shells = sewn_shells(sewn, true);
        } else if (flat.size() + round.size() + spheres.size() == 1) {
          // One record sewn into one face closed on itself: a whole sphere.
          shells.push_back(shell_of_face(sewn, true));
        }
        if (shells.empty())
          return record_face_failure(error, kSewShells, {{"shells", std::uint64_t{0}}});
        // Several shells may be voids or separate bodies, and telling them apart takes the nesting
        // tests.
        if (shells.size() > 1) return solid_from_shells(shells, error);
        BRepBuilderAPI_MakeSolid made(shells.front());
        if (!made.IsDone()) return record_face_failure(error, kSewNoSolid);
        TopoDS_Solid solid = made.Solid();
        // With a single shell the whole solid can be turned at once. Left pointing inward, it
        // would have a negative volume and checked_solid would refuse it.
        if (inside_out(solid)) solid.Reverse();
        return checked_solid(solid, error);
      });
}

}  // namespace kelvo::kernel
