// The dimension edits fed fields the schema cannot judge: the order their refusals are met in, each
// leaving the document as it was, and the rules of a change that hang on what the dimension already
// stores.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing/dimension_kinds.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;
using K = doc::DimensionKind;

// A dimension's fields, written as a chain so each row of a table says only what it sends.
struct Sent {
  // Each setter assigns one field and yields this object through the comma operator, so calls
  // chain on a temporary. A field whose setter is not called keeps its default, which the edits
  // read as not sent.
  DimensionFields fields;
  Sent& kind(K value) { return fields.kind = value, *this; }
  Sent& entities(std::vector<std::string> ids) { return fields.entities = std::move(ids), *this; }
  // Either coordinate may be left empty: at(1.0, std::nullopt) sends x alone.
  Sent& at(std::optional<double> x, std::optional<double> y) { return fields.x = x, fields.y = y, *this; }
  Sent& tolerance(ToleranceSent value) { return fields.tolerance = std::move(value), *this; }
  // An empty optional here still sends the precision, as null, which puts the default rendering
  // back. Leaving the call out altogether keeps the stored precision.
  Sent& precision(std::optional<std::int64_t> digits) { return fields.precision = PrecisionSent{digits, true}, *this; }
  Sent& dual_units(bool value) { return fields.dual_units = value, *this; }
};

// Fills only the first, second and last fields, and the two between stay empty. The default
// arguments let a fit pass {} for the value and name just its class.
ToleranceSent tolerance_of(doc::ToleranceKind type, std::optional<double> value = {},
                           std::optional<std::string> designation = {}) {
  return {type, value, std::nullopt, std::nullopt, std::move(designation)};
}

class DimensionEdits : public testing::DimensionDrawing {
protected:
  // The order is fixed by what follows: the tests write view numbers as literals, so the two views
  // must be made in this sequence, and the finders below need the body to exist.
  void SetUp() override {
    DimensionDrawing::SetUp();
    // The hole gives the block its circular edges. Without it the search for rim would record a
    // failure and return an empty id.
    add_body(testing::dimension_block(true));
    place();  // vw:1
    doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{1}, 300, 100, std::nullopt}, options());  // vw:2
    a = corner({0, 0, 0});
    b = corner({100, 0, 0});
    // The hole's upper rim, at the block's full height of 20.
    rim = curved_edge("circle", 20);
  }

  // Ids passed in replay may be missing from the document and are stored as unresolved. With the
  // default empty list the call behaves as a live one, and an unknown id is refused.
  Answer<Placed<doc::DimensionNumber>> add(const Sent& sent, const std::vector<std::string>& replay = {},
                                           std::uint64_t on = 1) {
    return add_dimension(document, {doc::ViewNumber{on}, sent.fields}, options(), replay);
  }
  // Passes an empty last argument, so a set in these tests is a live call.
  Answer<Placed<doc::DimensionNumber>> set(std::uint64_t number, const Sent& sent) {
    return set_dimension(document, {doc::DimensionNumber{number}, sent.fields}, options(), {});
  }
  // The dimension as query.drawings lists it.
  json listed(doc::DimensionNumber number) {
    const doc::DrawingDimension* stored = document.drawings().locate<doc::DrawingDimension>(number.value).item;
    // A missing number gives JSON null instead of a failure, so a comparison on it shows up as an
    // ordinary mismatch.
    if (stored == nullptr) return nullptr;
    return dimension_to_json(*stored);
  }

  // The refusal's message id, after checking nothing changed.
  template <typename Result>
  std::string refused(const Answer<Result>& answer, std::uint64_t revision) {
    // A revision equal to the caller's is the evidence that a refusal stored nothing.
    EXPECT_EQ(document.revision(), revision);
    // An answer without a refusal becomes the word accepted, which matches no message id, so a row
    // that gets through by mistake fails its comparison with a readable value.
    return answer.refusal ? std::string(answer.refusal->message.id) : "accepted";
  }

  std::string a, b, rim;
};

