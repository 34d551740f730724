/*
 * Prints the build id and exits when given a version flag; otherwise prints a banner and sleeps
 * until SIGINT or SIGTERM.
 */
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "build_info.hpp"

namespace {
volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  const kelvo::BuildInfo& info = kelvo::build_info();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", info.id.c_str());
      return 0;
    }
  }
  std::printf("kelvo-core %s\n", info.id.c_str());
  // On a pipe the line would otherwise stay buffered while the process sleeps.
  std::fflush(stdout);
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  while (!stop_requested) ::pause();
  return 0;
}
