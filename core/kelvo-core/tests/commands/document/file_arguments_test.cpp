// The file arguments every file command shares: an import's path or content, and an export's
// path, preview and open, refused in the same words everywhere.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "document_frame/file_arguments.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

namespace fs = std::filesystem;

// An absent refusal becomes a null json, so one value serves both outcomes: is_null() means the
// call passed, and otherwise the fields are read under the names to_json() gives them.
json refusal_of(const std::optional<Outcome>& refused) { return refused ? refused->error.to_json() : json(); }

TEST(FileArguments, AnImportReadsExactlyOneSource) {
  kelvo::test::TempDir dir;
  // Two dots in the name show how much a stem drops: only the last extension goes, so the source
  // is called bracket.rev and not bracket.
  kelvo::test::write_text(dir / "bracket.rev.dxf", "0\nEOF\n");
  kelvo::test::write_text(dir / ".profile", "x");
  // The folder carries the accepted extension, so it gets past the check on the name and is
  // refused for what it is.
  fs::create_directories(dir / "folder.dxf");
  const std::string file = (dir / "bracket.rev.dxf").string();
  struct Case {
    const char* what;
    json args;
    const char* message_id;  // null: read
    std::string bytes;
    std::string name;
  };
  // Presence decides, not value: an empty path next to content still counts as two sources. QUI=
  // holds 18 bits, of which the first 16 are the bytes of AB, and whatever follows the = sign is
  // ignored. In both alphabets the sixth-bit values 62 and 63 have their own signs, so -_-_ and
  // +_-/ decode to the same three bytes. QUJDR leaves one character after ABC, which carries 6
  // bits and cannot make a byte. Rows with a message id leave bytes and name unset, as the loop
  // does not compare them.
  const std::vector<Case> cases = {
      {"both, one empty", {{"path", ""}, {"content", "QQ"}}, "import_source.path_xor_content"},
      {"neither", json::object(), "import_source.path_xor_content"},
      {"padding changes nothing", {{"content", "QUJD"}}, nullptr, "ABC", ""},
      {"one = sign", {{"content", "QUI="}}, nullptr, "AB", ""},
      {"after = is never read", {{"content", "QUI=!!not base64"}}, nullptr, "AB", ""},
      {"url alphabet", {{"content", "-_-_"}, {"name", "n"}}, nullptr, "\xfb\xff\xbf", "n"},
      {"alphabets mixed", {{"content", "+_-/"}}, nullptr, "\xfb\xff\xbf", ""},
      {"empty content", {{"content", ""}, {"name", "kept"}}, nullptr, "", "kept"},
      {"a single character left over", {{"content", "QUJDR"}}, "import_source.content_not_base64"},
      {"a line break", {{"content", "QUJD\nQUJD"}}, "import_source.content_not_base64"},
      {"a blank", {{"content", "QU JD"}}, "import_source.content_not_base64"},
      {"a file, named by its stem", {{"path", file}}, nullptr, "0\nEOF\n", "bracket.rev"},
      {"a name sent wins", {{"path", file}, {"name", "Plate"}}, nullptr, "0\nEOF\n", "Plate"},
      {"a leading dot is no extension", {{"path", (dir / ".profile").string()}}, nullptr, "x", ".profile"},
      {"relative", {{"path", "bracket.dxf"}}, "path_argument.relative"},
      {"another format's door", {{"path", "/p/a.step"}}, "path_argument.other_door"},
      {"missing", {{"path", (dir / "none.dxf").string()}}, "diff.file"},
      {"a folder", {{"path", (dir / "folder.dxf").string()}}, "read_failure.not_a_file"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    // A fresh source for each case keeps the bytes and name of an earlier read from satisfying a
    // later one.
    ImportSource source;
    json args = one.args;
    const json error = refusal_of(read_import_source(args, "dxf", {"dxf"}, "DXF", source));
    if (one.message_id) {
      EXPECT_EQ(error["messageId"], one.message_id) << error;
      // A refused case ends here, so the test sets no rule for what a refused read leaves in the
      // source.
      continue;
    }
    EXPECT_TRUE(error.is_null()) << error;
    // Decoded content and a file's own bytes arrive in the same field, so one comparison covers
    // both ways in.
    EXPECT_EQ(source.fileBytes, one.bytes);
    EXPECT_EQ(source.sourceName, one.name);
  }
  ImportSource source;
  // Both values are empty and the call still counts as sending both, because the keys are there.
  json both = {{"path", ""}, {"content", ""}};
  EXPECT_EQ(read_import_source(both, "dxf", {"dxf"}, "DXF", source)->error.message, "Send path or content, not both.");
  EXPECT_EQ(check_import_source(json::object(), "DXF")->error.message, "Send path or content - this call has neither.");
  json nowhere = {{"path", "/nowhere/x.dxf"}};
  // The path is absolute and ends in the right extension, so the refusal can only come from
  // looking for the file.
  const json missing = refusal_of(read_import_source(nowhere, "dxf", {"dxf"}, "DXF", source));
  EXPECT_EQ(missing["code"], "INVALID_PATH");
  EXPECT_EQ(missing["message"], "There is no file at /nowhere/x.dxf.");
  EXPECT_EQ(missing["hintId"], "import_source.no_file.hint");
  json unreadable = {{"content", "?"}};
  // A question mark belongs to neither base64 alphabet. The DXF in the hint is the label passed in
  // the call, so another format's import gets its own name there.
  EXPECT_EQ(refusal_of(read_import_source(unreadable, "dxf", {"dxf"}, "DXF", source))["hint"],
            "Send the DXF file's bytes base64-encoded, or send path and let Kelvo read the file.");
  // Root reads a file whatever its permission bits say, so mode 0 would not block the read and the
  // expectation would fail; the case runs for ordinary users only.
  if (::geteuid() != 0) {
    ::chmod(file.c_str(), 0);
    // This file was read without trouble in the table above, so the removed permissions are the
    // one thing that has changed.
    json at_file = {{"path", file}};
    const json locked = refusal_of(read_import_source(at_file, "dxf", {"dxf"}, "DXF", source));
    EXPECT_EQ(locked["code"], "FILE_LOCKED");
    EXPECT_EQ(locked["messageId"], "diff.kelvo_read");
  }
}

TEST(FileArguments, AnExportChecksPreviewPathAndOpenInOrder) {
  struct Case {
    const char* what;
    json args;
    bool preview;
    const char* message_id;  // null: passes
  };
  // The first row sends an empty path with a preview and gets the complaint about the pair, not
  // one about the empty path. A preview needs no path, and an export without a preview must have
  // one.
  const std::vector<Case> cases = {
      {"path beside preview, even empty", {{"path", ""}}, true, "path_argument.path_beside_preview"},
      {"preview alone", json::object(), true, nullptr},
      {"neither", json::object(), false, "path_argument.path_required"},
      {"a path", {{"path", "/tmp/a.dxf"}}, false, nullptr},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    const json error = refusal_of(check_path_or_preview(one.args, one.preview, "dxf"));
    if (one.message_id) EXPECT_EQ(error["messageId"], one.message_id) << error;
    else EXPECT_TRUE(error.is_null()) << error;
  }
  // The extension travels as an argument of the message as well as in its text.
  EXPECT_EQ(check_path_or_preview(json::object(), false, "dxf")->error.messageArgs, json({{"extension", "dxf"}}));
  // Only the two together are refused; the next lines show that either flag alone passes.
  EXPECT_EQ(refusal_of(refuse_open_with_preview(true, true))["messageId"], "path_argument.open_beside_preview");
  EXPECT_FALSE(refuse_open_with_preview(true, false));
  EXPECT_FALSE(refuse_open_with_preview(false, true));
}

TEST(FileArguments, OnlyAFileNamedForWhatItHoldsIsOpened) {
  struct Case {
    std::string path;
    std::vector<std::string> extensions;
    std::string message;  // empty: passes
  };
  // The last extension decides, without regard to case: PLATE.DXF passes, while x.dxf.sh counts as
  // .sh and is refused. A name that is nothing but .dxf has a leading dot and no extension. The
  // refused rows also fix how the list reads for one, two and three extensions: .dxf, then .html
  // or .htm, then .a, .b or .c.
  const std::vector<Case> cases = {
      {"/p/PLATE.DXF", {"dxf"}, ""},
      {"/p/page.htm", {"html", "htm"}, ""},
      {"/p/plate", {"dxf"}, "`open` was asked for, and \"/p/plate\" does not end .dxf."},
      {"/p/.dxf", {"dxf"}, "`open` was asked for, and \"/p/.dxf\" does not end .dxf."},
      {"/p/x.dxf.sh", {"dxf"}, "`open` was asked for, and \"/p/x.dxf.sh\" does not end .dxf."},
      {"/p/page.txt", {"html", "htm"}, "`open` was asked for, and \"/p/page.txt\" does not end .html or .htm."},
      {"/p/z.d", {"a", "b", "c"}, "`open` was asked for, and \"/p/z.d\" does not end .a, .b or .c."},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.path);
    const json error = refusal_of(check_openable_path(one.path, one.extensions));
    if (one.message.empty()) {
      EXPECT_TRUE(error.is_null()) << error;
      continue;
    }
    EXPECT_EQ(error["message"], one.message);
    EXPECT_EQ(error["messageId"], "path_argument.open_unopenable");
  }
  // Compared in full because the hint builds its own list of extensions, here the form for two.
  EXPECT_EQ(check_openable_path("/p/z.txt", {"html", "htm"})->error.hint,
            "Kelvo only hands the desktop a file whose name says what is in it - anything else would make an export a "
            "way of running programs. Export to a .html or .htm path to open it, or leave `open` out to write this "
            "name without opening it.");
  // The rest is every extension but the last, joined by commas, which lets a sentence put its "or"
  // before the last one. With a single extension the rest is empty and first and last are the
  // same.
  EXPECT_EQ(extension_list_args({"dxf"}), json({{"count", 1}, {"first", ".dxf"}, {"rest", ""}, {"last", ".dxf"}}));
  EXPECT_EQ(extension_list_args({"a", "b", "c"}),
            json({{"count", 3}, {"first", ".a"}, {"rest", ".a, .b"}, {"last", ".c"}}));
}

TEST(FileArguments, TheOpenStepAddsItsFieldsOnlyWhenAsked) {
  // With opening switched off by the environment, the open step gives the same answer on every
  // machine and starts no program during the test.
  kelvo::test::ScopedEnv off{"KELVO_OPEN_EXTERNAL", "off"};
  json result = json::object();
  report_open_result(result, false, "/tmp/a.stl");
  // Without a request to open, the result stays an empty object: there is not even an opened field
  // set to false.
  EXPECT_EQ(result, json::object());
  report_open_result(result, true, "/tmp/a.stl");
  // An opening that did not happen is told in the result's own fields and does not turn the export
  // into a refusal.
  EXPECT_EQ(result["opened"], false);
  EXPECT_TRUE(result["openError"].get<std::string>().starts_with("This core has external opening switched off"));
}

}  // namespace
}  // namespace kelvo::bus
