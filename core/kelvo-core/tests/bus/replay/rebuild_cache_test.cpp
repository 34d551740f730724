// Rebuilds that start from the states earlier replays kept: they run only the records after the
// longest prefix whose keys still hold, and leave the document, its recipe and its history exactly
// as a replay of every record leaves them.
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/branch_replay.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rebuild_with_edits.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::pad;
using test::plane;
using test::TimelineFixture;

struct Step {
  std::string command;
  json args;
  std::uint64_t runs;  // the test modelling handlers the rebuild ran
};

// A second session, rebuilt the long way, gets every command the first gets.
struct KeptRebuilds : TimelineFixture {
  void build_both(const std::vector<journal::Record>& records) {
    build(records);
    std::vector<journal::Record> with_document = records;
    with_document.insert(with_document.begin(), record("doc.new", {{"name", "Part"}}));
    ASSERT_EQ(replay_journal(with_document, registry, full).failed, 0u);
  }

  // How many of the records a move stands on it ran and how many it took from kept states is the
  // one thing the long way differs in: the long way runs them all.
  static json without_document_id(json reply) {
    if (reply.is_object()) {
      reply.erase("documentId");
      reply.erase("ran");
      reply.erase("reused");
    }
    return reply;
  }

  void run_steps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.command + " " + step.args.dump());
      const std::uint64_t before = runs.total();
      const Outcome kept = run_in_process(session, registry, first, step.command, step.args);
      const std::uint64_t ran = runs.total() - before;
      const Outcome replayed = run_in_process(full, registry, first, step.command, step.args);
      ASSERT_TRUE(kept.ok) << kept.error.message;
      ASSERT_TRUE(replayed.ok) << replayed.error.message;
      EXPECT_EQ(ran, step.runs);
      EXPECT_EQ(without_document_id(kept.result), without_document_id(replayed.result));
      EXPECT_EQ(without_document_id(model()), without_document_id(kelvo::test::model_summary(full.documents.front())));
    }
  }

  Session full;  // no cache: every rebuild runs every record
};

TEST_F(KeptRebuilds, ARebuildRunsOnlyTheRecordsAfterTheLongestPrefixItHasSeen) {
  // doc.new; ft:1 box bd:1; ft:2 grows bd:1; pl:1; ft:3 pad bd:2 on pl:1; ft:4 grows bd:2.
  build_both({box(10), grow("bd:1", 1), plane(10), pad("pl:1", 2), grow("bd:2", 1)});
  const json last_by_2 = {{"feature", "ft:4"}, {"arguments", {{"body", "bd:2"}, {"by", 2}}}};
  run_steps({
      // Nothing kept yet: a journal replay keeps no states, the first rebuild runs every record.
      {"feature.edit", last_by_2, 5},
      {"feature.edit", {{"feature", "ft:4"}, {"arguments", {{"body", "bd:2"}, {"by", 3}}}}, 1},
      {"feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", 2}}}}, 4},
      // Back to a recipe a rebuild already made, and forward again.
      {"doc.undo", json::object(), 0},
      {"doc.redo", json::object(), 0},
      {"feature.suppress", {{"feature", "ft:4"}, {"suppressed", true}}, 0},
      {"feature.suppress", {{"feature", "ft:4"}, {"suppressed", false}}, 0},
      {"feature.set_rollback", {{"to", "ft:3"}}, 0},
      {"feature.set_rollback", {{"to", "end"}}, 0},
      {"feature.reorder", {{"feature", "ft:2"}, {"after", "ft:3"}}, 4},
      {"doc.undo", json::object(), 0},
  });
}

// States kept ahead, while nothing else runs, are those the first edit's rebuild would keep on its
// way: the edit then runs only the records from the one it changes, and leaves what a replay of
// every record leaves. Cut short, keeping goes on from the last state it kept.
TEST_F(KeptRebuilds, StatesKeptAheadSpareTheFirstEditAReplayOfItsRecipe) {
  // doc.new, then four test records: the first three asks let doc.new, the box and the grow run.
  build_both({box(10), grow("bd:1", 1), plane(10), pad("pl:1", 2), grow("bd:2", 1)});
  std::uint64_t asked = 0;
  std::uint64_t before = runs.total();
  EXPECT_FALSE(keep_rebuild_states(session, slot(), registry, [&asked](const journal::Record&) { return ++asked > 3; }));
  EXPECT_EQ(runs.total() - before, 2u);
  before = runs.total();
  EXPECT_TRUE(keep_rebuild_states(session, slot(), registry));
  EXPECT_EQ(runs.total() - before, 3u);
  before = runs.total();
  EXPECT_TRUE(keep_rebuild_states(session, slot(), registry));
  EXPECT_EQ(runs.total() - before, 0u);
  // Neither the slot nor the session changed, only the cache.
  EXPECT_EQ(session.documents.size(), 1u);
  EXPECT_EQ(without_document_id(model()), without_document_id(kelvo::test::model_summary(full.documents.front())));
  run_steps({
      {"feature.edit", {{"feature", "ft:4"}, {"arguments", {{"body", "bd:2"}, {"by", 2}}}}, 1},
      {"feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", 2}}}}, 4},
      {"body.test_box", {{"size", 3}}, 1},
  });
  // A box made live after the last rebuild is the one record kept ahead: the rest the rebuild kept.
  before = runs.total();
  EXPECT_TRUE(keep_rebuild_states(session, slot(), registry));
  EXPECT_EQ(runs.total() - before, 1u);
}

