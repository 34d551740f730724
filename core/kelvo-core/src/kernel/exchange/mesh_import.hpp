#pragma once
// The pieces of the mesh readers that tests look at apart: the OBJ text handed to Open CASCADE's
// reader, and the limits every mesh reader holds a file to before it allocates.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo/message_template.hpp"
#include "kernel/export_meshing.hpp"

namespace kelvo::kernel {

// What one mesh file may hold; the vertex numbers are 32-bit, and a file's own counts are checked
// against these before anything is reserved for them.
inline constexpr std::uint64_t kMaxImportedTriangles = 50'000'000;
inline constexpr std::uint64_t kMaxImportedVertices = 50'000'000;
// The corners of one OBJ face: a face is cut into triangles ear by ear, whose work grows with the
// corners times the concave ones.
inline constexpr std::uint64_t kMaxObjFaceCorners = 20'000;

// The first line of an OBJ file that stops it being read whole: a number that is not one, a vertex,
// normal or texture point short of its numbers, or a face corner naming what the file has not given.
struct ObjFault {
  enum class Kind : std::uint8_t {
    none,
    not_a_number,     // `word` stands where a number belongs
    too_few_numbers,  // the `record` gives `count` numbers
    corner_unread,    // `word` is no corner: a vertex number, then texture and normal numbers
    corner_zero,      // `word` names its `record` 0; the file counts from 1
    corner_unknown,   // `word` names a `record` past the `count` given before the line
  };
  Kind kind = Kind::none;
  std::uint64_t line = 0;  // from 1
  std::string word;
  std::string record;  // "v", "vt" or "vn"
  std::uint64_t count = 0;
};

// The OBJ file as the reader gets it: its vertex positions and its faces, each face corner its
// position alone (all of a file's faces one mesh on one list of vertices, as the file gives them),
// every number of the records looked at (positions, normals and texture points, faces) checked
// whole, every face corner numbered from the start and checked to name what the file gave before
// it, every line ended by a newline, every face of more than four corners or naming one position
// twice already cut into triangles (the reader's own cutting overruns its memory on large faces,
// and keeps a triangle of two corners), and the vertex records and the triangles the faces make,
// counted. The file's lines end in LF, CR LF or a lone CR, and a line ending in a backslash goes on
// on the next; a record is numbered by the line it starts on. A face naming fewer than three
// positions makes no triangle and is left out, counted. Staging stops at the first fault, or once
// the vertex records pass their limit.
struct StagedObj {
  std::string text;
  std::uint64_t vertex_records = 0;
  std::uint64_t triangles = 0;  // a face of n corners makes n - 2, fewer where it names a position twice
  std::uint64_t skipped_faces = 0;
  std::uint64_t largest_face = 0;  // corners of the largest face past the limit; 0 when none is
  // The position farthest from the origin along any axis, and the line it is given on (0: none).
  Vec3 farthest{};
  std::uint64_t farthest_line = 0;
  ObjFault fault;
};
StagedObj stage_obj_text(std::string_view bytes);

// Sets the mesh's box from its positions (zero without any); false when a coordinate is not finite.
bool bound_positions(ImportedMesh& mesh);

}  // namespace kelvo::kernel
