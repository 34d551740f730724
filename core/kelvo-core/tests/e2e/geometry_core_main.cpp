// The core program with the test-only bodies registered beside its own commands: the same start-up,
// bus and shutdown as kelvo-core, for end-to-end tests of the drawing queries on shapes the core
// cannot model by itself yet (rigid copies, cavities, rounded rims, triangle meshes).
#include "core_entry.hpp"
#include "geometry_test_commands.hpp"

int main(int argc, char** argv) {
  return kelvo::entry::run_core(argc, argv, [](kelvo::bus::Registry& registry) {
    kelvo::test::register_geometry_test_commands(registry);
  });
}
