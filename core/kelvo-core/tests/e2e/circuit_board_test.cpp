// Circuit boards on the real kelvo-core: an IDF board file and the library beside it imported as
// one feature and one undo step whose recorded arguments carry the files' bytes, the refusals that
// leave the document as it was, and the board read back by query.board_layout as a case needs it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Millimetres written as thou, as an ECAD program exporting in thou writes them.
std::string thou(double mm) {
  // Large enough for whatever the format below can give: a sign, 17 digits, a point and an
  // exponent come to fewer than 30 characters.
  char text[64];
  // Seventeen significant digits are enough to recover a double exactly, so the text itself adds
  // no rounding and the millimetre values expected later can be compared closely. For example, 100
  // mm becomes about 3937.0079 thou.
  std::snprintf(text, sizeof text, "%.17g", mm / 0.0254);
  return text;
}

// One line of a loop. The label says which loop the point belongs to: 0 is the board's edge and
// higher numbers are cutouts. The angle is the arc that leads to this point, with 0 for a straight
// line. Only x and y are turned into thou; label and angle go out as given.
std::string vertex(int label, double x, double y, int angle = 0) {
  return std::to_string(label) + " " + thou(x) + " " + thou(y) + " " + std::to_string(angle) + "\n";
}

// A placement record takes two lines. The first holds package, part number and reference
// designator, so "BOX P1 U1" looks up BOX P1 in the library and reports itself as U1. The fixed 0
// after the coordinates is the mounting offset, which keeps a part directly on the face it is
// mounted on.
std::string placed(const std::string& names, double x, double y, int rotation, const char* side) {
  return names + "\n" + thou(x) + " " + thou(y) + " 0 " + std::to_string(rotation) + " " + side + " PLACED\n";
}

// A 100 x 60 board 62 thou thick with a 3.2 mm hole at (5, 5); a part on top, one below, one
// turned a quarter at (10, 20), one of a package with no height, and one touching the +x edge.
std::string board_file(const char* version = "3.0", const char* units = "THOU") {
  // The version and the units word are the only parts that vary, so a test can spoil one header
  // field and keep the rest readable. The coordinates are always written in thou, whatever units
  // says. The 62 is the thickness, 62 x 0.0254 = 1.5748 mm, and the last vertex repeats the first
  // to close the outline. The keepout section is there to be reported as ignored.
  return std::string(".HEADER\nBOARD_FILE ") + version + " \"ECAD\" 2026/01/01.00:00:00 1\nMAIN " + units +
         "\n.END_HEADER\n# the board's edge\n.BOARD_OUTLINE ECAD\n62\n" + vertex(0, 0, 0) + vertex(0, 100, 0) +
         vertex(0, 100, 60) + vertex(0, 0, 60) + vertex(0, 0, 0) + ".END_BOARD_OUTLINE\n.DRILLED_HOLES\n" + thou(3.2) +
         " " + thou(5) + " " + thou(5) + " NPTH BOARD MTG ECAD\n.END_DRILLED_HOLES\n"
         ".PLACE_KEEPOUT ECAD\n0\n.END_PLACE_KEEPOUT\n.PLACEMENT\n" +
         placed("BOX P1 U1", 20, 30, 0, "TOP") + placed("LOW P2 U2", 60, 30, 0, "BOTTOM") +
         placed("TRI P3 U3", 10, 20, 90, "TOP") + placed("FLAT P4 U4", 40, 40, 0, "TOP") +
         placed("BOX P1 J1", 98, 30, 0, "TOP") + ".END_PLACEMENT\n";
}

// Packages are in millimetres although the board is in thou, so the two files' units have to be
// applied separately. BOX closes its outline by repeating the first vertex while LOW, TRI and FLAT
// leave it open, and both forms are accepted. TRI sits in a mechanical section rather than an
// electrical one, FLAT has height 0 and so makes no body, and the notes section gives the library
// something to be ignored too.
constexpr const char* kLibrary =
    ".HEADER\nLIBRARY_FILE 3.0 \"ECAD\" 2026/01/01.00:00:00 1\n.END_HEADER\n"
    ".ELECTRICAL\nBOX P1 MM 3\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n0 -2 -1 0\n.END_ELECTRICAL\n"
    ".ELECTRICAL\nLOW P2 MM 2\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n.END_ELECTRICAL\n"
    ".MECHANICAL\nTRI P3 MM 1\n0 0 0 0\n0 1 0 0\n0 0 0.5 0\n.END_MECHANICAL\n"
    ".ELECTRICAL\nFLAT P4 MM 0\n0 0 0 0\n0 1 0 0\n0 1 1 0\n.END_ELECTRICAL\n"
    ".NOTES\n.END_NOTES\n";

