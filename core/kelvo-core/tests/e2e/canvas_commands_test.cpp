// Canvases against the real core: pictures made in the test imported from content and from files,
// their calibration and names, the import's refusals, the canvas read back byte for byte, and
// placement changes as undo steps that a call repeating the present state does not make.
#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// Each test drives a running core with JSON commands and compares replies, events, undo history
// and stored canvases. A test calls start() and then doc.new before an import can land, and its
// steps build on each other. Canvas ids such as cv:1 and cv:2 and the history counts follow from
// the imports made so far, so an import added in the middle of a test shifts the values checked
// after it.
class CanvasCommands : public CoreSession {
protected:
  json xy_plane() const { return {{"plane", "XY"}}; }
  // Builds the smallest arguments an import accepts: the picture's bytes and a support, with no
  // scale, so calibration is left to the core. The JPEG calls use it too, because the command sets
  // the format and the arguments do not.
  json png_args(const std::string& bytes) const { return {{"content", base64url_encode(bytes)}, {"support", xy_plane()}}; }

  // Holds the picture file and the saved document that the first test writes.
  TempDir files;
};

TEST_F(CanvasCommands, PicturesImportCalibratedAsOneStepEachAndReplayWithoutTheirFiles) {
  start();
  const std::string png = test::ramp_png(400, 300);
  // These refusals are asked for before doc.new, because the no-document error cannot be seen once
  // a document is open.
  const json none = error_of("import.png", png_args(png));
  EXPECT_EQ(none["messageId"], "doc.none_open.short");
  EXPECT_EQ(none["hintId"], "doc.none_open.hint");
  EXPECT_EQ(error_of("query.canvas", {{"canvas", "cv:1"}})["messageId"], "doc.none_open.short");
  ok("doc.new");
  // Counted after doc.new, so the later sums hold only the steps made by imports.
  const std::size_t steps = history_steps();

  json args = png_args(png);
  // At 0.5 mm a pixel, 400 x 300 pixels become 200 x 150 mm.
  args["mmPerPixel"] = 0.5;
  const json sent = ok("import.png", args);
  EXPECT_EQ(sent["result"], json({{"canvasId", "cv:1"},
                                  {"name", "Canvas1"},
                                  {"widthPx", 400},
                                  {"heightPx", 300},
                                  {"widthMm", 200.0},
                                  {"heightMm", 150.0},
                                  {"mmPerPixel", 0.5},
                                  {"calibration", "sent"}}));
  EXPECT_EQ(event_types(sent), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Import Canvas1");

  // Unit 1 in a JFIF header means dots per inch. 600 pixels at 300 per inch are 2 inches, or 50.8
  // mm, and 300 pixels are 25.4 mm.
  const std::string jpeg = test::with_jfif_density(test::ramp_jpeg(600, 300), 1, 300, 300);
  const json density = result_of("import.jpeg", png_args(jpeg));
  EXPECT_EQ(density["canvasId"], "cv:2");
  EXPECT_EQ(density["calibration"], "density");
  EXPECT_NEAR(density["widthMm"].get<double>(), 50.8, 1e-9);
  EXPECT_NEAR(density["heightMm"].get<double>(), 25.4, 1e-9);
  // This picture brings neither a sent scale nor a density, so the calibration falls back to the
  // assumed one. It is also the third canvas to land, which the history count below relies on.
  EXPECT_EQ(result_of("import.png", png_args(test::ramp_png(8, 4)))["calibration"], "assumed");

  // A preview reads the file and places nothing; without a support it needs none.
  const json preview = ok("import.png", {{"content", base64url_encode(png)}, {"preview", true}});
  // The whole result is compared, so a canvasId or a name turning up in a preview would fail here.
  // With the assumed 1 mm a pixel, the size in millimetres equals the size in pixels.
  EXPECT_EQ(preview["result"], json({{"preview", true},
                                     {"widthPx", 400},
                                     {"heightPx", 300},
                                     {"widthMm", 400.0},
                                     {"heightMm", 300.0},
                                     {"mmPerPixel", 1.0},
                                     {"calibration", "assumed"}}));
  EXPECT_TRUE(event_types(preview).empty());
  // The three steps are the imports calibrated as sent, density and assumed; the preview adds
  // none.
  EXPECT_EQ(history_steps(), steps + 3);

  // From a file: the canvas takes the file's stem, and the recipe keeps the bytes, not the path.
  const fs::path file = files.path() / "bracket.png";
  test::write_text(file, png);
  const json from_file = result_of("import.png", {{"path", file.string()}, {"support", xy_plane()}, {"rotation", 90}});
  EXPECT_EQ(from_file["name"], "bracket");
  EXPECT_EQ(last_step_label(), "Import bracket");
  const std::string id = from_file["canvasId"];
  const fs::path saved = files.path() / "canvases.kelvo";
  ok("doc.save", {{"path", saved.string()}});
  EXPECT_EQ(test::read_text(saved).find(file.string()), std::string::npos) << "the path is not recorded";
  // The picture is deleted before the document is reopened, so the canvas can only come from what
  // doc.save wrote.
  fs::remove(file);
  const json before = result_of("query.canvas", {{"canvas", id}});
  // doc.close wants the document's own id, which is the root of the tree; depth 1 is enough to
  // read it.
  ok("doc.close", {{"document", result_of("query.tree", {{"depth", 1}})["tree"]["id"]}});
  ok("doc.open", {{"path", saved.string()}});
  // The complete answer is compared, so picture bytes, name, scale and placement must all survive
  // the save and the reopening.
  EXPECT_EQ(result_of("query.canvas", {{"canvas", id}}), before) << "reopened from the recipe, without the file";
  EXPECT_EQ(before["name"], "bracket");
  EXPECT_EQ(before["rotation"], 90.0);

  // Numbers are never given twice: an undone canvas comes back under its own by redo, and an import
  // after the undo takes the next one.
  const std::string last = result_of("import.png", png_args(test::ramp_png(5, 5)))["canvasId"];
  // Kept whole, so redo has to bring back the same canvas and not merely one with the same id.
  const json kept = result_of("query.canvas", {{"canvas", last}});
  ok("doc.undo");
  EXPECT_EQ(error_of("query.canvas", {{"canvas", last}})["messageId"], "entity.unknown_canvas");
  ok("doc.redo");
  EXPECT_EQ(result_of("query.canvas", {{"canvas", last}}), kept);
  // Undone a second time so that the next import starts from a state where the number is free but
  // already used.
  ok("doc.undo");
  const std::string next = result_of("import.png", png_args(test::ramp_png(5, 5)))["canvasId"];
  // substr(3) drops the "cv:" prefix. If the undone canvas was cv:5, the new one must be cv:6,
  // although no cv:5 exists at that moment.
  EXPECT_EQ(next, "cv:" + std::to_string(std::stoi(last.substr(3)) + 1));
  // The default name takes its number from the id, not from how many canvases are present.
  EXPECT_EQ(result_of("query.canvas", {{"canvas", next}})["name"], "Canvas" + next.substr(3));
}

TEST_F(CanvasCommands, AnImportIsRefusedBeforeAnythingLands) {
  start();
  ok("doc.new");
  // Both pictures are well formed, so a refusal below comes from the reason its row names and not
  // from broken bytes.
  const std::string png = test::ramp_png(4, 3);
  const std::string jpeg = test::ramp_jpeg(4, 3);
  // A row gives a label, the arguments and the error code, then as far as it pins them the message
  // id, the values in the message, the ids and the hint id. Columns go by position, so nullptr
  // holds the place of one that is passed over.
  expect_refusals(
      "import.png",
      {
          {"a JPEG sent as a PNG", png_args(jpeg), "IMPORT_FAILED", "image_header.not_png",
           {{"format", "PNG"}, {"sibling", "JPEG"}, {"command", "import.jpeg"}}, nullptr, "canvas_import.failed.hint"},
          {"path and content", {{"content", "AAAA"}, {"path", "/x.png"}, {"support", xy_plane()}}, "INVALID_ARGUMENT",
           "import_source.path_xor_content"},
          {"content that is no base64", {{"content", "@@@"}, {"support", xy_plane()}}, "INVALID_ARGUMENT",
           "import_source.content_not_base64"},
          {"a path of another format", {{"path", "/tmp/a.jpg"}, {"support", xy_plane()}}, "INVALID_ARGUMENT"},
          {"a preview on a plane that is not there", {{"content", base64url_encode(png)}, {"preview", true},
           {"support", {{"constructionPlane", "pl:9"}}}}, "UNKNOWN_ENTITY"},
          {"a calibration of nothing", {{"content", base64url_encode(png)}, {"support", xy_plane()}, {"mmPerPixel", 0}},
           "SCHEMA_VALIDATION_FAILED"},
      });
  // The table above checks ids and values; these lines check the finished sentences, where the
  // sibling and command values appear as "a JPEG imports with import.jpeg".
  const json wrong = error_of("import.png", png_args(jpeg));
  EXPECT_EQ(wrong["message"], "The file is not a PNG - its first bytes are not the PNG signature.");
  EXPECT_EQ(wrong["hint"],
            "Check the file is really a PNG - a JPEG imports with import.jpeg instead, and preview true costs nothing to "
            "test with.");
  EXPECT_EQ(error_of("import.jpeg", png_args(png))["messageId"], "image_header.not_jpeg");

  // No support, or two: the import's own hint, without an id; reported before the file is read.
  const struct {
    const char* what;
    // The row without a support names a file that does not exist, so a core that read the file
    // first would answer with a different error.
    json args;
    // The ids belong to the sketch support messages while the wording speaks of a canvas, so id
    // and text are both checked.
    const char* message_id;
    const char* message;
  } supports[] = {
      {"none", {{"path", "/nowhere/missing.png"}}, "sketch.support_none_given",
       "A canvas needs something to sit on, and none was given."},
      {"two", {{"content", base64url_encode(png)}, {"support", {{"plane", "XY"}, {"face", "fc:1.5"}}}},
       "sketch.support_more_than_one", "A canvas sits on exactly one thing, and more than one was given."},
  };
  for (const auto& c : supports) {
    SCOPED_TRACE(c.what);
    const json error = refused_unchanged("import.png", c.args);
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_TRUE(error["hint"].get<std::string>().starts_with("Send support as an object")) << error;
    EXPECT_FALSE(error.contains("hintId")) << error;
  }
}

// One canvas, cv:1, is carried through the whole test, and the order matters: the scale check
// needs the density calibration still in place, and the final undo needs the placement the earlier
// edits left.
TEST_F(CanvasCommands, ACanvasReadsBackWholeAndMovesOnlyWhenItsPlacementChanges) {
  start();
  ok("doc.new");
  // Unit 2 means dots per centimetre, so 118 gives 10 / 118, about 0.0847 mm a pixel.
  const std::string jpeg = test::with_jfif_density(test::ramp_jpeg(40, 20), 2, 118, 118);
  ok("import.jpeg", {{"content", base64url_encode(jpeg)}, {"support", {{"plane", "XY"}}}, {"origin", {3, 4}}});

  const json canvas = result_of("query.canvas", {{"canvas", "cv:1"}});
  EXPECT_EQ(canvas["format"], "jpeg");
  EXPECT_EQ(canvas["visible"], true);
  EXPECT_EQ(canvas["support"], json({{"plane", "XY"}}));
  EXPECT_EQ(canvas["origin"], json({3.0, 4.0}));
  const std::string content = canvas["content"];
  // Plus and slash belong to the standard base64 alphabet and the equals sign is padding; the URL
  // form uses none of them.
  EXPECT_EQ(content.find_first_of("=+/"), std::string::npos) << "base64url without padding";
  EXPECT_EQ(base64_decode(content), jpeg);
  // Sent back, the bytes make a canvas of the same bytes.
  const std::string again = result_of("import.jpeg", {{"content", content}, {"support", {{"plane", "XY"}}}})["canvasId"];
  EXPECT_EQ(result_of("query.canvas", {{"canvas", again}})["content"], content);
  // Ids are matched letter for letter: cv:1 exists here, yet cv:01 and CV:1 are not taken for it.
  expect_refusals("query.canvas", {
                                      {"a leading zero", {{"canvas", "cv:01"}}, "UNKNOWN_ENTITY", "entity.unknown_canvas",
                                       {{"id", "cv:01"}}, {"cv:01"}},
                                      {"capitals", {{"canvas", "CV:1"}}, "UNKNOWN_ENTITY", "entity.unknown_canvas",
                                       {{"id", "CV:1"}}, {"CV:1"}},
                                      // Every command says so when an id is of another kind.
                                      {"a reference mesh's id", {{"canvas", "rm:1"}}, "INVALID_ARGUMENT",
                                       "wrong_kind.other_kind", nullptr, {"rm:1"}},
                                  });

  // The row for cv:9 also names nothing to change, so its answer shows that the canvas is looked
  // up before the empty call is noticed.
  expect_refusals("doc.set_canvas_frame",
                  {
                      {"nothing to change", {{"canvas", "cv:1"}}, "INVALID_ARGUMENT", "canvas.call_names_nothing_change",
                       json::object()},
                      {"an unknown canvas first", {{"canvas", "cv:9"}}, "UNKNOWN_ENTITY", "entity.unknown_canvas"},
                      {"a base plane that is none", {{"canvas", "cv:1"}, {"rotation", 5}, {"support", {{"plane", "AB"}}}},
                       "SCHEMA_VALIDATION_FAILED"},
                  });

  const std::size_t steps = history_steps();
  const json turned = ok("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"rotation", 30}});
  EXPECT_EQ(turned["result"]["changed"], true);
  EXPECT_EQ(turned["result"]["canvas"], "cv:1");
  EXPECT_EQ(turned["result"]["rotation"], 30.0);
  EXPECT_EQ(event_types(turned), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Edit Canvas1");
  // Rotation is already 30 and flip was never sent, so false is its present value. With every sent
  // field equal to what is stored, the call succeeds but makes no event and no step.
  const json same = ok("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"rotation", 30}, {"flip", false}});
  EXPECT_EQ(same["result"]["changed"], false);
  EXPECT_TRUE(event_types(same).empty());
  EXPECT_EQ(history_steps(), steps + 1);

  // The same scale on a canvas calibrated by its file's density is still a change: it is now sent.
  const double scale = canvas["mmPerPixel"];
  const json recalibrated = result_of("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"mmPerPixel", scale}});
  EXPECT_EQ(recalibrated["changed"], true);
  EXPECT_EQ(recalibrated["calibration"], "sent");
  // 40 pixels at 0.5 mm are 20 mm. Only the size follows the scale; the origin stays where it was
  // placed.
  const json scaled = result_of("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"mmPerPixel", 0.5}});
  EXPECT_EQ(scaled["widthMm"], 20.0);
  EXPECT_EQ(scaled["origin"], json({3.0, 4.0}));

  const json replaned = result_of("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"support", {{"plane", "XZ"}}}});
  EXPECT_EQ(replaned["support"], json({{"plane", "XZ"}}));
  // This is the plane's frame, not the canvas's placement: its origin is zero although the canvas
  // was placed at (3, 4), and the 30 degree turn does not show in the axes. X cross Z is minus Y,
  // hence the normal (0, -1, 0).
  EXPECT_EQ(replaned["frame"],
            json({{"origin", xyz(0, 0, 0)}, {"xAxis", xyz(1, 0, 0)}, {"yAxis", xyz(0, 0, 1)}, {"normal", xyz(0, -1, 0)}}));

  // A curved face is refused with the canvas's own advice, and nothing sent beside it lands.
  const json cylinder = result_of("body.cylinder", {{"radius", 2}, {"height", 5}});
  // Taken after the last accepted edit, this answer is the reference both for the refused call and
  // for the undo at the end.
  const json placed = result_of("query.canvas", {{"canvas", "cv:1"}});
  int curved = 0;
  // A cylinder has two flat caps and one curved side, and the ids do not tell which is which. A
  // preview on each face finds the curved one without placing a canvas.
  for (const json& face : cylinder["faceIds"]) {
    const json preview = ask("import.jpeg", {{"content", content}, {"preview", true}, {"support", {{"face", face}}}});
    if (preview["ok"] == true) continue;
    ++curved;
    EXPECT_EQ(preview["error"]["messageId"], "sketch.support_face_not_flat");
    // Rotation 45 differs from the stored 30, so if half of the refused call were applied, the
    // comparison with placed would show it.
    const json error = refused_unchanged("doc.set_canvas_frame",
                                         {{"canvas", "cv:1"}, {"rotation", 45}, {"support", {{"face", face}}}});
    EXPECT_EQ(error["messageId"], "sketch.support_face_not_flat");
    EXPECT_EQ(error["hintId"], "support_curved_face.canvas");
  }
  // Without this count, a loop in which each face was accepted would pass without testing the
  // refusal.
  EXPECT_EQ(curved, 1);
  EXPECT_EQ(result_of("query.canvas", {{"canvas", "cv:1"}}), placed);

  // Three calls under one group are one step; one undo puts the placement back as it was.
  const std::size_t grouped = history_steps();
  // None of 10, 20 and 40 repeats the value before it, starting from 30, so each call is a real
  // change. Undo must return to 30, not to the 20 of the call before last.
  for (const double rotation : {10.0, 20.0, 40.0}) {
    ok("doc.set_canvas_frame", {{"canvas", "cv:1"}, {"rotation", rotation}, {"group", "turning"}});
  }
  EXPECT_EQ(history_steps(), grouped + 1);
  ok("doc.undo");
  EXPECT_EQ(result_of("query.canvas", {{"canvas", "cv:1"}}), placed);
}

}  // namespace
}  // namespace kelvo::e2e
