// The readers and per-kind rules of annotations, what a replay may carry past them, and the rows a
// view answers for its annotations, on a real block.
#include <gtest/gtest.h>

#include "dimension_fixture.hpp"
#include "document/component_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/messages.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"

namespace kelvo::drawing {
namespace {

using doc::AnnotationKind;
using testing::options;

// Turns acceptance into an empty string, so the tables below can hold accepted and refused cases
// in one column and compare both the same way.
std::string message_of(const std::optional<DrawingRefusal>& refusal) {
  return refusal ? std::string(refusal->message.id) : std::string();
}

TEST(AnnotationText, IsCheckedAsSentWithinItsLimit) {
  // A value outside the enumeration falls back to the name of a note. The count table below relies
  // on the same fallback when it accepts three points for kind 42.
  EXPECT_EQ(annotation_kind_name(static_cast<AnnotationKind>(42)), "note");

  std::string limit;
  // Each of these letters takes two bytes in UTF-8, so the string is 20000 bytes long but exactly
  // 10000 characters, right at the limit.
  for (int i = 0; i < 10000; ++i) limit += "\u00e9";
  EXPECT_FALSE(check_annotation_text(limit)) << "the limit counts characters, not bytes";
  EXPECT_FALSE(check_annotation_text(std::string(10000, 'a')));
  const auto over = check_annotation_text(std::string(10001, 'a'));
  EXPECT_EQ(message_of(over), "drawing_annotation.text_characters_over_limit");
  EXPECT_EQ(message_arguments_json(over->args), (json{{"count", 10001}, {"limit", 10000}}));
  EXPECT_FALSE(check_annotation_text(std::string())) << "the empty text is a value";
  EXPECT_FALSE(check_annotation_text(std::nullopt));
}

TEST(AnnotationRules, EachKindTakesItsCountAndItsWords) {
  // Counts at and just beyond the limits. A refusal reports "exactly" where minimum and maximum
  // are equal, as with the centreline's 2 and 2, and "most" where a kind with minimum 0 gets too
  // many, as 1001 points for a note.
  struct Count {
    AnnotationKind kind;
    std::size_t count;
    json args;  // null: accepted
  };
  const std::vector<Count> counts = {
      {AnnotationKind::note, 0, nullptr},
      {AnnotationKind::note, 7, nullptr},
      {AnnotationKind::note, 1000, nullptr},
      {AnnotationKind::note, 1001,
       {{"kind", "note"}, {"range", "most"}, {"minimum", 0}, {"maximum", 1000}, {"count", 1001}}},
      {AnnotationKind::centreline, 1,
       {{"kind", "centreline"}, {"range", "exactly"}, {"minimum", 2}, {"maximum", 2}, {"count", 1}}},
      {AnnotationKind::surface_finish, 0, nullptr},
      {AnnotationKind::surface_finish, 2,
       {{"kind", "surface_finish"}, {"range", "most"}, {"minimum", 0}, {"maximum", 1}, {"count", 2}}},
      {AnnotationKind::balloon, 0,
       {{"kind", "balloon"}, {"range", "exactly"}, {"minimum", 1}, {"maximum", 1}, {"count", 0}}},
      {static_cast<AnnotationKind>(42), 3, nullptr},
  };
  for (const Count& c : counts) {
    const std::optional<DrawingRefusal> refusal = check_points_at_count(c.kind, c.count);
    if (c.args.is_null()) {
      EXPECT_FALSE(refusal) << c.args;
    } else {
      ASSERT_TRUE(refusal) << c.args;
      EXPECT_EQ(message_arguments_json(refusal->args), c.args);
    }
  }

  // Replaying relaxes only one kind of rule in this table: a note of blanks is refused live but
  // passes in a replay, while words on a centreline are refused even then. Kinds that take no
  // words of their own each give their own reason.
  struct Words {
    AnnotationKind kind;
    const char* text;
    bool replaying;
    const char* refused;  // empty: accepted
  };
  const std::vector<Words> words = {
      {AnnotationKind::note, " \t\r\n", false, "drawing_annotation.kind_needs_words"},
      {AnnotationKind::note, " \t\r\n", true, ""},
      {AnnotationKind::weld, "", false, "drawing_annotation.kind_needs_words"},
      {AnnotationKind::surface_finish, "Ra 3.2", false, ""},
      {AnnotationKind::centre_mark, "", false, ""},
      {AnnotationKind::centreline, "X", true, "drawing_annotation.kind_has_no_words"},
      {AnnotationKind::callout, "M6", false, "drawing_annotation.kind_reads_words_off_feature"},
      {AnnotationKind::balloon, "7", false, "drawing_annotation.balloon_prints_item_number"},
      {AnnotationKind::bend_callout, "UP", false, "drawing_annotation.bend_callout_reads_words"},
  };
  for (const Words& w : words) {
    EXPECT_EQ(message_of(check_annotation_words(w.kind, w.text, w.replaying)), w.refused)
        << annotation_kind_name(w.kind) << " \"" << w.text << "\"";
  }

  // The first operand suits a callout and the second does not, so the refusal must name "vx:1.0"
  // and not just the first in the list. The hint depends on the kind, hence the three different
  // ids.
  const auto wrong = check_annotation_operands(AnnotationKind::callout, {"ft:2", "vx:1.0"});
  EXPECT_EQ(message_of(wrong), "drawing_annotation.kind_points_at_operand");
  EXPECT_EQ(message_arguments_json(wrong->args), (json{{"kind", "callout"}, {"operand", "feature"}, {"id", "vx:1.0"}}));
  EXPECT_EQ(wrong->hint.id, "drawing_annotation.kind_points_at_operand.hint");
  EXPECT_EQ(check_annotation_operands(AnnotationKind::bend_callout, {"vx:1.0"})->hint.id,
            "drawing_annotation.kind_points_at_operand.hint_2");
  EXPECT_EQ(check_annotation_operands(AnnotationKind::note, {"ft:1"})->hint.id,
            "drawing_annotation.kind_points_at_operand.hint_3");
  // An empty list breaks no operand rule; how many operands a kind needs is left to the count
  // check.
  EXPECT_FALSE(check_annotation_operands(AnnotationKind::centre_mark, {}));
}

class AnnotationRows : public testing::DimensionDrawing {
protected:
  // A reader that fails for each face. The tests here attach annotations to corners and edges, so
  // no face geometry is needed.
  FaceReader faces{.read = [](std::string_view, kernel::Face&) { return false; }, .surface_words = nullptr};

