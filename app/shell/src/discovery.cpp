#include "discovery.hpp"

#include <limits>

#include "build_values.hpp"
#include "json.hpp"
#include "platform.hpp"

namespace kelvo::shell::discovery {

namespace fs = std::filesystem;

namespace {

// The core writes a few hundred bytes; anything far larger is not its record.
constexpr std::size_t max_discovery_bytes = 64 * 1024;
constexpr std::string_view loopback_host = "127.0.0.1";
constexpr std::size_t min_token_bytes = 16;

// A whole number within [0, most]: unsigned, or signed and not negative; never a fraction.
std::optional<std::uint64_t> whole_number_up_to(const json& value, std::uint64_t most) {
  std::uint64_t number = 0;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const std::int64_t signed_number = value.get<std::int64_t>();
    if (signed_number < 0) return std::nullopt;
    number = static_cast<std::uint64_t>(signed_number);
  } else {
    return std::nullopt;
  }
  if (number > most) return std::nullopt;
  return number;
}

const json* member_of(const json& object, std::string_view name) {
  auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<fs::path> discovery_path() {
  std::optional<fs::path> base = platform::user_config_folder();
  if (!base) return std::nullopt;
  return *base / std::string(build::data_folder_name()) / std::string(file_name);
}

std::optional<CoreDiscovery> read_discovery(const fs::path& path) {
  platform::FileRead read = platform::read_trusted_file(path, max_discovery_bytes);
  if (!read.ok()) return std::nullopt;
  if (read.text.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
  std::optional<json> parsed = parse_json_strict(read.text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& object = *parsed;

  const json* version = member_of(object, "version");
  const json* host = member_of(object, "host");
  const json* port = member_of(object, "port");
  const json* token = member_of(object, "token");
  const json* pid = member_of(object, "pid");
  const json* core_version = member_of(object, "coreVersion");
  if (!version || !host || !port || !token || !pid || !core_version) return std::nullopt;
  if (!host->is_string() || !token->is_string() || !core_version->is_string()) return std::nullopt;
  const auto version_number = whole_number_up_to(*version, std::numeric_limits<std::uint32_t>::max());
  const auto port_number = whole_number_up_to(*port, std::numeric_limits<std::uint16_t>::max());
  const auto pid_number = whole_number_up_to(*pid, std::numeric_limits<std::uint32_t>::max());
  if (!version_number || !port_number || !pid_number) return std::nullopt;

  CoreDiscovery record;
  record.version = static_cast<std::uint32_t>(*version_number);
  record.host = host->get<std::string>();
  record.port = static_cast<std::uint16_t>(*port_number);
  record.token = token->get<std::string>();
  record.pid = static_cast<std::uint32_t>(*pid_number);
  record.coreVersion = core_version->get<std::string>();
  if (record.version != 1 || record.host != loopback_host || record.token.size() < min_token_bytes) {
    return std::nullopt;
  }
  return record;
}

int delete_discovery(const fs::path& path) { return platform::remove_file(path); }

bool usable_header_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

bool bus_request(const CoreDiscovery& record, net::ClientRequest& request, std::string& error) {
  const std::string address = "ws://" + record.host + ":" + std::to_string(record.port) + "/bus";
  if (!net::parse_ws_address(address, request, error)) return false;
  request.headers.emplace_back(std::string(bus_token_header), record.token);
  return true;
}

bool probe_core(net::Runtime& runtime, const CoreDiscovery& record, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  net::ClientRequest request;
  std::string error;
  if (!bus_request(record, request, error) || !usable_header_value(record.token)) return false;
  // A port left behind by a core that is gone may since have been taken by another account's
  // program: the token is offered only to a listener of our own.
  if (platform::loopback_listener_owner(record.port) != platform::user_id()) return false;
  net::DialResult dialled = net::dial(runtime, request, limit);
  if (!dialled.connection) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  dialled.connection->close_frame(std::max(left, std::chrono::milliseconds(0)));
  return true;
}

}  // namespace kelvo::shell::discovery