TEST_F(DimensionEdits, AddChecksItsFieldsInOrderAndChangesNothingWhenItRefuses) {
  const double nan = std::nan("");
  struct Row {
    const char* what;
    std::uint64_t view;
    Sent sent;
    const char* message;
  };
  // Where a row holds two faults, the expected message belongs to the check that runs first. One
  // corner with a NaN x reports the entity count, not the number. An angle with precision 9 and
  // dual units reports the precision, and the last row, the same angle without the precision,
  // reaches the dual units check.
  const std::vector<Row> rows{
      {"a flat view before the entities", 2, Sent().entities({"vx:9.9"}), "drawing_flat_view.carries_no"},
      {"no entities", 1, Sent().kind(K::angular), "drawing_dimension.entities_required"},
      {"the entities before the place", 1, Sent().entities({a}).at(nan, std::nullopt),
       "drawing_dimension.entities_count_wrong"},
      {"x before y", 1, Sent().entities({a, b}).at(nan, HUGE_VAL), "drawing_view.view_point_not_number"},
      {"the tolerance before the precision", 1,
       Sent().entities({a, b}).tolerance(tolerance_of(doc::ToleranceKind::none, 1.0)).precision(9),
       "drawing_dimension.none_carries_no_value"},
      {"the precision before dual units on an angle", 1,
       Sent().kind(K::angular).entities({a, b, corner({0, 0, 20})}).precision(9).dual_units(true),
       "drawing_dimension.precision_integer_from_null"},
      {"a fit on a radius before dual units", 1,
       Sent().kind(K::radial).entities({rim}).tolerance(tolerance_of(doc::ToleranceKind::fit, {}, "H7")),
       "drawing_dimension.fit_not_on_size"},
      {"dual units on an angle", 1, Sent().kind(K::angular).entities({a, b, corner({0, 0, 20})}).dual_units(true),
       "drawing_dimension.angular_dimension_states_degrees"},
  };
  const std::uint64_t revision = document.revision();
  // One revision serves the whole table because no row may move it. A row that was accepted would
  // fail here and make the later rows fail their revision check too, so the first failure is the
  // one to read.
  for (const Row& row : rows) EXPECT_EQ(refused(add(row.sent, {}, row.view), revision), row.message) << row.what;
  const Answer<Placed<doc::DimensionNumber>> needs = add(Sent().kind(K::angular));
  // The arguments carry an example the caller can copy. It names three corners, the number the
  // angular rows above send.
  EXPECT_EQ(message_arguments_json(needs.refusal->args), (json{{"family", "angular"}, {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}}));
  // Looks at the view itself as well as the revision: none of the refused calls left a dimension
  // behind.
  EXPECT_TRUE(view(1).dimensions.empty());
}

TEST_F(DimensionEdits, AddStoresTheDefaultsAndNumbersFromOneDocumentCounter) {
  const Answer<Placed<doc::DimensionNumber>> made = add(Sent().entities({a, b}));
  ASSERT_FALSE(made.refusal);
  // Its words where they read: the first dimension line's distance under the edge it measures,
  // the block's lowest, in the middle of it, on a sheet that has room.
  EXPECT_TRUE(made.result.overlaps.empty());
  EXPECT_TRUE(made.result.off_sheet.empty());
  // Only entities were sent, so the other values are defaults. The corners lie at x 0 and x 100,
  // which puts the text at 50, and y is 10 below the edge at 0. A precision never sent is listed
  // as null.
  EXPECT_EQ(listed(made.result.record), (json{{"id", "dm:1"},
                                       {"kind", "aligned"},
                                       {"entities", {a, b}},
                                       {"x", 50.0},
                                       {"y", -10.0},
                                       {"tolerance", {{"type", "none"}}},
                                       {"precision", nullptr},
                                       {"dualUnits", false}}));
  EXPECT_EQ(document.undo_steps().back().label, "Add dimension");
  // The same two corners measured again make a second dimension, since duplicates are not refused.
  EXPECT_EQ(add(Sent().entities({a, b})).result.record, doc::DimensionNumber{2});
  ASSERT_FALSE(drawing::remove_dimension(document, doc::DimensionNumber{2}, options()).refusal);
  EXPECT_EQ(document.undo_steps().back().label, "Remove dimension");
  // With dm:2 removed only dm:1 is left, yet the next number is 3. Were numbers reused, an id held
  // from before the removal could come to name another dimension.
  EXPECT_EQ(add(Sent().entities({a, b})).result.record, doc::DimensionNumber{3}) << "a number is never given twice";
}

TEST_F(DimensionEdits, AReplayStoresWhatItCouldNotFindAndALiveCallRefusesIt) {
  // The unknown id is sent both as an entity and in the replay list, and it is the list that lets
  // it through.
  const Answer<Placed<doc::DimensionNumber>> replayed = add(Sent().entities({a, "vx:1.900"}), {"vx:1.900"});
  ASSERT_FALSE(replayed.refusal);
  EXPECT_EQ(view(1).dimensions.front().unresolved, (std::vector<std::string>{"vx:1.900"}));
  EXPECT_EQ(refused(add(Sent().entities({a, "vx:1.900"})), document.revision()), "entity.unknown_corner");
  // Sending entities replaces the whole list, and both corners exist, so nothing remains
  // unresolved.
  ASSERT_FALSE(set(1, Sent().entities({a, b})).refusal);
  EXPECT_TRUE(view(1).dimensions.front().unresolved.empty()) << "new entities drop the unresolved ids";
}

