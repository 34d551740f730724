// The core program with the test-only timeline commands registered beside its own: the same
// start-up, bus, journal and shutdown as kelvo-core, for end-to-end tests of what the core cannot
// build yet by itself (features to edit, planes to move).
#include "core_entry.hpp"
#include "timeline_test_commands.hpp"

int main(int argc, char** argv) {
  return kelvo::entry::run_core(argc, argv, [](kelvo::bus::Registry& registry) {
    kelvo::test::register_timeline_test_commands(registry);
  });
}
