#pragma once
// Process-wide facts: the build identity, the environment, the data folder, time stamps and
// path texts.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kelvo {

namespace build_values {
// Filled in by the generated build_info_values.cpp.
extern const char* const version;
extern const char* const commit;
extern const int commits;
extern const bool dirty;
extern const char* const dirty_hash;  // of the uncommitted changes; empty when clean
extern const char* const built_at;
extern const char* const build;
}  // namespace build_values

struct BuildInfo {
  std::string id;  // version "+" commits ".g" commit, and ".dirty." with a hash of the changes when dirty
  std::string version;
  std::string commit;
  std::int32_t commits = 0;
  bool dirty = false;
  std::string builtAt;
  std::string build;
};

// Defined in the kelvo_build_identity library, which only the programs that show it link.
const BuildInfo& build_info();

// A copy of the process environment; names compare byte for byte.
class EnvSnapshot {
public:
  EnvSnapshot() = default;
  explicit EnvSnapshot(const std::map<std::string, std::string>& values)
      : values_(values.begin(), values.end()) {}
  EnvSnapshot(std::initializer_list<std::pair<const std::string, std::string>> values)
      : values_(values.begin(), values.end()) {}
  // The value when the variable is set and not empty.
  const std::string* find(std::string_view name) const;
  void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

private:
  std::map<std::string, std::string, std::less<>> values_;
};

EnvSnapshot environment_snapshot();

// The folder name fixed at build time; "Kelvo" by default.
std::string_view baked_data_folder_name();
// Parses a constant of the form "kelvo-baked-data-dir=<name>;".
std::string_view data_folder_name_of(std::string_view baked_constant);

std::filesystem::path user_data_folder(const EnvSnapshot& env);

// "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ" in UTC.
std::string utc_timestamp_now();
std::string utc_timestamp(std::int64_t unix_nanoseconds);
// "%04d%02d%02d-%02d%02d%02d" in UTC, for file names.
std::string backup_stamp_now();
std::string backup_stamp(std::int64_t unix_seconds);

std::string path_to_utf8(const std::filesystem::path& path);
bool is_absolute_path_text(std::string_view text);
std::filesystem::path resolve_path_text(const std::filesystem::path& base_file, std::string_view text);

}  // namespace kelvo
