// A file keeps the parameters its recipe leaves beside its operations, and opening it replays the
// recipe once against them: every record runs once whatever parameter changes the recipe holds
// after the features that read them, the model is the one the file's records make, and its undo
// still takes back the last of those changes. A file without them, or whose table its records no
// longer leave, opens the long way to the same model.
#include <filesystem>

#include "pipeline/timeline_entry.hpp"
#include "test_support.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::TimelineFixture;

struct SavedParameters : TimelineFixture {
  // The recipe: `wide` made, a box of that size and one grown after it, then `wide` set to each
  // of `sets` in turn.
  void build_with_sets(const std::vector<std::string>& sets) {
    std::vector<journal::Record> records{record("param.create", {{"name", "wide"}, {"expression", "10"}}), box(5),
                                         record("body.test_box", {{"size", 10}, {"expressions", {{"size", "wide"}}}}),
                                         grow("bd:2", 1)};
    for (const std::string& value : sets) records.push_back(record("param.set", {{"name", "wide"}, {"expression", value}}));
    build(records);
  }

  // The file's text, saved from the fixture's document.
  std::string saved_text() {
    const std::filesystem::path file = folder / "part.kelvo";
    const Outcome saved = run_in_process(session, registry, first, "doc.save", {{"path", file.string()}});
    EXPECT_TRUE(saved.ok) << saved.error.message;
    return kelvo::test::read_text(file);
  }

  // The model a fresh session opens from the text, and how many of the test handlers it ran.
  std::pair<json, std::uint64_t> opened(const std::string& text, Session& fresh) {
    const std::filesystem::path file = folder / "opened.kelvo";
    kelvo::test::write_text(file, text);
    fresh.rebuild_cache = std::make_shared<RebuildCache>();
    const std::uint64_t before = runs.total();
    const Outcome opened = run_in_process(fresh, registry, first, "doc.open", {{"path", file.string()}});
    EXPECT_TRUE(opened.ok) << opened.error.message;
    EXPECT_FALSE(opened.result.contains("firstFailure")) << opened.result;
    json model = kelvo::test::model_summary(fresh.documents.front());
    model.erase("documentId");
    return {std::move(model), runs.total() - before};
  }

  kelvo::test::TempDir folder;
};

json with_parameters(const std::string& text, json parameters) {
  json file = json::parse(text);
  if (parameters.is_null()) {
    file.erase("parameters");
  } else {
    file["parameters"] = std::move(parameters);
  }
  return file;
}

TEST_F(SavedParameters, AFileOpensInOneRunOfEachRecordWhateverParameterChangesItHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> sets;
  };
  for (const Case& c : std::vector<Case>{{"as created", {}}, {"set once", {"12"}}, {"set three times", {"11", "14", "12"}}}) {
    SCOPED_TRACE(c.name);
    build_with_sets(c.sets);
    const json live_bodies = model()["bodies"];
    const std::string text = saved_text();
    EXPECT_EQ(json::parse(text)["parameters"],
              json::parse(R"([{"expression": ")" + (c.sets.empty() ? std::string("10") : c.sets.back()) +
                          R"(", "kind": "length", "name": "wide"}])"));

    Session fresh;
    const auto [model, ran] = opened(text, fresh);
    EXPECT_EQ(ran, 3u) << "each of the box, the box that reads wide, and the grow once";
    EXPECT_EQ(model["bodies"], live_bodies);
    // The same file as a build that kept no parameters wrote it opens the long way, to the same model.
    Session older;
    const auto [long_way, long_ran] = opened(with_parameters(text, nullptr).dump(), older);
    EXPECT_EQ(model, long_way);
    if (!c.sets.empty()) EXPECT_GT(long_ran, 3u);
  }
}

// A table the records do not leave (the file edited by hand since), or one this build cannot read
// whole, is no start: the file opens as one without a table does.
TEST_F(SavedParameters, ATableTheRecordsDoNotLeaveOpensTheLongWay) {
  build_with_sets({"12"});
  const std::string text = saved_text();
  Session plain;
  const json expected = opened(with_parameters(text, nullptr).dump(), plain).first;
  const std::vector<std::pair<const char*, json>> tables = {
      {"another value", json::parse(R"([{"name": "wide", "expression": "11", "kind": "length"}])")},
      {"another parameter", json::parse(R"([{"name": "narrow", "expression": "12", "kind": "length"}])")},
      {"a kind unknown", json::parse(R"([{"name": "wide", "expression": "12", "kind": "weight"}])")},
      {"an entry not an object", json::parse(R"([["wide", "12"]])")},
      {"not a list", json::parse(R"({"wide": "12"})")},
  };
  for (const auto& [name, table] : tables) {
    SCOPED_TRACE(name);
    Session fresh;
    EXPECT_EQ(opened(with_parameters(text, table).dump(), fresh).first, expected);
  }
}

// The reopened file's history holds its operations: the undo of the last parameter change puts the
// earlier value back and the model built at it.
TEST_F(SavedParameters, TheReopenedFilesUndoTakesBackItsLastParameterChange) {
  build_with_sets({"12"});
  Session fresh;
  opened(saved_text(), fresh);
  const Outcome undone = run_in_process(fresh, registry, first, "doc.undo", {{"confirm", true}});
  ASSERT_TRUE(undone.ok) << undone.error.message;
  const doc::Document& document = *fresh.documents.front().document;
  ASSERT_EQ(document.parameters().size(), 1u);
  EXPECT_EQ(document.parameters().begin()->expression, "10");

  build_with_sets({});
  EXPECT_EQ(kelvo::test::model_summary(fresh.documents.front())["bodies"], model()["bodies"]);
}

}  // namespace
}  // namespace kelvo::bus
