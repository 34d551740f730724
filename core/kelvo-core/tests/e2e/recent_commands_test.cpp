// The Open Recent and template gallery material on the real kelvo-core: the recent list with its
// existence flags, the templates shelf, and preview pictures stored, pinned, pruned and read back.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Builds the least a picture needs to be taken here: the eight-byte PNG signature padded with 'p'
// to the size asked. The explicit length 8 copies the signature as raw bytes. The result cannot be
// decoded as an image, so these tests cover the signature and size checks alone. A size below 8
// would cut the signature itself.
std::string png_of_size(std::size_t bytes) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.resize(bytes, 'p');
  return png;
}

// Each test talks to a core of its own, started in SetUp, and keeps its documents in `files`,
// apart from the core's data folder where the shelf and the preview cache live.
class RecentCommands : public CoreSession {
protected:
  void SetUp() override { start(); }

  // Gives back the whole reply rather than its result, so a caller can also look at `ok` and at
  // the events. It asserts nothing itself.
  json set_thumbnail(const fs::path& path, const std::string& image) {
    return ask("core.set_thumbnail", {{"path", path.string()}, {"image", image}});
  }
  // Entries come back in the order the paths were given, so callers pick them by index.
  json thumbnails_of(const std::vector<std::string>& paths) {
    return result_of("query.thumbnails", {{"paths", paths}})["thumbnails"];
  }

  TempDir files;
};

