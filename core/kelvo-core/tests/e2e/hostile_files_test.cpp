// Files made to hurt, sent to the real core by path and by content: each is read or refused with its
// own code and message, nothing changes on a refusal, and the core still answers after the lot and
// after a document whose recipe holds one is opened again.
#include <sys/stat.h>

#include <cmath>
#include <sstream>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "nested_files.hpp"

namespace kelvo::e2e {
namespace {

// One OBJ face through `corners` points on a circle, every other one pulled in to `inner` of the
// radius (a star) when that is below 1.
std::string polygon_obj(std::size_t corners, double inner = 1.0) {
  // Seventeen significant digits let each double survive the trip through text. The stream's
  // default of six would move the corners of a large face off the circle: with 5,000 corners the
  // second x, about 9.9999921, would come out as 9.99999.
  std::ostringstream out;
  out.precision(17);
  for (std::size_t i = 0; i < corners; ++i) {
    // Odd corners take `inner`, even ones the full radius, so `inner` 0.5 gives radii of 10, 5,
    // 10, 5. The star closes evenly only when `corners` is even; the default of 1.0 leaves all of
    // them on the circle.
    const double angle = 2 * M_PI * double(i) / double(corners), r = i % 2 ? inner : 1.0;
    out << "v " << 10 * r * std::cos(angle) << ' ' << 10 * r * std::sin(angle) << " 0\n";
  }
  out << 'f';
  // OBJ counts vertices from 1, so the face runs from 1 to `corners` inclusive.
  for (std::size_t i = 1; i <= corners; ++i) out << ' ' << i;
  out << '\n';
  return out.str();
}

using kelvo::test::nested_iges;
using kelvo::test::nested_step;

// Appends the low `width` bytes of `value`, lowest first, as ZIP stores its numbers: 0x04034b50 in
// 4 bytes becomes 50 4B 03 04, the "PK" mark. Higher bytes are dropped silently, so a value must
// fit its width; 3,900,000,000 still fits in 4 bytes.
void put_le(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 3MF package, its parts stored uncompressed (checksums left at zero: the core must refuse this
// one before any reader checks them), whose build places one tetrahedron `items` times; its
// directory says the model unpacks to `stated` bytes, its true size by default.
std::string many_items_3mf(std::size_t items, std::uint64_t stated = 0) {
  std::string model =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><model unit=\"millimeter\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources><object id=\"1\" "
      "type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/><vertex "
      "x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"1\"/></vertices><triangles><triangle v1=\"0\" v2=\"2\" "
      "v3=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/><triangle v1=\"0\" v2=\"3\" v3=\"2\"/><triangle v1=\"1\" "
      "v2=\"2\" v3=\"3\"/></triangles></mesh></object></resources><build>";
  // Each item adds 20 bytes and points at the same object, so 100,000 items make about 2 MB of XML
  // while the mesh stays at four triangles.
  for (std::size_t i = 0; i < items; ++i) model += "<item objectid=\"1\"/>";
  model += "</build></model>";
  const std::pair<std::string, std::string> parts[] = {{"3D/3dmodel.model", model}};
  std::string zip, directory;
  for (const auto& [name, data] : parts) {
    // Taken before the local header is appended, because the directory entry has to point back at
    // where that header starts.
    const std::size_t local = zip.size();
    // The local header and the directory entry share most of their fields in the same order, so
    // one lambda writes both. `central` adds the fields only the directory has: the version that
    // made it, the comment length, disk and attributes, and the local offset.
    const auto header = [&](std::string& out, bool central) {
      put_le(out, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) put_le(out, 20, 2);
      for (const std::uint64_t field : {20, 0, 0, 0, 33}) put_le(out, field, 2);  // version, flags, stored, time, date
      put_le(out, 0, 4);
      put_le(out, data.size(), 4);
      // Only the unpacked size can be made to lie; the packed size above stays true. The same
      // claim goes into both records, so they agree with each other and disagree only with the
      // data. Zero stands for the true size, so a claim of zero bytes can't be made.
      put_le(out, stated != 0 ? stated : data.size(), 4);
      put_le(out, name.size(), 2);
      put_le(out, 0, 2);
      if (central) {
        for (int i = 0; i < 3; ++i) put_le(out, 0, 2);  // comment, disk, inner attributes
        put_le(out, 0, 4);
        put_le(out, local, 4);
      }
      out += name;
    };
    // Data must follow its local header directly, while directory entries gather in a separate
    // string, since the directory comes after the last part.
    header(zip, false);
    zip += data;
    header(directory, true);
  }
  // The end record needs the offset where the directory begins, so it is read before the directory
  // is appended.
  const std::size_t at = zip.size();
  zip += directory;
  put_le(zip, 0x06054b50, 4);
  // Two 2-byte disk numbers, both zero, written as one field.
  put_le(zip, 0, 4);
  // The entry count goes in twice: entries on this disk, then entries in total. A single-disk
  // archive has the same number in both.
  put_le(zip, std::size(parts), 2);
  put_le(zip, std::size(parts), 2);
  put_le(zip, directory.size(), 4);
  put_le(zip, at, 4);
  put_le(zip, 0, 2);
  return zip;
}

class HostileFiles : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  // Returns the full path, so a case can write its file and name it in the same argument list.
  std::string written(const std::string& name, const std::string& bytes) {
    test::write_text(out(name), bytes);
    return out(name);
  }
  // Asks the core which document is current instead of keeping an id in the test.
  void close_document() { ok("doc.close", {{"document", result_of("query.documents")["current"]}}); }
  test::TempDir files;
};

TEST_F(HostileFiles, EachIsReadOrRefusedByNameAndTheCoreAnswersAfterwards) {
  ok("doc.new");
  // 3,000 corners on only three vertices: the face is long, but its outline covers a single
  // triangle.
  std::string triangle_round_and_round = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  for (int i = 0; i < 1000; ++i) triangle_round_and_round += " 1 2 3";
  triangle_round_and_round += '\n';
  std::string step_labels_twice = nested_step(3);
  // The search text matches the ENDSEC that is followed by the closing END line, not the one
  // ending the header, so the repeated #1 lands at the end of the data section. If the text were
  // not found, insert would throw and fail the test.
  step_labels_twice.insert(step_labels_twice.find("ENDSEC;\nEND"), "#1=CARTESIAN_POINT('',(0.));\n");
  // Must succeed before going on, as the refusals below rely on a real pipe. A plain blocking open
  // of it for reading would wait for a writer, so the core has to recognise it first.
  ASSERT_EQ(::mkfifo(out("pipe.stl").c_str(), 0600), 0);
  std::filesystem::create_directory(out("folder.stl"));

  struct Accepted {
    const char* what;
    const char* command;
    std::string bytes;
    std::size_t triangles;
  };
  // A simple polygon of n corners splits into n - 2 triangles, convex or not: 5,000 gives 4,998
  // and 4,000 gives 3,998.
  const Accepted accepted[] = {
      {"a convex face of 5,000 corners", "import.obj", polygon_obj(5000), 4998},
      {"a star face of 4,000 corners", "import.obj", polygon_obj(4000, 0.5), 3998},
      {"a face walking round one triangle a thousand times", "import.obj", triangle_round_and_round, 1},
  };
  for (const Accepted& file : accepted) {
    SCOPED_TRACE(file.what);
    // Both routes into the core get the same bytes and must give the same count.
    for (const json& source : {json{{"content", base64url_encode(file.bytes)}}, json{{"path", written("a.obj", file.bytes)}}}) {
      json args = source;
      args["preview"] = true;
      EXPECT_EQ(result_of(file.command, args)["triangles"], file.triangles);
    }
  }

  // Many cases share IMPORT_FAILED, so `message_id` is what proves the intended check refused the
  // file and not some other one.
  struct Refused {
    const char* what;
    const char* command;
    json args;
    const char* code;
    const char* message_id;
  };
  // Built once and sent both by content and by path.
  const std::string deep = nested_step(80'000);
  const std::string deep_iges = nested_iges(80'000);
  // Building this table also writes the path cases to disk, so those files exist before the first
  // refusal runs. The STL case is 134 bytes: an 80-byte header, a count of 0xFFFFFFFF
  // (4,294,967,295) and room for one 50-byte triangle.
  const Refused refused[] = {
      {"a face past the corner limit", "import.obj", {{"content", base64url_encode(polygon_obj(20'001))}},
       "IMPORT_FAILED", "kernel.obj_file_face_too_many_corners"},
      {"a large face naming a corner the file lacks", "import.obj",
       {{"content", base64url_encode("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4 5\n")}}, "IMPORT_FAILED",
       "kernel.obj_file_corner_names_nothing"},
      {"a STEP list nested 80,000 deep by content", "import.step", {{"content", base64url_encode(deep)}},
       "IMPORT_FAILED", "kernel.format_file_nests_too_deeply"},
      {"a STEP list nested 80,000 deep by path", "import.step", {{"path", written("deep.step", deep)}},
       "IMPORT_FAILED", "kernel.format_file_nests_too_deeply"},
      {"IGES curves nested 80,000 deep by content", "import.iges", {{"content", base64url_encode(deep_iges)}},
       "IMPORT_FAILED", "kernel.iges_file_nests_entities_too_deeply"},
      {"IGES curves nested 80,000 deep by path", "import.iges", {{"path", written("deep.igs", deep_iges)}},
       "IMPORT_FAILED", "kernel.iges_file_nests_entities_too_deeply"},
      {"IGES curves holding each other", "import.iges", {{"content", base64url_encode(nested_iges(3, true))}},
       "IMPORT_FAILED", "kernel.iges_file_nests_entities_too_deeply"},
      {"a STEP of a million vertices on points it never defines", "import.step",
       {{"path", written("dangling.step", test::dangling_step(1'000'000))}}, "IMPORT_FAILED",
       "kernel.step_file_refers_entities_never_defines"},
      {"a STEP instance labelled twice", "import.step", {{"content", base64url_encode(step_labels_twice)}},
       "IMPORT_FAILED", "kernel.file_not_read_as_format"},
      {"a binary STL claiming four billion triangles", "import.stl",
       {{"content", base64url_encode(std::string(80, ' ') + std::string(4, '\xff') + std::string(50, '\0'))}},
       "IMPORT_FAILED", "kernel.stl_file_not_read"},
      {"a 3MF placing 100,000 items", "import.3mf", {{"content", base64url_encode(many_items_3mf(100'000))}},
       "IMPORT_FAILED", "kernel.3mf_file_places_too_many_items"},
      // Refused by the sizes its directory states, before a byte is inflated.
      {"a 3MF saying it unpacks to 3.9 GB", "import.3mf", {{"content", base64url_encode(many_items_3mf(1, 3'900'000'000))}},
       "IMPORT_FAILED", "kernel.3mf_file_unpacks_too_large"},
      {"a 3MF whose model holds more than it says", "import.3mf", {{"content", base64url_encode(many_items_3mf(1, 100))}},
       "IMPORT_FAILED", "kernel.3mf_part_unpacks_past_its_size"},
      {"a 3MF that is no package", "import.3mf", {{"content", base64url_encode("PK\x03\x04 not a zip")}},
       "IMPORT_FAILED", "kernel.3mf_file_not_read"},
      {"a FIFO", "import.stl", {{"path", out("pipe.stl")}}, "INVALID_PATH", "read_failure.not_a_file"},
      {"a folder", "import.stl", {{"path", out("folder.stl")}}, "INVALID_PATH", "read_failure.not_a_file"},
      {"a device", "import.stl", {{"path", "/dev/zero"}}, "INVALID_PATH", "read_failure.not_a_file"},
      {"a file the system will not let it read", "import.step", {{"path", "/proc/sys/vm/compact_memory"}},
       "ACCESS_DENIED", "diff.kelvo_read"},
  };
  for (const Refused& file : refused) {
    SCOPED_TRACE(file.what);
    const json error = refused_unchanged(file.command, file.args);
    EXPECT_EQ(error["code"], file.code) << error;
    EXPECT_EQ(error["messageId"], file.message_id) << error;
  }
  // Each says what it found at the path.
  const std::pair<std::string, std::string> not_files[] = {
      {out("pipe.stl"), out("pipe.stl") + " is a named pipe (FIFO), not a file Kelvo reads."},
      {out("folder.stl"), out("folder.stl") + " is a folder, not a file Kelvo reads."},
      {"/dev/zero", "/dev/zero is a device, not a file Kelvo reads."}};
  // The three share one message id, so only the full text shows that the core told a pipe, a
  // folder and a device apart.
  for (const auto& [path, message] : not_files) {
    EXPECT_EQ(error_of("import.stl", {{"path", path}})["message"], message);
  }
  // The same unreadable path through another command. Linux makes this entry write-only, so it
  // exists but can't be opened for reading.
  const json denied = error_of("doc.open", {{"path", "/proc/sys/vm/compact_memory"}});
  EXPECT_EQ(denied["code"], "ACCESS_DENIED") << denied;
  EXPECT_EQ(denied["hintId"], "read_failure.access_denied.hint") << denied;
  EXPECT_TRUE(ask("query.documents")["ok"].get<bool>()) << "the core still answers";
}

TEST_F(HostileFiles, ADocumentWhoseRecipeImportsALargeFaceOpensAgain) {
  ok("doc.new");
  // Sent as content, so there is no source file on disk for the reopened document to go back to.
  const json imported = result_of("import.obj", {{"content", base64url_encode(polygon_obj(5000))}});
  ok("body.from_reference_mesh", {{"mesh", imported["meshId"]}});
  ok("doc.save", {{"path", out("shared.kelvo")}});
  // Closed first, so that the open below has to work from the saved file.
  close_document();
  const json opened = result_of("doc.open", {{"path", out("shared.kelvo")}});
  // At least the import and the body made from it; the bound leaves room for further operations.
  EXPECT_GE(opened["operations"].get<int>(), 2) << opened;
  // The mesh id handed out before saving must still find the mesh, with the 5,000 - 2 triangles it
  // had.
  EXPECT_EQ(result_of("query.reference_mesh", {{"meshId", imported["meshId"]}})["triangleCount"], 4998);
}

}  // namespace
}  // namespace kelvo::e2e
