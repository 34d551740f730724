// The dimension edits fed arguments as a replay sends them, past any schema: the order their
// refusals are met in, each leaving the document as it was, and the rules of a change that hang on
// what the dimension already stores.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dimension_fixture.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/dimension_edits.hpp"
#include "drawing/dimension_kinds.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

class DimensionEdits : public testing::DimensionDrawing {
protected:
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(true));
    place();  // vw:1
    doc::flat_pattern_view(document, 1, "", doc::BodyNumber{1}, 300, 100, std::nullopt, options());  // vw:2
    a = corner({0, 0, 0});
    b = corner({100, 0, 0});
    rim = curved_edge("circle", 20);
  }

  DrawingAnswer add(json args, const std::vector<std::string>& replay = {}) {
    return add_dimension(document, args, options(), replay);
  }
  DrawingAnswer set(json args) { return set_dimension(document, args, options(), {}); }

  // The refusal's message id, after checking nothing changed.
  std::string refused(const DrawingAnswer& answer, std::uint64_t revision) {
    EXPECT_EQ(document.revision(), revision);
    return answer.refusal ? std::string(answer.refusal->message.id) : "accepted";
  }

  std::string a, b, rim;
};

TEST_F(DimensionEdits, AddReadsItsArgumentsInOrderAndChangesNothingWhenItRefuses) {
  struct Row {
    const char* what;
    json args;
    const char* message;
  };
  const std::vector<Row> rows{
      {"no view", {{"entities", {a, b}}}, "drawing_refusal.view_required_name_view"},
      {"a flat view before the kind and entities", {{"view", "vw:2"}, {"kind", "x"}, {"entities", {"vx:9.9"}}},
       "drawing_flat_view.carries_no"},
      {"the kind before the entities", {{"view", "vw:1"}, {"kind", "Aligned"}, {"entities", 7}},
       "drawing_dimension.kind_aligned_horizontal_vertical"},
      {"no entities", {{"view", "vw:1"}, {"kind", "angular"}}, "drawing_dimension.entities_required"},
      {"the entities before the place", {{"view", "vw:1"}, {"entities", {a}}, {"x", "1"}},
       "drawing_dimension.entities_count_wrong"},
      {"x before y", {{"view", "vw:1"}, {"entities", {a, b}}, {"x", "1"}, {"y", "2"}},
       "drawing_view.view_point_not_number"},
      {"the tolerance before the precision",
       {{"view", "vw:1"}, {"entities", {a, b}}, {"tolerance", {{"type", "none"}, {"value", 1}}}, {"precision", 9}},
       "drawing_dimension.none_carries_no_value"},
      {"the precision before dual units", {{"view", "vw:1"}, {"entities", {a, b}}, {"precision", 9}, {"dualUnits", 1}},
       "drawing_dimension.precision_integer_from_null"},
      {"dual units that are no flag", {{"view", "vw:1"}, {"entities", {a, b}}, {"dualUnits", 1}},
       "drawing_dimension.dualunits_true_false"},
      {"a fit on a radius before dual units on an angle",
       {{"view", "vw:1"}, {"kind", "radial"}, {"entities", {rim}}, {"tolerance", {{"type", "fit"}, {"designation", "H7"}}}},
       "drawing_dimension.fit_not_on_size"},
      {"dual units on an angle",
       {{"view", "vw:1"}, {"kind", "angular"}, {"entities", {a, b, corner({0, 0, 20})}}, {"dualUnits", true}},
       "drawing_dimension.angular_dimension_states_degrees"},
  };
  const std::uint64_t revision = document.revision();
  for (const Row& row : rows) EXPECT_EQ(refused(add(row.args), revision), row.message) << row.what;
  const DrawingAnswer needs = add({{"view", "vw:1"}, {"kind", "angular"}});
  EXPECT_EQ(message_args_json(needs.refusal->args), (json{{"family", "angular"}, {"example", R"(["vx:1.0", "vx:1.1", "vx:1.4"])"}}));
  EXPECT_TRUE(view(1).dimensions.empty());
}

TEST_F(DimensionEdits, AddStoresTheDefaultsAndNumbersFromOneDocumentCounter) {
  const DrawingAnswer made = add({{"view", "vw:1"}, {"entities", {a, b}}});
  ASSERT_FALSE(made.refusal);
  EXPECT_EQ(made.result, (json{{"id", "dm:1"},
                               {"kind", "aligned"},
                               {"entities", {a, b}},
                               {"x", 0.0},
                               {"y", 0.0},
                               {"tolerance", {{"type", "none"}}},
                               {"precision", nullptr},
                               {"dualUnits", false},
                               {"view", "vw:1"},
                               {"sheet", "sh:1"},
                               {"drawing", "dw:1"}}));
  EXPECT_EQ(made.drawing_id, "dw:1");
  EXPECT_EQ(document.undo_steps().back().label, "Add dimension");
  EXPECT_EQ(add({{"view", "vw:1"}, {"entities", {a, b}}}).result["id"], "dm:2");
  ASSERT_FALSE(remove_dimension(document, {{"dimension", "dm:2"}}, options()).refusal);
  EXPECT_EQ(document.undo_steps().back().label, "Remove dimension");
  EXPECT_EQ(add({{"view", "vw:1"}, {"entities", {a, b}}}).result["id"], "dm:3") << "a number is never given twice";

  doc::DrawingDimension loose;
  loose.number = 77;
  const json unplaced = dimension_json(document, loose);
  EXPECT_TRUE(unplaced["view"].is_null());
  EXPECT_TRUE(unplaced["sheet"].is_null());
  EXPECT_TRUE(unplaced["drawing"].is_null());
}

