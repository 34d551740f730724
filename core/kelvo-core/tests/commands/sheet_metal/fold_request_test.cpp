// What a fold reads besides its turn: the body's radius and relief unless the call sends its own,
// the span, and the relief checks — including a rule whose relief has no size, which the rule
// readers never let in from outside but a fold must still refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sheet_metal_commands.hpp"
#include "document/body.hpp"

namespace kelvo::bus {
namespace {

// Reads fold requests against a hand-built body and checks which relief, radius and direction come
// out, or which refusal. The two refusals here belong to the caller and carry ids of their own, so
// a case can tell them from those the relief reader raises itself. A table covers the relief
// rules, and a last call covers a radius sent with the fold.
constexpr Refusal spans_whole_edge{ErrorCode::invalid_argument, "fold.spanning_whole_edge", "spanning", "hint"};
constexpr Refusal relief_no_size{ErrorCode::invalid_argument, "fold.relief_no_size", "{relief} has no size", "hint"};

doc::Body folded_body(doc::BendRelief relief) {
  doc::Body body;
  body.id = "bd:1";
  body.sheet_metal_rule = doc::SheetMetalRule{2, 1.5, 0.42, std::move(relief)};
  return body;
}

TEST(FoldRequest, TheBodysReliefUnlessSentAndTheChecksOfOneToBeCut) {
  const doc::BendRelief sized{"rectangular", 2, 4};
  struct Case {
    const char* what;
    doc::BendRelief rule_relief;
    json args;
    std::optional<double> width;
    const char* refusal;  // null: accepted
    bool cut = false;
    // Null means the arguments are not compared, so a row that expects a refusal may leave them
    // out.
    json message_args = nullptr;
  };
  // Without a width, a sent relief is refused before it is parsed, so the same nonsense yields a
  // different id once a width of 10 is given. A round relief 4 wide needs a depth of at least 4 /
  // 2 = 2: 1.9 is refused and 2 is cut. The sizeless rule passes in the first row because nothing
  // is cut there, and fails in the last.
  const Case cases[] = {
      {"the whole edge is never relieved", {"rectangular", {}, {}}, json::object(), std::nullopt, nullptr, false},
      {"a partial fold cuts the body's relief", sized, json::object(), 10.0, nullptr, true},
      {"a relief without a width, even malformed", sized, {{"relief", "nonsense"}}, std::nullopt,
       "fold.spanning_whole_edge"},
      {"a malformed relief with a width", sized, {{"relief", "nonsense"}}, 10.0,
       "sheet_metal_rules.relief_argument_not_object"},
      {"a tear cuts nothing and has no size", sized, {{"relief", {{"type", "tear"}}}}, 10.0, nullptr, false},
      {"a round relief shallower than half its width", sized,
       {{"relief", {{"type", "round"}, {"width", 4}, {"depth", 1.9}}}}, 10.0, "sketch.round_relief_too_shallow", false,
       {{"width", "4"}, {"depth", "1.9"}, {"reach", "2"}}},
      {"a round relief half its width deep", sized, {{"relief", {{"type", "round"}, {"width", 4}, {"depth", 2}}}}, 10.0,
       nullptr, true},
      {"a rule's relief without sizes", {"rectangular", {}, {}}, json::object(), 10.0, "fold.relief_no_size", false,
       {{"relief", "rectangular"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const doc::Body body = folded_body(c.rule_relief);
    // The edges hold a pointer to the body, so the body is a named local that outlives the read.
    const FoldEdges edges{&body, "bd:1", {0}, {"eg:1.0"}};
    FoldRequest request;
    const std::optional<Outcome> refusal =
        read_fold_request(c.args.contains("relief") ? &c.args.at("relief") : nullptr, edges, std::nullopt,
                          FoldDirection::down, c.width, spans_whole_edge, relief_no_size, request);
    if (c.refusal) {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->error.messageMark->id, c.refusal);
      if (!c.message_args.is_null()) {
        EXPECT_EQ(refusal->error.messageArgs, c.message_args);
      }
      continue;
    }
    ASSERT_FALSE(refusal) << refusal->error.message;
    EXPECT_EQ(request.cut_relief, c.cut);
    // No radius is sent in these cases, so the 1.5 comes from the body's rule.
    EXPECT_EQ(request.bend_radius, 1.5);
    EXPECT_FALSE(request.up);
    EXPECT_EQ(request.has_width, c.width.has_value());
  }

  // A radius sent is the fold's own; the body's rule keeps its own.
  const doc::Body body = folded_body(sized);
  FoldRequest request;
  ASSERT_FALSE(read_fold_request(nullptr, {&body, "bd:1", {0}, {"eg:1.0"}}, 0.5, FoldDirection::up,
                                 std::nullopt, spans_whole_edge, relief_no_size, request));
  EXPECT_EQ(request.bend_radius, 0.5);
  EXPECT_TRUE(request.up);
  EXPECT_EQ(body.sheet_metal_rule->bendRadius, 1.5);
}

}  // namespace
}  // namespace kelvo::bus
