// The timeline commands end to end: query.features, feature.edit and construct.edit on the real
// kelvo-core, and, for the edits that need features and planes to edit, on the same core program
// built with the test-only modelling commands; then a session with edits killed outright and
// recovered from its journal to the same model.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <iterator>

#include "base/journal_reader.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "core_runner.hpp"
#include "replay/branch_replay.hpp"
#include "replay/journal_replay.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo {
namespace {

using namespace e2e;

using TimelineCommands = CoreSession;

// The registry a recovery of the timeline core's journal replays through.
const bus::Registry& timeline_registry() {
  // Built once, on the first call, and shared by the recoveries and the one-run replay. It holds
  // the test commands beside the regular families, because the sessions replayed here journal
  // steps such as body.test_box, which the regular families alone do not cover.
  static const bus::Registry registry = [] {
    bus::Registry made;
    bus::register_command_families(made);
    test::register_timeline_test_commands(made);
    return made;
  }();
  return registry;
}

// Summarises a slot without its document id, so that a model rebuilt in a fresh session can be
// compared with one the core reported. The caller has to erase documentId from its expected side
// too, or the two never match.
json model_without_id(const bus::DocumentSlot& slot) {
  json summary = test::model_summary(slot);
  summary.erase("documentId");
  return summary;
}

// Kills the core outright and replays its one journal as a crash recovery replays it, into
// `recovered`; the journal's records, for a test to replay otherwise too.
std::vector<journal::Record> recover_killed_core(Core& core, bus::Session& recovered) {
  // SIGKILL cannot be caught, so the core gets no chance to flush or close anything: whatever the
  // recovery needs must already be in the journal.
  EXPECT_EQ(::kill(core.pid(), SIGKILL), 0);
  // A death by signal is reported the way a shell does it, as 128 plus the signal number, here 128
  // + 9 = 137. An ordinary exit, even a failing one, would not match.
  EXPECT_EQ(core.finish(), 128 + SIGKILL);
  EXPECT_EQ(core.journals().size(), 1u);
  // The expectations in this helper record a failure and carry on, since the ASSERT forms need a
  // function returning void. This return is what keeps front() off an empty list.
  if (core.journals().empty()) return {};
  const journal::JournalFile journal = journal::read(core.journals().front());
  EXPECT_TRUE(journal.failure.empty()) << journal.failure.text;
  // A checkpoint the core wrote on the way holds no command: what is replayed here is the commands.
  std::vector<journal::Record> commands;
  // The filter keeps the journal's order, which the replay depends on: an edit can only find a
  // feature that an earlier record made.
  std::copy_if(journal.records.begin(), journal.records.end(), std::back_inserter(commands),
               [](const journal::Record& record) { return !journal::is_checkpoint(record); });
  const bus::ReplayCounts counts = bus::replay_journal(commands, timeline_registry(), recovered);
  EXPECT_EQ(counts.failed, 0u) << counts.first_failure;
  // Comparing with the filtered list means each command has to be replayed; a record that was
  // skipped without counting as failed would show up here.
  EXPECT_EQ(counts.replayed, commands.size());
  bus::DocumentSlot& slot = recovered.documents.front();
  // A slot left without a document is passed over here; both recovering tests assert on the
  // document before they read the model.
  if (slot.document) slot.raise_counters_over_branches();
  return commands;
}

// Runs against the core as start() launches it by default, without the test commands, so no
// feature or plane can exist and the refusals are what can be checked.
TEST_F(TimelineCommands, TheRealCoreListsAnEmptyTimelineAndRefusesEditsOfWhatItDoesNotHold) {
  start();
  // The arguments are well formed for each command, so the missing document is the reason left for
  // refusing them. The ids name nothing, which shows that the document is looked for before the
  // entity.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"query.features", json::object()},
           {"feature.edit", {{"feature", "ft:1"}, {"arguments", json::object()}}},
           {"construct.edit", {{"planeId", "pl:1"}, {"distance", 5}}}}) {
    json error = error_of(command, args);
    EXPECT_EQ(error["code"], "NO_DOCUMENT") << command;
    EXPECT_EQ(error["message"], "There is no open document to act on.") << command;
    EXPECT_EQ(error["hint"], "Create one with doc.new, or open one with doc.open.") << command;
    // The plane edit words every refusal but a failed rebuild as plain text.
    EXPECT_EQ(error.contains("messageId"), command != "construct.edit") << command;
  }
  result_of("doc.new");
  json empty = ask("query.features");
  EXPECT_EQ(empty["result"], json({{"features", json::array()}, {"groups", json::array()}}));
  // A query changes nothing, so its reply carries no events key at all, not even an empty list.
  EXPECT_FALSE(empty.contains("events"));

  // A zero, a dotted id and a plain number are all taken as well-formed feature ids. They get past
  // the argument checks and fail at the lookup, hence UNKNOWN_ENTITY and not a schema error.
  for (const std::string sent : {"ft:0", "ft:2.1", "ft:9"}) {
    json error = error_of("feature.edit", {{"feature", sent}, {"arguments", json::object()}});
    EXPECT_EQ(error["code"], "UNKNOWN_ENTITY") << sent;
    EXPECT_EQ(error["messageId"], "feature_edit.no_such_feature") << sent;
    EXPECT_EQ(error["message"], "There is no feature " + sent + " in this document.");
    EXPECT_EQ(error["hintId"], "feature_edit.no_such_feature.hint");
    EXPECT_EQ(error["messageArgs"], json({{"id", sent}}));
    EXPECT_EQ(error["entities"], json::array({sent}));
  }
  // A body's id is well formed but of the wrong kind: the registry's guard says so first.
  json body = error_of("feature.edit", {{"feature", "bd:1"}, {"arguments", json::object()}});
  EXPECT_EQ(body["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(body["messageId"], "wrong_kind.other_kind");
  // Both properties are required and no others are let in: first arguments is missing, then a
  // complete call carries an extra group. The schema turns down each of them before the feature is
  // looked up.
  EXPECT_EQ(error_of("feature.edit", {{"feature", "ft:1"}})["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(error_of("feature.edit", {{"feature", "ft:1"}, {"arguments", json::object()}, {"group", "g"}})["code"],
            "SCHEMA_VALIDATION_FAILED");

  // Ids with either prefix pass the guard on kinds and reach the lookup, unlike the body id sent
  // to feature.edit above, which was refused as INVALID_ARGUMENT.
  for (const std::string sent : {"pl:1", "dp:1"}) {
    json error = error_of("construct.edit", {{"planeId", sent}, {"distance", 5}});
    EXPECT_EQ(error["code"], "UNKNOWN_ENTITY") << sent;
    EXPECT_EQ(error["message"], "There is no construction plane " + sent + " in this document.");
    EXPECT_FALSE(error.contains("messageId"));
    EXPECT_FALSE(error.contains("hintId"));
    EXPECT_EQ(error["entities"], json::array({sent}));
  }
  // A plane edit takes plain numbers only. Expressions can belong to a plane's stored arguments,
  // but they cannot be sent through this command.
  EXPECT_EQ(error_of("construct.edit", {{"planeId", "pl:1"}, {"expressions", json::object()}})["code"],
            "SCHEMA_VALIDATION_FAILED");
}

// Follows one box and the grow step that stands on it through an edit that changes nothing, one
// whose rebuild fails and one that succeeds, checking the model, the history and the events around
// them.
TEST_F(TimelineCommands, AFeatureEditRebuildsThePartAndAFailedOneChangesNothing) {
  // The steps that make bodies here are test-only commands, so this needs the core built with
  // them; the default one has no body.test_box.
  start(timeline_core_binary());
  result_of("doc.new");
  EXPECT_EQ(result_of("body.test_box", {{"size", 20}})["featureId"], "ft:1");
  // Growing by -8 takes the box from 20 to 12 across and leaves its height alone. The step depends
  // on the size of the box before it, which is what lets an edit of ft:1 break ft:2.
  EXPECT_EQ(result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}})["featureId"], "ft:2");

  json features = result_of("query.features")["features"];
  // An assertion and not an expectation, because the rows are indexed directly below.
  ASSERT_EQ(features.size(), 2u);
  const json& box = features[0];
  EXPECT_EQ(box["featureId"], "ft:1");
  EXPECT_EQ(box["command"], "body.test_box");
  EXPECT_EQ(box["label"], "Create Box1");
  // Only size was sent. The row reports the arguments with the default height of 10 filled in, and
  // the comparisons of later edits work on this completed form.
  EXPECT_EQ(box["arguments"], json({{"size", 20}, {"height", 10}}));
  EXPECT_EQ(box["labelId"], "history.label.create");
  EXPECT_EQ(box["labelArgs"], json({{"name", "Box1"}}));
  EXPECT_EQ(box["mine"], true);
  // The author fields are present and null for the user's own step, whereas group and intent are
  // left out entirely when there is nothing to tell.
  EXPECT_EQ(box["authorKind"], nullptr);
  EXPECT_EQ(box["authorName"], nullptr);
  EXPECT_EQ(box["suppressed"], false);
  EXPECT_FALSE(box["at"].get<std::string>().empty());
  EXPECT_FALSE(box.contains("group"));
  EXPECT_FALSE(box.contains("intent"));
  EXPECT_EQ(features[1]["label"], "Grow2");
  EXPECT_FALSE(features[1].contains("labelId"));

  // Sent back as reported, or without a property whose default it holds: nothing to do.
  for (const json& same : {box["arguments"], json({{"size", 20}})}) {
    json unchanged = ask("feature.edit", {{"feature", "ft:1"}, {"arguments", same}});
    // The whole result is compared, so this also shows that a call with nothing to do reports no
    // documentId, step or replayed count.
    EXPECT_EQ(unchanged["result"], json({{"featureId", "ft:1"},
                                         {"command", "body.test_box"},
                                         {"changed", false},
                                         {"previousArguments", box["arguments"]},
                                         {"arguments", box["arguments"]}}));
    EXPECT_FALSE(unchanged.contains("events"));
  }
  // The arguments sent replace the old ones as a whole and are not merged into them. Sending
  // height alone is refused for lack of size, even though the feature already holds a size of 20.
  json partial = error_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"height", 4}}}});
  EXPECT_EQ(partial["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(partial["messageArgs"]["command"], "body.test_box");

  const json before = result_of("query.test_model");
  // A size of 5 is valid for the box itself, but the grow step then has 5 - 8 = -3 to work with.
  // The failure therefore comes from ft:2 during the rebuild and not from the edited feature.
  json refused = error_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 5}, {"height", 10}}}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "feature.edit.rebuild_failed");
  EXPECT_EQ(refused["message"],
            "Rebuilding with those arguments failed: ft:2 (feature.test_grow) refused: INVALID_ARGUMENT - bd:1 would "
            "shrink to nothing.");
  EXPECT_EQ(refused["hintId"], "feature.edit.rebuild_failed.hint");
  // firstFailureIndex counts from 1 and includes doc.new: doc.new is 1, the box 2 and the grow
  // step 3.
  EXPECT_EQ(refused["details"], json({{"featureId", "ft:1"},
                                      {"command", "body.test_box"},
                                      {"firstFailureIndex", 3},
                                      {"failedCommand", "feature.test_grow"},
                                      {"failedFeature", "ft:2"}}));
  // The edited feature comes first, then what the failing step named, then the failing step. An id
  // that fills two of these places is listed once, as the later refusals show.
  EXPECT_EQ(refused["entities"], json({"ft:1", "bd:1", "ft:2"}));
  // The whole summary is compared, revision included, so a refused edit may not even count as a
  // change.
  EXPECT_EQ(result_of("query.test_model"), before);
  EXPECT_EQ(result_of("query.features")["features"], features);

  json edited = ask("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  ASSERT_EQ(edited["ok"], true) << edited;
  const json& result = edited["result"];
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["previousArguments"], json({{"size", 20}, {"height", 10}}));
  EXPECT_EQ(result["arguments"], json({{"size", 30}, {"height", 10}}));
  EXPECT_EQ(result["documentId"], "doc:1");
  // The whole recipe runs again, not just the steps after the edited one: doc.new, the box and the
  // grow step make 3.
  EXPECT_EQ(result["replayed"], 3);
  EXPECT_EQ(edited["events"], json::parse(R"([{"type":"document.changed","payload":{"documentId":"doc:1"}}])"));

  const json after = result_of("query.test_model");
  EXPECT_EQ(after["documentId"], "doc:1");
  ASSERT_EQ(after["bodies"].size(), 1u);
  // 30 from the edited box less the 8 of the replayed grow step gives 22; the height stays at its
  // default of 10.
  EXPECT_EQ(after["bodies"][0]["max"], json::array({22.0, 22.0, 10.0}));
  // The edit rewrites the box's own record in place, at index 1 behind doc.new. The history in
  // steps is kept apart from the recipe and gains a feature.edit entry of its own.
  EXPECT_EQ(after["recipe"][1]["args"], json({{"size", 30}, {"height", 10}}));
  EXPECT_EQ(after["steps"].back(),
            json({{"step", result["step"]}, {"command", "feature.edit"}, {"label", "Edit Create Box1"}}));
  // One edit raises the revision by one, however many commands it replays. The refused edit in
  // between added nothing.
  EXPECT_EQ(after["revision"], before["revision"].get<std::uint64_t>() + 1);
  // The steps the replay made again keep the times they were first made at.
  json rows = result_of("query.features")["features"];
  EXPECT_EQ(rows[0]["at"], features[0]["at"]);
  EXPECT_EQ(rows[1]["at"], features[1]["at"]);
}

