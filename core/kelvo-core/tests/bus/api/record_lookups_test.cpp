/*
 * Checks how an id sent with a command becomes either a document's record or a refusal with an
 * exact code, message and list of entities. RecordLookup is held against the refusal the display
 * commands build, then IdField is resolved on top of it with wording made up for the test. The
 * last test renders a refusal from its templates alone. Tests that need records build their own
 * small document, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bus/command/id_field.hpp"
#include "bus/command/record_lookups.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"

namespace kelvo::bus {
namespace {

// An id field's lookup refuses a missing record in the very words the display commands use for
// it, so a command that moves onto the field answers byte for byte as before.
template <typename Record>
void expect_refused_as_shown(doc::EntityKind kind, const std::string& id, const std::string& message) {
  const doc::Document document("Part", "mm");
  EXPECT_EQ(RecordLookup<Record>::find(document, id), nullptr) << id;
  const Outcome unknown = RecordLookup<Record>::unknown(id);
  const std::optional<Outcome> shown = missing_entity_refusal(document, kind, id);
  // Fatal because shown is dereferenced below; it leaves only this helper, so the caller still
  // goes on to the other kinds.
  ASSERT_TRUE(shown.has_value()) << id;
  EXPECT_FALSE(unknown.ok) << id;
  EXPECT_EQ(unknown.error.code, ErrorCode::unknown_entity) << id;
  // The literal pins the wording itself. The JSON comparison below only proves that both refusals
  // agree, and would still pass if both changed together.
  EXPECT_EQ(unknown.error.message, message);
  EXPECT_EQ(unknown.error.to_json(), shown->error.to_json()) << id;
}

TEST(RecordLookups, EveryKindIsRefusedAsTheDisplayCommandsRefuseIt) {
  using K = doc::EntityKind;
  expect_refused_as_shown<doc::ReferenceMesh>(K::reference_mesh, "rm:4", "No reference mesh rm:4 exists in this document.");
  expect_refused_as_shown<doc::Canvas>(K::canvas, "cv:4", "No canvas cv:4 exists in this document.");
  expect_refused_as_shown<doc::Component>(K::component, "cp:4", "No component cp:4 exists in this document.");
  expect_refused_as_shown<doc::RigidGroup>(K::rigid_group, "rg:4", "No rigid group rg:4 exists in this document.");
  expect_refused_as_shown<doc::ExplodeState>(K::explode_state, "ex:4", "No explode state ex:4 exists in this document.");
  expect_refused_as_shown<doc::SectionState>(K::section_state, "sx:4", "No section state sx:4 exists in this document.");
  expect_refused_as_shown<doc::Folder>(K::folder, "fd:4", "No folder fd:4 exists in this document.");
  expect_refused_as_shown<doc::NamedView>(K::named_view, "nv:4", "No named view nv:4 exists in this document.");
  expect_refused_as_shown<doc::TimelineGroup>(K::timeline_group, "tg:4",
                                              "No timeline group tg:4 exists in this document.");
}

TEST(RecordLookups, AnExistingRecordIsFoundByItsId) {
  doc::Document document("Part", "mm");
  const doc::Folder& made = document.create_folder("Fixings", 0, doc::StepOptions{"doc.create_folder", "", "cl:1", ""});
  // The id text is parsed back to a typed number and looked up directly; equal pointers mean both
  // ways reach the same record, not a copy.
  EXPECT_EQ(RecordLookup<doc::Folder>::find(
      document, id_text(made)), document.find(doc::parse_number<doc::FolderNumber>(id_text(made))));
  // Two null pointers would satisfy the comparison above, so the record must also be shown to
  // exist.
  EXPECT_NE(RecordLookup<doc::Folder>::find(document, id_text(made)), nullptr);
  EXPECT_EQ(RecordLookup<doc::Folder>::find(document, "fd:99"), nullptr);
}

// Words that say which of the field's refusals answered, and with what.
struct FolderWords : OfKind<doc::EntityKind::folder>, RecordLookup<doc::Folder> {
  // Answers for a value that is no folder id. The message is just the argument's name and the text
  // received, so a case can check that both were handed over. The text is listed as an entity only
  // when it is an id of some kind: "bd:1" is listed, "Fixings" is not.
  static Outcome malformed(std::string_view argument, const std::string& text, bool is_an_id) {
    return Outcome::failure(Refusal{ErrorCode::invalid_argument, "test.malformed", "{argument} {text}", ""},
                            {{"argument", argument}, {"text", text}}, id_entities(text, is_an_id));
  }
};

TEST(IdFields, AFieldTellsATextThatIsNoIdOfItsKindFromAnIdThatNamesNothing) {
  doc::Document document("Part", "mm");
  const doc::Folder& made = document.create_folder("Fixings", 0, doc::StepOptions{"doc.create_folder", "", "cl:1", ""});
  const IdField<doc::Folder, FolderWords> field{"parent", "The folder."};
  struct Case {
    json sent;
    const char* message;  // empty: found
    std::vector<std::string> entities;
  };
  // The first three cases end in malformed: free text, an id of another kind, and a number, which
  // has no text to show and so leaves "parent " with its trailing space. "fd:99" has the right
  // form but names nothing, so RecordLookup's own refusal answers instead.
  for (const Case& c : std::vector<Case>{{"Fixings", "parent Fixings", {}},
                                         {"bd:1", "parent bd:1", {"bd:1"}},
                                         {3, "parent ", {}},
                                         {"fd:99", "No folder fd:99 exists in this document.", {"fd:99"}},
                                         {doc::id_text(made), "", {}}}) {
    const Found<doc::Folder> found = field.resolve(document, {{"parent", c.sent}});
    if (*c.message == '\0') {
      EXPECT_EQ(found.record, document.find(doc::parse_number<doc::FolderNumber>(doc::id_text(made))));
      EXPECT_FALSE(found.refusal.has_value());
      continue;
    }
    // Stops the test here if nothing was refused, since the lines below dereference the refusal.
    ASSERT_TRUE(found.refusal.has_value()) << c.sent;
    EXPECT_EQ(found.record, nullptr);
    EXPECT_EQ(found.refusal->error.message, c.message);
    EXPECT_EQ(found.refusal->error.entities, c.entities) << c.sent;
  }
  // A feature's number is never 0, so "ft:0" is no feature's id at all.
  for (const char* text : {"ft:0", "ft:1.2", "ft:01"}) {
    EXPECT_FALSE(read_sent_id<FeatureIds>("feature", text).id.has_value()) << text;
  }
  // The counterpart of the refusals above: the same reader takes a plain positive number, so they
  // are due to the texts and not to the kind.
  EXPECT_EQ(read_sent_id<FeatureIds>("feature", "ft:7").id->index, 7u);
}

// A plain refusal reaches the client as finished text with nothing identified beside it.
TEST(IdFields, APlainRefusalRendersItsSentencesWithoutIds) {
  static constexpr PlainRefusal refusal{ErrorCode::invalid_argument,
                                        {"Body {id}'s {n, plural, one {face} other {faces}} {id}."},
                                        {"{kind, select, brep {Exact.} other {Not {kind}.}}"}};
  // With n at 2 the plural takes its other branch and gives "faces". The kind "mesh" has no branch
  // of its own, so the select falls to other, whose nested placeholder gives "Not mesh."
  const json reply = Outcome::failure(refusal, {{"id", "bd:2"}, {"n", 2}, {"kind", "mesh"}}, {"bd:2"}).error.to_json();
  // The whole object is compared, so any further member in the reply, such as a message id, would
  // fail the test.
  EXPECT_EQ(reply, json({{"code", "INVALID_ARGUMENT"},
                         {"message", "Body bd:2's faces bd:2."},
                         {"hint", "Not mesh."},
                         {"entities", {"bd:2"}}}));
}

}  // namespace
}  // namespace kelvo::bus
