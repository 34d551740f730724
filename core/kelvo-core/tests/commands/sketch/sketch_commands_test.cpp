// The family registration: a second registration of the family is the registry's duplicate error
// at the family's first command. And a rename that changes nothing, which must not reach the
// timeline: there it would read as an edit of the sketch's document after its consumers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bus/schema/registry.hpp"
#include "construct_commands.hpp"
#include "sketch_commands.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

// The sketch family and the construction family it stands beside, which also holds the display
// commands every entity shares.
TEST(SketchCommandFamily, RegisteringItTwiceFailsAtItsFirstCommand) {
  const struct {
    void (*register_family)(Registry&);
    std::vector<const char*> names;  // the first is the family's first command
  } cases[] = {
      {register_sketch_commands, {"sketch.new", "query.sketch"}},
      {register_construct_commands, {"construct.plane", "doc.set_visible", "doc.set_opacity", "doc.rename"}},
  };
  for (const auto& c : cases) {
    Registry registry;
    c.register_family(registry);
    for (const char* name : c.names) EXPECT_NE(registry.find(name), nullptr) << name;
    try {
      c.register_family(registry);
      FAIL() << "registered twice";
    } catch (const std::logic_error& error) {
      EXPECT_EQ(std::string(error.what()),
                "command '" + std::string(c.names.front()) + "' is already registered; two handlers for one name is a bug");
    }
  }
}

struct SketchFamilyInProcess : test::GeometryFamily {};

TEST_F(SketchFamilyInProcess, ARenameToTheSameNameIsLeftOutOfTheTimeline) {
  made("sketch.new", {{"plane", "XY"}});
  const Outcome renamed = run("doc.rename", {{"entity", "sk:1"}, {"name", "Base"}});
  EXPECT_TRUE(renamed.ok);
  EXPECT_FALSE(renamed.unrecorded);
  const Outcome again = run("doc.rename", {{"entity", "sk:1"}, {"name", "Base"}});
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.unrecorded);
  EXPECT_TRUE(again.events.empty());
}

}  // namespace
}  // namespace kelvo::bus
