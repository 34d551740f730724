#pragma once
// An HTTP printer on 127.0.0.1 for tests and benchmarks of the printer commands: one connection at a
// time, each answered from the route of its target (404 for any other), or held without a word for
// a silent route until the client leaves, or dripped a byte at a time. It records each request's method, target, headers and
// body.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

class FakeHttpPrinter {
public:
  struct Answer {
    int status = 200;
    std::string body;
    bool silent = false;
    // Above 0: the answer goes out a byte at a time, this many milliseconds apart, until it is all
    // sent or the client leaves.
    int drip_ms = 0;
  };
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;  // as many bytes as Content-Length said, up to 64 MiB
  };

  FakeHttpPrinter();
  ~FakeHttpPrinter();
  FakeHttpPrinter(const FakeHttpPrinter&) = delete;
  FakeHttpPrinter& operator=(const FakeHttpPrinter&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  void route(const std::string& target, Answer answer);
  std::vector<Request> requests();
  void forget_requests();

private:
  bool wait_for(int fd);
  void serve();
  void answer(int client);

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Answer> routes_;
  std::vector<Request> requests_;
};

}  // namespace kelvo::test
