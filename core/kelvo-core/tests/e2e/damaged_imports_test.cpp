// STEP and IGES files the real core wrote of three parts (a block, a cylinder, an extruded spline),
// damaged as a file is damaged in transit or by a careless writer: each import says how many solids
// the file holds and which it could not read and why, or is refused when nothing usable is left,
// and never says ok over a part gone missing. A document whose recipe holds such an import says so
// again when it is opened. An IGES file whose global section cannot be read field by field is
// refused by its field rather than read in a unit it may not have meant.
#include <signal.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "base/base64.hpp"
#include "base/journal_reader.hpp"
#include "core_runner.hpp"
#include "nested_files.hpp"

namespace kelvo::e2e {
namespace {

// The text with the first match of `pattern` replaced by `replacement` (its groups as $1...), or
// with every match when `all`.
std::string altered(const std::string& text, const std::string& pattern, const std::string& replacement,
                    bool all = false) {
  return std::regex_replace(text, std::regex(pattern), replacement,
                            all ? std::regex_constants::format_default : std::regex_constants::format_first_only);
}

// The STEP text without its last `statements` instances, its sections closed again: a file cut off
// in the middle of its last part.
std::string cut_short(const std::string& step, std::size_t statements) {
  std::size_t end = step.rfind("ENDSEC;");
  for (std::size_t n = 0; n <= statements && end != std::string::npos; ++n) end = step.rfind('#', end - 1);
  return step.substr(0, step.rfind('\n', end) + 1) + "ENDSEC;\nEND-ISO-10303-21;\n";
}

class DamagedImports : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    ok("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(30, 0, 0)}});
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "spline"},
                                    {"closed", true},
                                    {"controlPoints", {xy(55, -5), xy(65, -5), xy(65, 5), xy(55, 5)}}}}}});
    ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", {{"end", {{"type", "distance"}, {"distance", 10}}}}}});
    ASSERT_EQ(result_of("query.tree")["bodyCount"], 3);
    step = exported("export.step", "parts.step", {"bd:1", "bd:2", "bd:3"});
    iges = exported("export.iges", "parts.igs", {"bd:1", "bd:2", "bd:3"});
    cylinder = exported("export.step", "cylinder.step", {"bd:2"});
    ok("doc.new");
  }
  std::string exported(const std::string& command, const std::string& name, const json& bodies) {
    const std::string path = (files.path() / name).string();
    ok(command, {{"path", path}, {"bodies", bodies}});
    return test::read_text(path);
  }
  json import(const std::string& command, const std::string& bytes) {
    return ask(command, {{"content", base64url_encode(bytes)}, {"name", "parts"}});
  }
  json recovered_after(const std::function<void(test::WsClient&)>& work) {
    return CoreSession::recovered_after(work, files.path() / "journal");
  }

  test::TempDir files;
  std::string step, iges, cylinder;
};

TEST_F(DamagedImports, EachSaysWhichSolidsItLeftOutOrIsRefused) {
  const struct {
    const char* what;
    const char* command;
    std::string bytes;
    std::size_t bodies;       // 0: refused
    std::uint64_t skipped;    // of the file's three solids
    const char* said;         // in the first skipped solid's reason, or in the refusal
    const char* message_id;   // of the refusal
  } cases[] = {
      {"the STEP file as written", "import.step", step, 3, 0, "", nullptr},
      {"a circle of negative radius", "import.step", altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)"),
       2, 1, "CIRCLE", nullptr},
      {"a B-spline curve of degree 99", "import.step",
       altered(step, R"(B_SPLINE_CURVE_WITH_KNOTS\('[^']*',\d+,)", "B_SPLINE_CURVE_WITH_KNOTS('',99,"), 2, 1,
       "Surface has not been created", nullptr},
      {"knot multiplicities made negative", "import.step",
       altered(step, R"((B_SPLINE_CURVE_WITH_KNOTS\('[^']*',\d+,\([^)]*\),\.\w+\.,\.\w\.,\.\w\.,\()(\d+))", "$1-$2"), 2,
       1, "Surface has not been created", nullptr},
      // A statement the reader would pass over, its solid with it, is refused by its line.
      {"a circle's statement cut to a stray bracket", "import.step",
       altered(step, R"(CIRCLE\('[^']*',#\d+,[0-9.E+-]+\))", ".)"), 0, 0, "it closes a list it never opened",
       "kernel.step_file_statement_unread"},
      {"the last part cut off", "import.step", cut_short(step, 40), 2, 1, "#", nullptr},
      {"the cylinder alone, every circle of negative radius", "import.step",
       altered(cylinder, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)", true), 0, 1, "CIRCLE",
       "kernel.format_file_every_solid_skipped"},
      {"the IGES file as written", "import.iges", iges, 3, 0, "", nullptr},
      {"an edge list of -1 edges", "import.iges", test::iges_parameter_written(iges, 504, 1, "-1"), 2, 1,
       "edge list at directory line", nullptr},
      {"its product name declared longer than written", "import.iges",
       altered(iges, R"(\n,,\d\dH)", "\n,,40H"), 0, 0, "at field 3 (the sender's product name)",
       "kernel.iges_global_section_unreadable"},
      {"a unit flag naming no unit", "import.iges", altered(iges, R"(,2,2HMM,)", ",0,2HMM,"), 0, 0,
       "at field 14 (the unit flag): \"0\" names no unit", "kernel.iges_global_section_unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::string_view(c.what).ends_with("as written") || (c.bytes != step && c.bytes != iges))
        << "no alteration made";
    const std::uint64_t at = revision();
    const json reply = import(c.command, c.bytes);
    std::cout << "[ figures ] " << c.what << ": "
              << (reply["ok"] == true ? std::to_string(reply["result"]["bodyIds"].size()) + " bodies, " +
                                            reply["result"]["skipped"].dump()
                                      : reply["error"].value("message", ""))
              << "\n";
    if (c.bodies == 0) {
      EXPECT_EQ(reply["error"]["code"], "IMPORT_FAILED") << reply;
      EXPECT_EQ(reply["error"]["messageId"], c.message_id) << reply;
      EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.said), std::string::npos) << reply;
      EXPECT_EQ(revision(), at);
      continue;
    }
    ASSERT_EQ(reply["ok"], true) << reply;
    const json& result = reply["result"];
    EXPECT_EQ(result["bodyIds"].size(), c.bodies);
    EXPECT_EQ(result["solidsInFile"], 3);
    EXPECT_EQ(result["solidsSkipped"], c.skipped);
    ASSERT_EQ(result["skipped"].size(), c.skipped) << result;
    if (c.skipped > 0) {
      EXPECT_NE(result["skipped"][0]["reason"].get<std::string>().find(c.said), std::string::npos) << result;
    }
    ok("doc.undo");
  }
}

