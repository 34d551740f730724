#include <fcntl.h>

#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "exchange/scratch_draws.hpp"

namespace kelvo::kernel {

namespace {

constexpr std::string_view kScratchPrefix = "kelvo-exchange-";

std::uint64_t random_draw() {
  std::uint64_t number = 0;
  platform::fill_random(&number, sizeof number);
  return number;
}

// Created, never opened: O_EXCL refuses whatever lies at the name, a link included.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  platform::File file =
      platform::open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!file.is_open()) return false;
  const bool written = platform::write_all(file.fd(), bytes) == 0;
  return file.close() == 0 && written;
}

// The process in "kelvo-exchange-<pid>-<number>"; nothing for any other name.
std::optional<std::int64_t> scratch_owner(std::string_view name) {
  if (!name.starts_with(kScratchPrefix)) return std::nullopt;
  name.remove_prefix(kScratchPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 18) return std::nullopt;
  std::int64_t pid = 0;
  const auto [end, failure] = std::from_chars(name.data(), name.data() + dash, pid);
  if (failure != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// What a process that died mid-exchange left behind: it never reached its own clean-up.
void clear_dead_scratch(const std::filesystem::path& temporary) {
  const std::int64_t own = platform::current_pid();
  std::error_code failed;
  for (std::filesystem::directory_iterator entry(temporary, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::optional<std::int64_t> owner = scratch_owner(entry->path().filename().string());
    if (!owner || *owner == own || platform::process_alive(*owner)) continue;
    // Only a folder of ours: a link or a file of that name is someone else's.
    std::error_code ignored;
    if (!entry->is_directory(ignored) || entry->is_symlink(ignored)) continue;
    std::filesystem::remove_all(entry->path(), ignored);
  }
}

// The core's own scratch folder, made (0700) when missing; empty when it cannot be, or when what
// lies at its name is not a folder of ours (a link, a file).
std::filesystem::path made_scratch_folder() {
  const std::filesystem::path folder = exchange_scratch_folder();
  if (folder.empty()) return {};
  std::error_code failed;
  std::filesystem::create_directories(folder.parent_path(), failed);
  platform::make_directory(folder, 0700);
  const std::filesystem::file_status status = std::filesystem::symlink_status(folder, failed);
  if (failed || !std::filesystem::is_directory(status)) return {};
  return folder;
}

}  // namespace

std::filesystem::path exchange_scratch_folder() {
  const std::filesystem::path data = user_data_folder(environment_snapshot());
  return data.empty() ? data : data / "scratch";
}

ExchangeTempFile::ExchangeTempFile(ExchangeTempFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), path_(std::exchange(other.path_, {})) {}

ExchangeTempFile& ExchangeTempFile::operator=(ExchangeTempFile&& other) noexcept {
  if (this != &other) {
    remove_temp_file();
    folder_ = std::exchange(other.folder_, {});
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void ExchangeTempFile::remove_temp_file() noexcept {
  if (!folder_.empty()) {
    // The folder is ours alone (0700), so everything in it is ours to remove.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  folder_.clear();
  path_.clear();
}

ExchangeTempFile write_exchange_temp_file(std::string_view bytes, std::string_view extension,
                                          const std::function<std::uint64_t()>& draw) {
  try {
    const std::filesystem::path temporary = made_scratch_folder();
    if (temporary.empty()) return {};
    clear_dead_scratch(temporary);
    const std::string owned = std::string(kScratchPrefix) + std::to_string(platform::current_pid()) + "-";
    for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
      const std::string name = owned + std::to_string(draw());
      std::filesystem::path folder = temporary / name;
      if (platform::make_directory(folder, 0700) != 0) continue;
      ExchangeTempFile file(folder, folder / (name + std::string(extension)));
      if (write_new_file(file.path(), bytes)) return file;
    }
  } catch (const std::exception&) {
    // No random number, or no memory for a path: no file, as with a full disk.
  }
  return {};
}

ExchangeTempFile write_exchange_temp_file(std::string_view bytes, std::string_view extension) {
  return write_exchange_temp_file(bytes, extension, random_draw);
}

}  // namespace kelvo::kernel
