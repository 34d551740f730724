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

// The OBJ file as the reader gets it: every line naming a material library left out (the reader
// would open that file, relative to wherever the copy lies, and materials are not read anyway),
// every line ended by a newline, every face of more than four corners already cut into triangles
// (the reader's own cutting overruns its memory on large faces), and the vertex records (positions,
// normals, texture points) and triangles the faces make, counted.
struct StagedObj {
  std::string text;
  std::uint64_t vertex_records = 0;
  std::uint64_t triangles = 0;  // a face of n corners makes n - 2
  std::uint64_t largest_face = 0;  // corners of the largest face past the limit; 0 when none is
  bool unnamed_corner = false;     // a large face names a position the file has not given
};
StagedObj stage_obj_text(std::string_view bytes);

// Sets the mesh's box from its positions (zero without any); false when a coordinate is not finite.
bool bound_positions(ImportedMesh& mesh);

}  // namespace kelvo::kernel
