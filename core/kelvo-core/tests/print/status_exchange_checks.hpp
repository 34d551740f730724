#pragma once
// What a printer's broker must have seen of one status query, byte for byte: CONNECT (a fresh
// client id, "bblp" and the access code), SUBSCRIBE to the report topic, PUBLISH of "pushall" on the
// request topic, then DISCONNECT; the code in the CONNECT and nowhere else.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fake_broker.hpp"

namespace kelvo::print::test {

inline void expect_status_exchange(const BrokerLog& log, const std::string& code) {
  ASSERT_EQ(log.packets.size(), 4u);
  const net::MqttPacket& connect = log.packets[0];
  EXPECT_EQ(connect.type, 0x10);
  EXPECT_EQ(connect.body.size(), 42 + code.size());  // 52 bytes in all for an 8-character code
  EXPECT_EQ(connect.body.substr(0, 12), std::string("\x00\x04MQTT\x04\xC2\x00\x3C\x00\x16", 12));
  EXPECT_TRUE(std::regex_match(connect.body.substr(12, 22), std::regex("kelvo-[0-9a-f]{16}")));
  EXPECT_EQ(connect.body.substr(34),
            std::string("\x00\x04", 2) + "bblp" + char(code.size() >> 8) + char(code.size() & 0xff) + code);
  EXPECT_EQ(log.packets[1].type, 0x82);
  EXPECT_EQ(log.packets[1].body, std::string("\x00\x01\x00\x1d", 4) + "device/01P00A000000001/report" + std::string(1, '\0'));
  const std::optional<net::PublishMessage> request = net::parse_publish(log.packets[2]);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->topic, "device/01P00A000000001/request");
  EXPECT_EQ(request->payload, R"({"pushing":{"sequence_id":"1","command":"pushall"}})");
  EXPECT_EQ(log.packets[3].type, 0xE0);  // DISCONNECT, then the close
  for (std::size_t i = 1; i < log.packets.size(); ++i) EXPECT_EQ(log.packets[i].body.find(code), std::string::npos);
}

}  // namespace kelvo::print::test