TEST_F(TimelineCommands, ARefusalNamesWhatTheRecipeMakesLaterAndQuotesTheNote) {
  start(timeline_core_binary());
  result_of("doc.new");
  result_of("body.test_box", {{"size", 10}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", 1}});
  // This second box, bd:2, is made after the grow step. It exists by the time ft:2 is edited, but
  // not yet at the point in the recipe where ft:2 runs.
  result_of("body.test_box", {{"size", 10}});
  result_of("feature.test_note", {{"feature", "ft:2"}, {"note", "keeps the lid tight"}, {"entities", {"bd:1"}}});

  json intent = result_of("query.features")["features"][1]["intent"];
  EXPECT_EQ(intent, json({{"note", "keeps the lid tight"},
                          {"at", "2024-01-02T03:04:05.000Z"},
                          {"mine", true},
                          {"authorKind", nullptr},
                          {"authorName", nullptr},
                          {"entities", json::parse(R"([{"entityId":"bd:1","alive":true}])")},
                          {"stale", false}}));

  json refused = error_of("feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:2"}, {"by", 1}}}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  // The message is put together from three parts: the failing command's own refusal, the
  // explanation that bd:2 is made later, and the note kept on ft:2.
  EXPECT_EQ(refused["message"],
            "Rebuilding with those arguments failed: ft:2 (feature.test_grow) refused: UNKNOWN_ENTITY - No body bd:2 "
            "exists in this document. bd:2 is in this document, but the recipe does not make it until after ft:2, so "
            "there is nothing by that name where ft:2 runs. ft:2's note says what it is for: \"keeps the lid "
            "tight\".");
  EXPECT_EQ(refused["hintId"], "feature.edit.rebuild_failed.hint_made_later");
  // The same parts are sent as nested message arguments with ids of their own, so a client can
  // word them itself. The value of cut tells that the note was quoted in full.
  EXPECT_EQ(refused["messageArgs"]["hasLate"], "yes");
  EXPECT_EQ(refused["messageArgs"]["late"]["messageId"], "rebuild.clause.made_later");
  EXPECT_EQ(refused["messageArgs"]["intent"]["messageArgs"]["cut"], "no");
  // The edited feature and the failing one are both ft:2 here, and it appears once.
  EXPECT_EQ(refused["entities"], json({"ft:2", "bd:2"}));
}