// A document whose recipe imports a damaged file, saved and opened again: the open says which
// import left which solids out, as the import did.
TEST_F(DamagedImports, ADocumentOpenedAgainSaysWhatItsImportsLeftOut) {
  const std::string damaged = altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)");
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const json imported = import("import.step", damaged);
  ASSERT_EQ(imported["ok"], true) << imported;
  const std::string path = (files.path() / "damaged.kelvo").string();
  ok("doc.save", {{"path", path}});
  ok("doc.new");
  const json opened = result_of("doc.open", {{"path", path}});
  ASSERT_TRUE(opened.contains("skippedSolids")) << opened;
  ASSERT_EQ(opened["skippedSolids"].size(), 1u);
  const json& notice = opened["skippedSolids"][0];
  EXPECT_EQ(notice["operation"], 3);  // after doc.new and the box
  EXPECT_EQ(notice["command"], "import.step");
  EXPECT_EQ(notice["name"], "parts");
  EXPECT_EQ(notice["solidsInFile"], 3);
  EXPECT_EQ(notice["solidsSkipped"], 1);
  EXPECT_EQ(notice["skipped"], imported["result"]["skipped"]);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 3);
  // An assembly holding that document as a part says so again when it is opened, the part's own
  // list nested under the step that inserted it.
  ok("doc.new");
  const json inserted = result_of("assembly.insert_component", {{"path", path}});
  ASSERT_TRUE(inserted.contains("skippedSolids")) << inserted;
  const std::string assembly = (files.path() / "assembly.kelvo").string();
  ok("doc.save", {{"path", assembly}});
  ok("doc.new");
  const json reopened = result_of("doc.open", {{"path", assembly}});
  ASSERT_EQ(reopened.value("skippedSolids", json::array()).size(), 1u) << reopened;
  EXPECT_EQ(reopened["skippedSolids"][0]["command"], "assembly.insert_component");
  EXPECT_EQ(reopened["skippedSolids"][0]["skippedSolids"], inserted["skippedSolids"]);
  // A document whose imports left nothing out says nothing of them.
  ok("doc.new");
  ok("import.step", {{"content", base64url_encode(step)}});
  ok("doc.save", {{"path", path}});
  EXPECT_FALSE(result_of("doc.open", {{"path", path}}).contains("skippedSolids"));
}

// Killed after it imported a damaged file, the core's recording brings the document back saying
// which solids the import left out, as the import did: replayed from the import's own line, or
// rebuilt from a checkpoint written after it (the core writes one once it is left quiet after edits
// a recovery would replay at more than they added).
TEST_F(DamagedImports, ARecoveredDocumentSaysWhatItsImportsLeftOut) {
  const std::string damaged = altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)");
  for (const bool checkpointed : {false, true}) {
    SCOPED_TRACE(checkpointed ? "from a checkpoint" : "from the import's line");
    const fs::path journal = files.path() / (checkpointed ? "checkpointed" : "lines");
    fs::path recording;
    json imported;
    {
      Core lost;
      lost.start();
      ASSERT_NE(lost.listening(), 0) << lost.err();
      auto on_lost = lost.connect();
      ok(*on_lost, "doc.new");
      imported = ok(*on_lost, "import.step", {{"content", base64url_encode(damaged)}, {"name", "parts"}})["result"];
      ASSERT_EQ(lost.journals().size(), 1u);
      const fs::path written = lost.journals()[0];
      if (checkpointed) {
        const std::string feature = imported["featureId"];
        ok(*on_lost, "feature.suppress", {{"feature", feature}, {"suppressed", true}});
        ok(*on_lost, "feature.suppress", {{"feature", feature}, {"suppressed", false}});
        ASSERT_TRUE(test::eventually([&] {
          const std::vector<journal::Record> lines = journal::read(written, false).records;
          return !lines.empty() && journal::is_checkpoint(lines.back());
        }));
      }
      ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
      lost.finish();
      fs::create_directories(journal);
      recording = journal / written.filename();
      fs::copy_file(written, recording);
      if (fs::exists(journal::kept_apart_folder(written))) {
        fs::copy(journal::kept_apart_folder(written), journal::kept_apart_folder(recording), fs::copy_options::recursive);
      }
    }
    start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}, {"KELVO_OPEN_EXTERNAL", "off"}});
    const json recovered = result_of("doc.recover", {{"path", recording.string()}});
    // Rebuilt from the checkpoint, the document replays none of the lines before it.
    EXPECT_EQ(recovered["documents"][0]["commands"], checkpointed ? 1 : 2) << recovered;
    const json notices = recovered["documents"][0].value("skippedSolids", json::array());
    ASSERT_EQ(notices.size(), 1u) << recovered;
    EXPECT_EQ(notices[0]["operation"], 2);  // after doc.new
    EXPECT_EQ(notices[0]["command"], "import.step");
    EXPECT_EQ(notices[0]["solidsInFile"], 3);
    EXPECT_EQ(notices[0]["skipped"], imported["skipped"]);
  }
}

