// The dimension's kind families, the reader of what it measures against real bodies, and the
// readers of its plain arguments and its tolerance: what each accepts, stores and refuses, in the
// order the refusals are met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/dimension_kinds.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/dimension_tolerance.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/messages.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::drawing {
namespace {

using doc::DimensionKind;
using testing::DimensionDrawing;
using testing::options;

// The refusal's message id, its hint id and its rendered sentence, for one-line comparisons.
struct Said {
  std::string message;
  std::string hint;
  // Compared whole in the tests, so an extra or a missing argument fails as surely as a wrong one.
  json args;
  // The ids the refusal points at. It can be empty, as for a wrong count or a tolerance.
  std::vector<std::string> entities;
  std::string text;
  // Also the code of an empty result, so the code alone does not show that something was refused;
  // the message id does.
  ErrorCode code = ErrorCode::invalid_argument;
};
// No refusal gives an empty result instead of a bad dereference, so a test that expected a refusal
// fails with an empty message id. The arguments are turned to JSON twice: once to be compared,
// once to fill in the sentence.
Said said(const std::optional<DrawingRefusal>& refusal) {
  if (!refusal) return {};
  return {std::string(refusal->message.id), std::string(refusal->hint.id), message_arguments_json(refusal->args), refusal->entities,
          render_message(refusal->message.text, message_arguments_json(refusal->args)), refusal->code};
}

TEST(DimensionKinds, FamiliesCountsAndExamplesFollowTheMeasureClass) {
  struct Row {
    DimensionKind kind;
    DimensionFamily family;
    std::size_t count;
    const char* name;
    const char* example;
  };
  // The last row casts 200, which is outside the kinds tested by name, and pins the fallback: such
  // a value is treated as linear, with two entities, rather than failing.
  const std::vector<Row> rows{
      {DimensionKind::aligned, DimensionFamily::linear, 2, "linear", R"(["vx:1.0", "vx:1.4"])"},
      {DimensionKind::ordinate_y, DimensionFamily::linear, 2, "linear", R"(["vx:1.0", "vx:1.4"])"},
      {DimensionKind::radial, DimensionFamily::circular, 1, "circular", R"(["eg:1.3"])"},
      {DimensionKind::diameter, DimensionFamily::circular, 1, "circular", R"(["eg:1.3"])"},
      {DimensionKind::angular, DimensionFamily::angular, 3, "angular", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"},
      {static_cast<DimensionKind>(200), DimensionFamily::linear, 2, "linear", R"(["vx:1.0", "vx:1.4"])"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dimension_family(row.kind), row.family) << row.name;
    EXPECT_EQ(dimension_entity_count(row.kind), row.count) << row.name;
    EXPECT_EQ(dimension_family_name(row.kind), row.name);
    EXPECT_EQ(dimension_entities_example(row.kind), row.example);
  }
}

class DimensionReferences : public DimensionDrawing {
protected:
  // GoogleTest calls just the most derived SetUp, so the base one has to be called here, and
  // first, before a body is added to its document. The block becomes body 1, which is why the ids
  // in these tests begin with vx:1 and eg:1.
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(true));
  }
  // With no replay list each id must resolve in the document as it stands; the ids named in replay
  // are let through even when they do not.
  DimensionEntities read(DimensionKind kind, std::vector<std::string> entities,
                         const std::vector<std::string>& replay = {}) {
    return read_dimension_entities(document, std::move(entities), kind, replay);
  }
};

