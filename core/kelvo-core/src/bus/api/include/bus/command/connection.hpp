#pragma once
// The client connection a command answers through: a bus client, or the journal replay's stand-in.
#include <cstdint>
#include <stop_token>
#include <string>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Connection {
public:
  virtual ~Connection() = default;
  virtual const std::string& client_id() const = 0;
  virtual void send_event(const Event& event) = 0;
  // Returns how many binary frames this connection has been asked to send, this one included.
  virtual std::uint64_t send_binary(std::string bytes) = 0;
  // How many binary frames this connection has been asked to send so far.
  virtual std::uint64_t binaries_sent() const { return 0; }
  // Requested once the client has gone, from whichever thread saw it go, so that work done for it
  // alone (a kernel operation of its command) can end early. Never, for a connection that cannot go.
  virtual std::stop_token departure() const { return {}; }
};

}  // namespace kelvo::bus