// One plane of each type is made first, so that the refusals can be checked against the kind of
// plane they name. The accepted edits then move pl:1, which carries a pad, and pl:6, which an
// expression drives.
TEST_F(TimelineCommands, APlaneEditMovesWhatStandsOnItAndRefusesWhatDoesNotBelong) {
  start(timeline_core_binary());
  result_of("doc.new");
  EXPECT_EQ(result_of("construct.test_plane", {{"type", "offset"}, {"distance", 10}})["planeId"], "pl:1");
  result_of("construct.test_plane", {{"type", "angle"}, {"angle", 30}});
  result_of("construct.test_plane", {{"type", "midplane"}});
  result_of("construct.test_plane", {{"type", "coordinates"}});
  result_of("construct.test_plane", {{"type", "along_curve"}, {"fraction", 0.5}});
  result_of("construct.test_plane", {{"type", "offset"}, {"distance", 5}, {"expressions", {{"distance", "2*4"}}}});
  // Planes are not numbered as features, so after six of them the pad is still ft:1. It is the
  // only step standing on pl:1.
  result_of("feature.test_pad", {{"plane", "pl:1"}, {"size", 5}});
  const std::string offset = "Plane1 is an offset plane";

  struct Case {
    json args;
    std::string code;
    std::string message;
    std::string hint;
  };
  // The cases run from no number or too many, through a number the plane's type does not have, to
  // values out of range. The distance of -0.0 must count as zero despite its sign, and 1.0001 lies
  // just past the upper end of a fraction.
  const std::vector<Case> refusals = {
      {{{"planeId", "pl:1"}}, "INVALID_ARGUMENT", "Nothing to change: no distance, angle or fraction was given.",
       offset + ", so send distance."},
      {{{"planeId", "pl:1"}, {"distance", 3}, {"angle", 3}}, "INVALID_ARGUMENT", "Send distance or angle, not both.",
       offset + ", so send distance."},
      {{{"planeId", "pl:1"}, {"distance", 3}, {"fraction", 0.5}}, "INVALID_ARGUMENT",
       "Send one of distance, angle or fraction, not several.", offset + ", so send distance."},
      {{{"planeId", "pl:2"}, {"distance", 3}}, "INVALID_ARGUMENT",
       "distance does not belong to Plane2, which is an angle plane.",
       "Send angle instead - it is the one number an angle plane is built with."},
      {{{"planeId", "pl:3"}, {"distance", 3}}, "INVALID_ARGUMENT",
       "Plane3 is a midplane, which is built from what it touches and has no distance or angle to change.",
       "Re-point what it is built from with construct.reattach, or delete it and build it again with construct.plane."},
      {{{"planeId", "pl:4"}, {"distance", 3}}, "INVALID_ARGUMENT",
       "Plane4 is placed by numbers - an origin and a direction - and has no distance or angle to change.",
       "Make the plane you want with construct.plane type coordinates, then move what stands on this one with "
       "sketch.reattach."},
      {{{"planeId", "pl:1"}, {"distance", -0.0}}, "INVALID_ARGUMENT",
       "An offset of 0 mm would put the plane on top of its base.",
       "Send a non-zero distance in millimetres. Negative offsets against the base plane's normal."},
      {{{"planeId", "pl:5"}, {"fraction", 1.0001}}, "INVALID_ARGUMENT",
       "fraction is a share of the curve's length and runs from 0 to 1.",
       "Send 0 for the curve's start, 1 for its end, 0.5 for its middle."},
  };
  for (const Case& refusal : refusals) {
    json error = error_of("construct.edit", refusal.args);
    EXPECT_EQ(error["code"], refusal.code) << refusal.args;
    EXPECT_EQ(error["message"], refusal.message) << refusal.args;
    EXPECT_EQ(error["hint"], refusal.hint) << refusal.args;
    EXPECT_EQ(error["entities"], json::array({refusal.args["planeId"]})) << refusal.args;
  }
  // Both ends of the range are allowed. The plane starts at 0.5, goes to 0 and then to 1, so each
  // call is a real change and has to report one.
  for (double fraction : {0.0, 1.0}) {
    EXPECT_EQ(result_of("construct.edit", {{"planeId", "pl:5"}, {"fraction", fraction}})["changed"], true);
  }

  // The stored distance is the integer 10 and the one sent is 10.0. They are compared by value, so
  // this is no change.
  json same = ask("construct.edit", {{"planeId", "pl:1"}, {"distance", 10.0}});
  EXPECT_EQ(same["result"], json({{"planeId", "pl:1"},
                                  {"changed", false},
                                  {"previousArguments", {{"type", "offset"}, {"distance", 10}}},
                                  {"arguments", {{"type", "offset"}, {"distance", 10}}}}));
  EXPECT_FALSE(same.contains("events"));

  json moved = ask("construct.edit", {{"planeId", "pl:1"}, {"distance", -40}});
  ASSERT_EQ(moved["ok"], true) << moved;
  EXPECT_EQ(moved["result"]["arguments"], json({{"type", "offset"}, {"distance", -40.0}}));
  EXPECT_EQ(moved["events"][0]["type"], "document.changed");
  // The pad is rebuilt on the moved plane, so its lowest corner follows from 10 down to -40. A
  // negative offset is a valid one; just zero is refused.
  EXPECT_EQ(result_of("query.test_model")["bodies"][0]["min"], json::array({0.0, 0.0, -40.0}));

  // A number an expression drove is the user's own from now on.
  json driven = result_of("construct.edit", {{"planeId", "pl:6"}, {"distance", 12}});
  EXPECT_EQ(driven["previousArguments"],
            json({{"type", "offset"}, {"distance", 5}, {"expressions", {{"distance", "2*4"}}}}));
  // The expression is dropped together with the old number. Were it kept, the next rebuild could
  // put its value back over the 12 the user sent.
  EXPECT_EQ(driven["arguments"], json({{"type", "offset"}, {"distance", 12.0}}));
  // Taken after the last accepted edit, as the state that the refused edit below must leave
  // untouched.
  const json model = result_of("query.test_model");
  EXPECT_EQ(model["steps"].back()["label"], "Edit Plane6");

  // The plane itself accepts 150; it is the pad standing on it that refuses. Its index is 8:
  // doc.new, six planes, then the pad. The earlier plane edits add nothing to that count, since
  // they rewrite their plane's record in place.
  json refused = error_of("construct.edit", {{"planeId", "pl:1"}, {"distance", 150}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "construct.edit.rebuild_failed");
  EXPECT_EQ(refused["message"],
            "Rebuilding with that distance failed: ft:1 (feature.test_pad) refused: INVALID_ARGUMENT - pl:1 stands 150 "
            "mm out, past the stock.");
  EXPECT_EQ(refused["hintId"], "construct.edit.rebuild_failed.hint");
  EXPECT_EQ(refused["details"], json({{"planeId", "pl:1"},
                                      {"firstFailureIndex", 8},
                                      {"failedCommand", "feature.test_pad"},
                                      {"failedFeature", "ft:1"}}));
  EXPECT_EQ(refused["entities"], json({"pl:1", "ft:1"}));
  EXPECT_EQ(result_of("query.test_model"), model);
}

// A session whose edits rewrote its recipe, killed with no chance to tidy up, comes back from its
// journal as the model it was: the journal is replayed in batches, and each command that rebuilds
// from the recipe runs alone once the recipe before it has been committed.
TEST_F(TimelineCommands, ASessionKilledAfterEditsIsRecoveredFromItsJournalAsItWas) {
  start(timeline_core_binary());
  result_of("doc.new", {{"name", "Bracket"}});
  result_of("body.test_box", {{"size", 20}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}});
  result_of("construct.test_plane", {{"type", "offset"}, {"distance", 10}});
  result_of("feature.test_pad", {{"plane", "pl:1"}, {"size", 5}});
  // The edits are mixed with ordinary steps on purpose: the box made after the first two must
  // already be in the recipe when the last edit rebuilds from it. The first box ends at 30 + 2 =
  // 32 across, with the -8 replaced and not added to.
  result_of("feature.edit", {{"feature", "ft:1"}, {"arguments", {{"size", 30}}}});
  result_of("construct.edit", {{"planeId", "pl:1"}, {"distance", 25}});
  result_of("body.test_box", {{"size", 3}, {"height", 4}});
  result_of("feature.edit", {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", 2}}}});
  // The model has to be asked for before the kill, as nothing answers afterwards.
  const json before = result_of("query.test_model");

  bus::Session recovered;
  const std::vector<journal::Record> records = recover_killed_core(*core, recovered);
  bus::DocumentSlot& slot = recovered.documents.front();
  ASSERT_TRUE(slot.document);
  json expected = before;
  expected.erase("documentId");
  EXPECT_EQ(model_without_id(slot), expected);

  // Replayed as one run, the edits rebuild from a recipe that does not hold the records before
  // them yet: the model that comes back is not the one that was lost.
  bus::Session one_run;
  const journal::ReplayResult plain = journal::replay(records, timeline_registry(), one_run);
  EXPECT_GT(plain.refused, 0u);
  // The one-run replay still makes some bodies, so the difference checked next is a wrong model
  // and not merely an empty document.
  EXPECT_NE(one_run.documents.front().document->bodies().size(), 0u);
  EXPECT_NE(test::model_summary(one_run.documents.front())["bodies"], before["bodies"]);
}

// A parameter set after an undo rebuilds the part without the undone step, which the new value
// would make vanish: the step is gone from the history and from the recipe for good, and the
// journal recovers the same part.
TEST_F(TimelineCommands, AParameterSetAfterAnUndoLeavesTheUndoneStepOutOfThePartAndItsRecipe) {
  start(timeline_core_binary());
  result_of("doc.new");
  result_of("param.create", {{"name", "p1"}, {"expression", "20"}});
  // The box takes its size from p1, so setting the parameter later has to rebuild it.
  result_of("body.test_box", {{"size", 20}, {"expressions", {{"size", "p1"}}}});
  result_of("feature.test_grow", {{"body", "bd:1"}, {"by", -8}});
  result_of("doc.undo");

  // With the grow step still in place, 5 - 8 would leave nothing and the rebuild would fail. That
  // the call succeeds shows the undone step was not replayed.
  const json set = ok("param.set", {{"name", "p1"}, {"expression", "5"}});
  EXPECT_EQ(set["result"]["changed"], true) << set;
  EXPECT_EQ(error_of("doc.redo", json::object())["code"], "NOTHING_TO_REDO");
  const json model = result_of("query.test_model");
  ASSERT_EQ(model["bodies"].size(), 1u);
  // The bare box at the new value of p1: 5 across, with no 8 taken off, and the default height of
  // 10.
  EXPECT_EQ(model["bodies"][0]["max"], json::array({5.0, 5.0, 10.0}));
  std::vector<std::string> recipe;
  for (const json& record : model["recipe"]) recipe.push_back(record["command"]);
  // param.set is added as a record of its own behind the box, where feature.edit rewrites the
  // record it edits. Neither the grow step nor the undo is left in the recipe.
  EXPECT_EQ(recipe, (std::vector<std::string>{"doc.new", "param.create", "body.test_box", "param.set"}));

  bus::Session recovered;
  // The returned records are not needed here; the helper itself checks that each command in the
  // journal replayed without failing.
  recover_killed_core(*core, recovered);
  ASSERT_TRUE(recovered.documents.front().document);
  json expected = model;
  expected.erase("documentId");
  EXPECT_EQ(model_without_id(recovered.documents.front()), expected);
}

}  // namespace
}  // namespace kelvo
