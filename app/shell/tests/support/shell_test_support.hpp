#pragma once
// What the shell's tests share: private folders, scoped environment changes, a captured standard
// error, child programs with their own environment, and an X server of their own.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::shell::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

private:
  fs::path path_;
};

// Sets (or with nullopt, unsets) an environment variable for the scope.
class EnvOverride {
public:
  EnvOverride(std::string name, std::optional<std::string> value);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Sends everything written to standard error into a file until text() is called.
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  std::string text();

private:
  TempFolder folder_;
  int saved_ = -1;
};

std::string read_text(const fs::path& path);
void write_text(const fs::path& path, const std::string& text);
std::vector<std::string> text_lines(const std::string& text);

// A TCP socket listening on 127.0.0.1 at a port the system chose, close-on-exec; -1 on failure.
int listen_on_loopback(std::uint16_t& port);

// Waits until the file holds the text, woken by every change in its folder (which must exist);
// whether it did within the limit.
bool wait_for_text(const fs::path& file, const std::string& part, std::chrono::milliseconds limit = 60s);

// A program started with exactly the given environment; killed if still running at the end.
class Child {
public:
  Child(const fs::path& program, const std::vector<std::string>& arguments,
        const std::map<std::string, std::string>& environment, const fs::path& out, const fs::path& err);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // The exit status (128 + signal for a signal death), or nothing when it has not ended in time.
  std::optional<int> wait(std::chrono::milliseconds limit);

private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
};

// An X server of its own on a display number the server chose free.
class XvfbServer {
public:
  XvfbServer(int width, int height);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"

private:
  TempFolder folder_;
  std::optional<Child> server_;
  std::string display_;
};

// Whether a process with this id is alive (or a zombie not yet reaped).
bool process_exists(std::uint32_t pid);

}  // namespace kelvo::shell::test
