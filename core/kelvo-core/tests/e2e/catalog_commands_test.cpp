// The catalog queries on the real kelvo-core over its WebSocket: the shipped tables as listed, the
// user's overlay files laid over them at start-up with every bad entry reported on the console and
// in the log, and overlay paths that are no files at all.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The order is relied on: one test compares the answers with an array of earlier ones by position.
const char* const catalog_queries[] = {"query.hole_standards", "query.sheet_sizes", "query.design_rules"};

// The JSON object hands out its keys in alphabetical order, so the expected lists are sorted and
// say nothing about the order in which the core wrote them.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Returns a reference into rows, so the caller must keep the table alive while using the result.
const json& find_id(const json& rows, const std::string& id) {
  for (const json& row : rows) {
    if (row["id"] == id) return row;
  }
  // ADD_FAILURE records the miss but does not leave the function, so a reference still has to be
  // returned. The static null outlives the call, which a local one would not.
  static const json none;
  ADD_FAILURE() << "no row " << id;
  return none;
}

// Every source of a standard, its sizes and their threads.
std::set<std::string> sources_in(const json& standard) {
  // A set folds repeats together, so comparing it with a single name proves that the standard, its
  // sizes and their threads all carry that one source.
  std::set<std::string> sources{standard["source"].get<std::string>()};
  for (const json& size : standard["sizes"]) {
    sources.insert(size["source"].get<std::string>());
    // Some sizes have no threads, as the inserts and bearings may not; the empty default lets the
    // loop pass over them.
    for (const json& thread : size.value("threads", json::array())) sources.insert(thread["source"].get<std::string>());
  }
  return sources;
}

// Tests read the catalogs through answer() from a core they launch themselves. A test that needs
// overlays must have the files in place before launch(), because the tables are put together at
// start-up and the console and log are checked for what that reported.
class CatalogCommands : public CoreSession {
protected:
  // The core object exists before it is launched, so a test can write into its data folder first.
  // A test that needs its own environment replaces the object.
  CatalogCommands() { core = std::make_unique<Core>(); }

  // A catalog query's result: read-only, so it sends no events.
  json answer(const std::string& command, json args = json::object()) {
    json reply = ok(command, std::move(args));
    EXPECT_FALSE(reply.contains("events")) << command;
    return reply["result"];
  }
};

