#pragma once
// A test that starts a core (the real one or the one with the test-only timeline commands) and
// talks to it as one client.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core_runner.hpp"

namespace kelvo::e2e {

class TimelineSession : public ::testing::Test {
protected:
  void start(std::string program) {
    core = std::make_unique<Core>(std::map<std::string, std::string>{}, std::move(program));
    core->start();
    ASSERT_NE(core->listening(), 0);
    client = core->connect();
  }

  json ask(const std::string& command, json args = json::object()) {
    return call(*client, "r" + std::to_string(++requests), command, std::move(args));
  }
  json result_of(const std::string& command, json args = json::object()) {
    json reply = ask(command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return reply["result"];
  }
  json error_of(const std::string& command, json args) {
    json reply = ask(command, std::move(args));
    EXPECT_EQ(reply["ok"], false) << command << ": " << reply;
    return reply["error"];
  }

  std::unique_ptr<Core> core;
  std::unique_ptr<test::WsClient> client;
  int requests = 0;
};

}  // namespace kelvo::e2e
