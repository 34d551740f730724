#pragma once
// A stand-in for the geometry core's bus, in process on a real loopback socket: it checks the
// session token like the core, answers every command envelope, and does on request what the real
// core cannot be made to do (frames that are not JSON, binary frames, a chosen close code, a
// declined or ignored shutdown).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::shell::test {

class ScriptedCore {
public:
  enum class Shutdown { accept, decline, refuse, ignore };

  explicit ScriptedCore(std::string token = "0123456789abcdef0123456789abcdef");
  ~ScriptedCore();
  ScriptedCore(const ScriptedCore&) = delete;
  ScriptedCore& operator=(const ScriptedCore&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

  // Writes the discovery record naming this peer (and the given pid) to the file; an accepted
  // shutdown removes the file, as the core does.
  void publish(const std::filesystem::path& file, std::uint32_t pid, std::string core_version = "1.1.0+test");

  // Handshakes after this many are refused with 401.
  void refuse_handshakes_after(int accepted);
  // How core.shutdown is answered; `result` is the declined result (stopping false is added).
  void on_shutdown(Shutdown mode, nlohmann::json result = nlohmann::json::object());

  // Text frames received from clients, in order, and waits for them.
  std::vector<std::string> received() const;
  bool wait_received(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Close frames received: the payload length of each (0 for a close without code).
  std::vector<std::size_t> close_frames() const;
  int handshakes() const;
  // Connections that have ended, from whichever side.
  bool wait_connections_ended(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Command envelopes understood beyond core.shutdown, each answered after its effect:
  //   test.say {text: [...], binary: [...]}: sends each text as a text frame and each string's
  //   bytes as a binary frame, texts first;
  //   test.close {code}: closes the connection with that code (no answer).
  // Every other command is answered {"id", "ok": true, "result": {"cmd": <cmd>}}.

private:
  void accept_loop();
  void serve(int fd);

  std::string token_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_fds_;
  std::vector<std::string> received_;
  std::vector<std::size_t> close_frames_;
  int handshakes_ = 0;
  int ended_ = 0;
  int accept_limit_ = -1;
  bool stopping_ = false;
  Shutdown shutdown_mode_ = Shutdown::accept;
  nlohmann::json declined_result_ = nlohmann::json::object();
  std::optional<std::filesystem::path> published_;
};

}  // namespace kelvo::shell::test