TEST_F(DimensionEdits, SetChangesWhatIsSentAndRefusesWhatTheStoredDimensionForbids) {
  // These three are the stored state the rows below run against. The numbers 1 to 3 depend on this
  // order.
  ASSERT_FALSE(add(Sent().entities({a, b}).precision(3)).refusal);     // dm:1 aligned
  ASSERT_FALSE(add(Sent().kind(K::radial).entities({rim})).refusal);  // dm:2 radial
  ASSERT_FALSE(
      add(Sent().entities({a, b}).tolerance(tolerance_of(doc::ToleranceKind::fit, {}, "H7")).dual_units(true)).refusal);  // dm:3

  const std::uint64_t revision = document.revision();
  struct Row {
    const char* what;
    std::uint64_t dimension;
    Sent sent;
    const char* message;
  };
  // Each change is judged on the stored fields with the sent ones laid over them. On dm:3 the
  // stored H7 blocks an ordinate even though dual units are switched off, and once the tolerance
  // is sent as none, the stored dual units block the angle. The last row sends one corner for a
  // diameter: the count suits a circle, so the complaint is about the id's prefix.
  const std::vector<Row> rows{
      {"nothing", 1, Sent(), "drawing_dimension.nothing_change_send_least"},
      {"a dimension that is not there", 9, Sent().at(1.0, std::nullopt), "named_here_left.dimension"},
      {"across families without entities", 1, Sent().kind(K::radial), "drawing_dimension.family_change_needs_entities"},
      {"a circle to an angle", 2, Sent().kind(K::angular), "drawing_dimension.family_change_needs_entities"},
      {"a fit carried into an ordinate", 3, Sent().kind(K::ordinate_x).dual_units(false),
       "drawing_dimension.fit_not_on_size"},
      {"a fit carried to a radius with entities", 3, Sent().kind(K::radial).entities({rim}),
       "drawing_dimension.fit_not_on_size"},
      {"dual units carried into an angle", 3,
       Sent().kind(K::angular).tolerance(tolerance_of(doc::ToleranceKind::none)).entities({a, b, corner({0, 0, 20})}),
       "drawing_dimension.angular_dimension_states_degrees"},
      {"entities read for the kind it will have", 1, Sent().kind(K::diameter).entities({a}),
       "drawing_dimension.operand_wrong_prefix"},
  };
  for (const Row& row : rows) EXPECT_EQ(refused(set(row.dimension, row.sent), revision), row.message) << row.what;

  // The two corners stored on dm:1 cannot be read as a circle, so the refusal names the family
  // asked for, the family stored and an example with a single edge.
  const Answer<Placed<doc::DimensionNumber>> family = set(1, Sent().kind(K::radial));
  EXPECT_EQ(message_arguments_json(family.refusal->args), (json{{"kind", "radial"},
                                                           {"family", "circular"},
                                                           {"count", 2},
                                                           {"stored", "other"},
                                                           {"example", R"(["eg:1.3"])"}}));
  // The opposite direction: dm:2 holds a circle, so the stored family reads circular.
  EXPECT_EQ(message_arguments_json(set(2, Sent().kind(K::angular)).refusal->args)["stored"], "circular");
  EXPECT_EQ(set(9, Sent().at(1.0, std::nullopt)).refusal->entities, std::vector<std::string>{"dm:9"});

  // Kinds within one family read the same entities, so the change needs none. Radial to diameter
  // below works the same way and keeps the rim.
  ASSERT_FALSE(set(1, Sent().kind(K::ordinate_x)).refusal);
  EXPECT_EQ(listed(doc::DimensionNumber{1})["kind"], "ordinate_x") << "linear to linear";
  ASSERT_FALSE(set(2, Sent().kind(K::diameter)).refusal);
  EXPECT_EQ(listed(doc::DimensionNumber{2})["kind"], "diameter");
  const std::size_t steps = document.undo_steps().size();
  EXPECT_FALSE(set(2, Sent().kind(K::diameter)).refusal) << "the stored kind again";
  // Sending a value equal to the stored one still counts as a change and adds an undo step. Only a
  // call that sends no field is refused as changing nothing.
  EXPECT_EQ(document.undo_steps().size(), steps + 1);
  EXPECT_EQ(document.undo_steps().back().label, "Set dimension");
  // The change refused in the table goes through once dual units are cleared in the same call,
  // because the fields are judged together and not one after another.
  ASSERT_FALSE(set(3, Sent()
                          .kind(K::angular)
                          .tolerance(tolerance_of(doc::ToleranceKind::none))
                          .dual_units(false)
                          .entities({a, b, corner({0, 0, 20})}))
                   .refusal);
  EXPECT_EQ(listed(doc::DimensionNumber{3})["kind"], "angular");

  // Three cases in one call: x is sent, y is not, and the precision is sent as null. It was stored
  // as 3, so the null read back below comes from this call.
  ASSERT_FALSE(set(1, Sent().at(5.0, std::nullopt).precision(std::nullopt)).refusal);
  const json moved = listed(doc::DimensionNumber{1});
  EXPECT_EQ(moved["x"], 5.0);
  EXPECT_EQ(moved["y"], -10.0) << "where it was placed";
  EXPECT_TRUE(moved["precision"].is_null()) << "null restores the default rendering";
  EXPECT_EQ(moved["entities"], (json{a, b}));
}

