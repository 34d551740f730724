#pragma once
// The connection a replayed command runs on: it has no client to answer, so whatever the handler
// sends is swallowed.
#include <cstdint>
#include <string>
#include <utility>

#include "bus/command/connection.hpp"

namespace kelvo::bus {

class ReplayConnection final : public Connection {
public:
  explicit ReplayConnection(std::string client_id) : client_id_(std::move(client_id)) {}
  const std::string& client_id() const override { return client_id_; }
  void send_event(const Event&) override {}
  std::uint64_t send_binary(std::string) override { return 0; }

private:
  std::string client_id_;
};

}  // namespace kelvo::bus
