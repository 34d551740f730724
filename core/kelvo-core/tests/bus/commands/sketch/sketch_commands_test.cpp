// The family registration: a second registration of the family is the registry's duplicate error
// at the family's first command. And a rename that changes nothing, which must not reach the
// timeline: there it would read as an edit of the sketch's document after its consumers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/registry.hpp"
#include "commands/sketch/sketch_commands.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

TEST(SketchCommandFamily, RegisteringItTwiceFailsAtItsFirstCommand) {
  Registry registry;
  register_sketch_commands(registry);
  for (const char* name : {"sketch.new", "query.sketch", "doc.set_visible", "doc.set_opacity", "doc.rename"}) {
    EXPECT_NE(registry.find(name), nullptr) << name;
  }
  try {
    register_sketch_commands(registry);
    FAIL() << "registered twice";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "command 'sketch.new' is already registered; two handlers for one name is a bug");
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
