// The assembly commands' own refusals for arguments the schema keeps from the bus, in process: a
// command run by another, or replayed from a file, meets them with the document left alone.
#include <gtest/gtest.h>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/primitives.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

// GoogleTest builds a new fixture for each test, so a registry and document are not shared between
// them.
class AssemblyHandlers : public ::testing::Test {
protected:
  AssemblyHandlers() { register_command_families(registry); }

  // Looks the command up and calls its handler directly, which is how arguments get past the
  // schema. It expects failure and an unchanged revision, then hands back the error as JSON for
  // the caller to compare. The name must be a registered command, since the lookup result is
  // dereferenced unchecked.
  json refusal(const std::string& name, json args) {
    Context context = part.context(std::move(args));
    context.registry = &registry;
    // Read before the handler runs, so that any edit that moves the revision shows up in the
    // comparison afterwards.
    const std::uint64_t revision = part.document().revision();
    const Outcome outcome = registry.find(name)->handler(context);
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(part.document().revision(), revision) << name;
    return outcome.error.to_json();
  }

  Registry registry;
  test::PartDocument part;
};

TEST_F(AssemblyHandlers, RefuseWhatTheSchemaWouldHaveStopped) {
  kernel::KernelError error;
  part.add("box", kernel::make_box({0, 0, 0}, 10, 10, 10, error));
  // The code is a column here because the rows mix INVALID_ARGUMENT, for arguments of the wrong
  // form, with UNKNOWN_ENTITY, for ids that name nothing: cp:1 as a placement gives the first,
  // oc:9 the second.
  struct Case {
    const char* command;
    json args;
    const char* code;
    const char* message_id;
    json message_args;
  };
  // Complete except for childOrigin, so the refusal has to name that key.
  const json joint = {{"parent", "oc:1"}, {"child", "oc:2"}, {"type", "revolute"}, {"parentOrigin", "fc:1.5"}};
  // A nested brace list turns into a JSON object when every item is a pair starting with a string,
  // and into an array otherwise: {{"id", ""}} is an object, {"bd:1", 7} an array. Empty ones are
  // therefore spelled json::array() or json::object(). Some rows also pin which check wins: bd:1
  // twice without the ignored flag is reported as a missing argument, not as a repeated body. A
  // value that is not a string, such as 7 or 5, is expected back as empty text.
  const std::vector<Case> cases = {
      {"assembly.create_joint", joint, "INVALID_ARGUMENT", "joint.argument_required", {{"key", "childOrigin"}}},
      {"assembly.create_joint", {{"parent", "oc:1"}, {"child", "oc:2"}, {"type", "Revolute"}, {"parentOrigin", "fc:1.5"},
                                 {"childOrigin", "fc:1.4"}},
       "INVALID_ARGUMENT", "joint.type_unknown", {{"type", "Revolute"}}},
      {"assembly.create_interference_body", json::object(), "INVALID_ARGUMENT", "assembly_edit.bodies_required",
       {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"]}"}}},
      {"assembly.create_interference_body", {{"bodies", {"bd:1", "bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
       "assembly_edit.bodies_must_name_exactly", {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"]}"}}},
      {"assembly.create_interference_body", {{"bodies", {"bd:1", 7}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
       {{"id", ""}}},
      {"assembly.create_rigid_group", json::object(), "INVALID_ARGUMENT", "assembly_edit.occurrences_required",
       {{"example", "{\"occurrences\": [\"oc:1\", \"oc:2\"]}"}}},
      {"assembly.create_rigid_group", {{"occurrences", json::array()}}, "INVALID_ARGUMENT",
       "assembly_edit.occurrences_empty", json::object()},
      {"assembly.create_rigid_group", {{"occurrences", {"hello"}}}, "INVALID_ARGUMENT", "assembly_edit.placement_id",
       {{"text", "hello"}}},
      {"feature.align", {{"moving", "hello"}, {"movingFace", "fc:1.4"}, {"targetFace", "fc:1.5"}}, "INVALID_ARGUMENT",
       "assembly_edit.component_placement_body_id", {{"moving", "hello"}}},
      {"assembly.set_interference_ignored", {{"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
       "assembly_edit.bodies_ignored_both_required",
       {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"], \"ignored\": true}"}}},
      {"assembly.set_interference_ignored", {{"bodies", {"bd:1"}}, {"ignored", true}}, "INVALID_ARGUMENT",
       "assembly_edit.bodies_must_name_exactly", {{"example", "{\"bodies\": [\"bd:1\", \"bd:2\"]}"}}},
      {"query.interference", {{"bodies", json::array()}}, "INVALID_ARGUMENT", "assembly_edit.nothing_you_named_holds",
       json::object()},
      {"assembly.set_explode_offset", {{"bodies", {"bd:1"}}, {"offset", nullptr}}, "INVALID_ARGUMENT",
       "explode.explodestate_required_name_state", json::object()},
      {"assembly.create_explode_state", {{"bodies", json::array()}, {"offset", {{"z", 5}}}}, "INVALID_ARGUMENT",
       "explode.nothing_you_named_holds", json::object()},
      {"assembly.mirror_component", {{"occurrence", 5}}, "INVALID_ARGUMENT", "assembly_edit.placement_id_2",
       {{"source", ""}}},
      {"assembly.set_grounded", {{"occurrences", {"cp:1"}}, {"grounded", true}}, "INVALID_ARGUMENT",
       "assembly_edit.placement_id", {{"text", "cp:1"}}},
      {"assembly.set_grounded", {{"occurrences", {"oc:9"}}, {"grounded", true}}, "UNKNOWN_ENTITY",
       "entity.unknown_placement", {{"id", "oc:9"}}},
      {"assembly.update_named_view", {{"namedView", "nv:1.2"}}, "INVALID_ARGUMENT", "named_view.not_view_id",
       {{"id", "nv:1.2"}}},
      {"assembly.delete_display_state", {{"state", "ex:1.2"}}, "INVALID_ARGUMENT", "named_view.not_display_state_id",
       {{"id", "ex:1.2"}}},
  };
  for (const Case& c : cases) {
    // Several rows share a command, so the message id is what tells a failing row apart.
    SCOPED_TRACE(c.message_id);
    const json error = refusal(c.command, c.args);
    EXPECT_EQ(error["code"], c.code) << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    // An error without messageArgs counts as having an empty object, which is what rows expecting
    // json::object() rely on.
    EXPECT_EQ(error.value("messageArgs", json::object()), c.message_args) << error;
  }
  // An id that did not parse is named nowhere.
  EXPECT_FALSE(refusal("assembly.create_rigid_group", {{"occurrences", {"hello"}}}).contains("entities"));
}

// No body is added first: these refusals depend on the arguments alone.
TEST_F(AssemblyHandlers, PlacingGroundingAndDrivingRefuseWhatTheSchemaWouldHaveStopped) {
  // No code column, since the loop expects INVALID_ARGUMENT for every row.
  struct Case {
    const char* command;
    json args;
    const char* message_id;
    json message_args;
  };
  // Compared character for character inside messageArgs, so it must match the example the command
  // itself gives.
  const char* drive_example = "{\"joint\": \"jt:1\", \"value\": 30}";
  // A grounded value of false counts as given: with an empty list the complaint is about the list,
  // not a missing argument. For the joint drive, missing reads both when neither argument is sent
  // and joint when the value 3 comes alone, while a joint sent as a number gets past that check
  // and fails as an id, with empty text.
  const std::vector<Case> cases = {
      {"assembly.place_component", json::object(), "assembly_edit.component_required", json::object()},
      {"assembly.set_grounded", {{"occurrences", {"oc:1"}}}, "assembly_edit.occurrences_grounded_both_required",
       {{"example", "{\"occurrences\": [\"oc:1\"], \"grounded\": true}"}}},
      {"assembly.set_grounded", {{"occurrences", json::array()}, {"grounded", false}}, "assembly_edit.occurrences_empty",
       json::object()},
      {"assembly.set_grounded", {{"occurrences", {7}}, {"grounded", false}}, "assembly_edit.placement_id",
       {{"text", ""}}},
      {"assembly.set_joint_value", json::object(), "joint_drive.missing", {{"missing", "both"}, {"example", drive_example}}},
      {"assembly.set_joint_value", {{"value", 3}}, "joint_drive.missing", {{"missing", "joint"}, {"example", drive_example}}},
      {"assembly.set_joint_value", {{"joint", 3}, {"value", 3}}, "assembly_edit.joint_id", {{"joint", ""}}},
  };
  for (const Case& c : cases) {
    // Rows repeat a command here, so the error printed with each expectation is needed to pick out
    // the failing one.
    SCOPED_TRACE(c.command);
    const json error = refusal(c.command, c.args);
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_EQ(error.value("messageArgs", json::object()), c.message_args) << error;
  }
}

}  // namespace
}  // namespace kelvo::bus
