/*
 * Checks the text of the product documents shipped beside the program: which are present, how one
 * is read, and the exact wording of refusals. The tests write files into a fresh temporary folder,
 * pass that folder to about_facts or read_install_document, and compare the resulting records as
 * dumped JSON, so member order is checked too. Refusals go through refusal_of, which turns an
 * unexpected success into a test failure. The last test feeds byte strings straight to
 * first_invalid_utf8.
 */
#include "install_documents.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

namespace kelvo::shell::install_documents {
namespace {

namespace fs = std::filesystem;

// Expected both when the folder is known but lacks the file and when the folder itself is unknown;
// only the message differs between those two cases.
constexpr const char* not_installed_hint =
    "This copy of Kelvo was not installed, so the documents are not beside it. Install Kelvo, or read the text in "
    "the repository: docs/legal/ for the agreement and the two policies (each also in French, -fr), "
    "THIRD_PARTY_NOTICES.md for the notices.";

// A success is recorded as a non-fatal failure and an empty error is returned, so the caller's
// comparisons still run. The ASSERT macros cannot be used here, because they return void.
bus::BusError refusal_of(const std::variant<DocumentText, bus::BusError>& outcome) {
  if (const auto* error = std::get_if<bus::BusError>(&outcome)) return *error;
  ADD_FAILURE() << "the document was read";
  return {};
}

TEST(AboutFacts, ListsEveryDocumentInOrderAndWhichArePresent) {
  test::TempFolder folder;
  test::write_text(folder / "EULA.txt", "terms");
  fs::create_directory(folder / "PRIVACY.txt");  // a folder of that name is no document
  const json facts = to_json(about_facts(folder.path(), "Copyright © 2026 Kelvo LLC ", "help@example.test"));
  // Fatal on purpose: the indexed checks below need the full list.
  ASSERT_EQ(facts["documents"].size(), DOCUMENTS.size());
  EXPECT_EQ(dump_json(facts["documents"][0]),
            R"({"id":"eula","title":"License agreement","fileName":"EULA.txt","present":true})");
  // Starts at 1 because entry 0, the only real file written above, was compared in full. The
  // PRIVACY.txt folder falls in this range and must count as absent.
  for (std::size_t i = 1; i < DOCUMENTS.size(); ++i) {
    EXPECT_EQ(facts["documents"][i]["id"], DOCUMENTS[i].id);
    EXPECT_FALSE(facts["documents"][i]["present"].get<bool>()) << DOCUMENTS[i].id;
  }
  EXPECT_EQ(facts["documents"][5]["title"], "Politique de confidentialité (français)");
  EXPECT_EQ(facts["copyright"], "Copyright © 2026 Kelvo LLC ");  // sent as configured
  EXPECT_EQ(facts["support"], "help@example.test");
  EXPECT_EQ(facts.begin().key(), "documents");
}

TEST(AboutFacts, BlankCopyrightIsNullAndAnUnknownFolderHasNoDocuments) {
  const json facts = to_json(about_facts(std::nullopt, " \t ", "help@example.test"));
  EXPECT_TRUE(facts["copyright"].is_null());
  for (const json& entry : facts["documents"]) EXPECT_FALSE(entry["present"].get<bool>());
  EXPECT_FALSE(about_facts(std::nullopt, "", "x").copyright);
}

TEST(InstallDocument, UnknownIdsAreRefusedByName) {
  test::TempFolder folder;
  // The first id differs from the known "eula" only in case, so ids are matched exactly. The empty
  // id gets the same message, with nothing between the quotes.
  for (const std::string id : {"EULA", "licence", ""}) {
    bus::BusError error = refusal_of(read_install_document(id, folder.path()));
    EXPECT_EQ(error.message, "Kelvo has no document called \"" + id + "\".");
    EXPECT_EQ(error.hint, "Ask for one of eula, privacy, refund, notices, eula-fr, privacy-fr or refund-fr.");
  }
}

TEST(InstallDocument, MissingDocumentsPointToTheRepository) {
  test::TempFolder folder;
  bus::BusError missing = refusal_of(read_install_document("eula", folder.path()));
  EXPECT_EQ(missing.message, "There is no EULA.txt beside this copy of Kelvo (" + folder.path().string() + ").");
  EXPECT_EQ(missing.hint, not_installed_hint);

  // A folder with the document's name gives the plain "There is no" message, not a read error.
  fs::create_directory(folder / "REFUND-fr.txt");
  EXPECT_EQ(refusal_of(read_install_document("refund-fr", folder.path())).message,
            "There is no REFUND-fr.txt beside this copy of Kelvo (" + folder.path().string() + ").");

  bus::BusError nowhere = refusal_of(read_install_document("notices", std::nullopt));
  EXPECT_EQ(nowhere.message,
            "Kelvo could not work out which folder it is installed in, so it cannot find THIRD_PARTY_NOTICES.md.");
  EXPECT_EQ(nowhere.hint, not_installed_hint);
}

TEST(InstallDocument, ReadsUtf8TextUnchangedAndRefusesAnythingElse) {
  test::TempFolder folder;
  // Mixes CRLF, LF and multi-byte characters, so any line-ending or encoding conversion on the way
  // would change the text.
  const std::string text = "Contrat\r\nde licence — é\n";
  test::write_text(folder / "EULA-fr.txt", text);
  auto outcome = read_install_document("eula-fr", folder.path());
  ASSERT_TRUE(std::holds_alternative<DocumentText>(outcome));
  EXPECT_EQ(dump_json(to_json(std::get<DocumentText>(outcome))),
            dump_json(json{{"id", "eula-fr"},
                           {"title", "Contrat de licence (français)"},
                           {"path", (folder / "EULA-fr.txt").string()},
                           {"text", text}}));

  // The byte 0xE9 opens a three-byte UTF-8 sequence, but the text ends there, so the file is not
  // valid UTF-8.
  test::write_text(folder / "PRIVACY.txt", "Confidentialit\xe9");  // Latin-1
  bus::BusError latin1 = refusal_of(read_install_document("privacy", folder.path()));
  // With a start position of 0, rfind returns 0 only if the message begins with this prefix. The
  // reason after the colon is left open, apart from its final full stop.
  EXPECT_EQ(latin1.message.rfind("Kelvo could not read " + (folder / "PRIVACY.txt").string() + ": ", 0), 0u)
      << latin1.message;
  EXPECT_EQ(latin1.message.back(), '.');
  EXPECT_EQ(latin1.hint, "Check that the file is not open elsewhere, or repair the install from its installer.");
}

TEST(InstallDocument, Utf8CheckRefusesEveryMalformedForm) {
  // The number is the offset of the first byte of the first bad sequence, not of the byte that
  // broke it: in "\xe2\x28\xa1" the second byte is wrong, yet the answer is 0. The valid row ends
  // with F4 8F BF BF, which is U+10FFFF, the highest code point; F4 90 80 80 is one past it.
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"plain", std::nullopt},
      {"é → 😀 \xf4\x8f\xbf\xbf", std::nullopt},
      {"ab\xc0\x80", 2},          // overlong
      {"\xe0\x80\xaf", 0},        // overlong three-byte form
      {"x\xed\xa0\x80", 1},       // surrogate
      {"\xf4\x90\x80\x80", 0},    // above U+10FFFF
      {"\xe2\x82", 0},            // cut short
      {"\x80", 0},                // continuation without a lead
      {"\xe2\x28\xa1", 0},        // bad continuation
      {"\xff", 0},
  };
  for (const auto& [text, at] : cases) EXPECT_EQ(first_invalid_utf8(text), at) << testing::PrintToString(text);
}

}  // namespace
}  // namespace kelvo::shell::install_documents
