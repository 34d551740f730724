// Every command that takes a file path refuses a bad one the same way: the path's form, the folder
// to write into, and the format's own door.
#include <gtest/gtest.h>

#include "document_frame/path_arguments.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

TEST(PathArguments, OnlyAnAbsolutePathPasses) {
  struct Case {
    std::string path;
    std::string id;  // empty: passes
  };
  // Only a leading slash makes a path absolute: a drive letter, a double backslash and a blank
  // before the slash all count as relative, and nothing is trimmed. The length 27 is 15 characters
  // of path, the NUL and 11 more; without it the string would end at the NUL and pass as an
  // ordinary path. notes.txt passes because this check looks at the form of the path and leaves
  // the extension alone.
  const std::vector<Case> cases = {
      {"", "path_argument.empty"},
      {"part.kelvo", "path_argument.relative"},
      {"C:\\Parts\\part.kelvo", "path_argument.relative"},
      {"\\\\server\\share\\part.kelvo", "path_argument.relative"},
      {" /tmp/part.kelvo", "path_argument.relative"},
      {std::string("/tmp/part.kelvo\0/etc/passwd", 27), "path_argument.nul"},
      {"/tmp/part.kelvo", ""},
      {"/tmp/notes.txt", ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.path);
    std::optional<Outcome> refused = refuse_bad_path(one.path, "kelvo");
    ASSERT_EQ(refused.has_value(), !one.id.empty());
    if (!refused) continue;
    const json error = refused->error.to_json();
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], one.id);
    // The hint's id is built from the message's, as in path_argument.nul and
    // path_argument.nul.hint.
    EXPECT_EQ(error["hintId"], one.id + ".hint");
  }
  const Error relative = refuse_bad_path("C:\\x.kelvo", "kelvo")->error;
  EXPECT_EQ(relative.message, "path must be absolute, and \"C:\\x.kelvo\" is not.");
  // The second argument serves the hint alone: it names the kind of file to give and refuses
  // nothing.
  EXPECT_EQ(refuse_bad_path("", "kelvorecipe")->error.hint, "Give an absolute path to a .kelvorecipe file.");
}

TEST(PathArguments, AFileOfAnotherFormatIsSentToItsDoor) {
  struct Case {
    std::string path;
    std::string message;  // empty: passes
    std::string hint_id;
    std::string hint;
  };
  // Extensions are matched without regard to case, and there are three outcomes. A format with an
  // import of its own is sent to that command, a known format without one gets advice on
  // converting it, and the rest pass. So .zip, a name with no extension and the bare name .step
  // all go through, the last because a leading dot starts no extension. The Parasolid hint speaks
  // of "the package that wrote it", where the SolidWorks one can name the program.
  const std::vector<Case> cases = {
      {"/p/bracket.STEP", "bracket.STEP is a STEP file, and this command reads Kelvo documents.",
       "path_argument.other_door.hint", "Import it with import.step instead."},
      {"/p/a.sldprt", "a.sldprt is a SolidWorks part, and Kelvo does not read that format.",
       "path_argument.unread_format.hint",
       "Export STEP from SolidWorks and import that with import.step - STEP is the exchange format every CAD package "
       "writes, and it is the way into Kelvo."},
      {"/p/a.x_t", "a.x_t is a Parasolid model, and Kelvo does not read that format.",
       "path_argument.unread_format.hint",
       "Export STEP from the package that wrote it and import that with import.step - STEP is the exchange format "
       "every CAD package writes, and it is the way into Kelvo."},
      {"/p/plan.dwg", "plan.dwg is an AutoCAD drawing, and Kelvo does not read that format.",
       "file_format.dwg.remedy",
       "Kelvo reads DXF, which AutoCAD writes: in AutoCAD use Save As and pick DXF, then import it with import.dxf. "
       "DWG itself is deliberately not supported."},
      {"/p/a.KELVO", "", "", ""},
      {"/p/noextension", "", "", ""},
      {"/p/archive.zip", "", "", ""},
      {"/p/.step", "", "", ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.path);
    std::optional<Outcome> refused = refuse_other_door(one.path, {"kelvo"}, "Kelvo documents");
    ASSERT_EQ(refused.has_value(), !one.message.empty());
    if (!refused) continue;
    const json error = refused->error.to_json();
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["message"], one.message);
    EXPECT_EQ(error["hintId"], one.hint_id);
    EXPECT_EQ(error["hint"], one.hint);
  }
  // Fixes the size of the table of formats, so adding or dropping one has to be matched here.
  EXPECT_EQ(file_format_doors().size(), 37u);
}

TEST(PathArguments, AWriteNeedsAFolderThatExists) {
  kelvo::test::TempDir dir;
  // An ordinary file, used below in the place where a path needs a folder.
  kelvo::test::write_text(dir / "plain", "x");
  std::optional<Outcome> missing = refuse_missing_output_folder((dir / "gone" / "a.kelvo").string(), "save");
  ASSERT_TRUE(missing);
  // The folder named is the direct parent of the file to be written, and the verb is handed on for
  // the hint.
  EXPECT_EQ(missing->error.messageArgs, json({{"folder", (dir / "gone").string()}, {"verb", "save"}}));
  EXPECT_EQ(missing->error.hint, "Create the folder first, or save somewhere that already exists.");
  EXPECT_EQ(check_output_folder("/x", "slice").error.hint, "Create the folder first, or slice somewhere that already exists.");
  // The folder exists and the file does not, which is the normal state before a first save, so
  // this passes.
  EXPECT_FALSE(refuse_missing_output_folder((dir / "a.kelvo").string(), "save"));
  std::optional<Outcome> through = refuse_missing_output_folder((dir / "plain" / "a.kelvo").string(), "save");
  ASSERT_TRUE(through);
  // The parent exists but is a file, so creating a folder would not help. The arguments differ
  // from those of a missing folder: the whole path, and the file that stands in its way.
  EXPECT_EQ(through->error.messageArgs, json({{"path", (dir / "plain" / "a.kelvo").string()},
                                              {"file", (dir / "plain").string()}}));
  // The target is itself an existing folder, so its parent is there, yet no file can be written
  // under that name.
  std::optional<Outcome> folder = refuse_missing_output_folder(dir.path().string(), "save");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->error.code, ErrorCode::invalid_path);
}

}  // namespace
}  // namespace kelvo::bus