// The fixture pairs a running core with a folder of its own. GoogleTest makes a new fixture for
// each test, so files and documents from one test are not seen by another, and a name that a test
// has not written is a missing file.
class CircuitBoards : public CoreSession {
protected:
  void SetUp() override { start(); }
  // Only forms the path and creates nothing, which is why the refusal cases can use it to name
  // files that do not exist.
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  // Returns the full path, so that a call can stand directly in the arguments of an import.
  std::string write(const std::string& name, const std::string& text) {
    test::write_text(out(name), text);
    return out(name);
  }
  // Every body id query.tree shows.
  std::set<std::string> body_ids() {
    // A set, so a body shown at several places in the tree counts once and the sizes compared
    // below are numbers of distinct bodies.
    std::set<std::string> ids;
    // A std::function because the lambda calls itself by name. The order of the tests matters:
    // reading a missing key of a const json object is undefined, so contains must come before the
    // lookup, and is_string before get.
    const std::function<void(const json&)> walk = [&](const json& node) {
      if (node.is_object() && node.contains("id") && node["id"].is_string() && node["id"].get<std::string>().rfind("bd:", 0) == 0) {
        ids.insert(node["id"].get<std::string>());
      }
      // Structured means array or object; iterating over an object gives its values, so bodies are
      // found under whatever key they are nested.
      if (node.is_structured()) {
        for (const json& inner : node) walk(inner);
      }
    };
    walk(result_of("query.tree", {{"depth", 3}}));
    return ids;
  }
  json layout(json args) { return unchanged_result("query.board_layout", std::move(args)); }

  TempDir files;
};

// Allows 1e-9 mm of rounding, for coordinates that have been through the thou conversion and sums
// such as 1.5748 + 3. The whole point is printed when one coordinate fails.
void expect_near(const json& point, double x, double y, double z) {
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-9) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-9) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, 1e-9) << point;
}

