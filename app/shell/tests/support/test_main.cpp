// The shell's test programs start with every folder the shell reads from the environment pointed
// into a private folder, so that no test writes into the real home folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_test_support.hpp"

int main(int argc, char** argv) {
  kelvo::shell::test::TempFolder home;
  for (const char* name : {"KELVO_LOG", "KELVO_LOG_DIR", "KELVO_DATA_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(name);
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("APPDATA", (home / "appdata").c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