// The STEP text with the labels of the first instances of two types swapped where they are
// defined, every reference left as it was: what referred to one now refers to the other.
std::string labels_swapped(const std::string& step, const std::string& first, const std::string& second) {
  std::smatch a, b;
  if (!std::regex_search(step, a, std::regex("\n#(\\d+) = " + first + "\\(")) ||
      !std::regex_search(step, b, std::regex("\n#(\\d+) = " + second + "\\("))) {
    return step;
  }
  std::string swapped = step;
  swapped.replace(static_cast<std::size_t>(b.position(1)), b.length(1), a.str(1));
  swapped.replace(static_cast<std::size_t>(a.position(1)), a.length(1), b.str(1));
  return swapped;
}

// The STEP text with the point of its first vertex moved to x = -1e308.
std::string first_vertex_far(const std::string& step) {
  std::smatch vertex;
  if (!std::regex_search(step, vertex, std::regex(R"(VERTEX_POINT\('[^']*',#(\d+)\))"))) return step;
  return altered(step, "(#" + vertex.str(1) + R"( = CARTESIAN_POINT\('[^']*',\()[^,]+)", "$1-1.E+308");
}

// The STEP text with its length unit the inch, given as `factor` millimetres.
std::string inch_of(const std::string& step, const std::string& factor) {
  return altered(step, R"(#(\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);)",
                 "#$1 = ( CONVERSION_BASED_UNIT('INCH',#900001) LENGTH_UNIT() NAMED_UNIT(#900002) );\n"
                 "#900001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(" + factor + "),#900003);\n"
                 "#900002 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
                 "#900003 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );");
}

// The STEP text with its first length unit the foot, given as twelve inches of 25.4 mm each.
std::string foot_of(const std::string& step) {
  return altered(step, R"(#(\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);)",
                 "#$1 = ( CONVERSION_BASED_UNIT('FOOT',#900001) LENGTH_UNIT() NAMED_UNIT(#900002) );\n"
                 "#900001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(12.),#900004);\n"
                 "#900002 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
                 "#900004 = ( CONVERSION_BASED_UNIT('INCH',#900005) LENGTH_UNIT() NAMED_UNIT(#900002) );\n"
                 "#900005 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#900003);\n"
                 "#900003 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );");
}

// A 10 mm cube's twelve triangles, #900102, and the tessellated solid #900101 of them unless
// `faces_only`, with `more` after them.
std::string tessellated_cube(bool faces_only, const std::string& more) {
  return std::string(faces_only ? "" : "#900101 = TESSELLATED_SOLID('',(#900102),$);\n") +
         "#900102 = TRIANGULATED_FACE('',#900103,8,((0.,0.,1.)),$,(1,2,3,4,5,6,7,8),((1,3,2),(1,4,3),(5,6,7),(5,7,8),"
         "(1,2,6),(1,6,5),(2,3,7),(2,7,6),(3,4,8),(3,8,7),(4,1,5),(4,5,8)));\n"
         "#900103 = COORDINATES_LIST('',8,((0.,0.,0.),(10.,0.,0.),(10.,10.,0.),(0.,10.,0.),(0.,0.,10.),(10.,0.,10.),"
         "(10.,10.,10.),(0.,10.,10.)));\n" + more;
}

// The STEP text with a tessellated cube beside its solids, in a representation of its own in the
// first solid's context, as a writer puts a part's facets beside its exact shape.
std::string tessellated_beside(const std::string& step) {
  std::smatch context;
  std::regex_search(step, context, std::regex(R"(ADVANCED_BREP_SHAPE_REPRESENTATION\('[^']*',\([^)]*\),(#\d+)\))"));
  return altered(step, "ENDSEC;\nEND-ISO",
                 tessellated_cube(false, "#900100 = TESSELLATED_SHAPE_REPRESENTATION('',(#900101)," + context.str(1) + ");\n") +
                     "ENDSEC;\nEND-ISO");
}

// The STEP text with its first solid a tessellated cube, where its B-rep was.
std::string tessellated_in_place(const std::string& step) {
  return altered(altered(step, R"(MANIFOLD_SOLID_BREP\('[^']*',#\d+\))", "TESSELLATED_SOLID('',(#900102),$)"),
                 "ENDSEC;\nEND-ISO", tessellated_cube(true, "") + "ENDSEC;\nEND-ISO");
}

