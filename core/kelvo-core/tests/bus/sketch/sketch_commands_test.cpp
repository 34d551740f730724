// The family registration: a second registration of the family is the registry's duplicate error
// at the family's first command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/registry.hpp"
#include "sketch/sketch_commands.hpp"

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

}  // namespace
}  // namespace kelvo::bus
