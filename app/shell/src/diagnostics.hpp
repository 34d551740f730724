#pragma once
// The diagnostics bundle: every file of the window program's data folder packed into one zip file
// with a plain-text manifest first, written by the window program alone so that it works precisely
// when the core is dead or was never reached. Session and MCP tokens never go into it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bundle_archive.hpp"
#include "bus_error.hpp"
#include "json.hpp"

namespace kelvo::shell::diagnostics {

inline constexpr std::string_view switch_argument = "--collect-diagnostics";
inline constexpr std::string_view bundles_folder_name = "diagnostics";
inline constexpr std::string_view bundle_prefix = "kelvo-diagnostics-";
inline constexpr std::string_view bundle_suffix = ".zip";
inline constexpr std::string_view manifest_name = "manifest.txt";

inline constexpr std::size_t max_files = 100;
inline constexpr std::uint64_t max_file_bytes = 64ull << 20;
// What all collected files may hold together: the archive's 32-bit sizes end at 4 GiB, and the
// whole archive is built in memory while the window waits.
inline constexpr std::uint64_t max_total_bytes = 1ull << 30;
// Folders are read at depths 0 (the data folder) to 3.
inline constexpr int max_folder_depth = 3;
inline constexpr std::size_t kept_bundles = 5;

struct Bundle {
  std::filesystem::path path;
  std::uint64_t files = 0;  // archive entries, the manifest included
  std::uint64_t bytes = 0;  // the archive file's size
  std::string instruction;
};

// {"path", "files", "bytes", "instruction"}.
json to_json(const Bundle& bundle);

// "Send this file to <support>, with a line about what went wrong."
std::string instruction_sentence();

// The file name of a bundle collected at the time (seconds since 1970, UTC).
std::string bundle_file_name(std::int64_t utc_seconds);

// core.json as it goes into a bundle: its token replaced, members sorted and indented; a sentence
// in its place when it is not JSON, so that no token can slip through.
std::string redact_core_json(std::string_view content);

struct CollectOptions {
  // Seconds since 1970 in UTC.
  std::function<std::int64_t()> clock;
  // Shows the new bundle to the person; a failure is theirs to ignore.
  std::function<void(const std::filesystem::path& bundle)> reveal;
};

// Writes a new bundle into the data folder's "diagnostics" folder and keeps the newest five.
std::variant<Bundle, bus::BusError> collect_diagnostics(const CollectOptions& options = {});

// The console mode: the bundle's path and the instruction on standard output, or the failure on
// standard error; answers the process's exit status.
int collect_diagnostics_from_console(const CollectOptions& options = {});

// True when an argument after the program name is exactly "--collect-diagnostics".
bool has_collect_diagnostics_switch(const std::vector<std::string>& arguments_after_program);

}  // namespace kelvo::shell::diagnostics
