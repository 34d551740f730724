// The rebuild from recorded operations: the recipe edited, moved and renamed, then replayed through
// the real handlers into a scratch session, with what refused named.
#include "replay/rebuild_with_edits.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;
using test::pad;
using test::plane;
using test::TimelineFixture;

// Recipes are compared below as plain lists of commands, so a failure prints the order in which
// the records stand.
std::vector<std::string> commands_of(const std::vector<journal::Record>& records) {
  std::vector<std::string> commands;
  for (const journal::Record& record : records) commands.push_back(record.command);
  return commands;
}

// Gives one entry per record, 0 for a record that carries no feature number, so the position of
// the plane shows in the list as well.
std::vector<std::uint64_t> features_of(const std::vector<journal::Record>& records) {
  std::vector<std::uint64_t> features;
  for (const journal::Record& record : records) features.push_back(record.feature);
  return features;
}

// Record positions and feature numbers differ here, because doc.new and the plane make no feature:
// index 0 doc.new, 1 box (ft:1), 2 grow (ft:2), 3 plane, 4 pad (ft:3), 5 grow (ft:4).
struct RebuildWithEdits : TimelineFixture {
  // doc.new; ft:1 box bd:1; ft:2 grows bd:1; pl:1; ft:3 pad bd:2 on pl:1; ft:4 grows bd:2.
  void SetUp() override { build({box(10), grow("bd:1", 1), plane(10), pad("pl:1", 2), grow("bd:2", 1)}); }

  // Without a recipe the fixture's own timeline is rebuilt. The result goes into the shared
  // scratch session, so a test that rebuilds a second time brings a Session of its own.
  RebuildResult rebuild(std::vector<FeatureEdit> edits = {}, std::vector<FeatureMove> moves = {},
                        std::vector<ParameterRename> renames = {},
                        const std::vector<journal::Record>* recipe = nullptr) {
    return rebuild_with_edits(recipe ? *recipe : plain_records(slot().timeline), registry, scratch,
                              std::move(edits), std::move(moves), {}, {}, std::move(renames));
  }

  // Kept apart from the fixture's session, so that the model built directly stays available for
  // comparison with the rebuilt one.
  Session scratch;
};

TEST_F(RebuildWithEdits, WithoutEditsTheRecipeIsReplayedOnceAsItIs) {
  const RebuildResult result = rebuild();
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.replay.replayed, 6u);
  // Six records give five runs, since doc.new is not among the counted handlers. A second pass
  // over the recipe would show here as ten.
  EXPECT_EQ(runs.total(), 5u);
  EXPECT_EQ(result.timeline, plain_records(slot().timeline));
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(result.details.is_null());
  EXPECT_EQ(kelvo::test::model_summary(scratch.documents.front())["bodies"], model()["bodies"]);
}

