// A stand-in for a slicer's command line, copied by the tests under a slicer's program name. It
// records its arguments as a JSON array in "<its path>.argv.json", then does what "<its path>.mode"
// says: nothing there writes a few G-code lines to the file after --output or --export-3mf;
// "segv" raises SIGSEGV; "exit N" exits with N; "quiet" exits 0 without writing; "hang" leaves a
// child in its group, records the child's id in "<its path>.child" and waits to be stopped.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Whole or not at all, so that a reader never sees half a record.
void write_whole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  std::ofstream(partial, std::ios::binary) << text;
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string record = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) record += (i ? "," : "") + quoted(arguments[i]);
  write_whole(self + ".argv.json", record + "]");

  std::string mode;
  std::getline(std::ifstream(self + ".mode"), mode);
  std::cout.flush();
  std::printf("fake slicer: %s\n", mode.empty() ? "slicing" : mode.c_str());
  std::fflush(stdout);
  if (mode == "segv") std::raise(SIGSEGV);
  if (mode.rfind("exit ", 0) == 0) return std::atoi(mode.c_str() + 5);
  if (mode == "quiet") return 0;
  if (mode == "hang") {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) pause();
    }
    write_whole(self + ".child", std::to_string(child));
    for (;;) pause();
  }
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--output" || arguments[i] == "--export-3mf") {
      std::ostringstream gcode;
      gcode << ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2\n";
      write_whole(arguments[i + 1], gcode.str());
    }
  }
  return 0;
}
