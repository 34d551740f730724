// A reader's failure as the import's refusal: IMPORT_FAILED with the reader's sentence, the hint its
// healing verdict calls for, and the verdict and the first failing body in details.
#include <gtest/gtest.h>

#include "import_commands.hpp"

namespace kelvo::bus {
namespace {

// Each row builds a kernel error with its own healing verdict, passes it through
// import_failure_refusal and checks the JSON form. Code, message and message arguments must come
// out the same for every row; only the hint and the details may follow the verdict. The last row's
// 7 stands for an unknown verdict: no hint and no healing entry, yet the invalid body is still
// reported.
TEST(ImportFailureRefusal, TheVerdictChoosesTheHintAndTheDetails) {
  struct Case {
    const char* what;
    std::uint8_t healing;
    bool invalid_body;
    const char* hint_id;  // null: no hint
    json details;
  };
  const json body = {{"index", 1}, {"total", 3}, {"faces", 6}, {"affectedFaces", 2}, {"invalidBodies", 1}};
  const std::vector<Case> cases = {
      {"healing would not help", kernel::KernelError::healing_none, false, "import_file.irrelevant.hint", nullptr},
      {"healing was off", kernel::KernelError::healing_untried, false, "import_file.untried.hint",
       {{"healing", "untried"}}},
      {"healing ran on an invalid body", kernel::KernelError::healing_insufficient, true,
       "import_file.insufficient.hint", {{"healing", "insufficient"}, {"invalidBody", body}}},
      {"a verdict this core does not know", 7, true, nullptr, {{"invalidBody", body}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel::KernelError error;
    error.healing = c.healing;
    // The five numbers line up with the keys of body above: index 1, total 3, faces 6,
    // affectedFaces 2, invalidBodies 1.
    if (c.invalid_body) error.invalid_body = kernel::FaceCheckCount{1, 3, 6, 2, 1};
    error.set("kernel.test_failure", "that file could not be read as {format}", {{"format", std::string("STEP")}});
    const Outcome refused = import_failure_refusal(error);
    ASSERT_FALSE(refused.ok);
    const json wire = refused.error.to_json();
    EXPECT_EQ(wire["code"], "IMPORT_FAILED");
    EXPECT_EQ(wire["message"], "That file could not be read as STEP");
    EXPECT_EQ(wire["messageId"], "kernel.test_failure");
    EXPECT_EQ(wire["messageArgs"], json({{"format", "STEP"}}));
    // An absent key reads as JSON null here, so a null hint_id or null details in a row means the
    // key is missing or null.
    EXPECT_EQ(wire.value("hintId", json()), c.hint_id ? json(c.hint_id) : json()) << wire;
    EXPECT_EQ(wire.value("details", json()), c.details) << wire;
    EXPECT_FALSE(wire.contains("entities") && !wire["entities"].empty()) << wire;
  }
}

}  // namespace
}  // namespace kelvo::bus