// The STEP text with the first solid's representation given in the file's first point, where its
// context was.
std::string representation_in_a_point(const std::string& step) {
  std::smatch point;
  std::regex_search(step, point, std::regex(R"(\n(#\d+) = CARTESIAN_POINT)"));
  return altered(step, R"((ADVANCED_BREP_SHAPE_REPRESENTATION\('[^']*',\([^)]*\),)#\d+\))", "$1" + point.str(1) + ")");
}

// The STEP text with a second length unit, the inch, in its first unit context.
std::string two_length_units(const std::string& step) {
  std::smatch unit;
  std::regex_search(step, unit, std::regex(R"(GLOBAL_UNIT_ASSIGNED_CONTEXT\s*\(\((#\d+),)"));
  return altered(altered(step, R"(GLOBAL_UNIT_ASSIGNED_CONTEXT\s*\(\((#\d+),)", "GLOBAL_UNIT_ASSIGNED_CONTEXT(($1,#900010,"),
                 "ENDSEC;\nEND-ISO",
                 "#900010 = ( CONVERSION_BASED_UNIT('INCH',#900011) LENGTH_UNIT() NAMED_UNIT(#900012) );\n"
                 "#900011 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4)," + unit.str(1) + ");\n"
                 "#900012 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\nENDSEC;\nEND-ISO");
}

// The STEP text with a solid model of `kind` beside its solids, #900101 = `kind`(`parameters`), in a
// representation of its own in the first solid's context.
std::string solid_model_beside(const std::string& step, const std::string& kind, const std::string& parameters) {
  std::smatch context;
  std::regex_search(step, context, std::regex(R"(ADVANCED_BREP_SHAPE_REPRESENTATION\('[^']*',\([^)]*\),(#\d+)\))"));
  return altered(step, "ENDSEC;\nEND-ISO",
                 "#900101 = " + kind + "(" + parameters + ");\n#900100 = SHAPE_REPRESENTATION('',(#900101)," +
                     context.str(1) + ");\nENDSEC;\nEND-ISO");
}

// The STEP text with its first face thickened by 1 mm, a thickened face solid.
std::string thickened_beside(const std::string& step) {
  std::smatch face;
  std::regex_search(step, face, std::regex(R"(\n(#\d+) = ADVANCED_FACE)"));
  return solid_model_beside(step, "THICKENED_FACE_SOLID", "''," + face.str(1) + ",1.,0.");
}

// The STEP text with a replica of its first solid moved 100 mm along x.
std::string replica_beside(const std::string& step) {
  std::smatch solid;
  std::regex_search(step, solid, std::regex(R"(\n(#\d+) = MANIFOLD_SOLID_BREP)"));
  return altered(solid_model_beside(step, "SOLID_REPLICA", "''," + solid.str(1) + ",#900102"), "ENDSEC;\nEND-ISO",
                 "#900102 = CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',$,$,#900103,1.,$);\n"
                 "#900103 = CARTESIAN_POINT('',(100.,0.,0.));\nENDSEC;\nEND-ISO");
}

// The IGES file's directory entries (from 0) of `type`, by their first card's columns 1 to 8.
std::vector<std::size_t> iges_entries_of(const std::string& iges, int type) {
  std::vector<std::size_t> found;
  std::istringstream lines(iges);
  std::size_t entry = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 80 || line[72] != 'D' || std::stoul(line.substr(73)) % 2 == 0) continue;
    if (std::stol(line.substr(0, 8)) == type) found.push_back(entry);
    ++entry;
  }
  return found;
}

// The IGES file with the first card of directory entry `entry` and the next entry's traded, their
// sequence numbers left in place.
std::string directory_cards_traded(std::string iges, std::size_t entry) {
  const auto card_at = [&](std::size_t sequence) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "D%07zu", sequence);
    return iges.find(tail) - 72;
  };
  const std::size_t one = card_at(2 * entry + 1), other = card_at(2 * entry + 3);
  const std::string first = iges.substr(one, 72);
  iges.replace(one, 72, iges.substr(other, 72));
  iges.replace(other, 72, first);
  return iges;
}

// The STEP text with the operator #900003 written as the complex instance some writers write.
std::string complex_operator(const std::string& step) {
  return altered(step, R"(#900003 = CARTESIAN_TRANSFORMATION_OPERATOR_3D\('','','',(#\d+),(#\d+),(#\d+),([^,]+),(#\d+)\);)",
                 "#900003 = ( CARTESIAN_TRANSFORMATION_OPERATOR($1,$2,$3,$4) CARTESIAN_TRANSFORMATION_OPERATOR_3D($5) "
                 "FUNCTIONALLY_DEFINED_TRANSFORMATION('','') GEOMETRIC_REPRESENTATION_ITEM() REPRESENTATION_ITEM('') );");
}

// The STEP text with the operator #900003's y axis turned back, so that its axes mirror what it places.
std::string mirroring_operator(const std::string& step) {
  return altered(step, R"(#900006 = DIRECTION\('',\(0\.,1\.,0\.\)\);)", "#900006 = DIRECTION('',(0.,-1.,0.));");
}

const std::string kMoved50 = "1.,0.,0.,50.,0.,1.,0.,0.,0.,0.,1.,0.";