TEST_F(DimensionReferences, ResolversAnswerTheModelAsItIsAndNeverRefuse) {
  const std::string origin = corner({0, 0, 0});
  ASSERT_TRUE(resolve_corner(document, origin));
  EXPECT_TRUE(near(*resolve_corner(document, corner({100, 50, 20})), {100, 50, 20}));
  // The circle at height 20 is the bore's upper rim: radius 5 around (50, 25, 20).
  const CircularEdge rim = resolve_circular_edge(document, curved_edge("circle", 20));
  ASSERT_TRUE(rim.found);
  EXPECT_NEAR(rim.radius, 5, 1e-9);
  EXPECT_TRUE(near(rim.centre, {50, 25, 20}));
  // The axis may point up or down, so its size is checked and not its sign.
  EXPECT_NEAR(std::abs(rim.axis.z), 1, 1e-9);

  const std::string bottom = edge({0, 0, 0}, {100, 0, 0});
  const auto ends = straight_edge_corners(document, bottom);
  ASSERT_TRUE(ends);
  // Compared as sets because the order of the two ends is not what this test is about.
  EXPECT_EQ(std::set<std::string>((*ends).begin(), (*ends).end()),
            (std::set<std::string>{origin, corner({100, 0, 0})}));
  EXPECT_EQ(edge_curve_class(document, bottom), "straight");
  EXPECT_EQ(edge_curve_class(document, curved_edge("circle", 0)), "circular");

  // Each id fails in its own way: a body that does not exist, a number the body lacks, another
  // kind of entity, an id without its second part, empty text and plain words. All four resolvers
  // must give an empty answer to each of them rather than throw or refuse.
  for (const char* nothing : {"vx:9.0", "vx:1.999", "eg:1.999", "bd:1", "vx:1", "", "nonsense"}) {
    EXPECT_FALSE(resolve_corner(document, nothing)) << nothing;
    EXPECT_FALSE(resolve_circular_edge(document, nothing).found) << nothing;
    EXPECT_FALSE(straight_edge_corners(document, nothing)) << nothing;
    EXPECT_FALSE(edge_curve_class(document, nothing)) << nothing;
  }
  EXPECT_FALSE(resolve_circular_edge(document, bottom).found) << "a line is no circle";
  EXPECT_FALSE(straight_edge_corners(document, curved_edge("circle", 0))) << "a circle has no two ends";
}

TEST_F(DimensionReferences, OneResolverListsABodysVerticesOnce) {
  ReferenceResolver resolver(document);
  // A hundred lookups of two different corners on one body must cost a single vertex listing. A
  // resolver that listed again for each lookup, or for each new corner, would fail the count
  // below.
  for (int n = 0; n < 50; ++n) {
    ASSERT_TRUE(resolver.corner(corner({0, 0, 0})));
    ASSERT_TRUE(resolver.corner(corner({100, 50, 20})));
  }
  EXPECT_EQ(resolver.vertex_reads(), 1u);
}

TEST_F(DimensionReferences, ShorthandsExpandToTheCornersTheDimensionStores) {
  const std::string a = corner({0, 0, 0}), b = corner({100, 0, 0}), c = corner({0, 0, 20});
  const std::string bottom = edge({0, 0, 0}, {100, 0, 0});
  const std::string side = edge({0, 0, 0}, {0, 0, 20});

  // One straight edge stands for its two corners, and the corners are what is kept, in the order
  // the edge gives them.
  const DimensionEntities along = read(DimensionKind::horizontal, {bottom});
  ASSERT_FALSE(along.refusal);
  EXPECT_TRUE(along.given);
  const auto ends = straight_edge_corners(document, bottom);
  EXPECT_EQ(along.entities, (std::vector<std::string>{(*ends)[0], (*ends)[1]})) << "first end first";

  // The edges (0, 0, 0)-(100, 0, 0) and (0, 0, 0)-(0, 0, 20) share the first corner. The result
  // puts that apex first, then the far end of each edge in the order the edges were sent: a, b, c.
  const DimensionEntities angle = read(DimensionKind::angular, {bottom, side});
  ASSERT_FALSE(angle.refusal);
  EXPECT_EQ(angle.entities, (std::vector<std::string>{a, b, c})) << "the shared corner is the apex";

  // An ordinate may name one corner twice and so read zero; the angular kind refuses a repeated
  // corner.
  const DimensionEntities origin = read(DimensionKind::ordinate_x, {a, a});
  ASSERT_FALSE(origin.refusal) << "the origin's own 0";
  EXPECT_EQ(origin.entities, (std::vector<std::string>{a, a}));

  // A circular edge is not expanded: one id goes in and one id is kept.
  const DimensionEntities hole = read(DimensionKind::diameter, {curved_edge("circle", 20)});
  ASSERT_FALSE(hole.refusal);
  EXPECT_EQ(hole.entities.size(), 1u);

  // Leaving the entities out is neither a value nor an error, so the caller has to look at given
  // before using the list.
  EXPECT_FALSE(read_dimension_entities(document, std::nullopt, DimensionKind::aligned, {}).given);
  EXPECT_FALSE(read_dimension_entities(document, std::nullopt, DimensionKind::aligned, {}).refusal);
}