TEST_F(RebuildWithEdits, MalformedEditsAndMovesFailBeforeTheRecipeIsRebuilt) {
  struct Case {
    std::vector<FeatureEdit> edits;
    std::vector<FeatureMove> moves;
    std::string id;
    std::string message;
  };
  // An edit lists the feature number, the new arguments, the new command and the plane number; a
  // move lists the feature and the one it goes behind. In an edit, 0 means that kind is not named,
  // so two zeros name nothing and two ones name both. As a move's second number 0 means the front,
  // which is why {9, 0} fails over ft:9 and not over the 0.
  const std::vector<Case> cases = {
      {{FeatureEdit{0, json::object(), "", 0}}, {}, "rebuild.feature_index_zero",
       "A feature index of 0 names nothing - a primitive mints no feature record."},
      {{FeatureEdit{1, json::object(), "", 1}}, {}, "rebuild.edit_names_feature_and_plane",
       "An edit names both a feature and a plane."},
      {{FeatureEdit{0, json::object(), "", 1}, FeatureEdit{0, json::object(), "", 1}}, {}, "rebuild.two_edits_name",
       "Two edits name pl:1."},
      {{FeatureEdit{9, json::object(), "", 0}}, {}, "rebuild.recipe_lacks_maker",
       "This document's recipe does not contain the command that made ft:9."},
      {{FeatureEdit{0, json::object(), "", 7}}, {}, "rebuild.recipe_lacks_maker",
       "This document's recipe does not contain the command that made pl:7."},
      {{}, {FeatureMove{0, 1}}, "rebuild.feature_index_zero",
       "A feature index of 0 names nothing - a primitive mints no feature record."},
      {{}, {FeatureMove{9, 0}}, "rebuild.recipe_lacks_maker",
       "This document's recipe does not contain the command that made ft:9."},
      {{}, {FeatureMove{4, 9}}, "rebuild.recipe_lacks_maker",
       "This document's recipe does not contain the command that made ft:9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A session per case, so the check for a missing document below cannot see what another case
    // left behind.
    Session fresh;
    const RebuildResult result =
        rebuild_with_edits(plain_records(slot().timeline), registry, fresh, c.edits, c.moves, {}, {}, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.details["messageId"], c.id);
    // No record was refused, because none was run: the request itself failed, and 0 stands for no
    // place in the recipe.
    EXPECT_EQ(result.failedSeq, 0u);
    EXPECT_FALSE(fresh.documents.front().document);
    EXPECT_EQ(result.replay.replayed, 0u);
  }
}

TEST_F(RebuildWithEdits, AnEditReplacesTheArgumentsOfTheRecordThatMadeTheFeature) {
  std::vector<journal::Record> recipe = plain_records(slot().timeline);
  // Index 2 is the grow that made ft:2. A key is planted on it so that the two edits below can
  // show whether refs survives.
  recipe[2].refs = {{"bd:1", "key"}};
  const RebuildResult edited = rebuild({FeatureEdit{2, {{"body", "bd:1"}, {"by", 3}}, "", 0}}, {}, {}, &recipe);
  ASSERT_TRUE(edited.ok) << edited.message;
  ASSERT_EQ(edited.targets.size(), 1u);
  EXPECT_TRUE(edited.targets[0].found);
  // The index counts from zero over the records, doc.new included. That it equals the feature
  // number here is a coincidence of this recipe.
  EXPECT_EQ(edited.targets[0].index, 2u);
  EXPECT_EQ(edited.targets[0].command, "feature.test_grow");
  EXPECT_EQ(edited.timeline[2].args, json({{"body", "bd:1"}, {"by", 3}}));
  // The new arguments name entities as written.
  EXPECT_TRUE(edited.timeline[2].refs.empty());
  // The box is 10 on a side and the edited grow adds 3 instead of 1, so x and y end at 13. Height
  // stays 10, as this command leaves z alone.
  EXPECT_EQ(kelvo::test::model_summary(scratch.documents.front())["bodies"][0]["max"], json::array({13.0, 13.0, 10.0}));

  // A new command keeps the record's keys; this one this core does not have, and the record is named.
  Session other;
  const RebuildResult renamed =
      rebuild_with_edits(recipe, registry, other, {FeatureEdit{2, {{"by", 3}}, "feature.test_missing", 0}}, {}, {},
                         {}, {});
  EXPECT_FALSE(renamed.ok);
  // The edited recipe is returned even though the rebuild failed, so a caller can see what was
  // tried.
  EXPECT_EQ(renamed.timeline[2].command, "feature.test_missing");
  EXPECT_EQ(renamed.timeline[2].refs, recipe[2].refs);
  EXPECT_EQ(renamed.message,
            "ft:2 (feature.test_missing) refused: UNKNOWN_COMMAND - feature.test_missing is not registered in this "
            "core");
  EXPECT_EQ(renamed.details["messageId"], "rebuild.record_refused");
}

TEST_F(RebuildWithEdits, AMoveGoesBeforeTheNextFeatureRecordAndARefusedRecordIsNamed) {
  // Behind the plane, which makes no feature and stays with the grow before it.
  const RebuildResult after_two = rebuild({}, {FeatureMove{4, 2}});
  EXPECT_EQ(commands_of(after_two.timeline),
            (std::vector<std::string>{"doc.new", "body.test_box", "feature.test_grow", "construct.test_plane",
                                      "feature.test_grow", "feature.test_pad"}));
  // Numbers travel with their records: ft:4 stays ft:4 although it now runs before ft:3. Replaying
  // does not number the features afresh by position.
  EXPECT_EQ(features_of(after_two.timeline), (std::vector<std::uint64_t>{0, 1, 2, 0, 4, 3}));
  // seq is rewritten to follow the new order, from 1 without gaps. A failedSeq therefore refers to
  // this timeline and not to the recipe passed in.
  for (std::size_t k = 0; k < after_two.timeline.size(); ++k) EXPECT_EQ(after_two.timeline[k].seq, k + 1);

  // First of the features, behind the document's first record; it now names a body made later.
  Session front;
  const RebuildResult first =
      rebuild_with_edits(plain_records(slot().timeline), registry, front, {}, {FeatureMove{2, 0}}, {}, {}, {});
  EXPECT_EQ(commands_of(first.timeline),
            (std::vector<std::string>{"doc.new", "feature.test_grow", "body.test_box", "construct.test_plane",
                                      "feature.test_pad", "feature.test_grow"}));
  // Moved back behind exactly the records it followed: the plane stays behind the box.
  Session back;
  // The third value, 0, puts the record straight behind ft:1's own record. Left out, as in the
  // first move above, the plane that follows the box would count as part of ft:1 and the grow
  // would land behind it.
  const RebuildResult exact =
      rebuild_with_edits(first.timeline, registry, back, {}, {FeatureMove{2, 1, 0}}, {}, {}, {});
  EXPECT_EQ(commands_of(exact.timeline), commands_of(plain_records(slot().timeline)));
  EXPECT_FALSE(first.ok);
  // Second place in the moved recipe; before the move the same grow stood third.
  EXPECT_EQ(first.failedSeq, 2u);
  EXPECT_EQ(first.failedCommand, "feature.test_grow");
  EXPECT_EQ(first.failedFeature, 2u);
  EXPECT_EQ(first.message,
            "ft:2 (feature.test_grow) refused: UNKNOWN_ENTITY - No body bd:1 exists in this document.");
  EXPECT_EQ(first.details["messageArgs"]["kind"], "feature");
  // The list is not freed of duplicates: one missing body stands in it twice, so its length is no
  // count of distinct entities.
  EXPECT_EQ(first.entities, (std::vector<std::string>{"bd:1", "bd:1"}));
  EXPECT_EQ(first.missingEntities, (std::vector<std::string>{"bd:1", "bd:1"}));
  // The records after it still ran.
  EXPECT_EQ(first.replay.replayed, 5u);
  // The box made bd:1 after the refused grow and the pad made bd:2, so a refusal early on costs
  // the model that one change and not what follows.
  EXPECT_EQ(front.documents.front().document->bodies().size(), 2u);
}

TEST_F(RebuildWithEdits, ARecordThatMakesNoFeatureIsNamedByItsPlace) {
  std::vector<journal::Record> recipe = plain_records(slot().timeline);
  // Goes in between the box and the grow of ft:2. With no feature number to be called by, it has
  // to be named by position.
  recipe.insert(recipe.begin() + 2, record("body.test_missing"));
  const RebuildResult result = rebuild({}, {}, {}, &recipe);
  // Index 2 counted from 1. The grow that stood third has moved on to fourth.
  EXPECT_EQ(result.failedSeq, 3u);
  EXPECT_EQ(result.failedFeature, 0u);
  EXPECT_EQ(result.message,
            "operation 3 (body.test_missing) refused: UNKNOWN_COMMAND - body.test_missing is not registered in this "
            "core");
}

TEST_F(RebuildWithEdits, TheMakerOfAFeatureIsTheRecordThatFirstMadeIt) {
  // The jump back to the box takes the undo's place: the recipe holds a move across the box.
  build({box(5), record("doc.undo"), record("doc.set_step", {{"step", 1}}), plane(3)});
  const std::vector<journal::Record> recipe = plain_records(slot().timeline);
  // build starts the session over, so none of the six records from SetUp remain. What is left is
  // doc.new, the box, the jump and the plane.
  ASSERT_EQ(recipe.size(), 4u);
  const EditTarget feature = find_feature_maker(recipe, registry, {}, {}, 1);
  EXPECT_TRUE(feature.found);
  // The jump at index 2 brings ft:1 back into the document, but the box at index 1 made it first
  // and is the record an edit has to change.
  EXPECT_EQ(feature.index, 1u);
  EXPECT_EQ(feature.command, "body.test_box");
  const EditTarget made_plane = find_plane_maker(recipe, registry, {}, {}, 1);
  EXPECT_EQ(made_plane.index, 3u);
  // 0 is the mark for no feature and no plane. It must not match the records that carry 0, such as
  // doc.new.
  EXPECT_FALSE(find_feature_maker(recipe, registry, {}, {}, 0).found);
  EXPECT_FALSE(find_plane_maker(recipe, registry, {}, {}, 0).found);
  EXPECT_FALSE(find_feature_maker(recipe, registry, {}, {}, 2).found);
  // One number per record: the jump gets 0 although ft:1 returns with it, and the plane gets 0
  // because it counts among planes.
  EXPECT_EQ(recipe_feature_numbers(recipe, registry, {}, {}), (std::vector<std::uint64_t>{0, 1, 0, 0}));
}

TEST_F(RebuildWithEdits, ARenameRewritesExpressionsAndConfigurationInputsOfThatNameOnly) {
  // Holds the near misses: wall begins with w but is another name, and h must keep its name while
  // the w in its expression changes.
  const json inputs = json::parse(R"([{"name":"w","expression":"w*2 + wall"},{"name":"h","expression":"w+h"}])");
  const json renamed = json::parse(R"([{"name":"width","expression":"width*2 + wall"},
                                       {"name":"h","expression":"width+h"}])");
  // Three places where a parameter is read: the inputs of a configuration, the same inputs wrapped
  // in the arguments of a suppressed record, and an expressions member.
  std::vector<journal::Record> recipe = {
      record("feature.configuration", {{"inputs", inputs}}),
      record("feature.suppressed", {{"command", "feature.configuration"}, {"arguments", {{"inputs", inputs}}}}),
      record("construct.test_plane",
             {{"type", "offset"}, {"distance", 5}, {"expressions", {{"distance", "w*2"}}}, {"note", "w"}}),
  };
  // The recipe has no doc.new, so ok is left unchecked; the rewritten timeline comes back either
  // way.
  const RebuildResult result = rebuild({}, {}, {ParameterRename{"w", "width"}}, &recipe);
  EXPECT_EQ(result.timeline[0].args["inputs"], renamed);
  EXPECT_EQ(result.timeline[1].args["arguments"]["inputs"], renamed);
  // The note is also exactly "w" but is plain text and not an expression, so it stays. The stored
  // distance of 5 is not recalculated by the rename.
  EXPECT_EQ(result.timeline[2].args,
            json({{"type", "offset"}, {"distance", 5}, {"expressions", {{"distance", "width*2"}}}, {"note", "w"}}));
}

TEST_F(RebuildWithEdits, TheMarkerEndsTheReplayAndNothingBuiltIsSaidSo) {
  std::vector<journal::Record> recipe = plain_records(slot().timeline);
  recipe.insert(recipe.begin() + 2, record("feature.rollback_marker"));
  const RebuildResult marked = rebuild({}, {}, {}, &recipe);
  EXPECT_TRUE(marked.ok);
  // doc.new and the box stand before the marker. The marker itself is not counted, and the four
  // records behind it are not run, which is no failure.
  EXPECT_EQ(marked.replay.replayed, 2u);
  EXPECT_EQ(scratch.documents.front().document->bodies().size(), 1u);

  const std::vector<journal::Record> nothing;
  Session empty;
  // An empty recipe has no record to refuse, so failure must come from the missing document.
  // Otherwise a rebuild that made nothing would pass for a success.
  const RebuildResult none = rebuild_with_edits(nothing, registry, empty, {}, {}, {}, {}, {});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "Rebuilding produced no document at all.");
  EXPECT_EQ(none.details, json({{"message", none.message}, {"messageId", "rebuild.no_document"}}));
}

}  // namespace
}  // namespace kelvo::bus