// Follows one import through its reply, the history, the layout query, the saved file, undo and
// redo, and a reopening. The ids from the reply are reused at each stage, so the order of the
// steps matters.
TEST_F(CircuitBoards, ABoardAndTheLibraryBesideItArriveAsOneFeatureAndOneUndoStep) {
  result_of("doc.new");
  const std::string emn = write("b.emn", board_file());
  write("b.emp", kLibrary);
  // Counted after doc.new, so that the difference measured later belongs to the import alone.
  const std::size_t steps = history_steps();
  const json reply = ok("import.idf", {{"path", emn}});
  const json& made = reply["result"];
  // Stops the test on a wrong count, because ids[1] to ids[4] are read below and indexing a const
  // json array past its end is undefined. Five is the board plus U1, U2, U3 and J1; U4 has no
  // height.
  ASSERT_EQ(made["bodyIds"].size(), 5u) << made;
  const json ids = made["bodyIds"];
  EXPECT_EQ(made["board"], ids[0]);
  // Only the board's path was passed, so true here means that b.emp was found by sharing the
  // board's folder and stem.
  EXPECT_EQ(made["library"], true);
  EXPECT_NEAR(made["thickness"].get<double>(), 1.5748, 1e-12);
  EXPECT_EQ(made["holes"], 1);
  EXPECT_EQ(made["parts"], json::array({{{"refdes", "U1"}, {"bodyId", ids[1]}, {"side", "top"}},
                                        {{"refdes", "U2"}, {"bodyId", ids[2]}, {"side", "bottom"}},
                                        {{"refdes", "U3"}, {"bodyId", ids[3]}, {"side", "top"}},
                                        {{"refdes", "J1"}, {"bodyId", ids[4]}, {"side", "top"}}}));
  EXPECT_EQ(made["skipped"], json::array({{{"refdes", "U4"}, {"reason", "noHeight"}}}));
  EXPECT_EQ(made["ignoredSections"], json({".PLACE_KEEPOUT", ".NOTES"}));
  EXPECT_FALSE(made.contains("faceIds"));
  // The lowest point is the 2 mm part under the board, whose own bottom face is at z = 0. The
  // highest is a 3 mm part on the top face. J1 spans 96 to 100 in x, so it does not widen the box.
  expect_near(made["boundingBox"]["min"], 0, 0, -2);
  expect_near(made["boundingBox"]["max"], 100, 60, 1.5748 + 3);
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], ids);
  EXPECT_EQ(history_steps(), steps + 1);
  // The label and the board's name come from the board name in the file's header, not from the
  // file name b.
  EXPECT_EQ(last_step_label(), "Import MAIN");
  EXPECT_EQ(name_of(ids[0]), "MAIN");
  EXPECT_EQ(name_of(ids[3]), "U3");
  // Area times thickness: 100 x 60 less the circle of the 3.2 mm hole, about 8.04, times 1.5748
  // gives roughly 9436.1 cubic millimetres. acos(-1) is pi. A hole that was counted but never cut
  // would fail here.
  EXPECT_NEAR(volume(ids[0]), (6000 - 3.2 * 3.2 * std::acos(-1.0) / 4) * 1.5748, 1e-6);

  // The same feature made every part, so the layout finds them without being told.
  const json read = layout({{"board", ids[0]}});
  EXPECT_EQ(read["partsFrom"], "sameFeature");
  EXPECT_EQ(read["thickness"], 1.5748);
  EXPECT_EQ(read["outline"], json({{"width", 100}, {"depth", 60}}));
  ASSERT_EQ(read["parts"].size(), 4u) << read;
  // Shifted by one because ids[0] is the board, which is not one of its own parts.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(read["parts"][k]["body"], ids[k + 1]);
  const json& below = read["parts"][1];
  EXPECT_EQ(below["side"], "bottom");
  EXPECT_EQ(below["height"], 2);
  // A bottom part hangs from the face at z = 0, so its height of 2 runs downwards, from -2 to 0.
  EXPECT_EQ(below["box"]["min"]["z"], -2);
  EXPECT_EQ(below["box"]["max"]["z"], 0);
  EXPECT_EQ(read["parts"][0]["box"]["min"]["z"], 1.5748);
  // Turned a quarter at (10, 20): the outline's vertex (1, 0) is the box's far corner at (10, 21).
  EXPECT_EQ(read["parts"][2]["box"]["min"], xyz(9.5, 20, 1.5748));
  // The vertex (0, 0.5) turns to (-0.5, 0), which gives the low corner its x of 9.5. The part is 1
  // mm high, hence 1.5748 + 1 = 2.5748 for the top.
  EXPECT_EQ(read["parts"][2]["box"]["max"], xyz(10, 21, 2.5748));
  // J1 is the only part near an edge: centred at x = 98 and 4 mm wide, it ends at 100 with a gap
  // of 0. The next nearest, U3, is 9.5 mm from the edge.
  ASSERT_EQ(read["ports"].size(), 1u) << read["ports"];
  EXPECT_EQ(read["ports"][0]["body"], ids[4]);
  EXPECT_EQ(read["ports"][0]["side"], "maxX");
  EXPECT_EQ(read["ports"][0]["gap"], 0);
  EXPECT_EQ(read["ports"][0]["normal"], xyz(1, 0, 0));
  // The centre lies on the part's outward side, at half its height: 1.5748 + 3 / 2 = 3.0748.
  EXPECT_EQ(read["ports"][0]["centre"], xyz(100, 30, 3.0748));
  ASSERT_EQ(read["holes"].size(), 1u);
  EXPECT_EQ(read["holes"][0]["diameter"], 3.2);
  // The hole's position is given twice, as a point in space on the top face and as a point in the
  // plane of the board.
  EXPECT_EQ(read["holes"][0]["at"], xyz(5, 5, 1.5748));
  EXPECT_EQ(read["holes"][0]["plan"], xy(5, 5));
  EXPECT_EQ(read["envelope"]["min"], xyz(0, 0, -2));

  // The feature keeps where the files were; the saved step carries their bytes instead.
  const json features = result_of("query.features")["features"];
  ASSERT_EQ(features.size(), 1u);
  EXPECT_EQ(features[0]["arguments"]["path"], emn);
  EXPECT_EQ(features[0]["arguments"]["components"], 4);
  ok("doc.save", {{"path", out("board.kelvo")}});
  json operation;
  const json saved = json::parse(test::read_text(out("board.kelvo")));
  // The variable stays null when no import was saved, which the assertion after the loop catches
  // before its fields are read.
  for (const json& one : saved["operations"]) {
    if (one["command"] == "import.idf") operation = one;
  }
  ASSERT_TRUE(operation.is_object()) << saved["operations"];
  EXPECT_FALSE(operation["args"].contains("path")) << operation;
  EXPECT_EQ(operation["args"]["name"], "MAIN");
  // Compared with the whole text, comment line included, so the step has to keep the file's bytes
  // and not a rewritten form of what was parsed.
  EXPECT_EQ(base64_decode(operation["args"]["content"].get<std::string>()), board_file());
  EXPECT_EQ(base64_decode(operation["args"]["libraryContent"].get<std::string>()), std::string(kLibrary));

  // Undoing the single step must take away all five bodies, which is what makes the import one
  // step for the user as well as in the count.
  ok("doc.undo");
  const std::set<std::string> left = body_ids();
  for (const json& id : ids) EXPECT_EQ(left.count(id.get<std::string>()), 0u) << id;
  ok("doc.redo");
  EXPECT_EQ(body_ids().size(), 5u);

  // Opened again without the files, the document rebuilds the same bodies from the bytes it kept.
  fs::remove(emn);
  fs::remove(out("b.emp"));
  ok("doc.open", {{"path", out("board.kelvo")}});
  EXPECT_EQ(body_ids().size(), 5u);
  EXPECT_EQ(name_of(ids[4]), "J1");
}