TEST_F(DimensionReferences, ReplayedIdsAreTakenUnresolvedAndTheSameIdsLiveAreRefused) {
  const std::string a = corner({0, 0, 0});
  // Neither id exists on the block; being on this list is what lets them pass.
  const std::vector<std::string> replay{"vx:1.77", "eg:1.88"};
  const DimensionEntities kept = read(DimensionKind::aligned, {a, "vx:1.77"}, replay);
  ASSERT_FALSE(kept.refusal);
  EXPECT_EQ(kept.entities, (std::vector<std::string>{a, "vx:1.77"}));
  // Lists the ids that failed to resolve and no others: the live corner is stored but not reported
  // here.
  EXPECT_EQ(kept.unresolved, (std::vector<std::string>{"vx:1.77"}));
  // An edge that is gone has no ends to read, so the shorthand cannot be expanded. The single id
  // stays, and a stored aligned dimension may therefore hold one entity instead of two.
  const DimensionEntities edge_kept = read(DimensionKind::aligned, {"eg:1.88"}, replay);
  EXPECT_EQ(edge_kept.entities, (std::vector<std::string>{"eg:1.88"})) << "stored as sent";
  EXPECT_EQ(edge_kept.unresolved, (std::vector<std::string>{"eg:1.88"}));
  // One live edge does not help: the shared corner needs both, so the pair is kept as two edge ids
  // and not turned into three corners.
  const DimensionEntities two_edges = read(DimensionKind::angular, {edge({0, 0, 0}, {100, 0, 0}), "eg:1.88"}, replay);
  EXPECT_EQ(two_edges.entities.size(), 2u);
  EXPECT_EQ(two_edges.unresolved, (std::vector<std::string>{"eg:1.88"}));

  // The same id without the replay list is refused, which shows that the leniency comes from the
  // list and not from the id.
  EXPECT_EQ(said(read(DimensionKind::aligned, {a, "vx:1.77"}).refusal).message, "entity.unknown_corner");
}