// Every road by which a file's solids come in (its import by content and by path, the open of a
// document whose recipe imports it, that document inserted as a part, put in a placement's stead,
// derived from, and brought back by a recovery after the core that had it open was killed) answers
// alike for each alteration of the core's own files: every solid read, or which were left out by
// entity and why, or a refusal naming the entity, the field or the line; and what comes in stands at
// the height its source was built at in the file's own unit, never at a guessed scale.
TEST_F(DamagedImports, EveryRoadReadsEachSolidOrNamesWhatItLeftOutOrRefusesNamingTheEntityOrField) {
  using test::iges_global_field_written;
  using test::iges_global_kept;
  const std::vector<std::size_t> solids = iges_entries_of(iges, 186);
  ASSERT_EQ(solids.size(), 3u);
  const struct {
    const char* what;
    const char* command;
    std::string bytes;
    std::size_t in_file;
    std::size_t bodies;      // 0: refused
    std::size_t skipped;
    const char* said;        // in the first skipped solid's entity and reason, or in the refusal
    const char* message_id;  // of the direct import's refusal
    double height = 10;      // of what comes in, in millimetres: the parts' 10 in the file's unit
  } cases[] = {
      {"the STEP file as written", "import.step", step, 3, 3, 0, "", nullptr},
      {"a solid's shell a missing entity", "import.step",
       altered(step, R"((MANIFOLD_SOLID_BREP\('[^']*',)#\d+\))", "$1#999999)"), 3, 2, 1, "MANIFOLD_SOLID_BREP",
       nullptr},
      // The first point is the placement every part's representation stands on: none is reached.
      {"a solid's label traded with a point's", "import.step", labels_swapped(step, "MANIFOLD_SOLID_BREP", "CARTESIAN_POINT"),
       3, 0, 0, "None of the 3 solids in that STEP file could be read: #12 MANIFOLD_SOLID_BREP was skipped",
       "kernel.format_file_every_solid_skipped"},
      {"a vertex at x = -1e308", "import.step", first_vertex_far(cylinder), 1, 0, 0,
       "puts a vertex of the solid #15 MANIFOLD_SOLID_BREP at (-1e+308,", "import.point_past_model_reach"},
      {"an SI prefix no one knows", "import.step", altered(step, R"(SI_UNIT\(\.MILLI\.,\.METRE\.\))", "SI_UNIT(.BOGUS.,.METRE.)"),
       3, 0, 0, ".BOGUS.", "kernel.step_file_length_unit_unreadable"},
      {"an SI unit that names nothing", "import.step", altered(step, R"(SI_UNIT\(\.MILLI\.,\.METRE\.\))", "SI_UNIT()"),
       3, 0, 0, "names no unit", "kernel.step_file_length_unit_unreadable"},
      {"the length unit in grams", "import.step", altered(step, R"(SI_UNIT\(\.MILLI\.,\.METRE\.\))", "SI_UNIT(.MILLI.,.GRAM.)"),
       3, 0, 0, ".GRAM.", "kernel.step_file_length_unit_unreadable"},
      {"the length unit made a mass unit", "import.step", altered(step, R"(LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE)",
                                                                 "MASS_UNIT() NAMED_UNIT(*) SI_UNIT(.KILO.,.GRAM"),
       3, 0, 0, "gives no length unit", "kernel.step_file_length_unit_unreadable"},
      {"no unit context", "import.step", altered(step, R"(GLOBAL_UNIT_ASSIGNED_CONTEXT\s*\(\([^)]*\)\))", "", true), 3, 0,
       0, "gives the shapes of its representation #10 in #345, a GEOMETRIC_REPRESENTATION_CONTEXT",
       "kernel.step_file_length_unit_unreadable"},
      {"the length unit the inch", "import.step", inch_of(step, "25.4"), 3, 3, 0, "", nullptr, 254},
      {"an inch of -25.4 mm", "import.step", inch_of(step, "-25.4"), 3, 0, 0, "-25.4",
       "kernel.step_file_length_unit_unreadable"},
      {"the IGES file as written", "import.iges", iges, 3, 3, 0, "", nullptr},
      {"a solid's shell pointer even", "import.iges", test::iges_parameter_written(iges, 186, 1, "2"), 3, 2, 1,
       "type 186", nullptr},
      {"a solid's transform pointer on no transform", "import.iges",
       test::iges_directory_field_written(iges, solids[0], 6, 1), 3, 0, 0,
       "names the solid at directory line 1 (type 186) for its transformation matrix, where only a transformation matrix "
       "(type 124) places an entity", "kernel.iges_file_transform_not_matrix"},
      {"a solid's transform pointer below 0", "import.iges", test::iges_directory_field_written(iges, solids[0], 6, -3), 3, 0, 0,
       "names directory line -3 for its transformation matrix", "kernel.iges_file_transform_not_matrix"},
      {"a solid moved 50 by a matrix a second matrix moves 50 more", "import.iges",
       test::iges_entity_placed_twice(iges, solids[0], kMoved50, kMoved50), 3, 3, 0, "", nullptr},
      {"a solid's shell placed by a matrix", "import.iges", test::iges_entity_placed(iges, iges_entries_of(iges, 514)[0], kMoved50),
       3, 2, 1, "(type 514) is placed by the transformation matrix at directory line", nullptr},
      {"a line of a solid's edge placed by a chain of matrices", "import.iges",
       test::iges_entity_placed_twice(iges, iges_entries_of(iges, 110)[0], kMoved50, kMoved50), 3, 0, 0,
       "which is itself placed by the transformation matrix at directory line", "kernel.iges_file_transform_chained"},
      {"a solid moved 1e9 along x by its matrix", "import.iges",
       test::iges_entity_placed(iges, solids[0], "1.,0.,0.,1.E9,0.,1.,0.,0.,0.,0.,1.,0."), 3, 0, 0,
       ", as its transformation matrix places it, at (1000000000, 0, 0) mm, farther from the origin than the 10000000 mm",
       "import.point_past_model_reach"},
      {"a solid's directory card traded with the next entry's", "import.iges", directory_cards_traded(iges, solids[0]),
       3, 2, 1, "type 186", nullptr},
      {"the global section cut after its sixth field", "import.iges", iges_global_kept(iges, 6), 3, 0, 0,
       "field 14 (the unit flag): the section ends after field 6", "kernel.iges_global_section_unreadable"},
      {"no global section", "import.iges", iges_global_kept(iges, 0), 3, 0, 0, "has no global section",
       "kernel.iges_file_no_global_section"},
      {"the unit flag the inch, the unit name millimetres", "import.iges", altered(iges, R"(,2,2HMM,)", ",1,2HMM,"), 3, 0,
       0, "field 15 (the unit name): the unit name \"MM\" is another unit than field 14 (the unit flag), 1,",
       "kernel.iges_global_section_unreadable"},
      {"the unit given by its name alone", "import.iges", altered(iges, R"(,2,2HMM,)", ",3,2HMM,"), 3, 3, 0, "", nullptr},
      {"the unit the inch", "import.iges", iges_global_field_written(altered(iges, R"(,2,2HMM,)", ",1,2HMM,"), 15, "4HINCH"),
       3, 3, 0, "", nullptr, 254},
      {"the unit flag millimetres, the unit name the inch", "import.iges", iges_global_field_written(iges, 15, "4HINCH"),
       3, 0, 0, "\"INCH\" is another unit than field 14 (the unit flag), 2,", "kernel.iges_global_section_unreadable"},
      {"a model space scale of 0", "import.iges", iges_global_field_written(iges, 13, "0."), 3, 0, 0,
       "field 13 (the model space scale): the model is drawn at a scale of 0.", "kernel.iges_global_section_unreadable"},
      {"a model space scale of -1", "import.iges", iges_global_field_written(iges, 13, "-1."), 3, 0, 0,
       "a scale of -1.", "kernel.iges_global_section_unreadable"},
      {"a model space scale of 1e300", "import.iges", iges_global_field_written(iges, 13, "1.E300"), 3, 0, 0,
       "a scale of 1.E300", "kernel.iges_global_section_unreadable"},
      {"a model space scale of 2", "import.iges", iges_global_field_written(iges, 13, "2."), 3, 0, 0, "a scale of 2.",
       "kernel.iges_global_section_unreadable"},
      {"letters for the bits of an integer", "import.iges", iges_global_field_written(iges, 7, "abc"), 3, 0, 0,
       "field 7 (the bits of an integer): \"abc\" is no whole number", "kernel.iges_global_section_unreadable"},
      {"a resolution of 0", "import.iges", iges_global_field_written(iges, 19, "0."), 3, 0, 0,
       "field 19 (the smallest resolution): a resolution of 0. is none", "kernel.iges_global_section_unreadable"},
      {"a resolution of -1", "import.iges", iges_global_field_written(iges, 19, "-1."), 3, 0, 0,
       "a resolution of -1.", "kernel.iges_global_section_unreadable"},
      {"a largest coordinate below 0", "import.iges", iges_global_field_written(iges, 20, "-1000."), 3, 0, 0,
       "field 20 (the largest coordinate): a largest coordinate of -1000.", "kernel.iges_global_section_unreadable"},
      {"the widest line NaN", "import.iges", iges_global_field_written(iges, 17, "NaN"), 3, 0, 0,
       "field 17 (the widest line): \"NaN\" is no finite number", "kernel.iges_global_section_unreadable"},
      {"a tessellated solid beside the B-reps", "import.step", tessellated_beside(step), 4, 3, 1,
       "#900101 TESSELLATED_SOLID: tessellated solids are not read", nullptr},
      {"its one solid tessellated", "import.step", tessellated_in_place(cylinder), 1, 0, 0,
       "The one solid in that STEP file could not be read: #15 TESSELLATED_SOLID was skipped (tessellated solids are not "
       "read)", "kernel.format_file_every_solid_skipped"},
      {"the length unit a foot of twelve inches", "import.step", foot_of(step), 3, 3, 0, "", nullptr, 3048},
      {"the length unit in lower case", "import.step",
       altered(step, R"(SI_UNIT\(\.MILLI\.,\.METRE\.\))", "si_unit(.centi.,.metre.)"), 3, 0, 0,
       "writes \"si_unit\" (#", "kernel.step_file_word_lower_case"},
      {"a representation given in a point", "import.step", representation_in_a_point(inch_of(step, "25.4")), 3, 0, 0,
       "gives the shapes of its representation #10 in #12, a CARTESIAN_POINT", "kernel.step_file_length_unit_unreadable"},
      {"two length units in one context", "import.step", two_length_units(step), 3, 0, 0, "lists two length units, #",
       "kernel.step_file_length_unit_unreadable"},
      {"a space in a solid's instance name", "import.step",
       altered(step, R"(\n#(\d+) = MANIFOLD_SOLID_BREP)", "\n# $1 = MANIFOLD_SOLID_BREP"), 3, 0, 0,
       "is not one ISO 10303-21 writes: \"# ", "kernel.step_file_statement_unread"},
      {"a string never closed", "import.step", step.substr(0, step.rfind('\'')) + step.substr(step.rfind('\'') + 1), 3, 0,
       0, "a string opened there is never closed", "kernel.step_file_statement_unread"},
      {"an exponent in lower case", "import.step",
       altered(step, R"((CARTESIAN_POINT\('[^']*',\()[^,]+)", "$01" "5.e0"), 3, 0, 0, "writes \"5.e0\" (#",
       "kernel.step_file_word_lower_case"},
      {"a number broken across two parameter lines", "import.iges", test::iges_number_broken(iges, 502), 3, 0, 0,
       "breaks a number across its parameter lines", "kernel.iges_file_number_split_across_lines"},
      {"a constructive block beside the B-reps", "import.iges",
       test::iges_entity_added(iges, "150,10.,10.,10.,0.,0.,0.,1.,0.,0.,0.,0.,1.;"), 4, 3, 1,
       "(type 150): constructive solids are not read", nullptr},
      {"its lines ended by lone CRs", "import.iges", altered(iges, "\n", "\r", true), 3, 3, 0, "", nullptr},
      {"its cards run together with no line ends", "import.iges", altered(iges, "\n", "", true), 3, 3, 0, "", nullptr},
      {"a thickened face beside the B-reps", "import.step", thickened_beside(step), 4, 3, 1,
       "#900101 THICKENED_FACE_SOLID: thickened faces are not read", nullptr},
      {"a replica of a solid beside the B-reps", "import.step", replica_beside(step), 4, 3, 1,
       "#900101 SOLID_REPLICA: solid replicas are not read", nullptr},
      {"a part's solid mapped at a scale of 2", "import.step", test::step_part_mapped(step, "2."), 3, 2, 1,
       "MANIFOLD_SOLID_BREP: it is placed by the mapped item #900000 through #900003, a "
       "CARTESIAN_TRANSFORMATION_OPERATOR_3D, at a scale of 2., where a solid comes in only at the size its file draws it",
       nullptr},
      {"a part's solid mapped 100 along x at the scale 1", "import.step", test::step_part_mapped(step, "1.", "100.,0.,0."), 3,
       3, 0, "", nullptr},
      {"a part's solid mapped by a complex operator", "import.step", complex_operator(test::step_part_mapped(step, "1.")), 3, 3,
       0, "", nullptr},
      {"a part's solid mapped by axes that mirror", "import.step", mirroring_operator(test::step_part_mapped(step, "1.")), 3, 2,
       1, "through #900003, a CARTESIAN_TRANSFORMATION_OPERATOR_3D, whose axes mirror it", nullptr},
      {"a part's solid mapped 1e9 along x", "import.step", test::step_part_mapped(step, "1.", "1.E9,0.,0."), 3, 0, 0,
       "puts a vertex of body 1 of 3 at (1000000000,", "import.point_past_model_reach"},
      {"a part's representation given in a context the file never defines", "import.step",
       altered(inch_of(step, "25.4"), R"((ADVANCED_BREP_SHAPE_REPRESENTATION\('[^']*',\([^)]*\),)#\d+\))", "$1#999999)"), 3, 0,
       0, " in #999999, which it never defines, so it says nothing of their unit", "kernel.step_file_length_unit_unreadable"},
      {"a comment inside the inch's millimetre", "import.step",
       altered(inch_of(step, "25.4"), R"(#900003 = \( LENGTH_UNIT\(\) )", "#900003 = ( LENGTH_UNIT() /* here */ "), 3, 3, 0, "",
       nullptr, 254},
      {"a solid's name and its = on two lines", "import.step",
       altered(step, R"(\n#(\d+) = MANIFOLD_SOLID_BREP)", "\n#$1\n= MANIFOLD_SOLID_BREP"), 3, 3, 0, "", nullptr},
      {"a solid moved 100 along x and scaled 2 by its matrix", "import.iges",
       test::iges_entity_placed(iges, solids[0], "2.,0.,0.,100.,0.,2.,0.,0.,0.,0.,2.,0."), 3, 3, 0, "", nullptr, 20},
      {"a solid's matrix past the directory's end", "import.iges", test::iges_directory_field_written(iges, solids[0], 6, 99999),
       3, 0, 0, "names directory line 99999 for its transformation matrix, past the",
       "kernel.iges_file_transform_past_directory"},
      {"a solid's matrix singular", "import.iges", test::iges_entity_placed(iges, solids[0], "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,0."), 3, 0,
       0, "(type 186), is singular — it flattens what it places to nothing", "kernel.iges_file_transform_singular"},
  };
  // What one road answered for a case: its reply, and for an open or a recovery the refusal its
  // failed step holds.
  const auto road = [&](const auto& c, const std::string& name, const json& reply) {
    SCOPED_TRACE(name);
    const json& said = reply["ok"] == true ? reply["result"] : reply["error"];
    std::cout << "[ figures ] " << c.what << " by " << name << ": "
              << (said.contains("skippedSolids") ? said["skippedSolids"]
                  : said.contains("skipped")     ? said["skipped"]
                                                 : said.value("message", json()))
                     .dump()
              << "\n";
    const std::string words = reply.dump();
    if (c.bodies == 0) {
      EXPECT_NE(reply["ok"], true) << reply;
      const std::string said = json(std::string(c.said)).dump();
      EXPECT_NE(words.find(said.substr(1, said.size() - 2)), std::string::npos) << reply;
      if (name.starts_with("import")) {
        EXPECT_EQ(reply["error"]["messageId"], c.message_id) << reply;
      }
      return;
    }
    ASSERT_EQ(reply["ok"], true) << reply;
    const json& result = reply["result"];
    // The import answers its counts itself; the others as doc.open does, by the import's operation.
    json counted = result;
    if (!name.starts_with("import")) {
      EXPECT_EQ(result.contains("skippedSolids"), c.skipped > 0) << result;
      counted = result.contains("skippedSolids") ? result["skippedSolids"][0]
                                                 : json{{"solidsSkipped", 0}, {"solidsInFile", c.in_file}};
      if (result.contains("skippedSolids")) {
        // An open or a recovery numbers the file's operations; a part's build, its recipe's steps
        // after doc.new.
        EXPECT_EQ(counted["operation"], name == "doc.open" || name == "doc.recover" ? 2 : 1);
      }
    }
    EXPECT_EQ(counted["solidsInFile"], c.in_file) << counted;
    EXPECT_EQ(counted["solidsSkipped"], c.skipped) << counted;
    if (c.skipped > 0) {
      const json& first = counted["skipped"][0];
      const std::string named = first.value("entity", "") + ": " + first.value("reason", "");
      EXPECT_NE(named.find(c.said), std::string::npos) << counted;
    }
    if (result.contains("bodyIds")) {
      EXPECT_EQ(result["bodyIds"].size(), c.bodies) << result;
    }
    // Every part was built 10 units tall from z = 0: at another scale it would not be.
    if (result.contains("boundingBox")) {
      EXPECT_NEAR(result["boundingBox"]["min"]["z"].get<double>(), 0.0, 1e-5) << result;
      EXPECT_NEAR(result["boundingBox"]["max"]["z"].get<double>(), c.height, 1e-5) << result;
    }
  };
  // The bodies the current document holds, and the tallest of them, each standing on z = 0 with its
  // centre of mass halfway up.
  const auto expect_bodies = [&](const auto& c) {
    EXPECT_EQ(result_of("query.tree")["bodyCount"], c.bodies);
    double tallest = 0;
    const json measured = result_of("query.mass_properties");
    for (const json& body : measured["bodies"]) tallest = std::max(tallest, 2 * body["cog"]["z"].get<double>());
    if (c.bodies > 0) EXPECT_NEAR(tallest, c.height, 1e-5);
  };
  std::vector<std::string> parts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::string_view(c.what).ends_with("as written") || (c.bytes != step && c.bytes != iges))
        << "no alteration made";
    // A document whose recipe is the one import, as the file would hold it.
    const std::string part = (files.path() / ("part" + std::to_string(parts.size()) + ".kelvo")).string();
    parts.push_back(part);
    const json operations = {{{"command", "doc.new"}, {"args", json::object()}},
                             {{"command", c.command}, {"args", {{"content", base64url_encode(c.bytes)}, {"name", "parts"}}}}};
    test::write_text(part, json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", operations}}.dump());
    ok("doc.new");
    road(c, "import", import(c.command, c.bytes));
    ok("doc.new");
    const std::string file = (files.path() / (c.command == std::string("import.step") ? "file.step" : "file.igs")).string();
    test::write_text(file, c.bytes);
    road(c, "import by path", ask(c.command, {{"path", file}}));
    json opened = ask("doc.open", {{"path", part}});
    if (opened["ok"] == true && opened["result"].contains("failedSteps")) {
      opened = {{"ok", false}, {"error", opened["result"]["failedSteps"][0]["refusal"]}};
    } else if (opened["ok"] == true) {
      expect_bodies(c);
    }
    road(c, "doc.open", opened);
    ok("doc.new");
    road(c, "assembly.insert_component", ask("assembly.insert_component", {{"path", part}}));
    ok("doc.new");
    ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    ok("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Block"}});
    road(c, "assembly.replace_component", ask("assembly.replace_component", {{"occurrence", "oc:1"}, {"path", part}}));
    ok("doc.new");
    road(c, "body.derive", ask("body.derive", {{"path", part}}));
  }
  // And a recovery: a core that had each document open in a tab of its own is killed, and its
  // recording brings every one back as the open did.
  const json recovered = recovered_after([&](test::WsClient& on) {
    for (const std::string& part : parts) {
      ok(on, "doc.new", {{"keepCurrent", true}});
      ok(on, "doc.open", {{"path", part}});
    }
  });
  const std::size_t back = each_recovered_part(recovered, std::size(cases), [&](std::size_t i, const json& document) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    if (document.contains("failedSteps")) {
      road(c, "doc.recover", {{"ok", false}, {"error", document["failedSteps"][0]["refusal"]}});
      return;
    }
    road(c, "doc.recover", {{"ok", true}, {"result", document}});
    expect_bodies(c);
  });
  EXPECT_EQ(back, parts.size());
}

}  // namespace
}  // namespace kelvo::e2e