// Keeping ahead stops where the cache can keep nothing more: after a record the replay refuses, the
// records would run on every idle moment and keep nothing.
TEST_F(KeptRebuilds, KeepingAheadEndsAtARecordTheReplayRefuses) {
  build({box(10)});
  std::vector<journal::Record> records = plain_records(slot().timeline);
  for (const journal::Record& added : {grow("bd:9", 1), box(3)}) {
    records.push_back(added);
    records.back().seq = records.size();
  }
  slot().timeline = shared_records(records);
  EXPECT_TRUE(keep_rebuild_states(session, slot(), registry));
  EXPECT_EQ(runs.by_command["body.test_box"], 1u);
}

// Each parameter change adds its record to the recipe and its step to the history: the next
// rebuild makes that step again from the record.
TEST_F(KeptRebuilds, ParameterChangesRebuildFromTheStatesKeptForTheValuesTheyRead) {
  build_both({record("param.create", {{"name", "wide"}, {"expression", "10"}}), box(5),
              record("body.test_box", {{"size", 10}, {"expressions", {{"size", "wide"}}}}), grow("bd:2", 1)});
  run_steps({
      {"param.set", {{"name", "wide"}, {"expression", "12"}}, 3},
      // The first box reads no parameter: only the box of width wide and the grow after it run.
      {"param.set", {{"name", "wide"}, {"expression", "10"}}, 2},
      // Every modelling record finds the state the first change kept for width 12.
      {"param.set", {{"name", "wide"}, {"expression", "12"}}, 0},
      {"doc.undo", json::object(), 0},
      {"doc.redo", json::object(), 0},
  });
}