TEST_F(DimensionReferences, RefusalsNameWhatIsWrongInTheOrderTheyAreMet) {
  const std::string a = corner({0, 0, 0}), b = corner({100, 0, 0}), c = corner({0, 0, 20});
  const std::string bottom = edge({0, 0, 0}, {100, 0, 0});
  // Runs along the opposite side of the top, from (0, 50, 20) to (100, 50, 20), and so shares no
  // corner with the bottom edge.
  const std::string far_edge = edge({0, 50, 20}, {100, 50, 20});
  const std::string rim = curved_edge("circle", 20);
  struct Row {
    const char* what;
    DimensionKind kind;
    std::vector<std::string> entities;
    const char* message;
    const char* hint;
    json args;
    std::vector<std::string> named;
    // Ids that name nothing in the document give unknown_entity; arguments of the wrong shape or
    // kind keep this default.
    ErrorCode code = ErrorCode::invalid_argument;
  };
  const json linear_example = R"(["vx:1.0", "vx:1.4"])";
  // The edge shorthands are looked at before the count: a single edge on an ordinate gets its own
  // message, not a complaint that one entity was sent instead of two. The count comes before the
  // prefix, and the prefix before the lookup. Where the same message serves two situations the
  // hint differs: a missing edge has one hint when sent alone and another when sent in a pair for
  // an angle. Empty ids are refused by prefix, but no entity is named.
  const std::vector<Row> rows{
      {"an edge on an ordinate", DimensionKind::ordinate_y, {bottom}, "drawing_dimension.ordinate_dimension_takes_two",
       "drawing_dimension.ordinate_dimension_takes_two.hint", json::object(), {bottom}},
      {"along a circle", DimensionKind::aligned, {rim}, "drawing_dimension.along_edge_not_straight",
       "drawing_dimension.along_edge_not_straight.hint", {{"id", rim}, {"curve", "circular"}}, {rim}},
      {"along no edge", DimensionKind::aligned, {"eg:1.999"}, "entity.unknown_straight_edge",
       "entity.unknown_straight_edge.hint", {{"id", "eg:1.999"}}, {"eg:1.999"}, ErrorCode::unknown_entity},
      {"one edge twice", DimensionKind::angular, {bottom, bottom}, "drawing_dimension.angle_edge_named_twice",
       "drawing_dimension.angle_edge_named_twice.hint",
       {{"first", bottom}, {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}}, {bottom}},
      {"an angle edge that is not there", DimensionKind::angular, {bottom, "eg:1.999"},
       "entity.unknown_straight_edge", "entity.unknown_straight_edge.hint_2", {{"id", "eg:1.999"}}, {"eg:1.999"},
       ErrorCode::unknown_entity},
      {"edges that do not meet", DimensionKind::angular, {bottom, far_edge}, "drawing_dimension.angle_edges_no_corner",
       "drawing_dimension.angle_edges_no_corner.hint",
       {{"shared", "none"}, {"first", bottom}, {"second", far_edge}, {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}},
       {bottom, far_edge}},
      {"four corners", DimensionKind::aligned, {a, b, c, a}, "drawing_dimension.entities_count_wrong",
       "drawing_dimension.entities_count_wrong.hint",
       {{"count", 4}, {"wanted", "two"}, {"family", "linear"}, {"kind", "aligned"}, {"example", linear_example}}, {}},
      {"an angle of two corners", DimensionKind::angular, {a, b}, "drawing_dimension.entities_count_wrong",
       "drawing_dimension.entities_count_wrong.hint",
       {{"count", 2}, {"wanted", "three"}, {"family", "angular"}, {"kind", "angular"},
        {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}},
       {}},
      {"an apex twice", DimensionKind::angular, {a, a, b}, "drawing_dimension.angle_corner_named_twice",
       "drawing_dimension.angle_corner_named_twice.hint",
       {{"id", a}, {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}}, {a}},
      {"an edge beside a corner", DimensionKind::aligned, {a, bottom}, "drawing_dimension.operand_wrong_prefix",
       "drawing_dimension.operand_wrong_prefix.hint", {{"id", bottom}, {"family", "linear"}}, {bottom}},
      {"ids that are no text", DimensionKind::aligned, {"", ""}, "drawing_dimension.operand_wrong_prefix",
       "drawing_dimension.operand_wrong_prefix.hint", {{"id", ""}, {"family", "linear"}}, {}},
      {"a radius on a line", DimensionKind::radial, {bottom}, "drawing_dimension.radius_edge_not_circular",
       "drawing_dimension.radius_edge_not_circular.hint", {{"id", bottom}, {"curve", "straight"}, {"kind", "radial"}},
       {bottom}},
      {"a radius on nothing", DimensionKind::diameter, {"eg:1.999"}, "entity.unknown_circular_edge",
       "entity.unknown_circular_edge.hint", {{"id", "eg:1.999"}}, {"eg:1.999"}, ErrorCode::unknown_entity},
      {"a corner of no body", DimensionKind::aligned, {a, "vx:9.0"}, "entity.unknown_corner",
       "entity.unknown_corner.hint_2", {{"id", "vx:9.0"}}, {"vx:9.0"}, ErrorCode::unknown_entity},
      {"a corner number the body lacks", DimensionKind::aligned, {a, "vx:1.500"}, "entity.unknown_corner",
       "entity.unknown_corner.hint_2", {{"id", "vx:1.500"}}, {"vx:1.500"}, ErrorCode::unknown_entity},
  };
  // Each row is read with no replay list. Message, hint, arguments, entities and code are checked
  // separately, so one failure does not hide the others.
  for (const Row& row : rows) {
    const Said got = said(read(row.kind, row.entities).refusal);
    EXPECT_EQ(got.message, row.message) << row.what;
    EXPECT_EQ(got.hint, row.hint) << row.what;
    EXPECT_EQ(got.args, row.args) << row.what;
    EXPECT_EQ(got.entities, row.named) << row.what;
    EXPECT_EQ(got.code, row.code) << row.what;
  }
  // The arguments hold the count as a number and the wanted count as a word, and the sentence
  // shows both: 4 things, not two.
  EXPECT_EQ(said(read(DimensionKind::aligned, {a, b, c, a}).refusal).text, "`entities` names 4 things, not two.");
  EXPECT_EQ(said(read(DimensionKind::radial, {bottom}).refusal).text,
            bottom + " is a straight edge; a radial dimension needs a circular one.");
  const DimensionEntities wrong = read(DimensionKind::aligned, {rim});
  EXPECT_EQ(render_message(wrong.refusal->hint.text, message_arguments_json(wrong.refusal->args)),
            "Name a straight edge and the dimension measures between its two ends. A circular edge is measured by a "
            "radial or diameter dimension, e.g. {kind: \"radial\", entities: [\"" +
                rim + "\"]}.")
      << "the quoted braces print as they stand";
}

