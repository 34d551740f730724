#pragma once
// A connected client as the road sees it, whatever transport brought it: the connection a handler
// answers through and the channel its replies and other clients' events go out on; and who is
// connected, which the road asks when it tells the others.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/command/connection.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

using SharedText = std::shared_ptr<const std::string>;

// A connected client as the reply routing sees it.
class ReplyChannel {
public:
  virtual ~ReplyChannel() = default;
  virtual const std::string& client_id() const = 0;
  // Writes one text frame; dropped when the client has gone.
  virtual void send_text(std::string text) = 0;
  // The same for a frame that goes to many clients: one text, never copied per client.
  virtual void send_shared(const SharedText& text) { send_text(*text); }
  void send_json(const json& value) { send_text(dump_json(value)); }
};

using ClientSnapshot = std::function<std::vector<std::shared_ptr<ReplyChannel>>()>;

class Client : public Connection, public ReplyChannel {
public:
  const std::string& client_id() const override = 0;
};

using ClientPtr = std::shared_ptr<Client>;

// The clients connected now, in the order they connected.
class ClientDirectory {
public:
  virtual ~ClientDirectory() = default;
  virtual std::vector<ClientPtr> clients() const = 0;
};

}  // namespace kelvo::bus
