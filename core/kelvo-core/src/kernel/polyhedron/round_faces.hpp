#pragma once
// Round faces of a polyhedron: plain pieces of cylinders and cones, and the groups of round and
// sphere faces that meet one another along curves, whose faces are picked out of the union of
// their solids.
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron/polyhedron_faces.hpp"

namespace kelvo::kernel {

// How faces are numbered in messages: flat faces, then round faces, then spheres, from 1.
struct FaceNumbering {
  std::uint64_t flat = 0;
  std::uint64_t round = 0;
  std::uint64_t spheres = 0;

  std::uint64_t total() const { return flat + round + spheres; }
  std::uint64_t of_flat(std::size_t i) const { return i + 1; }
  std::uint64_t of_round(std::size_t k) const { return flat + k + 1; }
  std::uint64_t of_sphere(std::size_t j) const { return flat + round + j + 1; }
};

// The faces crossing groups and end cuts build, one slot per round and per sphere record; read
// when the faces are added.
struct BuiltFaces {
  std::vector<TopoDS_Face> round;
  std::vector<TopoDS_Face> spheres;
};

// Round faces in at most one group each: the marks say which are taken.
struct GroupMarks {
  std::vector<bool> round;
  std::vector<bool> spheres;
};

// Grows the group from its round list (holding the start, already marked): the rounds each member
// lists in its crossings, and the spheres that list a member, with the rounds those list.
FaceFailure gather_crossing_group(const std::vector<RoundFace>& round,
                                  const std::vector<SphereFace>& spheres, GroupMarks& marks,
                                  std::vector<std::size_t>& group_round,
                                  std::vector<std::size_t>& group_spheres,
                                  const FaceNumbering& numbering);

// Builds the group's faces into `built`, appending their closed rims to `seams`; tried again with
// the seams of full turns turned by 90, 180 and 270 degrees. On failure `holder` names the face
// being worked on: a round index, or the number of rounds plus a sphere index.
FaceFailure cut_crossing_rounds_turning_seams(const std::vector<RoundFace>& round,
                                              const std::vector<SphereFace>& spheres,
                                              const std::vector<std::size_t>& group_round,
                                              const std::vector<std::size_t>& group_spheres,
                                              BuiltFaces& built, std::vector<Seam>& seams,
                                              std::size_t& holder);
// One attempt of the above.
FaceFailure cut_crossing_rounds(const std::vector<RoundFace>& round,
                                const std::vector<SphereFace>& spheres,
                                const std::vector<std::size_t>& group_round,
                                const std::vector<std::size_t>& group_spheres, BuiltFaces& built,
                                std::vector<Seam>& seams, std::size_t& holder);

// An empty accumulator takes the solid; else the fuse of the two, when done without errors.
bool fuse_into(TopoDS_Shape& accumulator, const TopoDS_Shape& solid);
// The face lies on the record's cylinder or cone (axis, radius or half angle, and position).
bool face_lies_on_round(const TopoDS_Face& face, const RoundFace& round);
// Sets the face's orientation so that its normal points away from the record's axis; false when
// no inside sample tells.
bool orient_round_face(TopoDS_Face& face, const RoundFace& round);

// The face a round record adds: `built` for a record with end planes or notches, else the plain
// face over its angle and height ranges; turned when the record is reversed. A null face with
// `failure` set (not yet numbered) otherwise.
TopoDS_Face round_face_to_add(const RoundFace& round, const TopoDS_Face& built,
                              FaceFailure& failure);

}  // namespace kelvo::kernel