TEST_F(DimensionReferences, ACornerOfAMeshBodyIsNoCorner) {
  // A body made of a mesh, here with no triangles at all, put in the document directly instead of
  // through the block helper.
  doc::BodyDraft draft;
  draft.shape_text = "scan";
  draft.mesh = mesh::Triangles{};
  draft.command = "body.test";
  draft.client_id = "cl:1";
  const std::string id = document.create_body(std::move(draft)).id;
  // The block is body 1, so this one must be body 2. If it were not, the vx:2 ids below would be
  // refused for want of a body and the test would prove nothing about meshes.
  ASSERT_EQ(id, "bd:2");
  EXPECT_EQ(said(read(DimensionKind::aligned, {"vx:2.0", "vx:2.1"}).refusal).message, "entity.unknown_corner");
}

TEST(DimensionArguments, EachCheckTellsLeftOutFromSentAndRefusesItsOwnWay) {
  // A coordinate that was left out passes, and so do zero and negative values; infinity and
  // not-a-number are what is refused.
  EXPECT_FALSE(check_view_point(std::nullopt, "x"));
  EXPECT_FALSE(check_view_point(0.0, "x"));
  EXPECT_FALSE(check_view_point(-12.5, "x"));
  EXPECT_EQ(said(check_view_point(HUGE_VAL, "x")).args, (json{{"key", "x"}}));
  EXPECT_EQ(said(check_view_point(std::nan(""), "y")).text, "`y` is not a number.");

  // Zero digits is a real choice and must come back as 0, not as no value.
  const PrecisionRead zero = check_precision({0, true});
  EXPECT_FALSE(zero.refusal);
  EXPECT_EQ(zero.value, 0);
  EXPECT_EQ(check_precision({6, true}).value, 6);
  // Null is accepted and gives no value, which differs from a refusal: both flags have to be read.
  const PrecisionRead null_precision = check_precision({std::nullopt, true});
  EXPECT_FALSE(null_precision.refusal);
  EXPECT_FALSE(null_precision.value);
  // The range is 0 to 6 with both ends allowed, so 7 and -1 fail. The last two fail on their flag
  // although 2 and 0 are in range.
  const PrecisionSent bad[] = {{7, true}, {-1, true}, {2, false}, {0, false}};
  for (const PrecisionSent& sent : bad) {
    const Said got = said(check_precision(sent).refusal);
    EXPECT_EQ(got.message, "drawing_dimension.precision_integer_from_null") << sent.digits.value_or(-99);
    EXPECT_EQ(got.args, (json{{"limit", 6}}));
  }

  EXPECT_EQ(said(refuse_dual_units_on_angle(DimensionKind::angular, true)).message,
            "drawing_dimension.angular_dimension_states_degrees");
  // The refusal needs both conditions: an angular kind and dual units switched on.
  EXPECT_FALSE(refuse_dual_units_on_angle(DimensionKind::angular, false));
  EXPECT_FALSE(refuse_dual_units_on_angle(DimensionKind::radial, true));
}

// Every number is optional so that a left-out value and a zero stay apart: an upper of 0.0 counts
// as sent and is refused on a plain none.
ToleranceSent sent_tolerance(doc::ToleranceKind type, std::optional<double> value = {}, std::optional<double> upper = {},
                             std::optional<double> lower = {}, std::optional<std::string> designation = {}) {
  return {type, value, upper, lower, std::move(designation)};
}