TEST_F(RecentCommands, RecentListReportsWhatIsStillThere) {
  EXPECT_EQ(result_of("query.recent"), json({{"recent", json::array()}}));
  result_of("doc.new");
  result_of("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // One document saved under two paths makes two entries, the later save first. The first file is
  // deleted only after it was recorded, so its entry has to stay and turn to exists: false.
  const fs::path first = files / "first.kelvo";
  const fs::path second = files / "second.kelvo";
  result_of("doc.save", {{"path", first.string()}});
  result_of("doc.save", {{"path", second.string()}});
  fs::remove(first);

  const json recent = ask("query.recent");
  EXPECT_TRUE(event_types(recent).empty());
  const json& list = recent["result"]["recent"];
  ASSERT_EQ(list.size(), 2u) << list;
  EXPECT_EQ(list[0]["path"], second.string());
  EXPECT_EQ(list[0]["exists"], true);
  EXPECT_TRUE(list[0]["openedAt"].get<std::string>().ends_with("Z")) << list;
  EXPECT_EQ(list[1]["path"], first.string());
  EXPECT_EQ(list[1]["exists"], false);

  // The count applies to a list already recorded: two entries shrink to one without another save,
  // and 0 gives an empty list rather than an error.
  result_of("core.set_preferences", {{"preferences", {{"files.recentCount", 1}}}});
  EXPECT_EQ(result_of("query.recent")["recent"].size(), 1u);
  result_of("core.set_preferences", {{"preferences", {{"files.recentCount", 0}}}});
  EXPECT_EQ(result_of("query.recent")["recent"], json::array());
  // How many entries come back is set by the preference alone; a count in the request fails the
  // schema.
  EXPECT_EQ(error_of("query.recent", {{"count", 1}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(RecentCommands, TemplatesAreTheShelfsDocumentFilesInNameOrder) {
  const fs::path shelf = core->data_folder() / "templates";
  EXPECT_EQ(result_of("query.templates"), json({{"directory", shelf.string()}, {"templates", json::array()}}));
  // A folder with a document's extension tests two things: it is not listed as a template itself,
  // and the inner.kelvo within it is not found either.
  fs::create_directories(shelf / "nested.kelvo");
  // Two of the four names qualify. The extension matches in either case, notes.txt has the wrong
  // one, and ".kelvo" is all leading dot, which std::filesystem treats as a name with no
  // extension.
  for (const char* name : {"alpha.kelvo", "Zeta.KELVO", "notes.txt", ".kelvo"}) test::write_text(shelf / name, "{}");
  test::write_text(shelf / "nested.kelvo" / "inner.kelvo", "{}");
  // The order is by character code, not alphabetical: 'Z' (0x5A) sorts before 'a' (0x61). Each
  // name is the file's without its extension.
  EXPECT_EQ(result_of("query.templates")["templates"],
            json::array({{{"name", "Zeta"}, {"path", (shelf / "Zeta.KELVO").string()}},
                         {{"name", "alpha"}, {"path", (shelf / "alpha.kelvo").string()}}}));
}

TEST_F(RecentCommands, PicturesAreKeptWithinTheCapAndTemplatesStayPinned) {
  const std::string picture = png_of_size(40);
  const fs::path part = files / "part.kelvo";
  // Sent through base64url_encode but expected back below as base64_encode gives it, so a reply is
  // not bound to echo the text it was sent.
  const json stored = set_thumbnail(part, base64url_encode(picture));
  ASSERT_EQ(stored["ok"], true) << stored;
  EXPECT_TRUE(event_types(stored).empty());
  // `bytes` counts the decoded picture, 40, not the 56 characters of padded base64 that carry it.
  EXPECT_EQ(stored["result"],
            json({{"path", part.string()}, {"bytes", 40}, {"stored", true}, {"pinned", false}, {"cached", 1}}));

  // Looked up by the same document under another spelling; nothing for one never pictured.
  const std::string respelled = files.path().string() + "//x/../part.kelvo";
  const json found = thumbnails_of({respelled, (files / "other.kelvo").string()});
  ASSERT_EQ(found.size(), 2u);
  // The path is echoed as the caller spelled it, so a reply can be matched to its request even
  // though the lookup went by the normalised document.
  EXPECT_EQ(found[0]["path"], respelled);
  EXPECT_EQ(found[0]["image"], base64_encode(picture));
  EXPECT_TRUE(found[0]["savedAt"].is_string());
  EXPECT_EQ(found[1], json({{"path", (files / "other.kelvo").string()}, {"image", nullptr}, {"savedAt", nullptr}}));

  // With remembering off, an ordinary document's picture is not stored and the cache is emptied at
  // the next change; a template's is stored and kept.
  const fs::path shelf = core->data_folder() / "templates";
  fs::create_directories(shelf);
  test::write_text(shelf / "base.kelvo", "{}");
  result_of("core.set_preferences", {{"preferences", {{"files.recentCount", 0}}}});
  // The one picture still cached is part.kelvo's: a picture that is not stored prunes nothing.
  EXPECT_EQ(set_thumbnail(files / "b.kelvo", base64_encode(picture))["result"],
            json({{"path", (files / "b.kelvo").string()}, {"bytes", 40}, {"stored", false}, {"pinned", false},
                  {"cached", 1}}));
  // The count is 1 again but for another picture: storing the template's is the change that drops
  // part.kelvo's, as the lookup below confirms.
  EXPECT_EQ(set_thumbnail(shelf / "base.kelvo", base64_encode(picture))["result"],
            json({{"path", (shelf / "base.kelvo").string()}, {"bytes", 40}, {"stored", true}, {"pinned", true},
                  {"cached", 1}}));
  EXPECT_EQ(thumbnails_of({part.string()})[0]["image"], nullptr);

  // With room for one, d.kelvo's picture pushes out c.kelvo's, the older. The pinned template's
  // takes no place under the cap, so two pictures remain in all.
  result_of("core.set_preferences", {{"preferences", {{"files.recentCount", 1}}}});
  set_thumbnail(files / "c.kelvo", base64_encode(picture));
  set_thumbnail(files / "d.kelvo", base64_encode(picture));
  const json kept = thumbnails_of({(files / "c.kelvo").string(), (files / "d.kelvo").string(), (shelf / "base.kelvo").string()});
  EXPECT_EQ(kept[0]["image"], nullptr);
  EXPECT_TRUE(kept[1]["image"].is_string());
  EXPECT_TRUE(kept[2]["image"].is_string());

  // The largest picture allowed is stored; one byte more is refused.
  EXPECT_EQ(set_thumbnail(part, base64_encode(png_of_size(131072)))["result"]["bytes"], 131072);
}

TEST_F(RecentCommands, BadPicturesAndPathsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string path;
    std::string image;
    std::string message_id;
    std::string message;
  };
  const std::string part = (files / "part.kelvo").string();
  // Each row leaves one thing to refuse. The path rows carry a good picture, the JPEG row is valid
  // base64 with the wrong leading bytes, and the last row has the PNG signature, so only its size,
  // one byte over, can fail.
  const std::vector<Case> cases = {
      {"", base64_encode(png_of_size(20)), "path_argument.empty", "path is empty."},
      {"part.kelvo", base64_encode(png_of_size(20)), "path_argument.relative",
       "path must be absolute, and \"part.kelvo\" is not."},
      {part, "data:image/png;base64,AAAA", "thumbnail.not_base64", "image is not valid base64."},
      {part, base64_encode("\xFF\xD8\xFF\xE0 a JPEG"), "thumbnail.not_png", "image is not a PNG."},
      {part, base64_encode(png_of_size(131073)), "preview_image.too_large",
       "image is 131073 bytes, and a preview may be at most 131072."},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.message_id);
    const json error = error_of("core.set_thumbnail", {{"path", one.path}, {"image", one.image}});
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], one.message_id);
    EXPECT_EQ(error["message"], one.message);
    EXPECT_EQ(error["hintId"], one.message_id + ".hint");
  }
  // "AAAA" is valid base64 for three zero bytes, so it passes the first image check and draws the
  // hint of the second.
  EXPECT_EQ(error_of("core.set_thumbnail", {{"path", part}, {"image", "AAAA"}})["hint"],
            "Kelvo keeps previews as PNG. Strip any data:image/png;base64, prefix before sending, and check the "
            "picture is not a JPEG.");
  // Checked before the cache path is blocked below, while a missing file still proves that no
  // refusal wrote one.
  EXPECT_FALSE(fs::exists(core->data_folder() / "thumbnails.json"));

  const json empty_entry = error_of("query.thumbnails", {{"paths", {part, ""}}});
  EXPECT_EQ(empty_entry["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(empty_entry["message"], "paths[1] is empty.");
  EXPECT_EQ(empty_entry["hintId"], "path_argument.empty.hint");
  // Both entries are bad, and the first in the list is the one reported: the relative path at 0,
  // not the empty one at 1. The message has its own id for list entries, but the hint is the one a
  // single path gets.
  const json relative_entry = error_of("query.thumbnails", {{"paths", {"x.kelvo", ""}}});
  EXPECT_EQ(relative_entry["messageId"], "path_argument.entry_relative");
  EXPECT_EQ(relative_entry["message"], "paths[0] must be absolute, and \"x.kelvo\" is not.");
  EXPECT_EQ(relative_entry["hintId"], "path_argument.relative.hint");
  EXPECT_EQ(error_of("query.thumbnails", {{"paths", json::array()}})["code"], "SCHEMA_VALIDATION_FAILED");
  // The list has bounds at both ends: an empty one and one of 51 fail the schema, even when the 51
  // are the same path.
  EXPECT_EQ(error_of("query.thumbnails", {{"paths", std::vector<std::string>(51, part)}})["code"],
            "SCHEMA_VALIDATION_FAILED");

  // A cache that cannot be replaced refuses the picture rather than reporting it kept.
  fs::create_directories(core->data_folder() / "thumbnails.json" / "in-the-way");
  // A folder with something in it stands where the cache file goes, so a file can be neither
  // opened for writing nor renamed onto it. Unlike permission bits, this also holds when the tests
  // run as root.
  const json locked = error_of("core.set_thumbnail", {{"path", part}, {"image", base64_encode(png_of_size(20))}});
  EXPECT_EQ(locked["code"], "FILE_LOCKED");
  EXPECT_EQ(locked["messageId"], "preview_cache.write_failed");
  // Only the start is compared, since what follows the bracket is not fixed by this test.
  EXPECT_TRUE(locked["message"].get<std::string>().starts_with("Kelvo could not update the preview cache at " +
                                                               (core->data_folder() / "thumbnails.json").string() + " ("))
      << locked;
  EXPECT_EQ(locked["hint"],
            "Your document is unaffected. Check that the folder is writable if you want Kelvo to show previews.");
}

}  // namespace
}  // namespace kelvo