TEST_F(DimensionEdits, AReplayStoresWhatItCouldNotFindAndALiveCallRefusesIt) {
  const DrawingAnswer replayed = add({{"view", "vw:1"}, {"entities", {a, "vx:1.900"}}}, {"vx:1.900"});
  ASSERT_FALSE(replayed.refusal);
  EXPECT_EQ(view(1).dimensions.front().unresolved, (std::vector<std::string>{"vx:1.900"}));
  EXPECT_EQ(refused(add({{"view", "vw:1"}, {"entities", {a, "vx:1.900"}}}), document.revision()),
            "entity.unknown_corner");
  ASSERT_FALSE(set({{"dimension", "dm:1"}, {"entities", {a, b}}}).refusal);
  EXPECT_TRUE(view(1).dimensions.front().unresolved.empty()) << "new entities drop the unresolved ids";
}

TEST_F(DimensionEdits, SetChangesWhatIsSentAndRefusesWhatTheStoredDimensionForbids) {
  ASSERT_FALSE(add({{"view", "vw:1"}, {"entities", {a, b}}, {"precision", 3}}).refusal);  // dm:1 aligned
  ASSERT_FALSE(add({{"view", "vw:1"}, {"kind", "radial"}, {"entities", {rim}}}).refusal);  // dm:2 radial
  ASSERT_FALSE(add({{"view", "vw:1"},
                    {"entities", {a, b}},
                    {"tolerance", {{"type", "fit"}, {"designation", "H7"}}},
                    {"dualUnits", true}})
                   .refusal);  // dm:3

  const std::uint64_t revision = document.revision();
  struct Row {
    const char* what;
    json args;
    const char* message;
  };
  const std::vector<Row> rows{
      {"nothing", {{"dimension", "dm:1"}, {"group", "g"}}, "drawing_dimension.nothing_change_send_least"},
      {"a view's id", {{"dimension", "vw:1"}, {"x", 1}}, "drawing_dimension.dimension_id"},
      {"a dimension that is not there", {{"dimension", "dm:9"}, {"x", 1}}, "entity.unknown_dimension"},
      {"across families without entities", {{"dimension", "dm:1"}, {"kind", "radial"}},
       "drawing_dimension.family_change_needs_entities"},
      {"a circle to an angle", {{"dimension", "dm:2"}, {"kind", "angular"}},
       "drawing_dimension.family_change_needs_entities"},
      {"a fit carried into an ordinate", {{"dimension", "dm:3"}, {"kind", "ordinate_x"}, {"dualUnits", false}},
       "drawing_dimension.fit_not_on_size"},
      {"a fit carried to a radius with entities", {{"dimension", "dm:3"}, {"kind", "radial"}, {"entities", {rim}}},
       "drawing_dimension.fit_not_on_size"},
      {"dual units carried into an angle",
       {{"dimension", "dm:3"},
        {"kind", "angular"},
        {"tolerance", {{"type", "none"}}},
        {"entities", {a, b, corner({0, 0, 20})}}},
       "drawing_dimension.angular_dimension_states_degrees"},
      {"entities read for the kind it will have", {{"dimension", "dm:1"}, {"kind", "diameter"}, {"entities", {a}}},
       "drawing_dimension.operand_wrong_prefix"},
  };
  for (const Row& row : rows) EXPECT_EQ(refused(set(row.args), revision), row.message) << row.what;

  const DrawingAnswer family = set({{"dimension", "dm:1"}, {"kind", "radial"}});
  EXPECT_EQ(message_args_json(family.refusal->args), (json{{"kind", "radial"},
                                        {"family", "circular"},
                                        {"count", 2},
                                        {"stored", "other"},
                                        {"example", R"(["eg:1.3"])"}}));
  EXPECT_EQ(message_args_json(set({{"dimension", "dm:2"}, {"kind", "angular"}}).refusal->args)["stored"], "circular");
  EXPECT_EQ(set({{"dimension", "dm:1.2"}, {"x", 1}}).refusal->entities, std::vector<std::string>{});
  EXPECT_EQ(set({{"dimension", "vw:1"}, {"x", 1}}).refusal->entities, std::vector<std::string>{"vw:1"});

  EXPECT_EQ(set({{"dimension", "dm:1"}, {"kind", "ordinate_x"}}).result["kind"], "ordinate_x") << "linear to linear";
  EXPECT_EQ(set({{"dimension", "dm:2"}, {"kind", "diameter"}}).result["kind"], "diameter");
  const std::size_t steps = document.undo_steps().size();
  EXPECT_FALSE(set({{"dimension", "dm:2"}, {"kind", "diameter"}}).refusal) << "the stored kind again";
  EXPECT_EQ(document.undo_steps().size(), steps + 1);
  EXPECT_EQ(document.undo_steps().back().label, "Set dimension");
  EXPECT_EQ(set({{"dimension", "dm:3"}, {"kind", "angular"}, {"tolerance", {{"type", "none"}}},
                 {"dualUnits", false}, {"entities", {a, b, corner({0, 0, 20})}}})
                .result["kind"],
            "angular");

  const json moved = set({{"dimension", "dm:1"}, {"x", 5}, {"precision", nullptr}}).result;
  EXPECT_EQ(moved["x"], 5.0);
  EXPECT_EQ(moved["y"], 0.0);
  EXPECT_TRUE(moved["precision"].is_null()) << "null restores the default rendering";
  EXPECT_EQ(moved["entities"], (json{a, b}));
}

