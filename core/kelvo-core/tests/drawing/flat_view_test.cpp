// A flat-pattern view turns away what would land on it by projecting the model, in words that name
// the thing refused.
#include <gtest/gtest.h>

#include "drawing/flat_view.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

// One view is used for both halves, so the flat-pattern flag is the only difference between the
// accepted call and the refused ones.
TEST(FlatView, RefusesWhatLandsByProjectionAndNamesIt) {
  doc::View view;
  view.number = 4;
  view.name = "Blank";
  EXPECT_FALSE(refuse_on_flat_view(view, "dimension"));
  view.flatPattern = true;
  const std::pair<const char*, const char*> cases[] = {
      {"leader", "Blank (vw:4) is a flat-pattern view, so it carries no leader."},
      {"feature control frame", "Blank (vw:4) is a flat-pattern view, so it carries no feature control frame."},
      {"hole table", "Blank (vw:4) is a flat-pattern view, so it carries no hole table."},
  };
  for (const auto& [what, sentence] : cases) {
    const std::optional<DrawingRefusal> refusal = refuse_on_flat_view(view, what);
    ASSERT_TRUE(refusal) << what;
    // The sentence is checked as rendered, which covers the template and its arguments together:
    // the view's name, its id and the thing refused.
    EXPECT_EQ(render_message(refusal->message.text, message_arguments_json(refusal->args)), sentence);
    EXPECT_EQ(refusal->entities, (std::vector<std::string>{"vw:4"}));
  }
  const std::optional<DrawingRefusal> frame = refuse_on_flat_view(view, "feature control frame");
  // The argument holds a key with underscores, while the rendered texts show "feature control
  // frame" with spaces and, at the start of the hint, with a capital.
  EXPECT_EQ(message_arguments_json(frame->args)["what"], "feature_control_frame");
  EXPECT_TRUE(render_message(frame->hint.text, message_arguments_json(frame->args)).starts_with("A feature control frame lands on"));
  EXPECT_EQ(frame->hint.id, "drawing_flat_view.carries_no.hint");
}

}  // namespace
}  // namespace kelvo::drawing