TEST(DimensionTolerance, AcceptedFormsReadBackAsTheyWereSent) {
  using T = doc::ToleranceKind;
  // The bound of 1000000 is itself allowed. Upper and lower may be equal, as 0.1 and 0.1 are here,
  // as long as they are not both zero.
  const std::pair<ToleranceSent, json> forms[] = {
      {sent_tolerance(T::none), {{"type", "none"}}},
      {sent_tolerance(T::symmetric, 0.1), {{"type", "symmetric"}, {"value", 0.1}}},
      {sent_tolerance(T::symmetric, 1000000), {{"type", "symmetric"}, {"value", 1000000}}},
      {sent_tolerance(T::deviation, {}, 0.1, 0.1), {{"type", "deviation"}, {"upper", 0.1}, {"lower", 0.1}}},
      {sent_tolerance(T::limits, {}, 0.1, -0.05), {{"type", "limits"}, {"upper", 0.1}, {"lower", -0.05}}},
      {sent_tolerance(T::fit, {}, {}, {}, "g6"), {{"type", "fit"}, {"designation", "g6"}}},
  };
  for (const auto& [sent, form] : forms) {
    const ToleranceArgument read = check_tolerance(sent);
    ASSERT_FALSE(read.refusal) << form;
    EXPECT_TRUE(read.given);
    // The sent form has to survive the trip through the stored value. JSON numbers compare by
    // value, so an integer 1000000 matches the stored double.
    EXPECT_EQ(tolerance_to_json(read.value), form);
  }
  // A symmetric amount is stored as a pair of deviations: 0.1 gives a lower of -0.1, although the
  // JSON form shows the single value.
  EXPECT_EQ(check_tolerance(sent_tolerance(T::symmetric, 0.1)).value.lower, -0.1);
  EXPECT_FALSE(check_tolerance(std::nullopt).given);
  EXPECT_FALSE(check_tolerance(std::nullopt).refusal);
}

