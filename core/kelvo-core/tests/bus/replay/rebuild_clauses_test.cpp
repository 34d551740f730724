// The sentences added to a failed rebuild: what the recipe only makes later, and the failed
// feature's own note; and how a timeline command composes them into its refusal.
#include "replay/rebuild_clauses.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::TimelineFixture;

// The blank before each clause sits inside its yes branch, so a message without clauses ends right
// after the failure text and one with both keeps a single blank between sentences.
constexpr MessageTemplate edit_failed{
    "test.rebuild_failed",
    "Rebuilding failed: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, yes { {intent}} other "
    "{}}"};
constexpr MessageTemplate edit_failed_hint{"test.rebuild_failed.hint", "Try again."};
constexpr MessageTemplate edit_failed_late_hint{"test.rebuild_failed.hint_made_later", "Name something earlier."};

// The fixture gives each test a small stock of held things, so an id can be held, of the right
// form but absent (bd:9), or of a kind that does not count.
struct RebuildClauses : TimelineFixture {
  // ft:1 and ft:2 with bd:1 and bd:2, a sketch sk:1 holding curve 4.
  void SetUp() override {
    build({box(1), box(2)});
    // The sketch goes straight into the document and no record makes it, so these tests ask what
    // the document holds now, not what the recipe would build.
    sketch::Sketch sketch(1, "Sketch1", sketch::Support{});
    sketch.curves.push_back(sketch::SketchCurve{4});
    document().sketches().put(std::move(sketch));
  }

  // A second note on the same feature replaces the first, which lets the tests below reuse ft:2.
  // The assertion ends only this helper on failure; the calling test runs on.
  void note_on(std::uint64_t feature, std::string text, std::vector<std::string> entities = {}) {
    doc::IntentNote note;
    note.note = std::move(text);
    note.entities = std::move(entities);
    ASSERT_TRUE(document().set_feature_intent({{feature, std::move(note)}}, doc::StepOptions{}));
  }

  // The message names ft:3 whatever feature is passed, so the feature in a clause can only come
  // from failed_feature. A feature of 0 stands for a refusal tied to no feature. The ids are those
  // the refusal named; missing holds the ones absent when the record ran.
  static RebuildReport failed(std::uint64_t feature, std::vector<std::string> ids, std::vector<std::string> missing) {
    RebuildReport report;
    report.message = "ft:3 (feature.test_grow) refused: UNKNOWN_ENTITY - gone.";
    report.first_failure_index = 3;
    report.failed_feature = feature;
    report.failure_ids = std::move(ids);
    report.missing_ids = std::move(missing);
    return report;
  }
};

TEST_F(RebuildClauses, OnlyHeldBodiesCurvesAndFeaturesCanBeMadeLater) {
  // A curve id needs both its sketch and its curve: cu:1.4 is held, cu:1.5 has no such curve,
  // cu:2.4 no such sketch, and cu:4 names no sketch. sk:1 is in the document and still answers
  // false, because its kind is not one of the three.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"bd:2", true},  {"bd:9", false}, {"cu:1.4", true}, {"cu:1.5", false}, {"cu:2.4", false}, {"cu:4", false},
      {"ft:2", true},  {"ft:9", false}, {"fc:1.1", false}, {"pl:1", false}, {"sk:1", false},  {"nonsense", false}};
  for (const auto& [id, held] : cases) EXPECT_EQ(entity_still_held(slot(), id), held) << id;
}

TEST_F(RebuildClauses, TheMadeLaterSentenceNamesWhatTheDocumentHoldsButTheStepDidNotSee) {
  // Five ids come down to two: the repeated bd:2 counts once, fc:1.1 is of a kind that is never
  // held, and bd:9 is not in the document. The order of first naming stays, so bd:2 leads.
  const RebuildClause two = made_later_clause(slot(), failed(3, {"bd:2", "bd:1", "bd:2", "fc:1.1", "bd:9"},
                                                             {"bd:2", "bd:1", "fc:1.1", "bd:9"}));
  EXPECT_EQ(two.text,
            " bd:2 and bd:1 are in this document, but the recipe does not make them until after ft:3, so there is "
            "nothing by that name where ft:3 runs.");
  EXPECT_EQ(two.payload["messageId"], "rebuild.clause.made_later");
  EXPECT_EQ(two.payload["messageArgs"],
            json({{"count", 2}, {"head", "bd:2"}, {"last", "bd:1"}, {"id", "ft:3"}, {"where", "feature"}}));

  // With no failed feature the sentence speaks of the step that refused and drops its closing
  // part, which would need a feature to name.
  const RebuildClause step = made_later_clause(slot(), failed(0, {"cu:1.4"}, {"cu:1.4"}));
  EXPECT_EQ(step.text,
            " cu:1.4 is in this document, but the recipe does not make it until after the step that refused.");
  EXPECT_EQ(step.payload["messageArgs"]["id"], "");

  // Held when the record ran, or gone from the document now: nothing made later.
  for (const RebuildReport& report : {failed(3, {"bd:2"}, {}), failed(3, {"bd:9"}, {"bd:9"})}) {
    const RebuildClause none = made_later_clause(slot(), report);
    EXPECT_FALSE(none.present());
    EXPECT_EQ(none.payload, "");
  }
}

