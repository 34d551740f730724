// The freeform family registers once: a second registration into the same registry is a programming
// error caught at its first command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/schema/registry.hpp"
#include "subdiv_commands.hpp"

namespace kelvo::bus::test {
namespace {

TEST(SubdivRegistration, ASecondRegistrationThrowsAtTheFirstCommand) {
  Registry registry;
  register_subdiv_commands(registry);
  try {
    register_subdiv_commands(registry);
    FAIL() << "registered twice";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(),
                 "command 'body.subdiv_box' is already registered; two handlers for one name is a bug");
  }
}

}  // namespace
}  // namespace kelvo::bus::test