// Covers the ways of supplying the two files other than a board with its library beside it, and
// the names that result: an empty name with bytes gives "Board", a given name wins, an absent name
// takes the header's MAIN, and an empty name with a path gives the file's stem.
TEST_F(CircuitBoards, ABoardSentAsContentWithoutALibraryIsTheBoardAlone) {
  result_of("doc.new");
  const json made = result_of("import.idf", {{"content", base64url_encode(board_file("3.0", "THOU"))}, {"name", ""}});
  EXPECT_EQ(made["bodyIds"].size(), 1u);
  EXPECT_EQ(made["library"], false);
  EXPECT_EQ(made["parts"], json::array());
  // All five placements are skipped for the same reason, U4 included: without a library there is
  // no height to find lacking.
  ASSERT_EQ(made["skipped"].size(), 5u);
  for (const json& skipped : made["skipped"]) EXPECT_EQ(skipped["reason"], "noLibrary") << skipped;
  // The notes section is absent from the list this time because it belongs to the library.
  EXPECT_EQ(made["ignoredSections"], json({".PLACE_KEEPOUT"}));
  EXPECT_EQ(last_step_label(), "Import Board");
  EXPECT_EQ(layout({{"board", made["board"]}})["parts"], json::array());

  // A library sent as bytes is read as one beside the board would be.
  const json both = result_of("import.idf", {{"content", base64url_encode(board_file())},
                                             {"libraryContent", base64url_encode(kLibrary)},
                                             {"name", "second"}});
  EXPECT_EQ(both["bodyIds"].size(), 5u);
  EXPECT_EQ(last_step_label(), "Import second");

  // A library named by path with the board as bytes: the step keeps the library's bytes, not its path.
  const std::string emp = write("parts.emp", kLibrary);
  EXPECT_EQ(result_of("import.idf", {{"content", base64url_encode(board_file())}, {"library", emp}})["library"], true);
  ok("doc.save", {{"path", out("sent.kelvo")}});
  const json saved = json::parse(test::read_text(out("sent.kelvo")));
  // The import was the last command before the save, so its operation is the last one in the file,
  // after those of the two earlier imports.
  const json& last = saved["operations"].back();
  ASSERT_EQ(last["command"], "import.idf") << last;
  EXPECT_FALSE(last["args"].contains("library")) << last;
  EXPECT_EQ(base64_decode(last["args"]["libraryContent"].get<std::string>()), std::string(kLibrary));
  EXPECT_EQ(last["args"]["name"], "MAIN");

  // An empty name with a path: the file's own name.
  result_of("import.idf", {{"path", write("second board.emn", board_file())}, {"name", ""}});
  EXPECT_EQ(last_step_label(), "Import second board");
}

