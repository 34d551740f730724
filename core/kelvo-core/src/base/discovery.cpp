/*
 * Builds, writes and checks the small JSON record through which a running core makes its address
 * and session token known. DiscoveryInfo::to_text yields the same text for the same info, and the
 * code leans on that: a record is recognised as our own by comparing the whole text. A record from
 * another process is judged by its pid alone, which must belong to a live Kelvo program.
 * discovery_upkeep joins both tests to tell whether the file may stay as it is.
 */
#include "base/discovery.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/document_lock.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"
#include "kelvo/json.hpp"

namespace kelvo {

namespace {
constexpr char hex_digits[] = "0123456789abcdef";
}

// Each byte gives two characters, high half first, so 0x3f becomes "3f" and the text is twice as
// long as the count asked for.
std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes, 0);
  platform::fill_random(buffer.data(), buffer.size());
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char byte : buffer) {
    text += hex_digits[byte >> 4];
    text += hex_digits[byte & 0x0f];
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  return text;
}

// Differences are gathered over the whole length instead of returning at the first one, so the
// time taken does not tell where two tokens part. The volatile accumulator keeps the compiler from
// ending the loop early.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char accumulator = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    accumulator = accumulator | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return accumulator == 0;
}

std::string escape_json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and fall under the
    // control character test below; as it is they pass through unchanged.
    unsigned char byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 32) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string DiscoveryInfo::to_text() const {
  // The conditional yields a temporary string, and binding it to a const reference keeps it alive
  // until the function returns.
  const std::string& shown_version = coreVersion.empty() ? std::string("1.1.0") : coreVersion;
  std::string text = "{\n";
  text += "  \"version\": " + std::to_string(version) + ",\n";
  text += "  \"host\": \"" + escape_json_text(host) + "\",\n";
  text += "  \"port\": " + std::to_string(port) + ",\n";
  text += "  \"token\": \"" + escape_json_text(token) + "\",\n";
  text += "  \"pid\": " + std::to_string(pid) + ",\n";
  text += "  \"coreVersion\": \"" + escape_json_text(shown_version) + "\",\n";
  text += "  \"startedAt\": \"" + escape_json_text(startedAt) + "\"\n";
  text += "}\n";
  return text;
}

std::filesystem::path discovery_file_path(const EnvSnapshot& env) {
  return user_data_folder(env) / "core.json";
}

bool write_discovery_text(const std::filesystem::path& path, const std::string& text, std::string& reason) {
  // In atomic_write_with, private_file gives the temporary mode 0600 and new folders 0700, and
  // keeps the temporary's name from being announced.
  files::AtomicWriteOptions options;
  options.private_file = true;  // it carries the session token
  files::AtomicWriteResult result = files::atomic_write(path, text, options);
  if (result.status == files::AtomicWriteResult::failed) {
    reason = result.message;
    return false;
  }
  return true;
}

bool write_discovery_file(const std::filesystem::path& path, const DiscoveryInfo& info, std::string& reason) {
  return write_discovery_text(path, info.to_text(), reason);
}

// Our own pid is refused here; discovery_file_names is what recognises this process's record.
bool names_running_core(std::string_view text) {
  const std::optional<json> record = parse_json_capped(text, 4);
  if (!record || !record->is_object()) return false;
  const auto pid = record->find("pid");
  if (pid == record->end() || !pid->is_number_integer()) return false;
  const std::int64_t number = pid->get<std::int64_t>();
  return number > 0 && number != platform::current_pid() && platform::process_alive(number) &&
         is_kelvo_program(number);
}

std::optional<std::string> running_core_record(const std::filesystem::path& path) {
  // A record is a few short lines: anything longer is none.
  platform::RegularFileRead read = platform::read_regular_file(path, 4096);
  if (read.status != platform::RegularFileRead::read || !names_running_core(read.contents)) return std::nullopt;
  return std::move(read.contents);
}

bool discovery_file_names(const std::filesystem::path& path, const DiscoveryInfo& info) {
  const std::string ours = info.to_text();
  // The limit is one byte past our own text, so a longer file that merely begins with our record
  // cannot pass for it.
  std::optional<std::string> text = platform::read_file(path, ours.size() + 1);
  return text && *text == ours;
}

DiscoveryUpkeep discovery_upkeep(const std::filesystem::path& path, const DiscoveryInfo& info) {
  std::error_code ec;
  // The link itself is looked at, so a dangling link counts as present and not as missing.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return DiscoveryUpkeep::missing;
  if (discovery_file_names(path, info) || running_core_record(path)) return DiscoveryUpkeep::kept;
  return DiscoveryUpkeep::names_an_ended_core;
}

bool remove_file_retrying(const std::filesystem::path& path) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    ::unlink(path.c_str());
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) return true;
    if (attempt < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kelvo
