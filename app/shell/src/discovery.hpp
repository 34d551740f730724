#pragma once
// The core's published record, core.json: where its command bus listens and the session token
// that opens it. The shell reads it to adopt a running core, to learn the address of a core it has
// just started and to see an adopted core go away.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net.hpp"

namespace kelvo::shell::discovery {

inline constexpr std::string_view file_name = "core.json";
inline constexpr std::string_view bus_token_header = "x-kelvo-token";
inline constexpr std::chrono::milliseconds probe_limit{2000};

struct CoreDiscovery {
  std::uint32_t version = 1;
  std::string host;
  std::uint16_t port = 0;
  std::string token;  // a credential: it goes into the handshake header and nowhere else
  std::uint32_t pid = 0;
  std::string coreVersion;
};

// Where the core publishes itself: its data folder (the user's settings folder plus "Kelvo"), then
// core.json; nothing when no settings folder can be found.
std::optional<std::filesystem::path> discovery_path();

// The record, or nothing when the file is missing, unreadable, not ours alone, not strict JSON
// (a byte-order mark or a member given twice counts as not JSON), lacks a member, has one of the
// wrong type or range, or breaks a rule: version 1, host exactly 127.0.0.1, a token of 16 bytes
// or more. Nothing is logged.
std::optional<CoreDiscovery> read_discovery(const std::filesystem::path& path);

// Removes the file; the outcome (0 or an errno value) is the caller's to ignore.
int delete_discovery(const std::filesystem::path& path);

// No byte below 0x20 other than TAB, and no 0x7F.
bool usable_header_value(std::string_view value);

// "ws://{host}:{port}/bus" with the token header; false with the client's error text when the
// address cannot be dialled.
bool bus_request(const CoreDiscovery& record, net::ClientRequest& request, std::string& error);

// True when a full opening handshake with the token succeeded within the limit. The token is only
// offered to a listener that belongs to this user. After the handshake one close frame without
// code or reason is sent. Logs nothing.
bool probe_core(net::Runtime& runtime, const CoreDiscovery& record,
                std::chrono::milliseconds limit = probe_limit);

}  // namespace kelvo::shell::discovery