TEST_F(KeptRebuilds, ARecordReadingAParameterRunsAgainOnlyWhenItsValueChanged) {
  json sized = {{"size", 10}, {"expressions", {{"size", "wide"}}}};
  build({record("param.create", {{"name", "wide"}, {"expression", "10"}}),
         record("param.create", {{"name", "tall"}, {"expression", "2"}}), box(5), record("body.test_box", sized),
         grow("bd:2", 1)});
  const std::vector<doc::DocumentParameter> built(document().parameters().begin(), document().parameters().end());
  struct Case {
    const char* wide;
    const char* tall;
    std::uint64_t runs;
  };
  const std::vector<Case> cases = {
      {"10", "2", 3},  // nothing kept yet
      {"10", "3", 0},  // no record reads tall
      {"12", "3", 2},  // the box of width wide and the grow after it
      {"10", "2", 0},
      {"12", "2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("wide ") + c.wide + ", tall " + c.tall);
    std::vector<doc::DocumentParameter> table = built;
    table[0].expression = c.wide;
    table[1].expression = c.tall;
    const std::uint64_t before = runs.total();
    std::unique_ptr<Session> kept = make_scratch_session(session);
    const RebuildResult result =
        rebuild_with_edits(plain_records(slot().timeline), registry, *kept, {}, {}, {}, {}, {}, table);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(runs.total() - before, c.runs);
    Session replayed;  // no cache: the long way
    const RebuildResult all =
        rebuild_with_edits(plain_records(slot().timeline), registry, replayed, {}, {}, {}, {}, {}, table);
    ASSERT_TRUE(all.ok) << all.message;
    EXPECT_EQ(without_document_id(kelvo::test::model_summary(kept->documents.front())),
              without_document_id(kelvo::test::model_summary(replayed.documents.front())));
    EXPECT_EQ(result.timeline, all.timeline);
  }
}

// Opening a recipe whose records read parameters replays it against none, then against the
// parameters it leaves: the second replay takes the states the first kept wherever a record reads
// the value it got then, and runs again only from a record whose value a later change moved.
TEST_F(KeptRebuilds, ARecipeReadingParametersLoadsInOneRunOfEachRecordTheValuesAllowed) {
  const journal::Record sized = record("body.test_box", {{"size", 10}, {"expressions", {{"size", "wide"}}}});
  const journal::Record wide = record("param.create", {{"name", "wide"}, {"expression", "10"}});
  struct Case {
    const char* name;
    std::vector<journal::Record> records;
    std::uint64_t runs;
  };
  const std::vector<Case> cases = {
      {"read as created", {wide, box(5), sized, grow("bd:2", 1)}, 3},
      // The box reads 10 in the first replay and 12 from the table: it and the grow after it run again.
      {"changed after it was read",
       {wide, box(5), sized, grow("bd:2", 1), record("param.set", {{"name", "wide"}, {"expression", "12"}})},
       3 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.rebuild_cache->clear();
    build(c.records);
    const std::vector<journal::Record> recipe = plain_records(slot().timeline);
    const std::uint64_t before = runs.total();
    const LoadedRecipe loaded = load_recipe(recipe, registry, session, {});
    EXPECT_EQ(runs.total() - before, c.runs);
    ASSERT_EQ(loaded.replay.refused, 0u) << loaded.replay.firstFailure;
    Session replayed;  // no cache: the long way
    const LoadedRecipe all = load_recipe(recipe, registry, replayed, {});
    EXPECT_EQ(without_document_id(kelvo::test::model_summary(loaded.scratch->documents.front())),
              without_document_id(kelvo::test::model_summary(all.scratch->documents.front())));
  }
}

// Each state is a tip of the tree of the replays that kept it; past the capacity the least recently
// used tip goes, never one on the road being kept.
TEST(KeptRebuildStates, PastItsCapacityTheLeastRecentlyUsedStatesGoFirst) {
  RebuildCache cache(3 * RebuildCache::state_bytes);
  const SlotState empty;
  const auto any_value = [](std::string_view) -> std::optional<double> { return std::nullopt; };
  const auto chain = [&](const std::vector<journal::Record>& records) {
    RebuildCache::Place place = cache.start("setting");
    for (const journal::Record& next : records) {
      RebuildCache::Place found = cache.find(place, next, any_value);
      place = found ? found : cache.keep(place, next, {}, empty, {});
      if (!place) return false;
    }
    return true;
  };
  const journal::Record a = box(1);
  const journal::Record b = box(2);
  const journal::Record c = box(3);
  ASSERT_TRUE(chain({a, b}));
  ASSERT_TRUE(chain({c}));
  EXPECT_EQ(cache.kept_states(), 3u);
  // a is used, then a fourth state goes on: b, the least recent tip, makes way.
  ASSERT_TRUE(chain({a, c}));
  EXPECT_EQ(cache.kept_states(), 3u);
  RebuildCache::Place start = cache.start("setting");
  RebuildCache::Place after_a = cache.find(start, a, any_value);
  ASSERT_NE(after_a, nullptr);
  EXPECT_EQ(cache.find(after_a, b, any_value), nullptr);
  EXPECT_NE(cache.find(after_a, c, any_value), nullptr);
  // A road longer than the capacity keeps what fits and stops.
  EXPECT_FALSE(chain({b, a, b, c}));
  EXPECT_LE(cache.kept_states(), 3u);
  // A parameter value read differently is another state.
  RebuildCache::Place read = cache.keep(cache.start("other"), a, {{"wide", 10.0}}, empty, {});
  ASSERT_NE(read, nullptr);
  const auto wide = [](double value) {
    return [value](std::string_view) -> std::optional<double> { return value; };
  };
  EXPECT_EQ(cache.find(cache.start("other"), a, wide(10.0)), read);
  EXPECT_EQ(cache.find(cache.start("other"), a, wide(11.0)), nullptr);
}

// A document keeps the states within two moves of where it stands: three edits undone one by one
// take the first two back from kept states, and the third, whose state lay further, by a replay.
TEST_F(KeptRebuilds, MovesOverEditsPutBackTheStatesKeptWithinReach) {
  build({box(10), grow("bd:1", 1)});
  for (int size : {11, 12, 13}) {
    const Outcome edited =
        run_in_process(session, registry, first, "feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", size}}}});
    ASSERT_TRUE(edited.ok) << edited.error.message;
  }
  EXPECT_EQ(session.rebuild_cache->kept_worlds(), 3u);
  for (const std::uint64_t ran : {0, 0, 2}) {
    const std::uint64_t before = runs.total();
    const Outcome undone = run_in_process(session, registry, first, "doc.undo", json::object());
    ASSERT_TRUE(undone.ok) << undone.error.message;
    EXPECT_EQ(runs.total() - before, ran);
    EXPECT_EQ(undone.result["ran"], ran) << undone.result;
  }
  EXPECT_EQ(model()["bodies"][0]["max"], json::array({11.0, 11.0, 10.0}));
  session.rebuild_cache->keep_worlds_of({});
  EXPECT_EQ(session.rebuild_cache->kept_worlds(), 0u);
}