TEST_F(CatalogCommands, TheShippedTables) {
  launch();
  // Stored by value on purpose: answer() returns a temporary, and a reference into it would dangle
  // after this line, along with the row references taken below.
  const json standards = answer("query.hole_standards")["standards"];
  // Each entry holds the id, the kind and the number of sizes. The order is part of the check,
  // because later lines pick standards by position.
  const std::vector<std::tuple<std::string, std::string, std::size_t>> expected = {
      {"iso_metric", "fastener", 14}, {"ansi_inch", "fastener", 13}, {"heat_set_metric", "insert", 6},
      {"self_tapping_metric", "pilot", 7}, {"bearing_deep_groove", "bearing", 14}};
  ASSERT_EQ(standards.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json& standard = standards[i];
    EXPECT_EQ(standard["id"], std::get<0>(expected[i]));
    EXPECT_EQ(standard["kind"], std::get<1>(expected[i]));
    EXPECT_EQ(standard["sizes"].size(), std::get<2>(expected[i]));
    EXPECT_EQ(standard["version"], 1);
    EXPECT_EQ(sources_in(standard), std::set<std::string>{"built-in"}) << standard["id"];
  }
  EXPECT_EQ(keys_of(standards[0]), (std::vector<std::string>{"id", "kind", "label", "sizes", "source", "version"}));

  const json& m16 = standards[0]["sizes"][0];
  EXPECT_EQ(m16["id"], "M1.6");
  // The exact key list shows that parts a size does not have, such as a counterbore here, are left
  // out and not sent as null. M14 below shows the same with one part present and two absent.
  EXPECT_EQ(keys_of(m16), (std::vector<std::string>{"clearance", "id", "label", "nominalDiameter", "source", "threads"}));
  EXPECT_EQ(m16["threads"].size(), 1u);
  const json& m14 = find_id(standards[0]["sizes"], "M14");
  EXPECT_TRUE(m14.contains("counterbore"));
  EXPECT_FALSE(m14.contains("countersink"));
  EXPECT_FALSE(m14.contains("hardware"));
  EXPECT_EQ(keys_of(standards[1]["sizes"][0]["hardware"]), (std::vector<std::string>{"hexNut", "socketHeadCapScrew"}));
  const json& number10 = find_id(standards[1]["sizes"], "#10")["threads"][0];
  EXPECT_EQ(number10["id"], "#10-24");
  // Comparing the printed text pins the rounding as well: 24 threads an inch give 25.4 / 24 =
  // 1.0583333..., written with six decimals.
  EXPECT_EQ(number10["pitch"].dump(), "1.058333");
  for (const json& insert : standards[2]["sizes"]) {
    EXPECT_TRUE(insert.contains("outerDiameter")) << insert["id"];
    EXPECT_FALSE(insert.contains("boss")) << insert["id"];
  }
  for (const json& pilot : standards[3]["sizes"]) {
    EXPECT_TRUE(pilot.contains("boss") && pilot.contains("minEngagement")) << pilot["id"];
  }
  EXPECT_EQ(find_id(standards[3]["sizes"], "3")["pilotDiameter"].dump(), "2.4");
  // The label's 8 x 22 x 7 must agree with bore, outer diameter and width.
  EXPECT_EQ(find_id(standards[4]["sizes"], "608"),
            json::parse(R"j({"bore":8.0,"id":"608","label":"608 (8 x 22 x 7)","outerDiameter":22.0,"source":"built-in",
              "standardRef":"ISO 15 radial bearings, boundary dimensions: d the bore, D the outside diameter, B the width",
              "width":7.0})j"));

  const json sheets = answer("query.sheet_sizes");
  EXPECT_EQ(sheets["version"], 1);
  const json& sizes = sheets["sizes"];
  ASSERT_EQ(sizes.size(), 10u);
  EXPECT_EQ(sizes[0], json::parse(R"({"id":"iso-a4","label":"A4","longEdge":297.0,"ref":"ISO 216:2007, A series",
                                      "series":"iso-a","shortEdge":210.0})"));
  EXPECT_EQ(keys_of(sizes[0]), (std::vector<std::string>{"id", "label", "longEdge", "ref", "series", "shortEdge"}));
  EXPECT_EQ(sizes[9]["id"], "ansi-e");
  // Stops one short of the end because the body also looks at the next sheet.
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    EXPECT_LT(sizes[i]["shortEdge"], sizes[i]["longEdge"]) << sizes[i]["id"];
    // Within a series, sheets run from small to large and each one's long edge is the next one's
    // short edge: A4 is 210 x 297, so the sheet after it has a short edge of 297. Where the series
    // changes, the rule does not apply.
    if (sizes[i]["series"] == sizes[i + 1]["series"]) {
      EXPECT_EQ(sizes[i]["longEdge"], sizes[i + 1]["shortEdge"]);
    }
  }

  const json design = answer("query.design_rules");
  EXPECT_EQ(design["version"], 1);
  std::vector<std::string> ids;
  for (const json& rule : design["rules"]) {
    ids.push_back(rule["id"]);
    EXPECT_EQ(rule["source"], "built-in");
  }
  // The order is fixed as well as the content; the overlay test finds shipped rules at positions 1
  // and 4 of this list.
  EXPECT_EQ(ids, (std::vector<std::string>{"general-sketch-fully-constrained", "fdm-0.4mm-wall", "fdm-0.4mm-overhang",
                                           "fdm-0.4mm-fit", "fdm-0.6mm-wall", "fdm-0.6mm-overhang", "fdm-0.6mm-fit",
                                           "resin-msla-wall", "cnc-3axis-wall"}));
  EXPECT_EQ(design["rules"][0],
            json::parse(R"({"category":"sketch","id":"general-sketch-fully-constrained","label":"Sketch is fully constrained",
              "maxDof":0,"profile":"general","ref":"a fully constrained sketch has zero degrees of freedom; anything above it can move when a parameter changes, so the drawing has not finished saying what it means",
              "severity":"info","source":"built-in"})"));
  EXPECT_EQ(keys_of(design["rules"][1]), (std::vector<std::string>{"category", "id", "label", "minThickness", "profile",
                                                                   "ref", "severity", "source"}));

  // The same with a document open: none of them looks at it.
  const json before[] = {standards, sheets, design};
  // Opened only now, after the three answers were taken without a document.
  EXPECT_EQ(call(*client, "new", "doc.new")["ok"], true);
  for (std::size_t i = 0; i < std::size(catalog_queries); ++i) {
    const json now = answer(catalog_queries[i]);
    // The first saved answer holds just the standards array and the other two hold the whole
    // result, so the first has to be unwrapped before comparing.
    EXPECT_EQ(i == 0 ? now["standards"] : now, before[i]) << catalog_queries[i];
  }
  // Without overlay files, start-up must have nothing to report.
  EXPECT_EQ(core->err().find("Ignoring"), std::string::npos) << core->err();
}

