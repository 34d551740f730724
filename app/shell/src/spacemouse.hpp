#pragma once
// The six-axis 3-D mouse: a thread of its own finds the device, reads its input reports and sends
// the page one sample per change of the cap's deflection, in the frame of the cap as a person at
// the desk sees it. The page turns samples into camera motion (dead zone and curve are its own).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "ipc.hpp"
#include "platform_hid.hpp"

namespace kelvo::shell::spacemouse {

inline constexpr std::string_view sample_event = "spacemouse://sample";
inline constexpr std::string_view status_event = "spacemouse://status";
inline constexpr std::uint16_t logitech_vendor = 0x046D;
inline constexpr std::uint16_t connexion_vendor = 0x256F;
inline constexpr double full_deflection = 350.0;
inline constexpr std::size_t min_read_buffer = 16;

// Each member in -1 … 1: pushed right, pushed away, lifted; tilted forward, rolled right,
// twisted anticlockwise seen from above.
struct SpaceMouseSample {
  double tx = 0, ty = 0, tz = 0, rx = 0, ry = 0, rz = 0;
};
json to_json(const SpaceMouseSample& sample);

struct SpaceMouseStatus {
  std::string state = "searching";  // "searching", "connected" or "unreadable"
  std::optional<std::uint16_t> vendor_id;
  std::optional<std::uint16_t> product_id;
  bool operator==(const SpaceMouseStatus&) const = default;
};
json to_json(const SpaceMouseStatus& status);

// The raw counts of the six axes, in report order: X, Y, Z, RX, RY, RZ.
using AxisCounts = std::array<std::int16_t, 6>;

// Takes one input report (byte 0 its report id) into the counts; false, leaving them as they
// were, for a report this vendor's layout does not use or one too short for it.
bool take_report(std::uint16_t vendor, std::span<const std::uint8_t> report, AxisCounts& counts);
SpaceMouseSample make_sample(const AxisCounts& counts);

// The device the search found.
struct FoundDevice {
  std::filesystem::path path;
  std::size_t input_report_length = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
};

// The first multi-axis controller (usage page 1, usage 8) of a supported vendor, or nothing.
std::optional<FoundDevice> find_spacemouse(const platform::HidFolders& folders = {});

// The reader's current status, one per process; it starts as searching.
class StatusCell {
public:
  SpaceMouseStatus get() const;
  // Stores the status; false when it equals the stored one.
  bool change(const SpaceMouseStatus& status);

private:
  mutable std::mutex mutex_;
  SpaceMouseStatus status_;
};
StatusCell& process_status_cell();

// The page's spacemouse_status command.
SpaceMouseStatus spacemouse_status();

// On a change only: stores the status, logs its line and tells the page. `reason` says, for an
// unreadable device, why it could not be opened.
void publish_spacemouse_status(ipc::EventSink& events, StatusCell& cell, const SpaceMouseStatus& status,
                               std::string_view reason = {});

struct ReaderSettings {
  platform::HidFolders folders;
  std::chrono::milliseconds retry{2000};
};

// The reader's thread, named "spacemouse". It runs until the handle goes.
class SpaceMouseReader {
public:
  SpaceMouseReader(ipc::EventSink& events, StatusCell& cell, ReaderSettings settings);
  ~SpaceMouseReader();
  SpaceMouseReader(const SpaceMouseReader&) = delete;
  SpaceMouseReader& operator=(const SpaceMouseReader&) = delete;

private:
  void spacemouse_reader();
  // Reads the open device until it goes; whether the reader was asked to stop meanwhile.
  bool read_device(platform::HidInput& input, const FoundDevice& device);

  ipc::EventSink& events_;
  StatusCell& cell_;
  const ReaderSettings settings_;
  platform::Wakeup stop_;
  std::thread thread_;
};

// Starts the reader with the process's status cell; nothing, after a warning in the log, when its
// thread cannot be made (the program then runs without a 3-D mouse).
std::unique_ptr<SpaceMouseReader> start_spacemouse(ipc::EventSink& events, ReaderSettings settings = {});

}  // namespace kelvo::shell::spacemouse