TEST(DimensionTolerance, RefusalsComeInTheirOrder) {
  using T = doc::ToleranceKind;
  struct Row {
    const char* what;
    ToleranceSent tolerance;
    const char* message;
    const char* hint;
    json args = json::object();
  };
  // Many rows could fail more than one check, so each pins which refusal comes first. A
  // designation on a type other than fit is met before the type's own rules. For a pair, both
  // numbers must be there before their size is checked, and the comparison comes after that:
  // 2000000 over 0 fails on the bound, -0.05 over 0.1 on the order, and 0 over 0 last. A fit that
  // has a number and a fit that has no class share one message.
  const std::vector<Row> rows{
      {"a class on none", sent_tolerance(T::none, {}, {}, {}, "H7"), "drawing_dimension.tolerance_designation_fit_alone",
       "drawing_dimension.tolerance_designation_fit_alone.hint"},
      {"a number on none", sent_tolerance(T::none, {}, 0.0), "drawing_dimension.none_carries_no_value",
       "drawing_dimension.none_carries_no_value.hint"},
      {"a deviation on symmetric", sent_tolerance(T::symmetric, 0.1, 0.1),
       "drawing_dimension.symmetric_carries_value_only", "drawing_dimension.symmetric_carries_value_only.hint"},
      {"a zero amount", sent_tolerance(T::symmetric, 0.0), "drawing_dimension.tolerance_value_positive_number",
       "drawing_dimension.tolerance_value_positive_number.hint", {{"example", "{type: \"none\"}"}}},
      {"an amount past the bound", sent_tolerance(T::symmetric, 1000000.5),
       "drawing_dimension.tolerance_value_positive_number", "drawing_dimension.tolerance_value_positive_number.hint",
       {{"example", "{type: \"none\"}"}}},
      {"limits missing one", sent_tolerance(T::limits, {}, 0.1), "drawing_dimension.pair_tolerance_carries_upper_lower",
       "drawing_dimension.pair_tolerance_carries_upper_lower.hint",
       {{"type", "limits"}, {"example", "{type: \"limits\", upper: 0.1, lower: -0.05}"}}},
      {"a limit past the bound", sent_tolerance(T::limits, {}, 2000000, 0.0), "drawing_dimension.deviations_finite_bounded",
       "drawing_dimension.deviations_finite_bounded.hint", {{"maximum", 1000000}}},
      {"upper below lower", sent_tolerance(T::deviation, {}, -0.05, 0.1),
       "drawing_dimension.tolerance_upper_below_tolerance", "drawing_dimension.tolerance_upper_below_tolerance.hint"},
      {"two zero deviations", sent_tolerance(T::deviation, {}, 0.0, 0.0),
       "drawing_dimension.both_deviations_zero_tolerance", "drawing_dimension.both_deviations_zero_tolerance.hint",
       {{"example", "{type: \"none\"}"}}},
      {"a number on a fit", sent_tolerance(T::fit, 0.1, {}, {}, "H7"), "drawing_dimension.fit_carries_designation_only",
       "drawing_dimension.fit_carries_designation_only.hint"},
      {"a fit without its class", sent_tolerance(T::fit), "drawing_dimension.fit_carries_designation_only",
       "drawing_dimension.fit_carries_designation_only.hint"},
  };
  for (const Row& row : rows) {
    const Said got = said(check_tolerance(row.tolerance).refusal);
    EXPECT_EQ(got.message, row.message) << row.what;
    EXPECT_EQ(got.hint, row.hint) << row.what;
    EXPECT_EQ(got.args, row.args) << row.what;
    // A tolerance refers to no part of the model, so its refusals name no entity.
    EXPECT_TRUE(got.entities.empty());
  }
  // H07 has the shape of a class, so it passes the tolerance checks and is turned down by the fits
  // lookup, whose own message id comes through unchanged.
  const Said grade = said(check_tolerance(sent_tolerance(T::fit, {}, {}, {}, "H07")).refusal);
  EXPECT_EQ(grade.message, "fits.no_such_grade");
  EXPECT_EQ(grade.code, ErrorCode::invalid_argument);
  EXPECT_FALSE(grade.hint.empty());

  // A number on a none tolerance; its hint is rendered to check that literal braces and the
  // apostrophe come out as plain text.
  const ToleranceArgument forms = check_tolerance(sent_tolerance(T::none, 1.0));
  EXPECT_TRUE(render_message(forms.refusal->hint.text, message_arguments_json(forms.refusal->args))
                  .starts_with("Send {type: \"none\"} alone to state the number by itself, or name the type the "
                               "numbers belong to. {type: \"none\"} states the number alone;"));
  EXPECT_NE(render_message(forms.refusal->hint.text, message_arguments_json(forms.refusal->args)).find("dimension's own unit"),
            std::string::npos)
      << "'' prints one apostrophe";
}

TEST(DimensionTolerance, AFitGoesOnASizeOnly) {
  doc::DimensionTolerance fit;
  fit.kind = doc::ToleranceKind::fit;
  fit.designation = "H7";
  // A radial dimension is refused although a diameter is accepted. The ordinate argument is sent
  // as yes or no, next to the kind.
  EXPECT_EQ(said(refuse_fit_not_on_size(DimensionKind::radial, fit)).args,
            (json{{"kind", "radial"}, {"ordinate", "no"}}));
  EXPECT_EQ(said(refuse_fit_not_on_size(DimensionKind::ordinate_y, fit)).args,
            (json{{"kind", "ordinate_y"}, {"ordinate", "yes"}}));
  EXPECT_EQ(said(refuse_fit_not_on_size(DimensionKind::angular, fit)).text,
            "A fit is stated on a size, and an angular dimension is not one.");
  // These four kinds are the ones shown to take a fit: three straight distances and the diameter.
  for (DimensionKind size : {DimensionKind::aligned, DimensionKind::horizontal, DimensionKind::vertical,
                             DimensionKind::diameter}) {
    EXPECT_FALSE(refuse_fit_not_on_size(size, fit));
  }
  // A default tolerance is no fit, so even an angular dimension passes: the check looks at the
  // tolerance's kind as well as the dimension's.
  EXPECT_FALSE(refuse_fit_not_on_size(DimensionKind::angular, doc::DimensionTolerance{}));
}

}  // namespace
}  // namespace kelvo::drawing
