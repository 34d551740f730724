#pragma once
// Answering one command: the reply to its sender and its events to the other clients, each event
// only to the clients it concerns.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;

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

json refusal_reply(const std::string& request_id, const Error& error);
void send_reply(Session& session, ReplyChannel& sender, const ClientSnapshot& clients,
                const std::string& request_id, const Outcome& outcome);

}  // namespace kelvo::bus