// Each import here has one thing wrong with it. The files are written first, then the table checks
// the code and message of each refusal, and the checks after it look into the nested reason and
// details.
TEST_F(CircuitBoards, RefusedImportsLeaveTheDocumentAsItWas) {
  result_of("doc.new");
  const std::string emn = write("b.emn", board_file());
  const std::string junk = write("junk.emn", "not a board\n");
  // The negative height stands on the second line of this file, the line number expected in the
  // details further down.
  const std::string broken_library = write("broken.emp", ".ELECTRICAL\nA B MM -1\n.END_ELECTRICAL\n");
  // Loop 1 starts at (5, 5), draws a full circle with the 360 degree angle and then goes on to (9,
  // 9), so it is neither a circle nor a polygon.
  const std::string mixed = write("mixed.emn", ".HEADER\nBOARD_FILE\nB MM\n.END_HEADER\n.BOARD_OUTLINE\n1\n0 0 0 0\n0 20 0 0\n"
                                               "0 20 20 0\n1 5 5 0\n1 7 5 360\n1 9 9 0\n.END_BOARD_OUTLINE\n");
  // The board is 20 x 20 and the cutout runs from x = 15 to 30, so it crosses the edge at x = 20.
  const std::string crossing = write("crossing.emn", ".HEADER\nBOARD_FILE\nB MM\n.END_HEADER\n.BOARD_OUTLINE\n1\n0 0 0 0\n"
                                                     "0 20 0 0\n0 20 20 0\n0 0 20 0\n1 15 5 0\n1 30 5 0\n1 30 10 0\n"
                                                     "1 15 10 0\n.END_BOARD_OUTLINE\n");
  // A board with round ends: a cutout across one of them, and a hole inside a cutout.
  const std::string slot = ".HEADER\nBOARD_FILE\nB MM\n.END_HEADER\n.BOARD_OUTLINE\n1\n0 0 0 0\n0 40 0 0\n0 40 20 180\n"
                           "0 0 20 0\n0 0 0 180\n";
  // The 180 degree arc bulges from x = 40 to x = 50 around (40, 10). Between y = 11 and 13 its
  // edge lies at about x = 49.5 to 49.9, inside the cutout's span of 47 to 53. The cutout is
  // wholly beyond the straight line between the arc's ends, so only the true curve shows the
  // crossing.
  const std::string across_arc = write("across arc.emn", slot + "1 47 11 0\n1 53 11 0\n1 53 13 0\n1 47 13 0\n"
                                                                 ".END_BOARD_OUTLINE\n");
  // The 2 mm hole at (15, 10) touches no edge of the cutout from (10, 5) to (20, 15); it lies
  // where the board has already been removed.
  const std::string nested = write("nested.emn", slot + "1 10 5 0\n1 20 5 0\n1 20 15 0\n1 10 15 0\n"
                                                        ".END_BOARD_OUTLINE\n.DRILLED_HOLES\n2 15 10 PTH\n.END_DRILLED_HOLES\n");
  // Sparse files larger than any board: refused by their size, never read.
  const std::string huge = out("huge.emn");
  const std::string huge_library = out("huge.emp");
  for (const std::string& path : {huge, huge_library}) {
    // The empty file has to exist first, since resize_file changes the size of a file but does not
    // create one.
    test::write_text(path, "");
    // 32 << 20 is 33554432 bytes, the limit quoted in the refusals, and the extra byte puts the
    // file just beyond it.
    fs::resize_file(path, (std::size_t{32} << 20) + 1);
  }
  const std::string content = base64url_encode(board_file());
  // Some cases also fix the order of the checks. The first names a junk board and a library that
  // was never written, yet the clash of arguments is what gets reported. Likewise b.step does not
  // exist, and the refusal is for the argument, not for a missing file. The library cases send a
  // good board, so the fault can only lie in the library.
  expect_refusals(
      "import.idf",
      {
          {"both libraries, before the board is read", {{"path", junk}, {"library", out("b.emp")}, {"libraryContent", ""}},
           "INVALID_ARGUMENT", "idf.send_library_librarycontent_both", json::object()},
          {"neither path nor content", json::object(), "INVALID_ARGUMENT", "import_source.path_xor_content",
           {{"both", "no"}, {"format", "IDF board"}}},
          {"a file of another format", {{"path", out("b.step")}}, "INVALID_ARGUMENT", nullptr},
          {"no board file", {{"path", out("none.emn")}}, "INVALID_PATH", "diff.file", {{"path", out("none.emn")}},
           nullptr, "import_source.no_file.hint"},
          {"a board file too large", {{"path", huge}}, "INVALID_ARGUMENT", "import_source.file_too_large",
           {{"path", huge}, {"limit", std::size_t{32} << 20}}},
          {"no library file", {{"content", content}, {"library", out("none.emp")}}, "INVALID_PATH", "diff.file",
           {{"path", out("none.emp")}}, nullptr, "idf_import.no_file.hint"},
          {"a relative library", {{"content", content}, {"library", "b.emp"}}, "INVALID_ARGUMENT",
           "path_argument.relative"},
          {"a library too large", {{"content", content}, {"library", huge_library}}, "INVALID_ARGUMENT",
           "idf.library_too_large", {{"path", huge_library}, {"limit", std::size_t{32} << 20}}},
          {"library bytes that are not base64", {{"content", content}, {"libraryContent", "a b"}}, "INVALID_ARGUMENT",
           "idf.librarycontent_valid_base64", json::object()},
          {"not a board", {{"path", junk}}, "IMPORT_FAILED", "idf.board_unreadable"},
          {"a library that does not read", {{"path", emn}, {"library", broken_library}}, "IMPORT_FAILED",
           "idf.library_unreadable"},
          {"a loop mixing a circle with lines", {{"path", mixed}}, "IMPORT_FAILED", "idf.outline_unbuilt"},
          {"a cutout across the edge", {{"path", crossing}}, "IMPORT_FAILED", "idf.board_unmade"},
          {"a cutout across a round end", {{"path", across_arc}}, "IMPORT_FAILED", "idf.board_unmade"},
          {"a hole inside a cutout", {{"path", nested}}, "IMPORT_FAILED", "idf.board_unmade"},
      });

  // The reader's sentence follows the line it names.
  const json version = refused_unchanged("import.idf", {{"content", base64url_encode(board_file("2.0"))}});
  EXPECT_EQ(version["message"],
            "That is not an IDF board Kelvo can read: line 2: this is IDF version 2.0; Kelvo reads IDF 3.0 - export "
            "the board as IDF 3.0.");
  // The reader's reason travels as a message inside the message, with an id and arguments of its
  // own, while the line number is repeated in the details.
  EXPECT_EQ(version["messageArgs"]["line"], 2);
  EXPECT_EQ(version["messageArgs"]["reason"]["messageId"], "idf.version");
  EXPECT_EQ(version["details"], json({{"line", 2}}));
  const json inches = refused_unchanged("import.idf", {{"content", base64url_encode(board_file("3.0", "INCH"))}});
  EXPECT_EQ(inches["messageArgs"]["reason"]["messageId"], "idf.units");
  EXPECT_EQ(inches["messageArgs"]["reason"]["messageArgs"], json({{"units", "INCH"}}));
  const json library = refused_unchanged("import.idf", {{"path", emn}, {"library", broken_library}});
  // The library flag tells which of the two files the line number counts in; a fault in the board
  // gives the line alone, as above.
  EXPECT_EQ(library["details"], json({{"line", 2}, {"library", true}}));
  EXPECT_EQ(library["messageArgs"]["reason"]["messageId"], "idf.package_height_invalid");

  // Left to the end because it closes the document the earlier checks rely on. The board file is a
  // good one, so the missing document is the only reason left to refuse.
  ok("doc.close", {{"document", result_of("query.documents")["current"]}});
  EXPECT_EQ(error_of("import.idf", {{"path", emn}})["messageId"], "doc.none_open.short");
}