TEST_F(DimensionEdits, RemoveAnswersTheViewThatHeldIt) {
  ASSERT_FALSE(add(Sent().entities({a, b})).refusal);
  // The answer tells where the dimension stood, which can no longer be looked up from its number
  // after the removal.
  const Answer<RemovedItem> gone = drawing::remove_dimension(document, doc::DimensionNumber{1}, options());
  ASSERT_FALSE(gone.refusal);
  EXPECT_EQ(gone.result.view, doc::ViewNumber{1});
  EXPECT_EQ(gone.result.sheet, doc::SheetNumber{1});
  EXPECT_EQ(gone.result.drawing, doc::DrawingNumber{1});
  // Read after the successful removal, so the check covers the second, refused one alone.
  const std::uint64_t revision = document.revision();
  EXPECT_EQ(refused(drawing::remove_dimension(document, doc::DimensionNumber{1}, options()), revision),
            "named_here_left.dimension");
}

// Random fields, biased toward the values the schema lets through but cannot judge.
TEST_F(DimensionEdits, RandomFieldsAreRefusedCleanlyOrAcceptedNeverACrash) {
  // Negative zero, magnitudes far from any drawing, NaN and infinity. The lists below add ids of
  // the wrong kind, ids of nothing in the body, an empty id and bytes that are not valid UTF-8.
  const double numbers[] = {0.0, -0.0, 2.0, 1e300, -1e-300, 1000000.5, std::nan(""), HUGE_VAL};
  const std::vector<std::string> ids[] = {{},         {a},      {a, b},         {rim},      {"eg:1.0"},
                                          {"vx:1.99"}, {"dm:1"}, {a, b, rim, a}, {"\xff\xfe"}, {""}};
  const char* designations[] = {"H7", "g6", "H07", "", "\xff\xfe"};
  // The fixed seed repeats the same rounds on each run of a build. Draws made in separate
  // arguments of one call may be evaluated in another order by a different compiler, so a failing
  // round number need not carry over.
  std::mt19937_64 rng(20261229);
  // Gives the value in about half the calls and an empty optional in the rest.
  const auto maybe = [&](auto value) { return rng() % 2 == 0 ? std::optional(value) : std::nullopt; };
  for (int round = 0; round < 600; ++round) {
    Sent sent;
    if (rng() % 2 == 0) sent.kind(static_cast<K>(rng() % 8));
    if (rng() % 2 == 0) sent.entities(ids[rng() % std::size(ids)]);
    sent.at(maybe(numbers[rng() % 8]), maybe(numbers[rng() % 8]));
    if (rng() % 2 == 0) {
      sent.tolerance({static_cast<doc::ToleranceKind>(rng() % 5), maybe(numbers[rng() % 8]), maybe(numbers[rng() % 8]),
                      maybe(numbers[rng() % 8]), maybe(std::string(designations[rng() % std::size(designations)]))});
    }
    // Gives -1 to 8 or null. The cast comes before the subtraction because the generator is
    // unsigned and 0 - 1 would wrap to a huge number. The field is set directly so that the second
    // member can also be false, which the chained setter never does.
    if (rng() % 3 == 0) sent.fields.precision = PrecisionSent{maybe(static_cast<std::int64_t>(rng() % 10) - 1), rng() % 4 != 0};
    if (rng() % 3 == 0) sent.dual_units(rng() % 2 == 0);
    const std::uint64_t revision = document.revision();
    // Views 1 to 3, though the set-up makes only two, so some rounds name a view that is not
    // there.
    const Answer<Placed<doc::DimensionNumber>> added = add(sent, {}, 1 + rng() % 3);
    if (added.refusal) {
      EXPECT_EQ(document.revision(), revision);
    }
    // Read again because the add above may have been accepted and moved the revision.
    const std::uint64_t before_set = document.revision();
    const Answer<Placed<doc::DimensionNumber>> changed = set(1 + rng() % 3, sent);
    if (changed.refusal) {
      EXPECT_EQ(document.revision(), before_set);
    }
    if (rng() % 4 == 0) {
      const std::uint64_t before_remove = document.revision();
      const Answer<RemovedItem> gone = drawing::remove_dimension(document, doc::DimensionNumber{1 + rng() % 3}, options());
      if (gone.refusal) {
        EXPECT_EQ(document.revision(), before_remove);
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::drawing
