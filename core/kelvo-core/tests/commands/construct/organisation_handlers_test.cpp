// The folder, timeline-group and deletion handlers' own refusals for arguments the schema keeps
// from the bus, in process: a replayed or nested call meets them with the document left alone.
#include <gtest/gtest.h>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

class OrganisationHandlers : public ::testing::Test {
protected:
  OrganisationHandlers() { register_command_families(registry); }

  Registry registry;
  test::PartDocument part;
};

TEST_F(OrganisationHandlers, RefuseWhatTheSchemaWouldHaveStopped) {
  struct Case {
    const char* command;
    json args;
    const char* message_id;
  };
  const std::vector<Case> cases = {
      {"doc.move_to_folder", {{"folder", nullptr}}, "folder.entities_required_name_what"},
      {"doc.move_to_folder", {{"entities", "bd:1"}, {"folder", nullptr}}, "folder.entities_required_name_what"},
      {"doc.move_to_folder", {{"entities", {"bd:1"}}}, "folder.folder_required_say_where"},
      {"doc.delete_folder", json::object(), "folder.folder_required_name_folder"},
      {"doc.create_timeline_group", json::object(), "timeline_group.features_required_name_timeline"},
      {"doc.create_timeline_group", {{"features", json::array()}}, "timeline_group.features_names_nothing"},
      {"doc.move_to_timeline_group", {{"features", {"ft:1"}}}, "intent.feature_document_timeline"},
      {"doc.delete_timeline_group", json::object(), "timeline_group.timelinegroup_required_name_group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    Context context = part.context(c.args);
    context.registry = &registry;
    const std::uint64_t revision = part.document().revision();
    const Outcome outcome = registry.find(c.command)->handler(context);
    ASSERT_FALSE(outcome.ok);
    const json error = outcome.error.to_json();
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_EQ(part.document().revision(), revision);
  }
  // With no entities at all there is no first id to name.
  Context context = part.context({{"entities", json::array()}});
  const json error = registry.find("doc.delete")->handler(context).error.to_json();
  EXPECT_EQ(error["messageId"], "entity.gone_one_of") << error;
  EXPECT_EQ(error.value("entities", json::array()), json::array());
}

}  // namespace
}  // namespace kelvo::bus
