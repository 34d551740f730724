// A command whose answer holds a number that is not finite is refused on the road every command
// takes, naming the place, with everything it changed undone: the number writer would write null.
#include <cmath>
#include <limits>

#include "bus/command/reply_text.hpp"
#include "pipeline/timeline_entry.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct FiniteResults : test::TimelineFixture {
  FiniteResults() {
    // Makes a box as body.box does, then answers with `answer` in place of its result.
    registry.add({.name = "body.test_overflowing_box",
                  .schema = {{"type", "object"},
                             {"properties", {{"answer", {{"type", "string"}, {"enum", {"nan", "array", "written", "event", "finite"}}}}}}},
                  .handler =
                      [this](Context& context) {
                        Context box = context;
                        box.args = {{"width", 1}, {"depth", 1}, {"height", 1}};
                        Outcome made = registry.find("body.box")->handler(box);
                        const std::string answer = context.args.value("answer", "nan");
                        if (answer == "nan") made.result["volume"] = {{"parts", {1.0, kNaN}}};
                        if (answer == "array") {
                          // Written ahead as text, as the bus writes a client's answer.
                          Context as_text = context;
                          as_text.replyAsText = true;
                          const double positions[] = {0.0, 1.0, kInfinity};
                          put_number_array(made, as_text, "positions", positions);
                        }
                        if (answer == "written") {
                          // Written through a reply writer for a frame, as a long list is.
                          Context as_text = context;
                          as_text.replyAsText = true;
                          put_written_member(made, as_text, "rows", [](auto& out) {
                            out.begin_array();
                            for (const double x : {1.0, kInfinity}) {
                              out.begin_object();
                              out.key("x");
                              out.value(x);
                              out.end_object();
                            }
                            out.end_array();
                          });
                        }
                        if (answer == "event") made.events.push_back({"geometry.changed", {{"x", -kInfinity}}});
                        return made;
                      },
                  .command_class = CommandClass::recorded});
  }
};

TEST_F(FiniteResults, ANumberThatIsNotFiniteRefusesTheAnswerAndUndoesTheCommand) {
  build({});
  const std::uint64_t revision = document().revision();
  struct Case {
    const char* answer;
    const char* place;
  } cases[] = {{"nan", "volume.parts[1]"}, {"array", "positions[2]"}, {"written", "rows[1].x"}, {"event", "events[1].payload.x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const Outcome refused = run_in_process(session, registry, first, "body.test_overflowing_box", {{"answer", c.answer}});
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(wire_code(refused.error.code), "RESULT_INVALID");
    EXPECT_EQ(refused.error.message, std::string("body.test_overflowing_box could not work out ") + c.place +
                                         ": its arithmetic ran past the largest number there is, and an answer "
                                         "without that figure would not be one.");
    EXPECT_EQ(document().revision(), revision);
    EXPECT_TRUE(document().bodies().empty());
    EXPECT_EQ(slot().timeline.size(), 1u) << "doc.new alone";
  }
  // Without them the command is answered and kept.
  const Outcome made = run_in_process(session, registry, first, "body.test_overflowing_box", {{"answer", "finite"}});
  ASSERT_TRUE(made.ok) << made.error.message;
  EXPECT_EQ(document().bodies().size(), 1u);
}

}  // namespace
}  // namespace kelvo::bus
