#pragma once
// The session token and the discovery file through which clients find a running core.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/build_info.hpp"

namespace kelvo {

// `bytes` random bytes as lower-case hex digits; throws std::runtime_error when the system's
// random source fails.
std::string random_hex(std::size_t bytes);
// Equal texts, in a time that depends only on the length.
bool constant_time_equal(std::string_view a, std::string_view b);
// Escapes a text for use between double quotes in the discovery file.
std::string escape_json_text(std::string_view text);

struct DiscoveryInfo {
  std::int32_t version = 1;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string token;
  std::int64_t pid = 0;
  std::string coreVersion;
  std::string startedAt;

  // The exact file text: fixed member order, one per line, final "}\n".
  std::string to_text() const;
};

std::filesystem::path discovery_file_path(const EnvSnapshot& env);
bool write_discovery_file(const std::filesystem::path& path, const DiscoveryInfo& info, std::string& reason);
// Writes a record's text as it was read (`running_core_record`), in the same way.
bool write_discovery_text(const std::filesystem::path& path, const std::string& text, std::string& reason);
// Whether the file still holds exactly the record written from `info`: a second core started on
// the same data folder replaces it with its own, and that one is not ours to remove.
bool discovery_file_names(const std::filesystem::path& path, const DiscoveryInfo& info);
// The file's text when it names another core of this program that still runs; none otherwise. A
// core started on a data folder another runs on publishes itself in its place, and gives the file
// back to that one when it stops: each core removes only its own record.
std::optional<std::string> running_core_record(const std::filesystem::path& path);
// Whether a record's text names another core of this program that still runs.
bool names_running_core(std::string_view text);
// What a running core's file asks of it: nothing while it names this core or another that runs;
// to be written again once it is gone, or once it names a core that has ended (killed, it left its
// record behind) or nothing readable.
enum class DiscoveryUpkeep { kept, missing, names_an_ended_core };
DiscoveryUpkeep discovery_upkeep(const std::filesystem::path& path, const DiscoveryInfo& info);
// Deletes the file, up to five attempts 10 ms apart; true once it is gone.
bool remove_file_retrying(const std::filesystem::path& path);

}  // namespace kelvo
