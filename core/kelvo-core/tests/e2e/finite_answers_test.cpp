// On the real core, an answer that would carry a number the writer cannot write is refused instead,
// naming its place: a successful reply never holds null where its result says number.
#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

class FiniteAnswers : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }
};

TEST_F(FiniteAnswers, AnOverflowingAnswerIsRefusedByItsPlace) {
  EXPECT_EQ(result_of("query.test_overflow", {{"factor", 1}}), json({{"value", 1e308}}));
  const json refused = error_of("query.test_overflow", {{"factor", 10}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "reply.result_not_finite");
  EXPECT_EQ(refused["message"],
            "query.test_overflow could not work out value: its arithmetic ran past the largest number there is, and an "
            "answer without that figure would not be one.");
  // A stack of two sizes each as large as a number holds: no success with its sums missing.
  ok("doc.new");
  const json stack = ask("query.tolerance_stack", {{"chain", {{{"nominal", 1e308}}, {{"nominal", 1e308}}}}});
  EXPECT_EQ(stack["ok"], false) << stack;
}

}  // namespace
}  // namespace kelvo::e2e
