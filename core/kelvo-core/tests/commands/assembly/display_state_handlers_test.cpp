// The section-state and named-view handlers' own refusals for arguments the schema keeps from the
// bus, in process: a replayed or nested call meets them with the document left alone.
#include <gtest/gtest.h>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

// Each test starts with an empty part and a full registry. The handler is called straight from its
// registry entry, so the arguments reach it unvalidated and the handler's own checks have to
// answer.
class DisplayStateHandlers : public ::testing::Test {
protected:
  DisplayStateHandlers() { register_command_families(registry); }

  // The command name must be registered, because the lookup is dereferenced without a check.
  Outcome run(const std::string& name, json args) {
    Context context = part.context(std::move(args));
    context.registry = &registry;
    return registry.find(name)->handler(context);
  }

  Registry registry;
  test::PartDocument part;
};

// Builds a camera the handler accepts and lays `changes` over it. The update replaces whole
// top-level fields, so `{"distance": 0}` turns 250 into 0 and leaves the rest. It cannot remove a
// field, which is why the test erases two of them by hand.
json camera_with(json changes = json::object()) {
  json camera = {{"target", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"distance", 250}, {"azimuth", -90},
                 {"elevation", 30}, {"projection", "perspective"}};
  camera.update(changes);
  return camera;
}

TEST_F(DisplayStateHandlers, RefuseWhatTheSchemaWouldHaveStopped) {
  // Creates sx:1, so the case that names it gets past the state lookup and fails on its missing
  // origin. It also shows that a point or direction may leave out coordinates.
  ASSERT_TRUE(run("assembly.create_section_state", {{"origin", {{"z", 1}}}, {"normal", {{"z", 1}}}}).ok);
  const json origin_example = "{\"origin\": {\"x\": 0, \"y\": 0, \"z\": 25}}";
  json no_projection = camera_with();
  // Two fields are missing at once. The expected answer names `distance`, so the case also fixes
  // which missing field is reported first.
  no_projection.erase("projection");
  no_projection.erase("distance");
  struct Case {
    const char* command;
    json args;
    const char* message_id;
    json message_args;
    // Only the `set_section_plane` case without an origin sets this: it shares its message with
    // the create command but has a hint of its own.
    const char* hint_id = nullptr;  // null: the message's own
  };
  const std::vector<Case> cases = {
      {"assembly.create_section_state", {{"normal", {{"z", 1}}}}, "section.origin_required_say_where",
       {{"example", origin_example}}},
      {"assembly.set_section_plane", {{"sectionState", "sx:1"}, {"normal", {{"z", 1}}}},
       "section.origin_required_say_where", {{"example", origin_example}}, "section.origin_required_say_where.hint_2"},
      {"assembly.create_section_state", {{"origin", {{"z", 1}}}}, "section.normal_required_say_side",
       {{"example", "{\"normal\": {\"x\": 0, \"y\": 0, \"z\": 1}}"}}},
      {"assembly.set_section_plane", {{"origin", {{"z", 1}}}}, "section.sectionstate_required_name_state",
       json::object()},
      {"assembly.create_named_view", json::object(), "named_view.camera_required_say_where", json::object()},
      {"assembly.create_named_view", {{"camera", "front"}}, "named_view.camera_must_object_target",
       {{"example", "{\"target\": {\"x\": 0, \"y\": 0, \"z\": 0}, \"distance\": 250, \"azimuth\": -90, "
                    "\"elevation\": 30, \"projection\": \"perspective\"}"}}},
      {"assembly.create_named_view", {{"camera", no_projection}}, "named_view.camera_field_required",
       {{"key", "distance"}}},
      {"assembly.create_named_view", {{"camera", camera_with({{"distance", 0}})}},
       "named_view.camera_distance_must_positive", json::object()},
      {"assembly.create_named_view", {{"camera", camera_with({{"elevation", 90.5}})}},
       "named_view.camera_elevation_must_between", json::object()},
      {"assembly.create_named_view", {{"camera", camera_with({{"projection", "Perspective"}})}},
       "named_view.camera_projection_must_perspective", json::object()},
      {"assembly.create_named_view", {{"camera", camera_with()}, {"hiddenIds", "bd:1"}},
       "named_view.hiddenids_must_array_entity", json::object()},
      {"assembly.update_named_view", json::object(), "named_view.namedview_required_name_view", json::object()},
      {"assembly.delete_display_state", json::object(), "named_view.state_required_name_display", json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_id);
    // Read again for each case, so a change to the document is pinned on the command that made it.
    const std::uint64_t revision = part.document().revision();
    const Outcome outcome = run(c.command, c.args);
    ASSERT_FALSE(outcome.ok);
    const json error = outcome.error.to_json();
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    // Falls back to an empty object, so a case that expects no arguments passes whether the field
    // is absent or empty.
    EXPECT_EQ(error.value("messageArgs", json::object()), c.message_args) << error;
    // Without a hint of its own, a case expects the message id followed by `.hint`.
    EXPECT_EQ(error["hintId"], c.hint_id ? c.hint_id : std::string(c.message_id) + ".hint") << error;
    EXPECT_EQ(part.document().revision(), revision);
  }
  // Both poles are legal; the azimuth is wrapped by the store, never refused.
  for (double elevation : {90.0, -90.0}) {
    // The range includes its ends: 90 and -90 pass here, while 90.5 is refused in the table above.
    const Outcome made =
        run("assembly.create_named_view", {{"camera", camera_with({{"elevation", elevation}, {"azimuth", -180}})}});
    ASSERT_TRUE(made.ok);
    // -180 comes back as 180, so the two names for the same direction are stored as one.
    EXPECT_EQ(made.result["camera"]["azimuth"], 180.0);
  }
}

}  // namespace
}  // namespace kelvo::bus
