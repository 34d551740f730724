// A failed write reads as the writer's own sentence with a hint that names the program likely
// holding the file and the command's verb; an unreadable document points at restoring a copy.
#include <gtest/gtest.h>

#include "document_frame/file_refusals.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace {

// Builds a writer's result whose message matches its template and arguments, which is the state in
// which the refusal keeps the message id. The braces in the target show that a value put into the
// template is not expanded a second time.
files::AtomicWriteResult failed_write(bool denied, bool no_room = false) {
  files::AtomicWriteResult written;
  written.message_id = "atomic_write.not_replaced";
  written.message_template = "could not replace {target} ({reason}).";
  written.arguments = {{"target", "/p/{a}.kelvo"}, {"reason", "busy"}};
  // Rendered last, since it reads the template and the arguments set above.
  written.message = render_message(written.message_template, message_arguments_json(written.arguments));
  written.denied = denied;
  written.no_room = no_room;
  return written;
}

TEST(FileRefusals, AFailedWriteNamesTheLikelyHolderAndTheVerb) {
  struct Case {
    bool denied;
    std::string holder, verb, code, hint_id, hint;
    bool no_room = false;
  };
  // The flags pick the code and the hint: denied gives the hint about another folder, whoever the
  // holder is, and no_room the hint about space, both under ACCESS_DENIED. With neither set, the
  // holder picks the words in brackets and the verb the closing ones. An unknown holder falls back
  // to the cloud-sync wording and an unknown verb to "export", as the row with "anything" and
  // "print" shows, while "recipe" turns into "save the recipe".
  const std::vector<Case> cases = {
      {false, "sync", "save", "FILE_LOCKED", "write_failure.locked.hint",
       "Close the other program (cloud-sync clients often hold locks) and save again."},
      {false, "pdf", "export", "FILE_LOCKED", "write_failure.locked.hint",
       "Close the other program (a PDF viewer often holds the file) and export again."},
      {false, "browser", "recipe", "FILE_LOCKED", "write_failure.locked.hint",
       "Close the other program (a browser or an editor may hold the file) and save the recipe again."},
      {false, "anything", "print", "FILE_LOCKED", "write_failure.locked.hint",
       "Close the other program (cloud-sync clients often hold locks) and export again."},
      {true, "pdf", "save", "ACCESS_DENIED", "write_failure.access_denied.hint",
       "Pick a folder you can write to - your Documents folder, for example - and try again."},
      // A full disk holds no lock: only room, or another disk, lets the write through.
      {false, "sync", "save", "ACCESS_DENIED", "write_failure.no_room.hint",
       "Nothing holds the file: the disk has no room for it. Make room there (or raise the quota), or pick a folder "
       "on another disk, and save again.",
       true},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.holder + " " + one.verb);
    const json error = write_failure_refusal(failed_write(one.denied, one.no_room), one.holder, one.verb).error.to_json();
    EXPECT_EQ(error["code"], one.code);
    EXPECT_EQ(error["message"], "could not replace /p/{a}.kelvo (busy).");
    EXPECT_EQ(error["messageId"], "atomic_write.not_replaced");
    EXPECT_EQ(error["hintId"], one.hint_id);
    EXPECT_EQ(error["hint"], one.hint);
    // The holder is passed on as it was given, even when the hint used the fallback wording, and
    // it joins the writer's own arguments instead of replacing them.
    EXPECT_EQ(error["messageArgs"]["holder"], one.holder);
    EXPECT_EQ(error["messageArgs"]["target"], "/p/{a}.kelvo");
  }
  // A sentence that no longer is its template's rendering travels without the id.
  files::AtomicWriteResult changed = failed_write(false);
  // The template still renders to the sentence without this ending, so the two differ and the id
  // is dropped. The hint keeps its id, because it follows from the flags and not from the
  // sentence.
  changed.message += " Also this.";
  const json error = write_failure_refusal(changed, "sync", "save").error.to_json();
  EXPECT_FALSE(error.contains("messageId"));
  EXPECT_EQ(error["hintId"], "write_failure.locked.hint");
}

TEST(FileRefusals, AnUnreadableTextRefusalCarriesNoIds) {
  // The sentence comes as finished text with no template behind it, so neither it nor the hint has
  // an id to look up. The second argument comes back unchanged as the details.
  const json error = refuse_document_unreadable_text("The journal is empty.", {{"path", "/p"}}).error.to_json();
  EXPECT_EQ(error["code"], "DOCUMENT_UNREADABLE");
  EXPECT_EQ(error["message"], "The journal is empty.");
  EXPECT_EQ(error["details"], json({{"path", "/p"}}));
  EXPECT_FALSE(error.contains("messageId"));
  EXPECT_FALSE(error.contains("hintId"));
  EXPECT_TRUE(error["hint"].get<std::string>().starts_with("Check the file opens in a text editor"));
}

}  // namespace
}  // namespace kelvo::bus