TEST_F(DimensionEdits, RemoveAnswersTheViewThatHeldIt) {
  ASSERT_FALSE(add({{"view", "vw:1"}, {"entities", {a, b}}}).refusal);
  const DrawingAnswer gone = remove_dimension(document, {{"dimension", "dm:1"}}, options());
  EXPECT_EQ(gone.result, (json{{"dimension", "dm:1"}, {"view", "vw:1"}}));
  EXPECT_EQ(gone.drawing_id, "dw:1");
  EXPECT_EQ(std::string(remove_dimension(document, {{"dimension", "dm:1"}}, options()).refusal->message.id),
            "entity.unknown_dimension");
  EXPECT_EQ(std::string(remove_dimension(document, json::object(), options()).refusal->message.id),
            "drawing_dimension.dimension_required_name_dimension");
}

}  // namespace
}  // namespace kelvo::drawing

namespace kelvo::drawing {
namespace {

// Random JSON of a few levels, biased toward the shapes the dimension arguments take.
json random_value(std::mt19937_64& rng, int depth, const std::vector<std::string>& words) {
  switch (rng() % (depth > 0 ? 9 : 6)) {
    case 0: return nullptr;
    case 1: return (rng() % 2) == 0;
    case 2: return static_cast<std::int64_t>(rng() % 21) - 10;
    case 3: {
      const double values[] = {0.0, -0.0, 2.0, 1e300, -1e-300, 1000000.5, std::nan(""), HUGE_VAL};
      return values[rng() % 8];
    }
    case 4:
    case 5: return words[rng() % words.size()];
    case 6:
    case 7: {
      json list = json::array();
      for (std::uint64_t n = rng() % 5; n > 0; --n) list.push_back(random_value(rng, depth - 1, words));
      return list;
    }
    default: {
      json object = json::object();
      for (std::uint64_t n = rng() % 4; n > 0; --n) {
        object[words[rng() % words.size()]] = random_value(rng, depth - 1, words);
      }
      return object;
    }
  }
}

TEST_F(DimensionEdits, RandomArgumentsAreRefusedCleanlyOrAcceptedNeverACrash) {
  const std::vector<std::string> words{"view", "dimension", "entities", "kind", "x", "y", "tolerance", "precision",
                                       "dualUnits", "type", "value", "upper", "lower", "designation", "vw:1", "vw:2",
                                       "dm:1", "dm:1.2", a, b, rim, "eg:1.0", "vx:1.99", "aligned", "angular",
                                       "diameter", "ordinate_x", "fit", "symmetric", "limits", "H7", "\xff\xfe", ""};
  std::mt19937_64 rng(20261229);
  for (int round = 0; round < 600; ++round) {
    json args = random_value(rng, 3, words);
    if (args.is_object() && rng() % 2 == 0) args["view"] = "vw:1";
    if (args.is_object() && rng() % 3 == 0) args["dimension"] = "dm:1";
    const std::uint64_t revision = document.revision();
    const DrawingAnswer added = add(args);
    if (added.refusal) EXPECT_EQ(document.revision(), revision) << args;
    const std::uint64_t before_set = document.revision();
    const DrawingAnswer changed = set(args);
    if (changed.refusal) EXPECT_EQ(document.revision(), before_set) << args;
    const DrawingAnswer gone = remove_dimension(document, args, options());
    EXPECT_TRUE(gone.refusal || gone.result.contains("dimension")) << args;
  }
}

}  // namespace
}  // namespace kelvo::drawing
