// The readers of drawing, sheet and view names, scales and sheet sizes: what each accepts, and the
// one refusal it gives for what it does not, whether or not a schema looked first.
#include <gtest/gtest.h>

#include "document/drawing_steps.hpp"
#include "drawing/drawing_arguments.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// dw:1 with sh:1 holding vw:1.
doc::Document small_drawing() {
  // The calls must run in this order: the sheet names drawing 1 and the view names sheet 1,
  // numbers that exist only once the call before has handed them out.
  doc::Document document("Part", "mm");
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
  doc::add_sheet(document, 1, "", 297, 210, 1, options());
  doc::place_view(document, 1, "", {}, doc::ViewDirection::front, 10, 10, std::nullopt, false, false, options());
  return document;
}

// The four readers share one signature, so a single table can drive them through a function
// pointer. For each reader the rows go from a missing key, through values that are not an id of
// its kind, to a well-formed id that names nothing.
TEST(DrawingArguments, EntityReadersResolveExactIdsAndRefuseInTheirOwnWords) {
  const doc::Document document = small_drawing();
  using Reader = ResolvedEntity (*)(const doc::Document&, const json&);
  // A row holds the whole expected refusal. The arguments and the entity list are compared as
  // complete values, so an extra argument or a stray entity fails as surely as a missing one.
  struct Case {
    Reader reader;
    json args;
    ErrorCode code;
    std::string_view message_id;
    json message_args;
    std::vector<std::string> entities;
  };
  // A missing key gets the "required" message, but a key holding the wrong type gets the "not an
  // id" one, with an empty text in place of the value: 5 reports id "". The entity list holds what
  // was sent only if it is a proper id of some kind. So "sh:1" sent as a drawing is listed, while
  // "dw:01", with its leading zero, and "sheet one" are quoted in the message but not listed.
  // "dw:2" is well formed, so it passes the form check and fails the lookup with unknown_entity.
  const Case cases[] = {
      {resolve_drawing_argument, json::object(), ErrorCode::invalid_argument,
       "drawing_refusal.drawing_required_name_drawing_2", json::object(), {}},
      {resolve_drawing_to_delete, json::object(), ErrorCode::invalid_argument,
       "drawing_refusal.drawing_required_name_drawing", json::object(), {}},
      {resolve_drawing_argument, {{"drawing", 5}}, ErrorCode::invalid_argument, "drawing_refusal.not_drawing_id",
       {{"id", ""}}, {}},
      {resolve_drawing_argument, {{"drawing", "sh:1"}}, ErrorCode::invalid_argument, "drawing_refusal.not_drawing_id",
       {{"id", "sh:1"}}, {"sh:1"}},
      {resolve_drawing_argument, {{"drawing", "dw:01"}}, ErrorCode::invalid_argument,
       "drawing_refusal.not_drawing_id", {{"id", "dw:01"}}, {}},
      {resolve_drawing_argument, {{"drawing", "dw:2"}}, ErrorCode::unknown_entity, "entity.unknown_drawing",
       {{"id", "dw:2"}}, {"dw:2"}},
      {resolve_sheet_argument, json::object(), ErrorCode::invalid_argument,
       "drawing_refusal.sheet_required_name_sheet", json::object(), {}},
      {resolve_sheet_argument, {{"sheet", "dw:1"}}, ErrorCode::invalid_argument, "drawing_refusal.not_sheet_id",
       {{"id", "dw:1"}}, {"dw:1"}},
      {resolve_sheet_argument, {{"sheet", "sheet one"}}, ErrorCode::invalid_argument, "drawing_refusal.not_sheet_id",
       {{"id", "sheet one"}}, {}},
      {resolve_sheet_argument, {{"sheet", "sh:7"}}, ErrorCode::unknown_entity, "entity.unknown_sheet",
       {{"id", "sh:7"}}, {"sh:7"}},
      {resolve_view_argument, json::object(), ErrorCode::invalid_argument, "drawing_refusal.view_required_name_view",
       json::object(), {}},
      {resolve_view_argument, {{"view", nullptr}}, ErrorCode::invalid_argument, "drawing_refusal.view_id",
       {{"view", ""}}, {}},
      {resolve_view_argument, {{"view", "vw:2"}}, ErrorCode::unknown_entity, "entity.unknown_view",
       {{"id", "vw:2"}}, {"vw:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump() + " " + std::string(c.message_id));
    const ResolvedEntity resolved = c.reader(document, c.args);
    // Fatal on purpose: the lines below dereference the refusal.
    ASSERT_TRUE(resolved.refusal);
    EXPECT_EQ(resolved.refusal->code, c.code);
    EXPECT_EQ(resolved.refusal->message.id, c.message_id);
    // The hint id is the message id with ".hint" added, so the table needs no column for it.
    EXPECT_EQ(resolved.refusal->hint.id, std::string(c.message_id) + ".hint");
    EXPECT_EQ(message_args_json(resolved.refusal->args), c.message_args);
    EXPECT_EQ(resolved.refusal->entities, c.entities);
  }
  // The accepted side: the same answer type then carries both the bare number and the id text, and
  // no refusal.
  const ResolvedEntity view = resolve_view_argument(document, {{"view", "vw:1"}});
  ASSERT_FALSE(view.refusal);
  EXPECT_EQ(view.number, 1u);
  EXPECT_EQ(view.id, "vw:1");
  EXPECT_EQ(resolve_sheet_argument(document, {{"sheet", "sh:1"}}).id, "sh:1");
  EXPECT_EQ(resolve_drawing_argument(document, {{"drawing", "dw:1"}}).number, 1u);
}

// An absent scale is not an error. It reads as 1.0 with "given" false, which lets a caller tell
// the default from a 1 that was really sent.
TEST(DrawingArguments, ScaleIsAPositiveFiniteNumber) {
  EXPECT_EQ(read_scale_argument(json::object()).value, 1.0);
  EXPECT_FALSE(read_scale_argument(json::object()).given);
  const NumberArgument half = read_scale_argument({{"scale", 0.5}});
  EXPECT_TRUE(half.given);
  EXPECT_EQ(half.value, 0.5);
  // An unsigned integer in the JSON is taken as a number too and comes out as a double.
  EXPECT_EQ(read_scale_argument({{"scale", 2u}}).value, 2.0);
  // Type is judged before range. The text "1" and an explicit null are no numbers, and null does
  // not count as absent. Zero, -1 and infinity are numbers, so they fall to the range check, which
  // shares one message for not positive and not finite.
  const std::pair<json, std::string_view> refused[] = {
      {"1", "drawing_refusal.scale_number"},
      {nullptr, "drawing_refusal.scale_number"},
      {0, "drawing_refusal.scale_greater_zero"},
      {-1, "drawing_refusal.scale_greater_zero"},
      {std::numeric_limits<double>::infinity(), "drawing_refusal.scale_greater_zero"},
  };
  for (const auto& [value, message_id] : refused) {
    const NumberArgument read = read_scale_argument({{"scale", value}});
    ASSERT_TRUE(read.refusal) << value;
    EXPECT_EQ(read.refusal->message.id, message_id) << value;
  }
}

TEST(DrawingArguments, SheetSizesComeOutAsWidthAndHeightTheRightWayRound) {
  // w0 and h0 are the sheet's size before the call; width, height and changed are what the reader
  // should answer for it.
  struct Case {
    json args;
    double w0, h0;
    double width, height;
    bool changed;
  };
  // A named size takes the way round the sheet already has: ansi-b on an upright 210 by 297 sheet
  // gives 279.4 by 431.8, and a square 200 by 200 sheet counts as landscape, so iso-a4 gives 297
  // by 210. Explicit edges stand as sent unless an orientation comes with them, when 100 by 300
  // with landscape turns into 300 by 100. 10000 is still allowed on both edges. With no size key
  // at all, as for an unrelated "scale", the old size returns and changed is false.
  const Case accepted[] = {
      {{{"size", "iso-a3"}}, 297, 210, 420, 297, true},
      {{{"orientation", "portrait"}}, 297, 210, 210, 297, true},
      {{{"width", 100}, {"height", 300}}, 297, 210, 100, 300, true},
      {{{"width", 100}, {"height", 300}, {"orientation", "landscape"}}, 297, 210, 300, 100, true},
      {{{"size", "ansi-b"}}, 210, 297, 279.4, 431.8, true},
      {{{"size", "iso-a4"}}, 200, 200, 297, 210, true},
      {{{"width", 10000}, {"height", 10000}}, 297, 210, 10000, 10000, true},
      {json::object(), 210, 297, 210, 297, false},
      {{{"scale", 2}}, 297, 210, 297, 210, false},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.args.dump());
    const SheetSizeArguments read = read_sheet_size_arguments(c.args, c.w0, c.h0);
    // The streamed text is evaluated only when the assertion fails, which is when there is a
    // refusal to dereference.
    ASSERT_FALSE(read.refusal) << read.refusal->message.id;
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
    EXPECT_EQ(read.changed, c.changed);
  }
  // Rows with two faults pin the order of the checks: the name of a size before the orientation,
  // the type of the edges before their sign, and the sign before the upper limit, so -1 by 20000
  // is refused for the -1. Names match by exact case, which is why "ISO-A4" and "Portrait" are
  // refused.
  const std::pair<json, std::string_view> refused[] = {
      {{{"size", "iso-a4"}, {"height", 10}}, "drawing_refusal.size_width_height_both"},
      {{{"width", 100}}, "drawing_refusal.sheet_size_half"},
      {{{"size", "ISO-A4"}}, "drawing_refusal.sheet_size_build_knows"},
      {{{"size", 4}, {"orientation", "sideways"}}, "drawing_refusal.sheet_size_build_knows"},
      {{{"width", "100"}, {"height", -5}}, "drawing_refusal.width_height_must_both"},
      {{{"width", -1}, {"height", 20000}}, "drawing_refusal.width_height_must_both_2"},
      {{{"width", 10000.5}, {"height", 10}}, "drawing_refusal.sheet_edge_most_mm"},
      {{{"width", 100}, {"height", 100}, {"orientation", "Portrait"}}, "drawing_refusal.sheet_orientation"},
  };
  for (const auto& [args, message_id] : refused) {
    const SheetSizeArguments read = read_sheet_size_arguments(args, 297, 210);
    ASSERT_TRUE(read.refusal) << args;
    EXPECT_EQ(read.refusal->message.id, message_id) << args;
  }
  // A lone edge is named by the key that was sent, here "height". Values that are not text are
  // reported as an empty string in the two lines after. The parentheses around json keep the macro
  // from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(message_args_json(read_sheet_size_arguments({{"height", 1}}, 297, 210).refusal->args), (json{{"key", "height"}}));
  EXPECT_EQ(message_args_json(read_sheet_size_arguments({{"size", 4}}, 297, 210).refusal->args), (json{{"wanted", ""}}));
  EXPECT_EQ(message_args_json(read_sheet_size_arguments({{"orientation", 1}}, 297, 210).refusal->args), (json{{"text", ""}}));
  EXPECT_EQ(default_sheet_width(), 297.0);
  EXPECT_EQ(default_sheet_height(), 210.0);
}

}  // namespace
}  // namespace kelvo::drawing