// Runs the same checks on each query: a stray argument is refused by name, and the command list
// describes the query as read-only.
TEST_F(CatalogCommands, TheyTakeNoArgumentsAndSayWhatTheyAre) {
  launch();
  for (const char* command : catalog_queries) {
    SCOPED_TRACE(command);
    json refused = call(*client, "bad", command, {{"id", "x"}});
    EXPECT_EQ(refused["ok"], false);
    const json& error = refused["error"];
    EXPECT_EQ(error["code"], "SCHEMA_VALIDATION_FAILED");
    EXPECT_EQ(error["messageId"], "schema_refusal.failed");
    EXPECT_EQ(error["message"], std::string(command) + ": id is not a known argument of this command.");
    EXPECT_EQ(error["hintId"], "schema_refusal.takes_nothing.hint");

    // The filter is the full command name, so exactly one entry must come back.
    json listed = answer("query.commands", {{"filter", command}})["commands"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["readOnly"], true);
    // With no properties and additionalProperties false, the schema itself turns away any
    // argument, which is the refusal checked above.
    EXPECT_EQ(listed[0]["schema"], json::parse(R"({"additionalProperties":false,"properties":{},"type":"object"})"));
    const std::string summary = listed[0]["summary"];
    EXPECT_TRUE(summary.ends_with("It says nothing about the open document and never fails.")) << summary;
  }
}

TEST_F(CatalogCommands, OverlayFilesLaidOverTheShippedRows) {
  fs::create_directories(core->data_folder());
  // The bare 7 sits at index 1 between two good entries, so the test sees both that it is reported
  // and that the entry after it still applies. The M3 entry gives only one clearance, to show what
  // happens to the values it leaves out.
  test::write_text(core->data_folder() / "hole-standards.json", R"({"version": 1, "standards": [
      {"id": "iso_metric", "sizes": [{"id": "M3", "clearance": {"close": 3.3}}]},
      7,
      {"id": "unf", "label": "UNF", "version": 1, "sizes": [
        {"id": "#10", "label": "#10", "nominalDiameter": 4.826, "clearance": {"close": 5.2, "normal": 5.6, "loose": 6},
         "threads": [{"id": "#10-32", "label": "#10-32 UNF", "pitch": 0.79375, "tapDrill": 4.0386}]}]}]})");
  // The three rules cover three cases: a shipped id with a new value and no label, a second
  // shipped id, and an id that is not shipped.
  test::write_text(core->data_folder() / "design-rules.json", R"({"version": 1, "rules": [
      {"id": "fdm-0.4mm-wall", "profile": "fdm-0.4mm", "category": "thickness", "severity": "critical",
       "minThickness": 0.45},
      {"id": "fdm-0.6mm-wall", "label": "FDM 0.6 mm nozzle: wall thinner than one extrusion", "profile": "fdm-0.6mm",
       "category": "thickness", "severity": "critical", "minThickness": 0.6,
       "ref": "one 0.6 mm extrusion width; a wall thinner than the nozzle is not sliced at all, so the geometry silently leaves the print rather than printing badly"},
      {"id": "sls-nylon-wall", "profile": "sls-nylon", "category": "thickness", "severity": "warning",
       "minThickness": 0.7}]})");
  launch();

  const fs::path holes = core->data_folder() / "hole-standards.json";
  const std::string warning = holes.string() +
                              ": Ignoring standards[1]: it is not an object. Every other entry in the overlay still "
                              "applies.";
  // The same sentence is looked for twice, on the console behind the program's name and in the log
  // behind the level and the process id. Index 1 in the text is the bare 7.
  EXPECT_NE(core->err().find("kelvo-core: " + warning + "\n"), std::string::npos) << core->err();
  EXPECT_NE(core->log().find("WARN  core[" + std::to_string(core->pid()) + "] id=- " + warning), std::string::npos)
      << core->log();

  const json standards = answer("query.hole_standards")["standards"];
  // Five shipped standards and the new one make six; the rejected entry takes no place.
  ASSERT_EQ(standards.size(), 6u);
  const json& iso = standards[0];
  EXPECT_EQ(iso["source"], "built-in, overridden");
  // Sizes are merged field by field: close comes from the overlay as 3.3, while normal keeps the
  // shipped 3.4. The source mark follows the same levels, so the standard and M3 say overridden,
  // while M3's thread and the untouched M4 remain built-in.
  const json& m3 = find_id(iso["sizes"], "M3");
  EXPECT_EQ(m3["source"], "built-in, overridden");
  EXPECT_EQ(m3["clearance"]["close"], 3.3);
  EXPECT_EQ(m3["clearance"]["normal"], 3.4);
  EXPECT_EQ(m3["threads"][0]["source"], "built-in");
  EXPECT_EQ(find_id(iso["sizes"], "M4")["source"], "built-in");
  EXPECT_EQ(standards[1]["source"], "built-in");
  EXPECT_EQ(standards[5]["id"], "unf");
  EXPECT_EQ(sources_in(standards[5]), std::set<std::string>{"user"});
  // The overlay gave no standardRef for this clearance, so the core fills in a text that tells the
  // reader whose numbers they are.
  EXPECT_EQ(standards[5]["sizes"][0]["clearance"]["standardRef"],
            "Your own hole-standards.json, which names no published standard for these numbers. Add a standardRef "
            "beside them to name your own source.");

  const json rules = answer("query.design_rules")["rules"];
  // Nine shipped rules and one new one; the overridden rule keeps its place at index 1, and the
  // new one goes to the end.
  ASSERT_EQ(rules.size(), 10u);
  EXPECT_EQ(rules[1]["id"], "fdm-0.4mm-wall");
  EXPECT_EQ(rules[1]["source"], "built-in, overridden");
  EXPECT_EQ(rules[1]["minThickness"], 0.45);
  // The overlay's rule has no label, so its id stands in for one.
  EXPECT_EQ(rules[1]["label"], "fdm-0.4mm-wall");
  // The overlay names this rule too, yet it is still marked built-in, so being named in an overlay
  // is not enough to count as overridden.
  EXPECT_EQ(rules[4]["source"], "built-in");
  EXPECT_EQ(rules[9]["id"], "sls-nylon-wall");
  EXPECT_EQ(rules[9]["source"], "user");
}