// A round board of many edges, thousands of holes and hundreds of cutouts, none meeting another,
// is built whole.
TEST_F(CircuitBoards, ABoardOfThousandsOfHolesIsBuiltWhole) {
  result_of("doc.new");
  std::string text = ".HEADER\nBOARD_FILE 3.0\nMANY MM\n.END_HEADER\n.BOARD_OUTLINE\n1.6\n";
  constexpr int kEdges = 4000;
  // Runs one past the last edge and wraps with the remainder, so the closing vertex is written
  // with exactly the same digits as the first. Computing it from a full turn could print -0.000000
  // instead of 0.000000.
  for (int k = 0; k <= kEdges; ++k) {
    const double turn = 2 * std::numbers::pi * (k % kEdges) / kEdges;
    // to_string keeps six decimals, far finer than the edges, which are about 0.24 mm long.
    text += "0 " + std::to_string(150 * std::cos(turn)) + " " + std::to_string(150 * std::sin(turn)) + " 0\n";
  }
  // 2 mm squares every 10 mm, and 1 mm holes every 3.5 mm wherever they clear the squares.
  std::vector<std::pair<int, int>> squares;
  for (int i = 0; i < 20; ++i) {
    // Gives 400 squares with low corners from -95 to 95. The farthest corner, (97, 97), is about
    // 137 mm from the centre, inside the 150 mm radius.
    for (int j = 0; j < 20; ++j) squares.emplace_back(-95 + 10 * i, -95 + 10 * j);
  }
  for (std::size_t k = 0; k < squares.size(); ++k) {
    const auto [x, y] = squares[k];
    for (const auto& [dx, dy] : {std::pair{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}) {
      // Labels start at 1 because 0 is the board's own edge, and each square needs a label of its
      // own to be a separate loop.
      text += std::to_string(k + 1) + " " + std::to_string(x + dx) + " " + std::to_string(y + dy) + " 0\n";
    }
  }
  text += ".END_BOARD_OUTLINE\n.DRILLED_HOLES\n";
  int holes = 0;
  for (int a = 0; a < 58; ++a) {
    for (int b = 0; b < 58; ++b) {
      // Centres run from -100 to 99.5. The farthest, (-100, -100), is about 141.4 mm out, so its
      // hole also stays inside the round edge.
      const double x = -100 + 3.5 * a, y = -100 + 3.5 * b;
      const bool clear = std::none_of(squares.begin(), squares.end(), [&](const std::pair<int, int>& square) {
        // True when the hole, taken as 1 mm to each side of its centre, overlaps the square. Its
        // real radius is 0.5 mm, so a hole that is kept stays at least half a millimetre away. At
        // x = -96.5 the reach ends at -95.5, short of the square at -95; at x = -93 it overlaps in
        // x, and the hole survives only if it is clear in y.
        return x + 1 > square.first && x - 1 < square.first + 2 && y + 1 > square.second && y - 1 < square.second + 2;
      });
      if (!clear) continue;
      text += "1 " + std::to_string(x) + " " + std::to_string(y) + " PTH\n";
      ++holes;
    }
  }
  text += ".END_DRILLED_HOLES\n";
  // Guards the input, not the import: should the spacing be changed, the board must still have
  // thousands of holes. The grid has 58 x 58 = 3364 places, of which 20 columns by 20 rows fall on
  // squares, leaving 2964.
  ASSERT_GT(holes, 2500);
  const json made = result_of("import.idf", {{"content", base64url_encode(text)}});
  EXPECT_EQ(made["holes"], holes);
  EXPECT_EQ(made["boundingBox"]["max"]["z"], 1.6);
}

TEST_F(CircuitBoards, TheLayoutOfABoxIsItsSizeInAFrameOfItsOwn) {
  result_of("doc.new");
  const std::string flat =
      result_of("body.box", {{"width", 100}, {"depth", 60}, {"height", 1.6}, {"origin", xyz(0, 0, 0)}})["bodyId"];
  const json read = layout({{"board", flat}});
  EXPECT_EQ(read["board"], flat);
  EXPECT_EQ(read["units"], "mm");
  EXPECT_EQ(read["tolerance"], 0.01);
  // No gap was passed, so this is the default echoed back; the call with named parts below passes
  // the same value explicitly.
  EXPECT_EQ(read["portGap"], 1);
  EXPECT_EQ(read["thickness"], 1.6);
  EXPECT_EQ(read["outline"], json({{"width", 100}, {"depth", 60}}));
  EXPECT_EQ(read["frame"], json({{"origin", xyz(0, 0, 0)}, {"x", xyz(1, 0, 0)}, {"y", xyz(0, 1, 0)}, {"z", xyz(0, 0, 1)}}));
  EXPECT_EQ(read["top"], face_facing(flat, 1));
  EXPECT_EQ(read["bottom"], face_facing(flat, -1));
  EXPECT_EQ(read["holes"], json::array());
  EXPECT_EQ(read["envelope"], json({{"min", xyz(0, 0, 0)}, {"max", xyz(100, 60, 1.6)}}));

  // Named parts: one at the edge is a port, one 1.5 mm inside is not, one past the edge is.
  const auto box = [&](double x, double y, double w) {
    // Every part is 4 mm deep and 2 mm high and stands on the top face at z = 1.6; only its place
    // and its extent in x vary.
    return result_of("body.box", {{"width", w}, {"depth", 4}, {"height", 2}, {"origin", xyz(x, y, 1.6)}})["bodyId"];
  };
  const std::string edge = box(0, 10, 5);
  const std::string inside = box(1.5, 30, 5);
  const std::string past = box(97, 50, 5);
  const json named = layout({{"board", flat}, {"parts", {edge, inside, past}}, {"portGap", 1}});
  EXPECT_EQ(named["partsFrom"], "given");
  ASSERT_EQ(named["ports"].size(), 2u) << named["ports"];
  EXPECT_EQ(named["ports"][0]["body"], edge);
  EXPECT_EQ(named["ports"][0]["side"], "minX");
  EXPECT_EQ(named["ports"][0]["gap"], 0);
  EXPECT_EQ(named["ports"][0]["centre"], xyz(0, 12, 2.6));
  EXPECT_EQ(named["ports"][0]["normal"], xyz(-1, 0, 0));
  // Measured along the board's edge, so this is the box's depth of 4 and not its width of 5, which
  // points inwards.
  EXPECT_EQ(named["ports"][0]["width"], 4);
  EXPECT_EQ(named["ports"][0]["height"], 2);
  EXPECT_EQ(named["ports"][1]["body"], past);
  // Negative because the part overhangs: it ends at 97 + 5 = 102, 2 mm past the edge at 100.
  EXPECT_EQ(named["ports"][1]["gap"], -2);
  // The part covers x 1.5 to 6.5 and y 30 to 34, leaving 100 - 6.5 = 93.5 and 60 - 34 = 26 on the
  // far sides. Its smallest gap, 1.5, is more than the port gap of 1.
  EXPECT_EQ(named["parts"][1]["gaps"], json({{"minX", 1.5}, {"maxX", 93.5}, {"minY", 30}, {"maxY", 26}}));
  EXPECT_EQ(named["envelope"]["max"], xyz(102, 60, 3.6));

  // On its edge, facing +x: the frame's x runs along the world's y and its y up the world's z.
  const std::string standing =
      result_of("body.box", {{"width", 1.6}, {"depth", 100}, {"height", 60}, {"origin", xyz(200, 0, 0)}})["bodyId"];
  const json upright = layout({{"board", standing}});
  EXPECT_EQ(upright["frame"]["x"], xyz(0, 1, 0));
  EXPECT_EQ(upright["frame"]["y"], xyz(0, 0, 1));
  // The frame's z follows the thin direction, here the world's x, and the three axes stay
  // right-handed.
  EXPECT_EQ(upright["frame"]["z"], xyz(1, 0, 0));
  EXPECT_EQ(upright["frame"]["origin"], xyz(200, 0, 0));
  EXPECT_EQ(upright["outline"], json({{"width", 100}, {"depth", 60}}));

  const std::string cube = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string ball = result_of("body.sphere", {{"radius", 5}})["bodyId"];
  // A surface: the walls of a rectangle drawn apart from the boxes.
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", xy(300, 0)}, {"end", xy(310, 10)}}}}});
  // The profile exists only once the rectangle has been drawn, and its id is needed for the
  // extrusion, so the query has to come between the two.
  const json profiles = result_of("query.profiles", {{"sketchId", sketch}})["profiles"];
  const std::string sheet = result_of("feature.extrude", {{"profiles", {profiles[0]["id"]}},
                                                          {"surface", true},
                                                          {"extent", {{"end", {{"type", "distance"}, {"distance", 5}}}}}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  // A surface may stand on a board as a part.
  EXPECT_EQ(layout({{"board", flat}, {"parts", {sheet}}})["parts"][0]["body"], sheet);
  // In the second case the list holds both an unknown id and the board itself, and the unknown id
  // is what gets reported. The sheet is refused here as a board, though it was accepted just above
  // as a part.
  expect_refusals(
      "query.board_layout",
      {
          {"a cube", {{"board", cube}}, "INVALID_ARGUMENT", "board_layout.not_thin",
           {{"id", cube}, {"thickness", "10"}, {"across", "10"}}, {cube}, "board_layout.not_a_board.hint"},
          {"the board among its parts", {{"board", flat}, {"parts", {"bd:999", flat}}}, "UNKNOWN_ENTITY",
           "entity.unknown_body"},
          {"the board as a part", {{"board", flat}, {"parts", {edge, flat}}}, "INVALID_ARGUMENT",
           "board_layout.board_in_parts", {{"id", flat}}, {flat}},
          {"a part twice", {{"board", flat}, {"parts", {edge, edge}}}, "INVALID_ARGUMENT",
           "board_layout.part_named_twice", {{"id", edge}}, {edge}},
          {"no such board", {{"board", "bd:999"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:999"}}},
          {"a curve as the board", {{"board", helix}}, "INVALID_ARGUMENT", "wire_body.board_layout.board",
           {{"id", helix}}, {helix}, "wire_body_hint.board_layout.board"},
          {"a curve as a part", {{"board", flat}, {"parts", {edge, helix}}}, "INVALID_ARGUMENT",
           "wire_body.board_layout.part", {{"id", helix}}, {helix}, "wire_body_hint.board_layout.part"},
          {"a surface", {{"board", sheet}}, "INVALID_ARGUMENT", "board_layout.board_is_sheet", {{"id", sheet}}, {sheet}},
          {"a ball", {{"board", ball}}, "INVALID_ARGUMENT", "board_layout.no_opposite_faces", {{"id", ball}}, {ball},
           "board_layout.not_a_board.hint"},
      });
  const json cubed = error_of("query.board_layout", {{"board", cube}});
  // The details carry the sizes as numbers, while the message arguments in the table carry them as
  // text ready to be shown.
  EXPECT_EQ(cubed["details"], json({{"reason", "notThin"}, {"thickness", 10}, {"across", 10}}));
  EXPECT_EQ(cubed["message"], cube + " is not a board: it is 10 mm thick and only 10 mm across.");
  EXPECT_EQ(error_of("query.board_layout", {{"board", ball}})["details"], json({{"reason", "noFlatFace"}}));
}

}  // namespace
}  // namespace kelvo::e2e
