#pragma once
// Answering one command: the reply to its sender and its events to the other clients, each event
// only to the clients it concerns.
#include <string>

#include "api/client.hpp"
#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;

json refusal_reply(const std::string& request_id, const Error& error);
// Where the work of a success that carries no events ran, beside the command thread: its whole
// reply frame to `request_id` (Outcome::replyFrame), so that the command thread sends it as it is,
// however large the result.
void write_reply_ahead(Outcome& outcome, const std::string& request_id);
void send_reply(Session& session, ReplyChannel& sender, const ClientSnapshot& clients,
                const std::string& request_id, const Outcome& outcome);

}  // namespace kelvo::bus
