#include <gtest/gtest.h>

#include <optional>
#include <string>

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
  ASSERT_TRUE(shown.has_value()) << id;
  EXPECT_FALSE(unknown.ok) << id;
  EXPECT_EQ(unknown.error.code, ErrorCode::unknown_entity) << id;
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
  EXPECT_EQ(RecordLookup<doc::Folder>::find(document, id_text(made)), document.find_folder(id_text(made)));
  EXPECT_NE(RecordLookup<doc::Folder>::find(document, id_text(made)), nullptr);
  EXPECT_EQ(RecordLookup<doc::Folder>::find(document, "fd:99"), nullptr);
}

}  // namespace
}  // namespace kelvo::bus