// A parameter change's undo and redo put back the documents on either side of it, with the recipe
// as it stands (each move's own record joins it), so that nothing runs and the replies say so.
TEST_F(KeptRebuilds, MovesOverAParameterChangePutBackTheDocumentsOnEitherSide) {
  build_both({record("param.create", {{"name", "wide"}, {"expression", "10"}}), box(5),
              record("body.test_box", {{"size", 10}, {"expressions", {{"size", "wide"}}}}), grow("bd:2", 1)});
  run_steps({{"param.set", {{"name", "wide"}, {"expression", "12"}}, 3},
             {"doc.undo", json::object(), 0},
             {"doc.redo", json::object(), 0},
             {"doc.undo", json::object(), 0}});
  EXPECT_EQ(model()["bodies"][1]["max"], json::array({11.0, 11.0, 10.0}));
  const Outcome redone = run_in_process(session, registry, first, "doc.redo", json::object());
  ASSERT_TRUE(redone.ok) << redone.error.message;
  EXPECT_EQ(redone.result["ran"], 0) << redone.result;
  EXPECT_GT(redone.result["reused"], 0) << redone.result;
  EXPECT_EQ(redone.result["replayed"], redone.result["reused"]) << redone.result;
  EXPECT_EQ(model()["bodies"][1]["max"], json::array({13.0, 13.0, 10.0}));
}

// A state weighs its own share, the elements of each shape the state before it did not hold, and
// the triangles of each mesh, a body's or an imported one, it does not share with that state.
TEST_F(KeptRebuilds, AStateWeighsTheShapesAndMeshesItMade) {
  build({box(10)});
  const SlotState one_box = slot();
  build({box(12)}, false);
  const SlotState two_boxes = slot();
  // A box has 6 faces, 12 edges and 8 vertices.
  const std::size_t box_bytes = RebuildCache::state_bytes + 26 * RebuildCache::element_bytes;
  RebuildCache cache;
  const auto weighs = [&cache](RebuildCache::Place place, const journal::Record& record, const SlotState& state) {
    const std::size_t before = cache.kept_bytes();
    EXPECT_NE(cache.keep(place, record, {}, state, {}), nullptr);
    return cache.kept_bytes() - before;
  };
  EXPECT_EQ(weighs(cache.start("setting"), box(10), one_box), box_bytes);
  const RebuildCache::Place first_box = cache.find(
      cache.start("setting"), box(10), [](std::string_view) -> std::optional<double> { return std::nullopt; });
  ASSERT_NE(first_box, nullptr);
  EXPECT_EQ(weighs(first_box, box(12), two_boxes), box_bytes);
  EXPECT_EQ(weighs(first_box, grow("bd:1", 0), one_box), RebuildCache::state_bytes);
  // Past its capacity the cache keeps nothing rather than a state it cannot hold.
  RebuildCache small(box_bytes - 1);
  EXPECT_EQ(small.keep(small.start("setting"), box(10), {}, one_box, {}), nullptr);

  // A thousand triangles over as many corners, as a body and as an import beside the box.
  mesh::Triangles triangles;
  for (std::uint32_t corner = 0; corner < 1000; ++corner) {
    triangles.positions.insert(triangles.positions.end(), {double(corner), 0.0, 0.0});
    triangles.triangles.insert(triangles.triangles.end(), {corner, (corner + 1) % 1000, (corner + 2) % 1000});
  }
  const std::size_t mesh_bytes = 3000 * sizeof(double) + 3000 * sizeof(std::uint32_t);
  SlotState meshed = one_box;
  doc::Body body;
  body.set_mesh(triangles);
  meshed.document->bodies().put(std::move(body));
  meshed.document->add_reference_mesh({.positions = triangles.positions, .triangles = triangles.triangles});
  EXPECT_EQ(weighs(first_box, grow("bd:1", 1), meshed), RebuildCache::state_bytes + 2 * mesh_bytes);
  // The state after it shares both meshes.
  const RebuildCache::Place after_mesh = cache.find(
      first_box, grow("bd:1", 1), [](std::string_view) -> std::optional<double> { return std::nullopt; });
  ASSERT_NE(after_mesh, nullptr);
  SlotState shared = meshed;
  EXPECT_EQ(weighs(after_mesh, grow("bd:1", 2), shared), RebuildCache::state_bytes);
}

}  // namespace
}  // namespace kelvo::bus
