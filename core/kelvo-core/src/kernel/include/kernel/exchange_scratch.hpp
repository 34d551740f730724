#pragma once
// Scratch files for the exchange libraries that read or write only named files: the bytes staged
// under a fresh name in the "scratch" folder of the core's own data folder (never the system's
// temporary folder, which other users share and a crash would leave them in), and removed again
// however the work ends.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

namespace kelvo::kernel {

// Owns one scratch file and the private folder (mode 0700) it lies alone in; both are named
// "kelvo-exchange-", the process id, "-" and the decimal digits of a 64-bit random number, the file
// with its extension after that. Making one first removes the folders of processes no longer
// running, which a crash left behind. A library may leave files of its own beside it (a material file beside an OBJ); they
// go with the folder.
class ExchangeTempFile {
public:
  ExchangeTempFile() = default;
  ExchangeTempFile(ExchangeTempFile&& other) noexcept;
  ExchangeTempFile& operator=(ExchangeTempFile&& other) noexcept;
  ExchangeTempFile(const ExchangeTempFile&) = delete;
  ExchangeTempFile& operator=(const ExchangeTempFile&) = delete;
  ~ExchangeTempFile() { remove_temp_file(); }

  // Empty when no file could be made.
  const std::filesystem::path& path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

  // Deletes the file, whatever lies beside it and the folder, ignoring failures, and forgets them.
  void remove_temp_file() noexcept;

private:
  friend ExchangeTempFile write_exchange_temp_file(std::string_view, std::string_view,
                                                   const std::function<std::uint64_t()>&);
  ExchangeTempFile(std::filesystem::path folder, std::filesystem::path file)
      : folder_(std::move(folder)), path_(std::move(file)) {}

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// Where the scratch files go: "scratch" in the core's data folder (not made by asking).
std::filesystem::path exchange_scratch_folder();

// A new scratch file holding `bytes` (none only reserves the name), its name ending in `extension`
// (with its dot, ".igs"). Without a usable scratch folder, or after eight names that were taken
// or could not be written, the file comes back empty; nothing is left behind and nothing throws.
ExchangeTempFile write_exchange_temp_file(std::string_view bytes, std::string_view extension);

}  // namespace kelvo::kernel
