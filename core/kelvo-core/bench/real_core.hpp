#pragma once
// The real kelvo-core program started by a benchmark, as a client meets it: a process of its own
// with its own data, log and journal folders, found through its discovery file and driven over its
// WebSocket. What the core spends on the processor is read from its process clock, every thread
// of it counted, so a benchmark can set it beside work done in its own thread.
//
// The program is KELVO_CORE_BINARY when that is set, else the kelvo-core the build made, found
// from this program's own place in the build folder (KELVO_CORE_FROM_BENCH, the path between them).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/json.hpp"
#include "ws_client.hpp"

namespace kelvo::bench {

class RealCore {
public:
  RealCore() : folder_(make_folder()) {
    const std::filesystem::path program = core_program();
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                               "HOME=" + folder_.string(),
                                               "APPDATA=" + (folder_ / "appdata").string(),
                                               "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                               "KELVO_LOG_DIR=" + (folder_ / "logs").string(),
                                               "KELVO_JOURNAL_DIR=" + (folder_ / "journal").string(),
                                               "KELVO_OPEN_EXTERNAL=off"};
    std::vector<char*> env;
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ / "stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "stderr").c_str(), O_WRONLY | O_CREAT, 0644);
    const int failed = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("kelvo-core could not be started from " + path);
    try {
      if (clock_getcpuclockid(pid_, &clock_) != 0) throw std::runtime_error("the core's processor clock is not readable");
      connect();
    } catch (...) {
      stop();
      throw;
    }
  }
  ~RealCore() { stop(); }
  RealCore(const RealCore&) = delete;
  RealCore& operator=(const RealCore&) = delete;

  // The command's result; a refusal or no reply throws, naming the command.
  json ask(const std::string& command, json args = json::object()) {
    const std::string id = "b" + std::to_string(++asked_);
    client_->send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    std::optional<json> reply = client_->reply_to(id, std::chrono::minutes(30));
    // The events each change announces are no part of the answer and would pile up.
    client_->drain();
    if (!reply || reply->value("ok", false) != true) {
      throw std::runtime_error(command + ": " + (reply ? reply->dump() : std::string("no reply")));
    }
    return (*reply)["result"];
  }

  // Another client of the same core, on a connection of its own.
  std::unique_ptr<test::WsClient> connect_another() const {
    const std::optional<json> found = parse_json_capped(text_of(folder_ / "appdata" / "Kelvo" / "core.json"));
    auto client = std::make_unique<test::WsClient>();
    std::string error;
    if (!found || !client->connect((*found)["port"].get<std::uint16_t>(), (*found)["token"].get<std::string>(), &error)) {
      throw std::runtime_error("no connection to kelvo-core: " + error);
    }
    return client;
  }
  // The core's own folder, on the disk its saves go to by default.
  const std::filesystem::path& folder() const { return folder_; }

  // Seconds of processor time the core has spent, every thread it ran counted.
  double processor_seconds() const {
    timespec spent{};
    if (clock_gettime(clock_, &spent) != 0) throw std::runtime_error("the core's processor clock is not readable");
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
  }

private:
  void stop() {
    client_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-bench-core-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for the core");
    return pattern;
  }

  static std::filesystem::path core_program() {
    if (const char* named = std::getenv("KELVO_CORE_BINARY"); named && *named) return named;
    return std::filesystem::canonical("/proc/self/exe").parent_path() / KELVO_CORE_FROM_BENCH;
  }

  // Waits for the discovery file the core writes once it listens; a core that ends first throws.
  void connect() {
    const std::filesystem::path discovery = folder_ / "appdata" / "Kelvo" / "core.json";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::optional<json> found;
    while (!found) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("kelvo-core ended before it listened: " + text_of(folder_ / "stderr"));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("kelvo-core never listened");
      std::error_code ec;
      if (std::filesystem::exists(discovery, ec)) found = parse_json_capped(text_of(discovery));
      if (!found || !found->is_object() || !found->contains("token")) {
        found.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    client_ = std::make_unique<test::WsClient>();
    std::string error;
    if (!client_->connect((*found)["port"].get<std::uint16_t>(), (*found)["token"].get<std::string>(), &error)) {
      throw std::runtime_error("no connection to kelvo-core: " + error);
    }
  }

  static std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  clockid_t clock_{};
  std::unique_ptr<test::WsClient> client_;
  std::uint64_t asked_ = 0;
};

}  // namespace kelvo::bench
