// query.shape_search on the real kelvo-core: saved parts ranked against an open one, the shape
// index answering unchanged files, files that would write or do not rebuild skipped without a
// trace, and the refusals of the probe and the paths.
#include <gtest/gtest.h>

#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class ShapeSearch : public CoreSession {
protected:
  void SetUp() override { start(core_binary(), {{"KELVO_SHAPE_INDEX", index_file.string()}}); }

  // A document of one box saved as `name` in the folder; its path.
  fs::path save_box(const std::string& name, double width, double depth, double height) {
    result_of("doc.new");
    result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}});
    const fs::path path = parts / name;
    result_of("doc.save", {{"path", path.string()}});
    return path;
  }

  // The saved box file with one more record in its recipe.
  fs::path with_record(const fs::path& from, const std::string& name, json record) {
    json file = json::parse(test::read_text(from));
    file["operations"].push_back(std::move(record));
    const fs::path path = parts / name;
    test::write_text(path, file.dump());
    return path;
  }

  json search(json args) { return unchanged_result("query.shape_search", std::move(args)); }

  std::set<std::string> folder_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(parts)) names.insert(entry.path().string());
    return names;
  }

  TempDir files;
  fs::path parts = files / "Parts";
  fs::path index_file = files / "index" / "shape-index.json";
};

const json& match_of(const json& result, const fs::path& path) {
  for (const json& match : result["matches"]) {
    if (match["path"] == path.string()) return match;
  }
  ADD_FAILURE() << "no match from " << path << ": " << result;
  static const json none = json::object();
  return none;
}

TEST_F(ShapeSearch, SavedPartsRankByShapeAndUnchangedFilesComeFromTheIndex) {
  fs::create_directories(parts);
  const fs::path small = save_box("cube10.kelvo", 10, 10, 10);
  const fs::path big = save_box("cube30.kelvo", 30, 30, 30);
  const fs::path bar = save_box("bar.kelvo", 100, 10, 10);
  result_of("doc.new");
  result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
  const std::set<std::string> before = folder_files();

  const json args = {{"body", "bd:1"}, {"paths", {parts.string()}}};
  const json first = search(args);
  EXPECT_EQ(first["body"], "bd:1");
  EXPECT_EQ(first["units"], "mm");
  EXPECT_GT(first["size"].get<double>(), 10);
  EXPECT_EQ(first["filesSearched"], 3);
  EXPECT_EQ(first["filesFromIndex"], 0);
  EXPECT_EQ(first["compared"], 3);
  EXPECT_EQ(first["skipped"], json::array());
  EXPECT_EQ(first["notCompared"], json::array());
  ASSERT_EQ(first["matches"].size(), 3u) << first;
  EXPECT_EQ(first["matches"][2]["path"], bar.string());
  for (const auto& [path, ratio] : {std::pair{small, 0.5}, {big, 1.5}}) {
    const json& cube = match_of(first, path);
    EXPECT_LT(cube["distance"].get<double>(), 0.001) << cube;
    EXPECT_NEAR(cube["sizeRatio"].get<double>(), ratio, 0.01) << cube;
    EXPECT_EQ(cube["body"], "bd:1");
    EXPECT_EQ(cube["name"], "Box1");
  }
  EXPECT_NEAR(match_of(first, bar)["distance"].get<double>(), 0.27, 0.03);

  const json again = search(args);
  EXPECT_EQ(again["filesFromIndex"], 3);
  EXPECT_EQ(again["matches"], first["matches"]);
  // A file written since is the one rebuilt.
  fs::last_write_time(big, fs::last_write_time(big) + std::chrono::seconds(5));
  const json touched = search(args);
  EXPECT_EQ(touched["filesFromIndex"], 2);
  EXPECT_EQ(touched["matches"], first["matches"]);

  const json one = search({{"body", "bd:1"}, {"paths", {parts.string()}}, {"limit", 1}});
  EXPECT_EQ(one["compared"], 3);
  ASSERT_EQ(one["matches"].size(), 1u);
  EXPECT_EQ(one["matches"][0], first["matches"][0]);

  // The index is the search's one write.
  EXPECT_EQ(folder_files(), before);
  const json index = json::parse(test::read_text(index_file));
  ASSERT_EQ(index["files"].size(), 3u);
  EXPECT_EQ(index["files"][0]["path"], big.string());
  EXPECT_EQ(index["files"][0]["scheme"],
            "d2 1024 32 3 7b3e91d4a65f2c08 mesh 0.005 0.01 20 build " + result_of("query.version")["id"].get<std::string>());
}

