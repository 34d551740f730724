// The part-fact handlers run in process on what the bus's schema keeps out, and the notes written
// again by a replay: the date and the author come from the record's stamp, not from now.
#include "document/document.hpp"
#include "document_family.hpp"
#include "parameter_commands.hpp"
#include "timeline_commands.hpp"

namespace kelvo::bus {
namespace {

// Each test starts with one part document that holds a single feature, ft:1, which the commands
// below name. The feature is a bare record pushed into the list, so no geometry has to be built
// for it.
struct PartFactHandlers : test::DocumentFamily {
  PartFactHandlers() {
    register_timeline_commands(registry);
    register_parameter_commands(registry);
    run("doc.new", {{"name", "Part"}, {"units", "mm"}});
    doc::Feature feature;
    // The number is drawn from the document's own counter, so later entities cannot be given the
    // same one. In a new document it is 1, which is why the tests can write ft:1.
    feature.number = session.documents[0].document->next_entity_number();
    feature.command = "feature.extrude";
    session.documents[0].document->features().push_back(feature);
  }
  // As the pipeline runs it: the handler knows the command it runs as.
  Outcome step(const std::string& command, json args, test::FakeConnection& connection, const ReplayContext* replay = nullptr) {
    // The context is put together by hand so that a test can choose the connection and the replay,
    // the two things that decide whose name and date a note gets.
    Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.command = registry.find(command);
    // Null stands for a live call; a replay brings the attribution that was recorded.
    context.replay = replay;
    return context.command->handler(context);
  }
  std::string refusal_of(const std::string& command, json args) {
    const Outcome outcome = run(command, std::move(args));
    EXPECT_FALSE(outcome.ok) << command;
    // Prefers the id, and falls back to the text for a refusal that has no mark.
    return outcome.error.messageMark ? outcome.error.messageMark->id : outcome.error.message;
  }
};

TEST_F(PartFactHandlers, ArgumentsTheSchemaKeepsOutAreRefusedAllTheSame) {
  const struct {
    const char* command;
    json args;
    const char* message_id;
  } cases[] = {
      {"doc.set_metadata", json::object(), "metadata.fields_required_say_properties"},
      {"doc.set_metadata", {{"fields", "PN-1"}}, "metadata.fields_required_say_properties"},
      {"doc.set_metadata", {{"fields", {{"weight", 3}, {"partNumber", 4}}}}, "metadata.fields_names_unknown"},
      {"query.bom", {{"mode", 5}}, "metadata.mode_bom_mode"},
      {"query.bom", {{"mode", "Structured"}}, "metadata.mode_bom_mode"},
      {"feature.set_intent", {{"intent", "x"}}, "intent.feature_required_name_timeline"},
      {"feature.set_intent", {{"feature", "ft:1"}}, "intent.intent_required_say_what"},
      {"feature.set_intent", {{"feature", "ft:1"}, {"intent", "x"}, {"entities", "bd:1"}}, "drawing_annotation.entities_list"},
      {"param.set_intent", {{"parameter", 3}, {"intent", "x"}}, "intent.parameter_required_name_parameter"},
  };
  // In the row with weight and partNumber the unknown name is reported, although the value of
  // partNumber is a number: names are judged before values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refusal_of(c.command, c.args), c.message_id);
  }
  // One more than the limit of 32. The ids are all the same, so the count is of the list as sent,
  // repeats included.
  std::vector<std::string> many(33, "doc:1");
  const Outcome crowded = run("feature.set_intent", {{"feature", "ft:1"}, {"intent", "x"}, {"entities", many}});
  EXPECT_EQ(crowded.error.messageMark->id, "intent.entities_names_things_most");
  EXPECT_EQ(crowded.error.messageArgs, (json{{"count", 33}, {"limit", 32}}));
}

TEST_F(PartFactHandlers, AReplayedNoteKeepsItsFirstDateAndAuthor) {
  const Outcome live = step("feature.set_intent", {{"feature", "ft:1"}, {"intent", "clears the bearing"}}, first);
  ASSERT_TRUE(live.ok);
  ASSERT_TRUE(live.recordExtra);
  EXPECT_EQ((*live.recordExtra)["authorKind"], nullptr);
  // The record keeps the very date that the caller was shown, which is what a later replay needs
  // to restore it.
  EXPECT_EQ((*live.recordExtra)["at"], live.result["intent"]["at"]);

  ReplayContext replay;
  replay.attribution = {{"at", "2020-01-02T03:04:05.006Z"}, {"authorKind", "ai"}, {"authorName", "assistant"}};
  // Runs on the second connection with the recorded stamp, so the fields checked below show which
  // of the two each value came from.
  const Outcome again = step("feature.set_intent", {{"feature", "ft:1"}, {"intent", "prints without supports"}}, second, &replay);
  ASSERT_TRUE(again.ok);
  const doc::IntentNote* note = session.documents[0].document->find_feature_intent(1);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->at, "2020-01-02T03:04:05.006Z");
  EXPECT_EQ(note->author_kind, "ai");
  EXPECT_EQ(note->author_name, "assistant");
  // The author id is the one field that follows the connection running the replay; the date, kind
  // and name above come from the stamp.
  EXPECT_EQ(note->author, "cl:2");
  // The replayed step records the stamp unchanged, so replaying its record in turn would still
  // give the first date and author.
  EXPECT_EQ(*again.recordExtra, replay.attribution);

  // A clear carries no stamp.
  const Outcome cleared = step("feature.set_intent", {{"feature", "ft:1"}, {"intent", nullptr}}, first);
  // A null intent removes the note and succeeds, whereas leaving the key out is refused, as the
  // table of the test above shows.
  ASSERT_TRUE(cleared.ok);
  EXPECT_FALSE(cleared.recordExtra);
}

}  // namespace
}  // namespace kelvo::bus
