/*
 * Tests what the mesh readers and writers accept, refuse and produce. Helpers build STL, OBJ and
 * 3MF input in memory, some of it damaged on purpose; the readers turn it into an ImportedMesh or
 * fill a KernelError, and the tests compare counts, bounds, error keys and often the full message.
 * Most tests walk a table of named cases, so a failure prints the case's name. The writer tests go
 * the other way: they mesh shapes, check the bytes and, for STL, OBJ and 3MF, read them back with
 * the readers tested above. Tests that look for leftover scratch files first point APPDATA at a
 * temporary folder of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Fuse.hxx>

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "exchange/lib3mf.hpp"
#include "exchange/mesh_import.hpp"
#include "exchange/plain_zip.hpp"
#include "exchange/three_mf_items.hpp"
#include "kelvo/json.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kernel/mesh_exchange.hpp"
#include "shape/shape_impl.hpp"
#include "stored_zip.hpp"
#include "test_meshes.hpp"
#include "test_shapes.hpp"
#include "test_support.hpp"
#include "three_mf_files.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::HasSubstr;
using test::body;
using test::box_shape;
using test::TestMesh;

// Folders are listed as well as files, so an emptied subfolder left behind still makes the result
// non-empty. The iterator throws when `folder` does not exist, so a caller needs a folder that is
// there.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

// Appends the lowest byte first, whatever the byte order of the machine running the test: 12
// becomes 0C 00 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Builds 80 bytes of header, a 32-bit triangle count and 50 bytes per triangle, so a cube of 12
// triangles takes 84 + 600 = 684 bytes. The shared corners of `mesh` are written out again for
// each triangle, which leaves the reader something to weld.
std::string binary_stl(const TestMesh& mesh, std::string header = "") {
  // Pads a short header with spaces and cuts a long one; the triangle count must start at byte 80
  // exactly.
  header.resize(80, ' ');
  std::string out = header;
  put_u32(out, static_cast<std::uint32_t>(mesh.triangles.size() / 3));
  for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
    // The normal is three floats of value zero, whose bits are all zero too, so a reader has to
    // take the facing from the order of the corners.
    for (int k = 0; k < 3; ++k) put_u32(out, 0);
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t k = 0; k < 3; ++k) {
        // Narrows the double to a float first and then stores that float's bits; a value a float
        // cannot hold exactly is rounded here, before any reader sees it.
        put_u32(out, std::bit_cast<std::uint32_t>(static_cast<float>(mesh.positions[3 * mesh.triangles[t + c] + k])));
      }
    }
    // Two unused bytes close the record and bring it from 48 bytes (twelve floats) to 50.
    out.append(2, '\0');
  }
  return out;
}

// One solid per mesh, each line ended by `newline`, a blank line between facets when asked.
std::string text_stl(const std::vector<TestMesh>& meshes, const std::string& newline = "\n", bool blank_lines = false) {
  // The stream keeps its default six significant digits, enough for the small whole coordinates
  // these tests print.
  std::ostringstream out;
  for (const TestMesh& mesh : meshes) {
    // Every solid gets the same name, so two solids can be told apart only by where one ends and
    // the next begins.
    out << "solid part one" << newline;
    for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
      out << "  facet normal 0 0 1" << newline << "    outer loop" << newline;
      for (std::size_t c = 0; c < 3; ++c) {
        // `mesh.triangles` holds vertex numbers and `mesh.positions` three doubles per vertex, so
        // vertex 4 starts at position 12.
        const double* p = &mesh.positions[3 * mesh.triangles[t + c]];
        out << "      vertex " << p[0] << ' ' << p[1] << ' ' << p[2] << newline;
      }
      out << "    endloop" << newline << "  endfacet" << newline << (blank_lines ? newline : "");
    }
    out << "endsolid part one" << newline;
  }
  return out.str();
}

// The part of an imported mesh that a case table can state by hand. The defaulted comparison is
// exact, also for the doubles in `max`, so results that went through a unit conversion have to be
// compared field by field with a tolerance.
struct MeshCounts {
  std::size_t vertices;
  std::size_t triangles;
  Vec3 max;
  bool operator==(const MeshCounts&) const = default;
};

// Both arrays are flat, three entries to a vertex and three to a triangle: 24 positions and 36
// indices give 8 vertices and 12 triangles.
MeshCounts counts(const ImportedMesh& mesh) { return {mesh.positions.size() / 3, mesh.indices.size() / 3, mesh.max}; }

// Lets GoogleTest print readable counts in a failure instead of raw bytes; it is found because it
// sits in the same namespace as MeshCounts.
std::ostream& operator<<(std::ostream& out, const MeshCounts& c) {
  return out << c.vertices << " vertices, " << c.triangles << " triangles, up to " << c.max[0] << " " << c.max[1] << " "
             << c.max[2];
}

// The cube's 12 triangles arrive as 36 separate corners and must come back as 8 shared vertices,
// from both encodings. The table then varies line ends, letter case, headers and normals, none of
// which may change the geometry.
TEST(ReadStl, ReadsBinaryAndTextAlikeWeldingEachSolid) {
  const TestMesh cube = test::cube_mesh(10);
  // The second cube starts at x = 20 and ends at x = 30, which is where the 30 in the expected
  // bounds comes from.
  const TestMesh far = test::cube_mesh(10, {20, 0, 0});
  KernelError error;
  const ImportedMesh binary = read_stl(binary_stl(cube), error);
  const ImportedMesh text = read_stl(text_stl({cube}), error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // Compares the complete meshes, so the order of vertices and triangles must agree between the
  // encodings as well as the counts.
  EXPECT_EQ(binary, text);
  EXPECT_EQ(counts(binary), (MeshCounts{8, 12, {10, 10, 10}}));

  // A copy, so that `cube` stays whole for the cases below.
  TestMesh flat = cube;
  flat.positions[0] = -0.0;            // welds with 0
  flat.triangles[1] = flat.triangles[0];  // a triangle naming one corner twice
  struct Case {
    const char* name;
    std::string bytes;
    MeshCounts expected;
  };
  // Two solids give 8 + 8 = 16 vertices even when their corners coincide, since welding stops at
  // the end of a solid. The collapsed triangle is dropped, 12 - 1 = 11, while its vertices stay
  // because other triangles use them. A file is not text merely because it begins with "solid":
  // the padded binary header has to be recognised too.
  const Case cases[] = {
      {"two solids, blank lines, CRLF", text_stl({cube, far}, "\r\n", true), {16, 24, {30, 10, 10}}},
      {"two solids sharing corners stay apart", text_stl({cube, cube}), {16, 24, {10, 10, 10}}},
      {"keywords in capitals", "SOLID A\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX +1 0 0\nVERTEX 0 1e0 0\n"
                               "ENDLOOP\nENDFACET\nENDSOLID A", {3, 1, {1, 1, 0}}},
      {"a binary header starting with solid", binary_stl(cube, "solid but binary"), {8, 12, {10, 10, 10}}},
      {"a collapsed triangle and a signed zero", binary_stl(flat), {8, 11, {10, 10, 10}}},
      // A writer that finds no normal for a facet writes it as no number; the corners say how it faces.
      {"facet normals of no numbers",
       std::regex_replace(text_stl({cube}), std::regex("normal 0 0 1"), "normal nan -NaN inf"), {8, 12, {10, 10, 10}}},
      {"a facet normal past a double's range", std::regex_replace(text_stl({cube}), std::regex("normal 0 0 1"), "normal 1e999 0 0"),
       {8, 12, {10, 10, 10}}},
      {"lines ended by lone CRs", text_stl({cube, far}, "\r"), {16, 24, {30, 10, 10}}},
  };
  // A fresh error for each case keeps one failure from being reported again under the names that
  // follow.
  for (const Case& c : cases) {
    KernelError case_error;
    EXPECT_EQ(counts(read_stl(c.bytes, case_error)), c.expected) << c.name;
    EXPECT_FALSE(case_error.reports_failure()) << c.name << ": " << case_error.message;
  }
}

// A refusal must leave nothing half read: every case expects a default ImportedMesh together with
// the key for its reason.
TEST(ReadStl, RefusesWhatHoldsNoWholeTriangles) {
  const std::string binary = binary_stl(test::cube_mesh(1));
  const std::string text = text_stl({test::cube_mesh(1)});
  TestMesh unreal = test::cube_mesh(1);
  // Entry 4 is the y of vertex 1. A float can hold infinity, so it survives the narrowing in
  // binary_stl and reaches the reader as an infinite corner.
  unreal.positions[4] = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
  };
  // Dropping one byte leaves 683 where the count of 12 promises 684. The two text cuts differ: one
  // stops inside a facet, the other after a complete facet but before "endsolid", and both count
  // as ending early.
  const Case cases[] = {
      {"nothing", "", "kernel.stl_file_empty"},
      {"a solid without facets", "solid x\nendsolid x\n", "kernel.stl_file_holds_no_triangles"},
      {"a binary file of no triangles", binary_stl({}), "kernel.stl_file_holds_no_triangles"},
      {"a binary file cut short", binary.substr(0, binary.size() - 1), "kernel.stl_file_not_read"},
      {"a text file cut in a facet", text.substr(0, text.size() / 2), "kernel.stl_file_ends_early"},
      {"a text file without its end", text.substr(0, text.rfind("endsolid")), "kernel.stl_file_ends_early"},
      {"a facet of two corners", "solid\nfacet\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid\n",
       "kernel.stl_file_line_unreadable"},
      {"a corner at infinity", binary_stl(unreal), "kernel.stl_file_not_read"},
      {"not a mesh", "PK\x03\x04 surely not", "kernel.stl_file_not_read"},
  };
  // The key is compared as well as the empty mesh, because each of these files would give an empty
  // mesh for any reason of refusal.
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_EQ(read_stl(c.bytes, error), ImportedMesh{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
  }
}

// A text file's numbers are read whole, or the file is refused at the line that holds one that is not.
TEST(ReadStl, RefusesATextFileAtTheLineOfANumberWithJunk) {
  const std::string text = text_stl({test::cube_mesh(10)});
  // The line breaks before the first "vertex 10" plus one, as the message counts lines from 1.
  // Computing the number keeps the test right if text_stl gains or loses a line.
  const std::size_t line = 1 + std::count(text.begin(), text.begin() + text.find("vertex 10"), '\n');
  // "nan" and "1e999" are refused here although ReadsBinaryAndTextAlikeWeldingEachSolid accepts
  // both in a facet normal: a corner has to be a finite number, while a normal's value is not
  // used.
  for (const char* junk : {"10abc", "10,5", "40.0abc", "nan", "1e999"}) {
    std::string bytes = text;
    // Skips the seven characters of "vertex " and replaces the two of "10", so the junk becomes
    // the x of that corner and the rest of the line stays as it was.
    bytes.replace(bytes.find("vertex 10") + 7, 2, junk);
    KernelError error;
    EXPECT_EQ(read_stl(bytes, error), ImportedMesh{}) << junk;
    EXPECT_EQ(error.key, "kernel.stl_file_line_unreadable") << junk;
    EXPECT_EQ(error.message, "line " + std::to_string(line) + " of that STL file gives \"" + junk +
                                 "\" where a number belongs");
  }
  // Both reads share this error, and the check after them makes sure that two equal meshes are not
  // simply two empty refusals.
  KernelError error;
  EXPECT_EQ(read_stl("\xEF\xBB\xBF" + text, error), read_stl(text, error)) << "a byte-order mark before the text";
  EXPECT_FALSE(error.reports_failure()) << error.message;
  // Lines ended by lone CRs are counted as lines, and a normal is numbers too, if of any size.
  std::string ended = std::regex_replace(text, std::regex("\n"), "\r");
  ended.replace(ended.find("normal 0 0 1"), 12, "normal 0 0 1x");
  KernelError junk_normal;
  read_stl(ended, junk_normal);
  EXPECT_EQ(junk_normal.message, "line 2 of that STL file gives \"1x\" where a number belongs");
}

// Looks straight at the text handed on to the OBJ reader, before any geometry exists: vertex and
// face records remain, with corners as plain position numbers counted from 1.
TEST(StageObjText, PassesOnlyCheckedRecordsWithEveryCornerCountedFromTheStart) {
  // Covers a byte-order mark, mixed line ends, keywords in capitals after a space, and a bare
  // "mtllib" without a line end. Neither library name may show up in the staged text, whatever
  // case its keyword is in.
  const StagedObj staged = stage_obj_text(
      "\xEF\xBB\xBFmtllib ../../etc/hostname\n# a comment\nv 0 0 0\r\n  MTLLIB\tother.mtl\nv +1 0 0\nv 1 1 0\nv 0 1 0\n"
      "vn 0 0 1\nvt 0 0\nusemtl a\nf 1/1/1 2/1/1 -2/-1/-1 4//1\nf 1 2\nl 1 2\nf 1 1 2\nf 4 3 3 1\nmtllib");
  // With four vertices given, the corner -2 means vertex 4 + 1 - 2 = 3. The face 4 3 3 1 loses its
  // repeat and comes out as 1 4 3, the same turn begun at another corner, so it still faces the
  // same way. The plus sign of "+1" is gone as well.
  EXPECT_EQ(staged.text, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 1 4 3\n");
  EXPECT_EQ(staged.fault.kind, ObjFault::Kind::none);
  // Four positions, one normal and one texture point: the count covers "v", "vn" and "vt" records
  // alike.
  EXPECT_EQ(staged.vertex_records, 6u);
  // The quad is staged as one face but counts as two triangles; the reduced face adds the third.
  EXPECT_EQ(staged.triangles, 3u);
  EXPECT_EQ(staged.skipped_faces, 2u) << "the face of two corners and the one naming a vertex twice";
  EXPECT_EQ(stage_obj_text("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3").text, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
      << "the last line ended too";
  // Five corners are cut into 5 - 2 = 3 triangles at this stage, unlike the quad above, which is
  // passed on uncut. The corners -2 and -1 stand for vertices 4 and 5, and ".5" is kept as it was
  // written.
  const std::string pentagon = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv .5 2 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt .5 2\nvt 0 1\n";
  EXPECT_EQ(stage_obj_text(pentagon + "f 1/1 2/2 3/3 -2/-2 -1/-1\n").text,
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv .5 2 0\nv 0 1 0\nf 5 1 2\nf 4 5 2\nf 3 4 2\n")
      << "a pentagon cut by its own corners";
  // A record goes on past a line ending in a backslash, named by the line it starts on; lines end
  // in LF, CR LF or a lone CR; groups and objects are no part of what the reader is given.
  const StagedObj continued = stage_obj_text("o a\rv 0 0 0\r\nv 1 \\ \n 0 0\nv 0 1 0\ng b\nf 1 \\\r2 \\\n3\nv 9 9\n");
  // The records before the fault are still staged, but the broken vertex is not. The backslash
  // after the "1" continues its line although a space follows it.
  EXPECT_EQ(continued.text, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // "v 9 9" gives two numbers where a vertex needs three.
  EXPECT_EQ(continued.fault.kind, ObjFault::Kind::too_few_numbers);
  EXPECT_EQ(continued.fault.line, 10u) << "lines 1 to 9 before it, the lone CR's among them";
}

// Each fault stops the file at its line, named as the file wrote it; nothing in it is read.
TEST(ReadObj, RefusesAFileAtTheFirstLineItCannotReadWhole) {
  const std::string cube = "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
    // nullptr where only the key is checked.
    const char* message;
  };
  // The large corner numbers are picked for what they would turn into if cut down: 4294967298 is
  // 2^32 + 2 and would pass as vertex 2 in 32 bits, and 2^64 + 3 would pass as vertex 3 in 64. A
  // face may use only vertices given before it, so in the third case the count is 2 although a
  // third vertex follows. The last case has no faulty line, but none of its faces has three
  // different corners.
  const Case cases[] = {
      {"a corner naming vertex 0", cube + "f 1 2 3\nf 0 1 2\n", "kernel.obj_file_corner_names_zero",
       "line 10 of that OBJ file gives the face corner \"0\", which names vertex 0 - an OBJ file counts them from 1"},
      {"a corner past the last vertex", cube + "f 1 2 9\n", "kernel.obj_file_corner_names_nothing",
       "line 9 of that OBJ file gives the face corner \"9\", which names a vertex the file has not given: it gives 8 "
       "before that line"},
      {"a vertex given only after the face", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", "kernel.obj_file_corner_names_nothing",
       "line 3 of that OBJ file gives the face corner \"3\", which names a vertex the file has not given: it gives 2 "
       "before that line"},
      {"a corner counted back past the first", cube + "f -9 1 2\n", "kernel.obj_file_corner_names_nothing",
       "line 9 of that OBJ file gives the face corner \"-9\", which names a vertex the file has not given: it gives 8 "
       "before that line"},
      {"a corner past 64 bits", cube + "f 1 2 99999999999999999999\n", "kernel.obj_file_corner_names_nothing", nullptr},
      {"a corner past 32 bits", cube + "f 1 2 4294967298\n", "kernel.obj_file_corner_names_nothing", nullptr},
      {"a corner 2^64 + 3", cube + "f 1 2 18446744073709551619\n", "kernel.obj_file_corner_names_nothing", nullptr},
      {"a texture point the file lacks", cube + "vt 0 0\nf 1/1 2/2 3/1\n", "kernel.obj_file_corner_names_nothing",
       "line 10 of that OBJ file gives the face corner \"2/2\", which names a texture point the file has not given: it "
       "gives 1 before that line"},
      {"a normal the file lacks", cube + "f 1//1 2//1 3//1\n", "kernel.obj_file_corner_names_nothing", nullptr},
      {"a corner of four numbers", cube + "f 1/1/1/1 2 3\n", "kernel.obj_file_corner_unread", nullptr},
      {"a corner of letters", cube + "f 1 2 three\n", "kernel.obj_file_corner_unread",
       "line 9 of that OBJ file gives the face corner \"three\", which is no vertex number (with a texture point and a "
       "normal number after it, each after a slash)"},
      {"a corner with junk after its number", cube + "f 1 2 3x\n", "kernel.obj_file_corner_unread", nullptr},
      {"a vertex of two numbers", "v 10 10\n" + cube, "kernel.obj_file_line_too_few_numbers",
       "line 1 of that OBJ file gives a vertex only 2 numbers; it needs x, y and z"},
      {"a normal of none", cube + "vn\n", "kernel.obj_file_line_too_few_numbers",
       "line 9 of that OBJ file gives a normal no numbers; it needs x, y and z"},
      {"a texture point of none", cube + "vt\n", "kernel.obj_file_line_too_few_numbers",
       "line 9 of that OBJ file gives a texture point no numbers; it needs at least one"},
      {"letters after a number", "v 10abc 0 0\n" + cube, "kernel.obj_file_line_not_number",
       "line 1 of that OBJ file gives \"10abc\" where a number belongs"},
      {"a decimal comma", cube + "v 10,5 0 0\n", "kernel.obj_file_line_not_number", nullptr},
      {"a junk normal", cube + "vn 0 0 40.0abc\n", "kernel.obj_file_line_not_number", nullptr},
      {"a vertex at infinity", cube + "v inf 0 0\n", "kernel.obj_file_line_not_number", nullptr},
      {"only faces of two corners", cube + "f 1 2\nf 3 3 3\n", "kernel.obj_file_every_face_left_out",
       "that OBJ file holds no triangles: each of its 2 faces names fewer than three different vertices"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_EQ(read_obj(c.bytes, error), ImportedMesh{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    // Tested first because a null pointer cannot be compared as text.
    if (c.message) {
      EXPECT_EQ(error.message, c.message) << c.name;
    }
  }
}

// A file that reads whole comes in whole, and the faces it left out are counted.
TEST(ReadObj, CountsTheFacesThatNameFewerThanThreeVertices) {
  // Twelve triangles over eight vertices, so a case that adds a usable face reaches 13 and one
  // that adds an unusable face stays at 12.
  const std::string cube = "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\n"
                           "f 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\n"
                           "f 4 1 5\nf 4 5 8\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t triangles;
    std::uint64_t skipped;
  };
  // What counts is the number of different vertices, not of corners: 1 2 2 3 still has three and
  // gives a triangle, while 1 1 2 has two and is skipped. Counted back from eight vertices, -8 -7
  // -6 are 1, 2 and 3.
  const Case cases[] = {
      {"the cube", cube, 12, 0},
      {"after a byte-order mark", "\xEF\xBB\xBF" + cube, 12, 0},
      {"a face naming one vertex twice", cube + "f 1 1 2\n", 12, 1},
      {"a face of two corners", cube + "f 1 2\n", 12, 1},
      {"a face of one vertex three times", cube + "f -1 -1 -1\n", 12, 1},
      {"a quad naming one vertex twice", cube + "f 1 2 2 3\n", 13, 0},
      {"every corner counted back", cube + "f -8 -7 -6\n", 13, 0},
  };
  for (const Case& c : cases) {
    KernelError error;
    const ImportedMesh mesh = read_obj(c.bytes, error);
    // A skipped face is not a failure; it shows up in `skipped_faces` only, with the error left
    // clear.
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(mesh.indices.size() / 3, c.triangles) << c.name;
    EXPECT_EQ(mesh.skipped_faces, c.skipped) << c.name;
    // None of the added lines brings a new vertex, so the bounds have to stay those of the cube.
    EXPECT_EQ(mesh.max, (Vec3{10, 10, 10})) << c.name;
  }
}

// The area the triangles of a mesh cover, each counted once.
double covered_area(const ImportedMesh& mesh) {
  double area = 0.0;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const double* a = &mesh.positions[3 * mesh.indices[t]];
    const double* b = &mesh.positions[3 * mesh.indices[t + 1]];
    const double* c = &mesh.positions[3 * mesh.indices[t + 2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges from corner a; its length is twice the triangle's area, hence
    // the 0.5 below.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return area;
}

// One face through `corners` points on a circle (every other one pulled in to `inner` of the radius,
// a star, when that is below 1), tilted out of every axis plane.
std::string polygon_obj(std::size_t corners, double inner, std::string face = "") {
  std::ostringstream out;
  // Seventeen digits bring a double back unchanged. With the default six, neighbouring corners of
  // a polygon with thousands of them would be rounded noticeably off the circle.
  out.precision(17);
  for (std::size_t i = 0; i < corners; ++i) {
    // Only the odd corners are pulled in, so a star needs an even number of corners to close
    // evenly.
    const double angle = 2 * M_PI * double(i) / double(corners), r = i % 2 ? inner : 1.0;
    const double x = r * std::cos(angle), y = r * std::sin(angle);
    // Maps (x, y) to (x, 0.6y, 0.8y + 0.1x), a flat plane that lies along none of the axes, so a
    // cut that simply ignored one coordinate axis and expected true areas would be found out.
    out << "v " << x << ' ' << 0.6 * y << ' ' << 0.8 * y + 0.1 * x << '\n';
  }
  if (face.empty()) {
    for (std::size_t i = 1; i <= corners; ++i) face += ' ' + std::to_string(i);
  }
  out << 'f' << face << '\n';
  return out.str();
}

// A polygon of n corners needs n - 2 triangles, and together they must cover its area once; the
// count alone would not notice triangles that overlap or lie outside a star's notches.
TEST(ReadObj, CutsLargeFacesIntoTrianglesThatCoverThemOnce) {
  std::string repeated;
  // Three thousand corners that name only three vertices, so one triangle is left.
  for (int i = 0; i < 1000; ++i) repeated += " 1 2 3";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t triangles;
    double area;  // of the flat outline, times the tilt's stretch
  };
  const double stretch = std::sqrt(1.0036);  // |(1, 0, 0.1) x (0, 0.6, 0.8)|
  // A star with every other corner at half the radius covers about 1 x 0.5 x pi, which is pi / 2.
  // The walked-round triangle has area 0.0 in the table to leave the area check out.
  const Case cases[] = {
      {"a convex 5,000-gon", polygon_obj(5000, 1.0), 4998, M_PI * stretch},
      {"a star of 4,000 corners", polygon_obj(4000, 0.5), 3998, M_PI / 2 * stretch},
      {"a triangle walked round a thousand times", polygon_obj(3, 1.0, repeated), 1, 0.0},
      {"the largest face it reads", polygon_obj(kMaxObjFaceCorners, 1.0), kMaxObjFaceCorners - 2, M_PI * stretch},
  };
  for (const Case& c : cases) {
    KernelError error;
    const ImportedMesh mesh = read_obj(c.bytes, error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(mesh.indices.size() / 3, c.triangles) << c.name;
    // The table gives the area of the circle, not of the polygon drawn in it. With thousands of
    // corners that difference is far below the tenth of a percent allowed here.
    if (c.area > 0) EXPECT_NEAR(covered_area(mesh), c.area, 1e-3 * c.area) << c.name;
  }
  KernelError error;
  // One corner more than the largest face in the table above, which pins the limit from both
  // sides.
  EXPECT_EQ(read_obj(polygon_obj(kMaxObjFaceCorners + 1, 1.0), error), ImportedMesh{});
  EXPECT_EQ(error.key, "kernel.obj_file_face_too_many_corners");
  EXPECT_EQ(error.message, "that OBJ file has a face of more than 20000 corners — too many to read");
  // `error` still holds the refusal above, so the new key has to replace the old one. The face has
  // more than four corners and only four vertices exist, so corner 9 must be found whichever way
  // the face is cut.
  read_obj("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4 9\n", error);
  EXPECT_EQ(error.key, "kernel.obj_file_corner_names_nothing") << "a corner naming no position";
}

// The scratch folder has to be empty after every case, the refused ones included, so cleaning up
// may not depend on a successful read.
TEST(ReadObj, ReadsEveryGroupsTrianglesThroughAScratchFileItRemoves) {
  const kelvo::test::TempDir temporary;
  // Declared after `temporary` and so undone before it: the variable gets its old value back
  // first, and only then does the folder go.
  const kelvo::test::ScopedEnv appdata{"APPDATA", temporary.path().string()};
  struct Case {
    const char* name;
    std::string bytes;
    MeshCounts expected;
    const char* key;
  };
  // In the closed cube each corner is named with three different normals and still must come back
  // as one vertex, 8 in all. In the backslash case the continued quad gives two triangles and the
  // continued face one, 3 together.
  const Case cases[] = {
      {"a quad", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", {4, 2, {1, 1, 0}}, ""},
      {"a material library it must not open", "mtllib ../../etc/hostname\nv 0 0 0\nv 2 0 0\nv 0 2 0\nusemtl a\nf 1 2 3\n",
       {3, 1, {2, 2, 0}}, ""},
      {"two groups, one counting back", "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\ng b\nv 0 0 1\nv 1 0 1\nv 1 1 1\nf -3 -2 -1\n",
       {6, 2, {1, 1, 1}}, ""},
      // A closed surface stays closed: its groups, materials and normals split none of its vertices.
      {"a cube's faces in two groups and two materials, each face its own normal",
       "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\nvn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\n"
       "vn 1 0 0\nvn 0 1 0\nvn -1 0 0\ng bottom\nusemtl a\nf 1//1 4//1 3//1\nf 1//1 3//1 2//1\nf 5//2 6//2 7//2\nf 5//2 7//2 8//2\n"
       "f 1//3 2//3 6//3\nf 1//3 6//3 5//3\ng top\nusemtl b\ns 1\nf 2//4 3//4 7//4\nf 2//4 7//4 6//4\nf 3//5 4//5 8//5\n"
       "f 3//5 8//5 7//5\nf 4//6 1//6 5//6\nf 4//6 5//6 8//6\n",
       {8, 12, {10, 10, 10}}, ""},
      {"faces going on past a backslash", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 \\\n3 4\nf 1 \\\n  3 \\\n4\n",
       {4, 3, {1, 1, 0}}, ""},
      {"lines ended by lone CRs", "v 0 0 0\rv 1 0 0\rv 1 1 0\rf 1 2 3\r", {3, 1, {1, 1, 0}}, ""},
      {"points and lines only", "v 0 0 0\nv 1 0 0\nl 1 2\np 1\n", {0, 0, {}}, "kernel.obj_file_holds_no_triangles"},
      {"nothing", "", {0, 0, {}}, "kernel.obj_file_empty"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_EQ(counts(read_obj(c.bytes, error)), c.expected) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    // Checked inside the loop so that a leftover is reported under the case that left it.
    EXPECT_TRUE(files_in(exchange_scratch_folder()).empty()) << c.name;
  }
}

// The package in the plain zip frame with the size its directory states for the model part set to
// `stated`: what a crafted file claims, whatever its parts hold.
std::string model_stated_as(const std::string& package, std::uint32_t stated) {
  // Works on the plain frame that plain_zip returns, whose directory entries are then edited in
  // place; the parts themselves are not touched.
  std::string bytes = plain_zip(package).value();
  // These four bytes start an entry of a zip's central directory. The search goes on four bytes
  // later so that it does not find the same entry again.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    // Goes through unsigned char because a plain char may be negative, and a negative length byte
    // would spoil the number put together from it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // Bytes 28 and 29 of the entry hold the length of the file name, low byte first; the name
    // itself follows the entry's 46 fixed bytes.
    const std::size_t name = byte(28) | byte(29) << 8;
    if (!bytes.substr(at + 46, name).ends_with(".model")) continue;
    // Bytes 24 to 27 hold the unpacked size, low byte first: 0xF0000000 is written as 00 00 00 F0.
    for (int i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>(stated >> (8 * i) & 0xFF);
  }
  return bytes;
}

// The cube is one unit wide, so its top gives the unit's length in millimetres directly: 25.4 for
// the inch, 304.8 for the foot.
TEST(Read3mf, GathersEveryBuildItemInMillimetres) {
  struct Case {
    const char* name;
    DWORD unit;
    int items;
    MeshCounts expected;
  };
  // The copies lie 10 mm apart, so the last of 10,000 starts at 99,990 and ends at 99,991.
  // Vertices are not shared between placements: 10,000 x 8 = 80,000.
  const Case cases[] = {
      {"microns", 0, 1, {8, 12, {0.001, 0.001, 0.001}}},  {"millimetres", 1, 1, {8, 12, {1, 1, 1}}},
      {"centimetres", 2, 1, {8, 12, {10, 10, 10}}},       {"inches", 3, 1, {8, 12, {25.4, 25.4, 25.4}}},
      {"feet", 4, 1, {8, 12, {304.8, 304.8, 304.8}}},     {"metres", 5, 1, {8, 12, {1000, 1000, 1000}}},
      {"one object placed twice", 1, 2, {16, 24, {11, 1, 1}}},
      // As many items as a build may place: lib3mf's reading grows with their square.
      {"one object placed 10,000 times", 1, 10'000, {80'000, 120'000, {99'991, 1, 1}}},
  };
  for (const Case& c : cases) {
    test::ThreeMfFile file;
    file.unit(c.unit);
    const Lib3mfInstance cube = file.cube();
    // The same object is placed again and again, so the file holds one cube however many items it
    // builds.
    for (int i = 0; i < c.items; ++i) file.item(cube, test::translation(10.0f * i, 0, 0));
    KernelError error;
    const ImportedMesh mesh = read_3mf(file.bytes(), error);
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    const MeshCounts got = counts(mesh);
    EXPECT_EQ(got.vertices, c.expected.vertices) << c.name;
    EXPECT_EQ(got.triangles, c.expected.triangles) << c.name;
    // Relative to the size expected, because values such as 0.001 and 25.4 have no exact binary
    // form. This is why the counts are not compared as one MeshCounts here.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got.max[k], c.expected.max[k], 1e-9 * c.expected.max[k]) << c.name;
    EXPECT_EQ(mesh.min, (Vec3{0, 0, 0})) << c.name;
  }
}

// Limits on nesting, items, triangles and unpacked size are each crossed by a small file, so a
// refusal has to come from what the file describes and not from how many bytes it has.
TEST(Read3mf, RefusesFilesItCannotReadWhole) {
  // Builds a file through a callback, so that each package can be written inside the table as one
  // expression.
  const auto file_with = [](const std::function<void(test::ThreeMfFile&)>& build) {
    test::ThreeMfFile file;
    build(file);
    return file.bytes();
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;
  };
  // Doubling a cube of 12 triangles over 24 levels describes 12 x 2^24 = 201,326,592 triangles in
  // a few short objects. 10,001 items is one more than GathersEveryBuildItemInMillimetres reads.
  // Of the two altered sizes, one claims far more than the model holds and the other, 100 bytes,
  // less than it holds; they are refused for different reasons.
  const Case cases[] = {
      {"nothing", "", "kernel.3mf_file_empty"},
      {"no package", "solid x\nendsolid x\n", "kernel.3mf_file_not_read"},
      {"no build item", file_with([](test::ThreeMfFile& f) { f.cube(); }), "kernel.3mf_file_holds_no_triangles"},
      {"a chain 33 deep",
       file_with([](test::ThreeMfFile& f) { f.item(f.chain(f.square(), 33)); }),
       "kernel.3mf_file_nests_components_too_deeply"},
      {"one object placed 10,001 times",
       file_with([](test::ThreeMfFile& f) {
         const Lib3mfInstance cube = f.cube();
         for (int i = 0; i < 10'001; ++i) f.item(cube);
       }),
       "kernel.3mf_file_places_too_many_items"},
      {"a model its directory says unpacks to 4 GB", model_stated_as(file_with([](test::ThreeMfFile& f) { f.item(f.cube()); }), 0xF0000000u),
       "kernel.3mf_file_unpacks_too_large"},
      {"a model that unpacks to more than its directory says",
       model_stated_as(file_with([](test::ThreeMfFile& f) { f.item(f.cube()); }), 100), "kernel.3mf_part_unpacks_past_its_size"},
      {"24 levels each naming the one below twice",
       file_with([](test::ThreeMfFile& f) { f.item(f.chain(f.cube(), 24, 2)); }), "kernel.3mf_file_too_many_triangles"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_EQ(read_3mf(c.bytes, error), ImportedMesh{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
  }
  KernelError error;
  read_3mf("no package", error);
  EXPECT_THAT(error.message, ::testing::StartsWith("that 3MF file could not be read: "));
  // The message must go on after its fixed beginning, or the reason from lib3mf was lost.
  EXPECT_GT(error.message.size(), std::string("that 3MF file could not be read: ").size()) << "lib3mf's own text";
}

// A 3MF package of one model part: a tetrahedron 10 mm high (object 1), `vertex` its first vertex's
// attributes, `more` after the objects, `items` the build.
std::string tetrahedron_3mf(const std::string& unit, const std::string& vertex = R"(x="0" y="0" z="0")",
                            const std::string& items = R"(<item objectid="1"/>)", const std::string& more = "",
                            const std::string& last_triangle = R"(v1="1" v2="2" v3="3")") {
  // `unit` goes in as a complete attribute, so an empty string leaves it off altogether. `vertex`
  // fills vertex 0 and `last_triangle` the fourth triangle, which is triangle 3 in messages that
  // count from 0. The second namespace is declared so that `more` can hold elements that only look
  // like the format's own.
  const std::string model =
      R"(<?xml version="1.0" encoding="UTF-8"?><model )" + unit +
      R"( xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" xmlns:o="http://example.com/other">)"
      R"(<resources><object id="1" type="model"><mesh><vertices><vertex )" + vertex +
      R"(/><vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/><vertex x="0" y="0" z="10"/></vertices><triangles>)"
      R"(<triangle v1="0" v2="2" v3="1"/><triangle v1="0" v2="1" v3="3"/><triangle v1="0" v2="3" v3="2"/>)"
      R"(<triangle )" + last_triangle + R"(/></triangles></mesh></object>)" + more + "</resources><build>" + items +
      "</build></model>";
  return test::three_mf_package(model);
}

// lib3mf reads an unknown unit as millimetres, a coordinate as its leading digits or as 0, and a
// transform whatever it does to the part: each is read whole here, or refused naming what wrote it.
TEST(Read3mf, ReadsUnitsCoordinatesAndTransformsWholeOrRefusesNamingThem) {
  // Object 2 places object 1 twice. The second matrix has the rows (1, 0, 0), (0, 1, 0) and (2, 2,
  // 0); the third is twice the first plus twice the second, so the matrix is singular without
  // being all zero.
  const std::string components =
      R"(<object id="2" type="model"><components><component objectid="1"/>)"
      R"(<component objectid="1" transform="1 0 0 0 1 0 2 2 0 5 0 0"/></components></object>)";
  struct Case {
    const char* name;
    std::string bytes;
    const char* key;  // nullptr: read, its top at `height`
    const char* message = nullptr;
    double height = 10;
  };
  // In messages, vertices and triangles are counted from 0, build items and components from 1. The
  // item matrix called singular has two equal rows. The scale of 1e-6 has a determinant of only
  // 1e-18 and still must be read, with its top at 10 x 1e-6 = 1e-5, so a small determinant alone
  // is no ground for refusal. The inch puts the top at 10 x 25.4 = 254.
  const Case cases[] = {
      {"no unit: millimetres", tetrahedron_3mf(""), nullptr},
      {"the inch", tetrahedron_3mf(R"(unit="inch")"), nullptr, nullptr, 254},
      {"a coordinate among spaces", tetrahedron_3mf(R"(unit="millimeter")", R"(x=" 0 " y="0" z="0")"), nullptr},
      {"junk in a comment and in another namespace",
       tetrahedron_3mf(R"(unit="millimeter")", R"(x="0" y="0" z="0")", R"(<!-- <vertex x="junk"/> --><item objectid="1"/>)",
                       R"(<o:vertex x="1" y="junk"/>)"),
       nullptr},
      {"a unit in capitals", tetrahedron_3mf(R"(unit="INCH")"), "kernel.3mf_file_unit_unknown",
       "that 3MF file gives its unit as \"INCH\", which is none of the six a 3MF file may name: micron, millimeter, "
       "centimeter, inch, foot or meter"},
      {"a unit the format lacks", tetrahedron_3mf(R"(unit="furlong")"), "kernel.3mf_file_unit_unknown"},
      {"an empty coordinate", tetrahedron_3mf("", R"(x="" y="0" z="0")"), "kernel.3mf_vertex_coordinate_not_number",
       "that 3MF file gives vertex 0 of object 1 the x coordinate \"\", which is not a number"},
      {"letters after a coordinate", tetrahedron_3mf("", R"(x="10abc" y="0" z="0")"),
       "kernel.3mf_vertex_coordinate_not_number"},
      {"a decimal comma", tetrahedron_3mf("", R"(x="0" y="10,5" z="0")"), "kernel.3mf_vertex_coordinate_not_number",
       "that 3MF file gives vertex 0 of object 1 the y coordinate \"10,5\", which is not a number"},
      {"no z", tetrahedron_3mf("", R"(x="0" y="0")"), "kernel.3mf_vertex_coordinate_missing",
       "that 3MF file gives vertex 0 of object 1 no z coordinate"},
      {"an item transform all zero", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1" transform="0 0 0 0 0 0 0 0 0 0 0 0"/>)"),
       "kernel.3mf_build_item_flattens",
       "that 3MF file places build item 1 (object 1) by a transform that flattens it to nothing: its matrix is all "
       "zero, so no solid is left of it"},
      {"a singular item transform, the second", tetrahedron_3mf("", R"(x="0" y="0" z="0")",
                                                                R"(<item objectid="1"/><item objectid="1" transform="1 0 0 1 0 0 0 0 1 0 0 0"/>)"),
       "kernel.3mf_build_item_flattens",
       "that 3MF file places build item 2 (object 1) by a transform that flattens it to nothing: its matrix is "
       "singular, so no solid is left of it"},
      {"a singular component transform", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="2"/>)", components),
       "kernel.3mf_component_flattens",
       "that 3MF file places component 2 of object 2 (object 1) by a transform that flattens it to nothing: its "
       "matrix is singular, so no solid is left of it"},
      {"a tiny uniform scale stays a solid", tetrahedron_3mf("", R"(x="0" y="0" z="0")",
                                                            R"(<item objectid="1" transform="1e-6 0 0 0 1e-6 0 0 0 1e-6 0 0 0"/>)"),
       nullptr, nullptr, 1e-5},
      // lib3mf keeps 32 bits of an index or an id, so that these would name vertex 5 and object 1.
      {"a triangle's corner 2^32 + 5", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1"/>)", "",
                                                        R"(v1="1" v2="4294967301" v3="3")"),
       "kernel.3mf_triangle_names_no_vertex",
       "that 3MF file gives triangle 3 of object 1 the vertex \"4294967301\" as its corner v2, where the object gives 4 "
       "vertices, numbered from 0 before it"},
      {"a triangle's corner past 64 bits", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1"/>)", "",
                                                           R"(v1="1" v2="2" v3="99999999999999999999999")"),
       "kernel.3mf_triangle_names_no_vertex"},
      {"a triangle's corner of letters", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1"/>)", "",
                                                         R"(v1="1x" v2="2" v3="3")"),
       "kernel.3mf_triangle_names_no_vertex"},
      {"a build item naming object 2^32 + 1", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="4294967297"/>)"),
       "kernel.3mf_file_id_not_whole",
       "that 3MF file gives build item 1 the objectid \"4294967297\", which is no 3MF id: ids are whole numbers from 1 "
       "to 2147483647, and what it names cannot be told"},
      {"a component naming object 2^32 + 1",
       tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="2"/>)",
                       R"(<object id="2" type="model"><components><component objectid="4294967297"/></components></object>)"),
       "kernel.3mf_file_id_not_whole"},
      {"an object of id 2^31", tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1"/>)",
                                                R"(<object id="2147483648" type="model"><mesh/></object>)"),
       "kernel.3mf_file_id_not_whole",
       "that 3MF file gives an object the id \"2147483648\", which is no 3MF id: ids are whole numbers from 1 to "
       "2147483647, and what it names cannot be told"},
  };
  for (const Case& c : cases) {
    KernelError error;
    const ImportedMesh mesh = read_3mf(c.bytes, error);
    // Without a key the case is one that must be read, and the loop goes on before the checks for
    // a refusal.
    if (!c.key) {
      EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
      EXPECT_NEAR(mesh.max[2], c.height, 1e-6 * c.height) << c.name;  // lib3mf holds floats
      continue;
    }
    EXPECT_EQ(mesh, ImportedMesh{}) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    if (c.message) {
      EXPECT_EQ(error.message, c.message) << c.name;
    }
  }
}

// Every reader's points are held to the model's reach once the file's unit, its placements and
// the scale sent are applied, the farthest named where the file gives it.
TEST(MeshWithinReach, NamesTheFarthestPointWhereTheFileGivesIt) {
  TestMesh huge = test::cube_mesh(10);
  // Takes the cube's 10 to 3e38, just below the largest float, so that binary_stl still writes
  // finite numbers and read_stl has no cause to refuse them.
  for (double& value : huge.positions) value *= 3e37;
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  // In the first case no face uses the vertex at 1e30, yet it is held to the reach as well. The
  // coordinate 1e6 passes at scale 1 and fails at scale 100, where it becomes 1e8 mm against a
  // limit of 1e7.
  const struct {
    const char* name;
    std::function<ImportedMesh(KernelError&)> read;
    const char* format;
    double scale;
    const char* message;  // nullptr: within reach
  } cases[] = {
      {"an OBJ vertex at 1e30", [&](KernelError& e) { return read_obj(quad + "v 0 1e30 0\nf 1 2 3 4\n", e); }, "OBJ", 1,
       "that OBJ file puts the vertex on line 5 at (0, 1e+30, 0) mm, farther from the origin than the 10000000 mm any "
       "model reaches — it would come in where no model can hold it, so the file is not read"},
      {"an OBJ at 1e6 of 100 mm a unit", [&](KernelError& e) { return read_obj(quad + "v 1e6 0 0\nf 1 2 3 5\n", e); }, "OBJ",
       100, "that OBJ file puts the vertex on line 5, at the scale of 100 sent, at (100000000, 0, 0) mm"},
      {"an OBJ at 1e6 of a millimetre a unit", [&](KernelError& e) { return read_obj(quad + "v 1e6 0 0\nf 1 2 3 5\n", e); },
       "OBJ", 1, nullptr},
      {"a binary STL at 3e38", [&](KernelError& e) { return read_stl(binary_stl(huge), e); }, "STL", 1,
       "that STL file puts a corner of facet 1 at (0, 3.0000000054977558e+38, 0) mm"},
      {"a 3MF moved 1e12 along x",
       [&](KernelError& e) {
         // The nearest float to 1e12 is 999999995904; vertex 1 lies 10 further along x, which
         // gives the 999999995914 in the message.
         return read_3mf(tetrahedron_3mf("", R"(x="0" y="0" z="0")", R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 1e12 0 0"/>)"), e);
       },
       "3MF", 1, "that 3MF file puts vertex 1 of object 1, as build item 1 places it, at (999999995914, 0, 0) mm"},
      {"a 3MF in metres, 20 km along x",
       [&](KernelError& e) {
         // 20,000 m plus the 10 m of vertex 1 is 20,010 m, or 20,010,000 mm: the limit is applied
         // in millimetres, after the unit.
         return read_3mf(tetrahedron_3mf(R"(unit="meter")", R"(x="0" y="0" z="0")", R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 20000 0 0"/>)"), e);
       },
       "3MF", 1, "that 3MF file puts vertex 1 of object 1, as build item 1 places it, at (20010000, 0, 0) mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ImportedMesh mesh = c.read(error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    // The result must be true exactly when the table gives no message.
    EXPECT_EQ(mesh_within_reach(mesh, c.scale, c.format, error), c.message == nullptr);
    if (c.message) {
      EXPECT_EQ(error.key, "import.point_past_model_reach");
      // Only the beginning is compared; the first case spells out the rest of the sentence, which
      // the others leave off.
      EXPECT_THAT(error.message, ::testing::StartsWith(c.message));
    }
  }
}

// look_inside_3mf takes the package, a limit on items and a limit on unpacked bytes, and reports
// what it saw instead of filling a KernelError.
TEST(LookInside3mf, CountsItemsAsTheModelInflatesAndHoldsEachPartToItsStatedSize) {
  test::ThreeMfFile file;
  const Lib3mfInstance cube = file.cube();
  for (int i = 0; i < 3; ++i) file.item(cube);
  const std::string bytes = file.bytes();
  const Package3mfLook look = look_inside_3mf(bytes, 100, 1 << 20);
  EXPECT_TRUE(look.readable && !look.too_large && look.understated.empty());
  // Three placements of one cube count as three, since items are counted and not objects.
  EXPECT_EQ(look.items, 3u);
  EXPECT_GT(look.stated, 0u);
  // Past the limit the count stops early, still past it.
  EXPECT_GT(look_inside_3mf(bytes, 1, 1 << 20).items, 1u);
  // Unreadable input is reported through `readable`; there is no exception to catch.
  EXPECT_FALSE(look_inside_3mf("no package", 100, 1 << 20).readable);
  EXPECT_FALSE(look_inside_3mf(bytes.substr(0, bytes.size() - 30), 100, 1 << 20).readable) << "no end record";
  // The directory's word alone refuses a package too large to unpack.
  const Package3mfLook large = look_inside_3mf(model_stated_as(bytes, 0xF0000000u), 100, 1 << 30);
  EXPECT_TRUE(large.too_large);
  // The total covers more than the model part: the sizes of the package's other parts come on top
  // of the altered one.
  EXPECT_GT(large.stated, 0xF0000000u);
  // A limit one byte below the stated total is already enough to refuse, so the limit is compared
  // with the sum exactly.
  EXPECT_EQ(look_inside_3mf(bytes, 100, look.stated - 1).too_large, true);
  // A model that inflates past what its directory says stops there.
  EXPECT_EQ(look_inside_3mf(model_stated_as(bytes, 100), 100, 1 << 20).understated, "3D/3dmodel.model");
}

// Two cubes of one body meeting along one edge: that edge borders four faces.
Shape cubes_sharing_an_edge() {
  // The second cube starts at (1, 1, 0), so the two touch only along the line x = 1, y = 1 from z
  // = 0 to 1. Two faces of each cube meet there, which makes four.
  BRepAlgoAPI_Fuse fuse(box_shape(1, 1, 1), box_shape(1, 1, 1, gp_Pnt(1, 1, 0)));
  return body(fuse.Shape());
}

// Puts a solid, a body that is not watertight and a body made of triangles into one file, and
// expects both encodings to agree on what was written.
TEST(WriteStl, WritesEveryBodyIntoOneTriangleListInEitherEncoding) {
  KernelError error;
  const TestMesh tetrahedron = test::tetrahedron_mesh();
  // Goes in as a mesh and has to come out with the same four triangles.
  const Shape triangles = mesh_body_shape({tetrahedron.positions, tetrahedron.triangles}, error);
  // The order matters below: the cubes sharing an edge are entry 1, the index expected in
  // `not_watertight`.
  const std::vector<Shape> bodies{body(box_shape(10, 10, 10)), cubes_sharing_an_edge(), triangles};
  const MeshFile binary = write_stl(bodies, 0.1, StlEncoding::binary, error);
  const MeshFile text = write_stl(bodies, 0.1, StlEncoding::text, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // The layout binary_stl builds by hand: 84 bytes up front and 50 for each triangle.
  EXPECT_EQ(binary.bytes.size(), 84 + 50 * binary.triangles);
  // Twelve for the box, twice twelve for the joined cubes and four for the tetrahedron; flat faces
  // need no further cuts at this tolerance.
  EXPECT_EQ(binary.triangles, 12u + 24u + 4u);
  EXPECT_EQ(text.triangles, binary.triangles);
  // The shared edge is reported but does not stop the STL from being written, unlike in write_3mf,
  // which refuses such a body.
  EXPECT_EQ(binary.not_watertight, std::vector<std::uint64_t>{1});
  EXPECT_THAT(text.bytes, ::testing::StartsWith("solid Kelvo\n  facet normal "));

  const ImportedMesh from_binary = read_stl(binary.bytes, error);
  const ImportedMesh from_text = read_stl(text.bytes, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(from_binary, from_text) << "the coordinates are exact in single precision";
  EXPECT_EQ(from_binary.indices.size() / 3, binary.triangles);
  EXPECT_EQ(from_binary.max, (Vec3{10, 10, 10}));
}

// Covers the written groups, the scratch folder afterwards and two refusals: a list of names that
// does not fit the bodies, and a scratch folder that cannot be made.
TEST(WriteObj, WritesOneNamedGroupPerBodyLeavingNoFileBehind) {
  const kelvo::test::TempDir temporary;
  const kelvo::test::ScopedEnv appdata{"APPDATA", temporary.path().string()};
  const std::vector<Shape> bodies{body(box_shape(1, 1, 1)), body(box_shape(1, 1, 1, gp_Pnt(5, 0, 0)))};
  KernelError error;
  // The empty second name falls back to "Kelvo" as the group's name, so each body still gets a
  // group.
  const MeshFile file = write_obj(bodies, {"Bracket", ""}, 0.1, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(file.triangles, 24u);
  EXPECT_THAT(file.bytes, HasSubstr("\ng Bracket\n"));
  EXPECT_THAT(file.bytes, HasSubstr("\ng Kelvo\n"));
  EXPECT_TRUE(files_in(exchange_scratch_folder()).empty());

  const ImportedMesh back = read_obj(file.bytes, error);
  EXPECT_EQ(back.indices.size() / 3, 24u);
  // The second box starts at x = 5 and is 1 wide, hence 6.
  EXPECT_EQ(back.max, (Vec3{6, 1, 1}));

  KernelError refused;
  // One name for two bodies is refused, and no bytes are returned with the refusal.
  EXPECT_TRUE(write_obj(bodies, {"one"}, 0.1, refused).bytes.empty());
  EXPECT_EQ(refused.key, "kernel.list_body_names_must_entry_per");
  // A plain file where APPDATA should name a folder: nothing can be created beneath it, so the
  // writer has no place for its temporary file.
  kelvo::test::write_text(temporary / "a file", "");
  const kelvo::test::ScopedEnv unusable{"APPDATA", (temporary / "a file").string()};
  KernelError unstaged;
  // Tried through write_gltf, which needs a temporary file too; the empty list of names is allowed
  // and is not what makes it fail.
  EXPECT_TRUE(write_gltf(bodies, {}, 0.1, unstaged).bytes.empty());
  EXPECT_EQ(unstaged.key, "kernel.gltf_file_not_produced_no_temporary");
}

// The JSON chunk of a binary glTF file.
json gltf_json(const std::string& bytes) {
  const auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    // Casts to unsigned char before widening, since a byte above 0x7F could otherwise turn
    // negative and set all the higher bits. `at` throws on a file too short to hold the number.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    return value;
  };
  EXPECT_EQ(bytes.substr(0, 4), "glTF");
  EXPECT_EQ(u32(16), 0x4E4F534Au) << "JSON";
  return json::parse(bytes.substr(20, u32(12)));
}

// The model is in millimetres with its top towards +Z, glTF in metres with its top towards +Y, so
// both the size and the axes change on the way out.
TEST(WriteGltf, WritesMetresWithTheModelsTopTowardsPlusY) {
  KernelError error;
  const MeshFile file =
      write_gltf({body(box_shape(10, 20, 30)), body(test::cylinder_shape(5, 8))}, {"Tall", "Round"}, 0.1, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const json document = gltf_json(file.bytes);
  EXPECT_THAT(document.dump(), HasSubstr("\"Tall\""));
  // One mesh of one primitive per body, however many faces it has: a viewer draws a body in one
  // call. The box is the first body's primitive.
  ASSERT_EQ(document.at("meshes").size(), 2u);
  for (const json& mesh : document.at("meshes")) EXPECT_EQ(mesh.at("primitives").size(), 1u);
  // The primitive does not hold numbers itself: its "indices" and "POSITION" are places in this
  // list, which is why each is looked up in two steps.
  const json& accessors = document.at("accessors");
  std::vector<double> min(3, 1e9), max(3, -1e9);
  const json& box = document.at("meshes")[0].at("primitives")[0];
  EXPECT_EQ(accessors.at(box.at("indices").get<std::size_t>()).at("count"), 36) << "12 triangles";
  // glTF requires a minimum and a maximum on the accessor for positions, so the size can be read
  // without decoding the binary chunk.
  const json& accessor = accessors.at(box.at("attributes").at("POSITION").get<std::size_t>());
  for (std::size_t k = 0; k < 3; ++k) {
    min[k] = accessor.at("min")[k].get<double>();
    max[k] = accessor.at("max")[k].get<double>();
  }
  // The box of 10 x 20 x 30 mm: x stays first, the height of 30 moves to the second place and the
  // depth of 20 to the third, each divided by 1000.
  const double expected_span[] = {0.01, 0.03, 0.02};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(max[k] - min[k], expected_span[k], 1e-7) << k;
  // The span would be the same if the box hung downwards; its top at +0.03 shows that it stands
  // upright.
  EXPECT_NEAR(max[1], 0.03, 1e-7) << "up is +Y";
}

// Each build item's object name and its material's colour ("" without one), read back through lib3mf.
std::vector<std::string> objects_and_colours(std::string bytes) {
  // `bytes` is taken by value because lib3mf asks for a pointer to bytes that are not const.
  Lib3mfHandle model, reader, items;
  check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
  check_lib3mf(NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.slot()), model.get());
  check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), reinterpret_cast<BYTE*>(bytes.data()), bytes.size()),
               reader.get());
  check_lib3mf(NMR::lib3mf_model_getbuilditems(model.get(), items.slot()), model.get());
  std::vector<std::string> found;
  // The comma runs and checks the step first and then tests `more`, so the body sees an item only
  // after a successful move.
  for (BOOL more = 0; check_lib3mf(NMR::lib3mf_builditemiterator_movenext(items.get(), &more), items.get()), more;) {
    Lib3mfHandle item, object, property;
    check_lib3mf(NMR::lib3mf_builditemiterator_getcurrent(items.get(), item.slot()), items.get());
    check_lib3mf(NMR::lib3mf_builditem_getobjectresource(item.get(), object.slot()), item.get());
    char name[64] = {};
    ULONG needed = 0;
    check_lib3mf(NMR::lib3mf_object_getnameutf8(object.get(), name, sizeof name, &needed), object.get());
    std::string entry = name;
    // The colour is reached in steps: the object's default property, then its type, then the group
    // and index that lead to the base material.
    check_lib3mf(NMR::lib3mf_object_createdefaultpropertyhandler(object.get(), property.slot()), object.get());
    NMR::eModelPropertyType type = NMR::MODELPROPERTYTYPE_NONE;
    check_lib3mf(NMR::lib3mf_defaultpropertyhandler_getpropertytype(property.get(), &type), property.get());
    // An object without a base material skips this block, and its entry is the bare name.
    if (type == NMR::MODELPROPERTYTYPE_BASEMATERIALS) {
      DWORD group_id = 0, index = 0;
      check_lib3mf(NMR::lib3mf_defaultpropertyhandler_getbasematerial(property.get(), &group_id, &index), property.get());
      Lib3mfHandle group;
      check_lib3mf(NMR::lib3mf_model_getbasematerialbyid(model.get(), group_id, group.slot()), model.get());
      BYTE rgba[4] = {};
      check_lib3mf(NMR::lib3mf_basematerial_getdisplaycolor(group.get(), index, &rgba[0], &rgba[1], &rgba[2], &rgba[3]),
                   group.get());
      // The fourth value, the alpha, is fetched because the call returns it, but it is left out of
      // the entry.
      entry += " " + std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," + std::to_string(rgba[2]);
    }
    found.push_back(entry);
  }
  return found;
}

// A 3MF is written whole or not at all: a wrong list or an open body gives an error and an empty
// MeshFile.
TEST(Write3mf, WritesOneNamedColouredObjectPerBodyOrRefusesTheWholeFile) {
  const std::vector<BaseMaterial> materials{{"Red", 255, 0, 0}, {"Blue", 0, 0, 255}};
  const std::vector<Shape> two{body(box_shape(1, 1, 1)), body(box_shape(1, 1, 1, gp_Pnt(5, 0, 0)))};
  KernelError error;
  // The looks are positions in `materials`, counted from 0: the first body has none and the second
  // takes 1, which is Blue. That gives "Kelvo" without a colour and "Lid 0,0,255".
  const MeshFile file = write_3mf(two, {"", "Lid"}, materials, {std::nullopt, 1}, 0.1, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(file.triangles, 24u);
  EXPECT_EQ(objects_and_colours(file.bytes), (std::vector<std::string>{"Kelvo", "Lid 0,0,255"}));
  const ImportedMesh back = read_3mf(file.bytes, error);
  EXPECT_EQ(back.max, (Vec3{6, 1, 1}));

  struct Case {
    const char* name;
    std::vector<Shape> bodies;
    std::vector<std::string> names;
    std::vector<std::optional<std::uint32_t>> looks;
    const char* key;
  };
  // The first case passes empty shapes, which could not be meshed, so the key about names shows
  // that the lists are checked beforehand. With two materials the look 2 is one past the end. In
  // the last case one good body does not save the file from the bad one beside it.
  const Case cases[] = {
      {"three names for two bodies, before any meshing", {Shape(), Shape()}, {"a", "b", "c"}, {},
       "kernel.list_body_names_must_entry_per"},
      {"one look for two bodies", two, {}, {0}, "kernel.list_body_looks_must_entry_per"},
      {"a look past the materials", two, {}, {0, 2}, "kernel.body_names_base_material_list_not"},
      {"two cubes meeting along an edge", {two[0], cubes_sharing_an_edge()}, {}, {},
       "kernel.bodies_not_come_out_closed_correctly"},
  };
  for (const Case& c : cases) {
    KernelError refused;
    const MeshFile none = write_3mf(c.bodies, c.names, materials, c.looks, 0.1, refused);
    // Every field has to be empty, `not_watertight` too: the reason is given by the error alone.
    EXPECT_TRUE(none.bytes.empty() && none.triangles == 0 && none.not_watertight.empty()) << c.name;
    EXPECT_EQ(refused.key, c.key) << c.name;
  }
  KernelError open;
  write_3mf({cubes_sharing_an_edge()}, {}, {}, {}, 0.1, open);
  // The kind marks the result as the problem and not the arguments; the empty lists of names,
  // materials and looks are accepted.
  EXPECT_EQ(open.kind, KernelError::Kind::result_invalid);
}

}  // namespace
}  // namespace kelvo::kernel