TEST_F(ShapeSearch, FilesThatWouldWriteOrDoNotRebuildAreSkippedAndTheOthersSearched) {
  fs::create_directories(parts);
  const fs::path cube = save_box("cube.kelvo", 10, 10, 10);
  const json box_record = json::parse(test::read_text(cube))["operations"].back();
  json writes = box_record;
  writes["command"] = "export.stl";
  writes["args"] = {{"path", (parts / "leak.stl").string()}};
  const fs::path exporting = with_record(cube, "exporting.kelvo", writes);
  json calibrates = box_record;
  calibrates["command"] = "core.set_fit_calibration";
  calibrates["args"] = json::object();
  const fs::path calibrating = with_record(cube, "calibrating.kelvo", calibrates);
  json unknown = box_record;
  unknown["command"] = "body.unheard_of";
  const fs::path unknowing = with_record(cube, "unknown.kelvo", unknown);
  const fs::path damaged = parts / "damaged.kelvo";
  test::write_text(damaged, "{\"kelvo\": 1, \"operations\": [");
  json nothing = json::parse(test::read_text(cube));
  nothing["operations"] = json::array();
  const fs::path empty = parts / "empty.kelvo";
  test::write_text(empty, nothing.dump());
  result_of("doc.new");
  result_of("body.sphere", {{"radius", 5}});

  const json result = search({{"body", "bd:1"}, {"paths", {parts.string()}}});
  EXPECT_EQ(result["filesSearched"], 1);
  ASSERT_EQ(result["matches"].size(), 1u) << result;
  EXPECT_EQ(result["matches"][0]["path"], cube.string());
  std::map<std::string, json> skipped;
  for (const json& entry : result["skipped"]) skipped[entry["path"]] = entry;
  ASSERT_EQ(skipped.size(), 5u) << result;
  for (const auto& [path, command] : {std::pair{exporting, "export.stl"}, {calibrating, "core.set_fit_calibration"},
                                      {unknowing, "body.unheard_of"}}) {
    const json& entry = skipped[path.string()];
    EXPECT_EQ(entry["reason"], "doesNotReplay") << entry;
    EXPECT_EQ(entry["messageId"], "shape_search_skip.does_not_replay") << entry;
    const std::string message = entry["message"];
    EXPECT_TRUE(message.starts_with("It does not rebuild in this build (")) << message;
    EXPECT_NE(message.find(command), std::string::npos) << message;
    EXPECT_EQ(entry["messageArgs"]["failure"]["message"].get<std::string>() + ").",
              message.substr(std::string("It does not rebuild in this build (").size()));
  }
  EXPECT_EQ(skipped[damaged.string()]["reason"], "unreadable");
  EXPECT_EQ(skipped[damaged.string()]["messageId"], "docfile.not_json");
  EXPECT_TRUE(skipped[damaged.string()]["message"].get<std::string>().starts_with("That file is not valid JSON"));
  EXPECT_EQ(skipped[empty.string()], json({{"path", empty.string()},
                                          {"reason", "doesNotReplay"},
                                          {"message", "It does not rebuild in this build (it records no operations)."},
                                          {"messageId", "shape_search_skip.no_operations"}}));
  EXPECT_FALSE(fs::exists(parts / "leak.stl"));
  // Skipped files are never indexed: only the cube is.
  EXPECT_EQ(json::parse(test::read_text(index_file))["files"].size(), 1u);
}

