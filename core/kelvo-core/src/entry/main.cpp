#include <cstdio>
#include <exception>
#include <string>

#include "core_entry.hpp"

int main(int argc, char** argv) {
  // A failure no step handles (a thread the system will not create, memory running out) still
  // ends the core with a sentence and exit code 1 rather than an abort.
  try {
    return kelvo::entry::run_core(argc, argv);
  } catch (const std::exception& failure) {
    std::fputs(("kelvo-core: " + std::string(failure.what()) + "\n").c_str(), stderr);
  } catch (...) {
    std::fputs("kelvo-core: an unexpected failure ended the core\n", stderr);
  }
  return kelvo::entry::exit_bus_failed;
}
