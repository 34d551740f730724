#pragma once
// A connection for handlers run in process: it names a client and sends nowhere.
#include <cstdint>
#include <string>

#include "bus/command/connection.hpp"

namespace kelvo::bus::test {

class FakeConnection : public Connection {
public:
  explicit FakeConnection(std::string id = "cl:1") : id_(std::move(id)) {}
  const std::string& client_id() const override { return id_; }
  void send_event(const Event&) override {}
  std::uint64_t send_binary(std::string) override { return 0; }

private:
  std::string id_;
};

}  // namespace kelvo::bus::test
