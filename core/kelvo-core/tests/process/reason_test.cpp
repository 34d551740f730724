/*
 * Checks how a Reason fills its template and when the JSON message also carries the id and
 * arguments.
 */
#include <gtest/gtest.h>

#include "kelvo/reason.hpp"

namespace kelvo {
namespace {

TEST(Reason, LowersTheFirstLetterToSitInsideASentence) {
  struct Case {
    const char* message_template;
    const char* text;
  } cases[] = {
      {"Could not read {name}", "could not read a.kelvo"},
      {"STEP file {name} is empty", "STEP file a.kelvo is empty"},
      {"A", "A"},
      {"already lower", "already lower"},
      {"\xC3\x84rger", "\xC3\x84rger"},
  };
  // Only a plain capital followed by a small letter is lowered: STEP, a lone A and a two-byte
  // UTF-8 capital stay as they are.
  for (const Case& c : cases) {
    Reason reason;
    reason.set("id", c.message_template, {{"name", "a.kelvo"}});
    EXPECT_EQ(reason.text, c.text);
  }
}

TEST(Reason, CarriesItsIdOnlyWhileTheTextIsUnchanged) {
  Reason reason;
  EXPECT_TRUE(reason.empty());
  reason.set("journal_read.empty", "The journal {path} is empty", {{"path", "/j"}});
  EXPECT_EQ(reason.to_message(), json({{"message", "the journal /j is empty"},
                                       {"messageArgs", {{"path", "/j"}}},
                                       {"messageId", "journal_read.empty"}}));
  // The id and arguments describe the text as set built it; once it is edited they no longer
  // match, so both are dropped.
  reason.text += " (retried)";
  EXPECT_EQ(reason.to_message(), json({{"message", "the journal /j is empty (retried)"}}));
}

}  // namespace
}  // namespace kelvo