// A folder or a FIFO where an overlay should be never holds start-up up; the quiet switch keeps the
// console clear, and the log still says what was ignored. Safe mode reads the overlays too.
TEST_F(CatalogCommands, OverlayPathsThatAreNoFiles) {
  test::TempDir places;
  const fs::path fifo = places / "materials.json";
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // here ever does. A core that simply opened the path would hang at start-up.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = places / "rules";
  fs::create_directories(folder);
  const fs::path broken = places / "design.json";
  // The file is valid JSON and its one rule lacks only the profile, so the entry is turned down
  // and not the file.
  test::write_text(broken, "{\"version\": 1, \"rules\": [{\"id\": \"fdm-0.4mm-wall\", \"minThickness\": 0.45}]}");
  // Each path is handed over by its own variable, so these overlays need not lie in the data
  // folder.
  const std::map<std::string, std::string> env = {{"KELVO_MATERIALS_FILE", fifo.string()},
                                                  {"KELVO_SHEET_METAL_RULES_FILE", folder.string()},
                                                  {"KELVO_DESIGN_RULES_FILE", broken.string()}};
  const std::string lines[] = {
      fifo.string() + " could not be read, so every material is the shipped one. Check its permissions, or delete it.",
      folder.string() + " could not be read, so every rule is the shipped one. Check its permissions, or delete it.",
      broken.string() + ": Ignoring fdm-0.4mm-wall: it names no `profile`, and a rule belongs to the process profile "
                        "it is written for. Every other entry in the overlay still applies.",
  };

  core = std::make_unique<Core>(env);
  launch();
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = core->err().find("kelvo-core: " + line + "\n", at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << core->err();
    // The next search begins where this line was found, so the messages must appear in the order
    // of the array. After a miss, at is npos and the remaining searches fail as well.
    at = found;
  }
  // The shipped 0.4 stands; the ignored entry's 0.45 did not slip through.
  EXPECT_EQ(answer("query.design_rules")["rules"][1]["minThickness"], 0.4);

  // A new object is needed because the first one's console output already holds the warnings that
  // must be absent here.
  core = std::make_unique<Core>(env);
  launch({"-q", "--safe-mode"});
  EXPECT_EQ(core->err().find("could not be read"), std::string::npos) << core->err();
  EXPECT_EQ(core->err().find("Ignoring"), std::string::npos) << core->err();
  // Only presence is checked in the log, not order, and the text before each message is left open.
  for (const std::string& line : lines) EXPECT_NE(core->log().find(line), std::string::npos) << line;
  // All nine shipped rules remain: an ignored entry neither removes the rule it names nor adds
  // another.
  EXPECT_EQ(answer("query.design_rules")["rules"].size(), 9u);
}

}  // namespace
}  // namespace kelvo