TEST_F(RebuildClauses, TheIntentSentenceQuotesTheNoteUpToTwoHundredCharacters) {
  struct Case {
    std::string note;
    std::string quoted;
    std::string cut;
  };
  std::string accents;
  // Each character here is two bytes of UTF-8, so 201 of them take 402 bytes. The limit counts
  // characters: the quote keeps 200, or 400 bytes, and never splits one.
  for (int i = 0; i < 201; ++i) accents += "\xc3\xa9";
  const std::vector<Case> cases = {
      {std::string(200, 'a'), std::string(200, 'a'), "no"},
      {std::string(201, 'a'), std::string(200, 'a'), "yes"},
      {accents, accents.substr(0, 400), "yes"},
  };
  for (const Case& c : cases) {
    note_on(2, c.note);
    const RebuildClause clause = intent_clause(slot(), failed(2, {}, {}));
    EXPECT_EQ(clause.payload["messageArgs"]["note"], c.quoted);
    EXPECT_EQ(clause.payload["messageArgs"]["cut"], c.cut);
    const std::string ending = c.cut == "yes" ? "...\" (the whole note is on query.features)." : "\".";
    EXPECT_EQ(clause.text, " ft:2's note says what it is for: \"" + c.quoted + ending);
  }

  // bd:1 is still held, so the warning leaves it out and lists the other three in the note's
  // order.
  note_on(2, "clears the bearing", {"bd:7", "bd:1", "bd:8", "bd:9"});
  EXPECT_EQ(intent_clause(slot(), failed(2, {}, {})).text,
            " ft:2's note says what it is for: \"clears the bearing\". That note names bd:7, bd:8 and bd:9, which "
            "this document no longer holds, so the reason may be out of date.");
  note_on(2, "clears the bearing", {"bd:7"});
  EXPECT_EQ(intent_clause(slot(), failed(2, {}, {})).text,
            " ft:2's note says what it is for: \"clears the bearing\". That note names bd:7, which this document no "
            "longer holds, so the reason may be out of date.");
  EXPECT_FALSE(intent_clause(slot(), failed(0, {}, {})).present());
  // ft:1 exists but carries no note, so there is nothing to quote.
  EXPECT_FALSE(intent_clause(slot(), failed(1, {}, {})).present());
}

TEST_F(RebuildClauses, ARefusalComposesTheFailureAndTheClausesOneBlankApart) {
  RebuildRefusal refusal{edit_failed, edit_failed_hint, edit_failed_late_hint};
  refusal.details = {{"featureId", "ft:1"}};
  refusal.entities = {"ft:1"};
  // Neither clause applies: bd:9 is not in the document, and ft:3 has no note.
  const Outcome plain = refuse_failed_rebuild(slot(), failed(3, {"bd:9"}, {"bd:9"}), refusal);
  EXPECT_EQ(wire_code(plain.error.code), "RESULT_INVALID");
  EXPECT_EQ(plain.error.message, "Rebuilding failed: ft:3 (feature.test_grow) refused: UNKNOWN_ENTITY - gone.");
  EXPECT_EQ(plain.error.hint, "Try again.");
  EXPECT_EQ(plain.error.messageArgs["failure"],
            json({{"message", "ft:3 (feature.test_grow) refused: UNKNOWN_ENTITY - gone."}}));
  EXPECT_EQ(plain.error.messageArgs["hasLate"], "no");
  EXPECT_EQ(plain.error.messageArgs["hasIntent"], "no");
  EXPECT_EQ(plain.error.details, json({{"featureId", "ft:1"}, {"firstFailureIndex", 3}, {"failedFeature", "ft:3"}}));
  // The command's own entities come first, then the ids the failure named, then the failed
  // feature.
  EXPECT_EQ(plain.error.entities, (std::vector<std::string>{"ft:1", "bd:9", "ft:3"}));

  note_on(2, "holds the lid");
  const Outcome both = refuse_failed_rebuild(slot(), failed(2, {"bd:2"}, {"bd:2"}), refusal);
  EXPECT_EQ(both.error.message,
            "Rebuilding failed: ft:3 (feature.test_grow) refused: UNKNOWN_ENTITY - gone. bd:2 is in this document, but "
            "the recipe does not make it until after ft:2, so there is nothing by that name where ft:2 runs. ft:2's "
            "note says what it is for: \"holds the lid\".");
  // The hint follows the made-later clause: its presence swaps in the late hint, while a note
  // alone does not call for it.
  EXPECT_EQ(both.error.hint, "Name something earlier.");
  EXPECT_EQ(both.error.hintMark->id, "test.rebuild_failed.hint_made_later");

  // A command that does not use the made-later sentence keeps its one hint.
  refusal.uses_made_later = false;
  // The report is the same as before, so only the flag accounts for the missing clause and the
  // plain hint.
  const Outcome without = refuse_failed_rebuild(slot(), failed(2, {"bd:2"}, {"bd:2"}), refusal);
  EXPECT_EQ(without.error.messageArgs["hasLate"], "no");
  EXPECT_EQ(without.error.hint, "Try again.");
}

}  // namespace
}  // namespace kelvo::bus