  // Builds the resolver and the rows anew on each call, so the answer reflects the document as it
  // stands after the latest change. The view must be on a sheet, because the lookup is used
  // without a check.
  json rows_of(std::uint64_t number) {
    const doc::View& shown = view(number);
    ReferenceResolver references(document);
    const ViewBasis basis = view_basis_of(*doc::find_sheet_of_view(document, doc::id_of(shown)), shown,
                                          doc::ProjectionAngle::first);
    return annotation_rows_json(annotation_view_rows(document, shown, basis, {}, faces, references));
  }
};

TEST_F(AnnotationRows, AReplayCarriesACornerThatIsGoneAndTheNoteDangles) {
  add_body(testing::dimension_block(false));
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  const std::string corner = this->corner({100, 50, 20});
  // Two things are wrong at once: the words are blank and the second corner does not exist. The
  // live call reports the corner, so corners are looked up before the words are judged.
  const AddAnnotation request{doc::ViewNumber{1}, {std::nullopt, "  ", std::vector<std::string>{corner, "vx:1.99"}}};

  const Answer<Placed<doc::AnnotationNumber>> live = add_annotation(document, request, options(), {}, faces);
  ASSERT_TRUE(live.refusal);
  EXPECT_EQ(live.refusal->message.id, "entity.unknown_corner");
  EXPECT_EQ(live.refusal->entities, std::vector<std::string>{"vx:1.99"});

  // The replay names the corner that may be missing. It is then stored as unresolved instead of
  // refusing the whole annotation.
  const Answer<Placed<doc::AnnotationNumber>> replayed = add_annotation(document, request, options(), {true, {"vx:1.99"}}, faces);
  ASSERT_FALSE(replayed.refusal) << replayed.refusal->message.id;
  EXPECT_EQ(replayed.result.record, doc::AnnotationNumber{1});
  const doc::Annotation& stored = view(top).annotations.at(0);
  EXPECT_EQ(stored.text, "  ") << "a replay stores the words as they were accepted";
  EXPECT_EQ(stored.unresolved, std::vector<std::string>{"vx:1.99"});
  json rows = rows_of(top);
  EXPECT_EQ(rows[0]["dangling"], true);
  // The first corner still exists, yet no point is given: one lost corner makes the whole
  // annotation dangle.
  EXPECT_EQ(rows[0]["points"], json::array());

  // Outside a replay the blank words are refused even when only the corners change: every rule
  // reads the annotation as it will be.
  SetAnnotation reattach{doc::AnnotationNumber{1}, {}};
  // Only the entities are set; the text stays unset and keeps its stored value, the two blanks.
  reattach.fields.entities = std::vector<std::string>{corner};
  EXPECT_EQ(message_of(set_annotation(document, reattach, options(), {}, faces).refusal),
            "drawing_annotation.kind_needs_words");
  // Sending the entities again replaces both lists and reattaches it.
  SetAnnotation worded = reattach;
  worded.fields.text = "DEBURR";
  ASSERT_FALSE(set_annotation(document, worded, options(), {}, faces).refusal);
  EXPECT_TRUE(view(top).annotations.at(0).unresolved.empty());
  rows = rows_of(top);
  EXPECT_EQ(rows[0]["dangling"], false);
  // The top view drops the height, so corner (100, 50, 20) lands at (100, 50).
  EXPECT_EQ(rows[0]["points"], (json::array({{{"x", 100.0}, {"y", 50.0}}})));
}

TEST_F(AnnotationRows, ACentreMarkSitsAtItsRimsCentreOrOnItsCorner) {
  add_body(testing::dimension_block(true));
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  // For an accepted case, lands is the expected point on the sheet view; for a refused one it is
  // null and not read.
  struct Case {
    const char* name;
    std::string entity;
    const char* refusal;  // empty: accepted
    json lands;
  };
  const Case cases[] = {
      {"the hole's top rim", curved_edge("circle", 20), "", {{"x", 50.0}, {"y", 25.0}}},
      {"a corner", corner({0, 0, 20}), "", {{"x", 0.0}, {"y", 0.0}}},
      {"a straight edge", edge({0, 0, 20}, {100, 0, 20}), "drawing_annotation.centre_mark_edge_not_circular", nullptr},
      {"an edge the block lacks", "eg:1.999", "entity.unknown_circular_edge", nullptr},
      {"a face", "fc:1.0", "drawing_annotation.centre_mark_operand", nullptr},
  };
  // Index of the next row. Refused cases store no annotation and so must not advance it, or later
  // cases would read past the rows.
  std::size_t made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AddAnnotation request{doc::ViewNumber{top},
                                {AnnotationKind::centre_mark, "", std::vector<std::string>{c.entity}}};
    const Answer<Placed<doc::AnnotationNumber>> answer = add_annotation(document, request, options(), {}, faces);
    if (*c.refusal != '\0') {
      EXPECT_EQ(message_of(answer.refusal), c.refusal);
      continue;
    }
    ASSERT_FALSE(answer.refusal) << answer.refusal->message.id;
    const json row = rows_of(top)[made++];
    EXPECT_EQ(row["dangling"], false);
    EXPECT_EQ(row["points"], json::array({c.lands}));
  }
  // The operand check looks only at the kind of id and needs no document, so any edge passes it.
  // Whether the edge exists and is circular is found out later, as the cases above show.
  const auto straight = check_annotation_operands(AnnotationKind::centre_mark, {"fc:1.0"});
  EXPECT_EQ(message_arguments_json(straight->args)["operand"], "mark");
  EXPECT_FALSE(check_annotation_operands(AnnotationKind::centre_mark, {"eg:1.3"}));
}

TEST_F(AnnotationRows, ABalloonOnALooseBodyPrintsNoNumberButStillPoints) {
  add_body(testing::dimension_block(false));
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  const std::string corner = this->corner({0, 0, 20});
  const AddAnnotation balloon{doc::ViewNumber{1},
                              {AnnotationKind::balloon, std::nullopt, std::vector<std::string>{corner}}};
  // The balloon itself is accepted although its body belongs to no component; it has no item
  // number to print, so its text is empty.
  ASSERT_FALSE(add_annotation(document, balloon, options(), {}, faces).refusal);
  const json row = rows_of(top)[0];
  EXPECT_EQ(row["text"], "");
  EXPECT_EQ(row["dangling"], false);
  EXPECT_EQ(row["points"].size(), 1u);
  const Answer<BalloonsMade> none = add_balloons(document, {doc::ViewNumber{1}, std::nullopt}, options());
  ASSERT_FALSE(none.refusal);
  EXPECT_TRUE(none.result.balloons.empty()) << "a loose body is no placement";
  EXPECT_EQ(none.result.already_ballooned, 0u);
  // A standoff left out is fine, as in the call above, but one that is given must be positive.
  EXPECT_EQ(message_of(add_balloons(document, {doc::ViewNumber{1}, -1.0}, options()).refusal),
            "drawing_annotation.standoff_positive_number");
}

TEST_F(AnnotationRows, APlacementWhoseBalloonLostItsCornerIsBalloonedAgain) {
  add_body(testing::dimension_block(false));
  doc::ComponentDraft draft;
  draft.bodies = {1};
  // Gives body 1 a component and with it a placement, which is what balloons are made for; a loose
  // body would get none.
  doc::create_component(document, std::move(draft));
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  // Goes to the document layer directly, which stores the missing corner "vx:1.99" as given. The
  // drawing layer's call of the same name would refuse it outside a replay.
  doc::add_annotation(document, doc::ViewNumber{top}, AnnotationKind::balloon, "", {"vx:1.99"}, 0, 0, options(), {});

  const Answer<BalloonsMade> again = add_balloons(document, {doc::ViewNumber{1}, 5.0}, options());
  ASSERT_FALSE(again.refusal);
  EXPECT_EQ(again.result.already_ballooned, 0u) << "a balloon on a corner that is gone numbers nothing";
  ASSERT_EQ(again.result.balloons.size(), 1u);
  const json rows = rows_of(top);
  ASSERT_EQ(rows.size(), 2u) << "the old balloon stays";
  EXPECT_EQ(rows[0]["dangling"], true);
  EXPECT_EQ(rows[1]["text"], "1");
  // The highest corner, then the furthest right, then the nearest: (100, 50) on the top face.
  EXPECT_EQ(rows[1]["points"], (json::array({{{"x", 100.0}, {"y", 50.0}}})));
  EXPECT_EQ(rows[1]["entities"], json{this->corner({100, 50, 20})});
  // The standoff of 5 is added on both axes to the corner it points at: 100 + 5 = 105, and 50 + 5
  // = 55 below.
  EXPECT_EQ(rows[1]["x"], 105.0);
  EXPECT_EQ(rows[1]["y"], 55.0);
}

}  // namespace
}  // namespace kelvo::drawing
