#pragma once
// What the status query and the start request share on their MQTT connection.
#include <string>

#include "kelvo/messages.hpp"
#include "net/tls.hpp"

namespace kelvo::print {

// The user name of a printer in LAN mode, for MQTT and FTP alike.
inline constexpr std::string_view bambu_user = "bblp";

// One sentence of the exchange, without a hint.
inline IdentifiedSentences bambu_sentence(const MessageTemplate& message, json args) {
  return identify_sentences(message, {}, std::move(args));
}

// Writes a packet; an empty one (a topic too long to build) fails without writing.
bool send_mqtt_packet(net::TlsConnection& connection, const std::string& packet, int timeout_seconds,
                      std::string& failure);
// Sends the DISCONNECT that ends an exchange politely (within 2 seconds, its failure changing
// nothing) and closes the connection.
void disconnect_bambu_link(net::TlsConnection& connection);

}  // namespace kelvo::print