TEST_F(ShapeSearch, TheOpenDocumentsOtherBodiesAndASavedTwinAreRanked) {
  result_of("doc.new");
  result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
  result_of("body.subdiv_box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  result_of("body.sphere", {{"radius", 5}});
  const json alone = search({{"body", "bd:1"}});
  EXPECT_EQ(alone["compared"], 1);
  EXPECT_EQ(alone["matches"][0]["path"], nullptr);
  EXPECT_EQ(alone["matches"][0]["body"], "bd:3");
  EXPECT_EQ(alone["notCompared"], json::array({{{"path", nullptr}, {"body", "bd:2"}, {"reason", "representation"}}}));
  EXPECT_EQ(alone["filesSearched"], 0);

  fs::create_directories(parts);
  const fs::path twin = parts / "twin.kelvo";
  result_of("doc.save", {{"path", twin.string()}});
  const json both = search({{"body", "bd:1"}, {"paths", {twin.string()}}});
  EXPECT_EQ(both["compared"], 3);
  ASSERT_EQ(both["matches"].size(), 3u);
  EXPECT_EQ(both["matches"][0]["path"], twin.string());
  EXPECT_EQ(both["matches"][0]["body"], "bd:1");
  EXPECT_EQ(both["matches"][0]["distance"], 0);
  // The sphere here and its twin there: the open document's first.
  EXPECT_EQ(both["matches"][1]["path"], nullptr);
  EXPECT_EQ(both["matches"][2]["path"], twin.string());
  EXPECT_EQ(both["matches"][2]["distance"], both["matches"][1]["distance"]);
  EXPECT_EQ(both["notCompared"].size(), 2u);
  EXPECT_EQ(both["notCompared"][1], json({{"path", twin.string()}, {"body", "bd:2"}, {"reason", "representation"}}));
}

TEST_F(ShapeSearch, TheProbeAndThePathsAreRefusedBeforeAnythingIsRead) {
  EXPECT_EQ(error_of("query.shape_search", {{"body", "bd:1"}})["code"], "NO_DOCUMENT");
  fs::create_directories(parts / "many");
  for (int i = 0; i < 1001; ++i) test::write_text(parts / "many" / ("p" + std::to_string(i) + ".kelvo"), "");
  test::write_text(parts / "notes.txt", "notes");
  // A file the index does not answer is weighed by its size, before anything of it is read.
  fs::create_directories(parts / "big");
  test::write_text(parts / "big" / "huge.kelvo", "");
  fs::resize_file(parts / "big" / "huge.kelvo", 65u << 20);
  // A small file of many records is weighed by them once read, before any is replayed.
  fs::create_directories(parts / "records");
  const fs::path saved = save_box("records/saved.kelvo", 1, 1, 1);
  json many_records = json::parse(test::read_text(saved));
  const json record = many_records["operations"][0];
  many_records["operations"] = json::array();
  for (int i = 0; i < 10001; ++i) many_records["operations"].push_back(record);
  test::write_text(saved, many_records.dump());
  result_of("doc.new");
  result_of("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
  result_of("body.helix", {{"turns", 3}, {"pitch", 2}, {"radius", 5}});
  result_of("body.subdiv_box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  const std::string notes = (parts / "notes.txt").string();
  const std::string missing = (parts / "missing").string();
  expect_refusals(
      "query.shape_search",
      {
          {"no such body", {{"body", "bd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}},
          {"no body id", {{"body", "box"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "box"}}, json::array()},
          {"a wire probe", {{"body", "bd:2"}}, "INVALID_ARGUMENT", "wire_body.shape_search", {{"id", "bd:2"}}, {"bd:2"},
           "wire_body_hint.shape_search"},
          {"a subdivision probe", {{"body", "bd:3"}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {"bd:3"},
           "not_exact_hint.subdiv"},
          {"an empty path", {{"body", "bd:1"}, {"paths", {"", "Parts"}}}, "INVALID_ARGUMENT", "shape_search.path_empty",
           json::object()},
          {"a relative path", {{"body", "bd:1"}, {"paths", {"Parts"}}}, "INVALID_ARGUMENT",
           "shape_search.path_relative", {{"path", "Parts"}}},
          {"not a document", {{"body", "bd:1"}, {"paths", {notes}}}, "INVALID_ARGUMENT", "shape_search.not_kelvo",
           {{"path", notes}}},
          {"nothing there", {{"body", "bd:1"}, {"paths", {missing}}}, "INVALID_PATH", "shape_search.file_folder",
           {{"path", missing}}, json::array()},
          {"too many files", {{"body", "bd:1"}, {"paths", {(parts / "many").string()}}}, "INVALID_ARGUMENT",
           "shape_search.too_many_files", {{"limit", 1000}}},
          {"more than one search reads", {{"body", "bd:1"}, {"paths", {(parts / "big").string()}}}, "INVALID_ARGUMENT",
           "shape_search.too_much_to_read", {{"files", 1}, {"bytes", 65 << 20}, {"limit", 64 << 20}}},
          {"more than one search rebuilds", {{"body", "bd:1"}, {"paths", {(parts / "records").string()}}},
           "INVALID_ARGUMENT", "shape_search.too_much_to_rebuild", {{"files", 1}, {"records", 10001}, {"limit", 10000}}},
          {"a limit of none", {{"body", "bd:1"}, {"limit", 0}}, "SCHEMA_VALIDATION_FAILED"},
          {"a limit past 100", {{"body", "bd:1"}, {"limit", 101}}, "SCHEMA_VALIDATION_FAILED"},
          {"more than 50 paths", {{"body", "bd:1"}, {"paths", std::vector<std::string>(51, notes)}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // A whole disk is refused as soon as its walk passes 100000 entries or 1000 documents, whichever
  // comes first on this machine, never after minutes of walking and rebuilding.
  const json disk = error_of("query.shape_search", {{"body", "bd:1"}, {"paths", {"/"}}});
  EXPECT_EQ(disk["code"], "INVALID_ARGUMENT");
  EXPECT_TRUE(disk["messageId"] == "shape_search.too_many_entries" || disk["messageId"] == "shape_search.too_many_files")
      << disk;
  const json too_many = error_of("query.shape_search", {{"body", "bd:1"}, {"paths", {(parts / "many").string()}}});
  EXPECT_EQ(too_many["details"], json({{"limit", 1000}}));
  EXPECT_EQ(too_many["message"], "There are more than 1000 .kelvo files under paths, and a search reads each one.");
  EXPECT_EQ(error_of("query.shape_search", {{"body", "bd:1"}, {"paths", {"Parts"}}})["message"],
            "paths must be absolute, and \"Parts\" is not.");
  EXPECT_FALSE(fs::exists(index_file));
}

}  // namespace
}  // namespace kelvo
