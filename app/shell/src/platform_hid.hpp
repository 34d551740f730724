#pragma once
// HID devices as Linux shows them: each hidraw node, its ids and report descriptor from sysfs,
// and blocking reads of one input report at a time that another thread can interrupt.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace kelvo::shell::platform {

struct HidUsage {
  std::uint16_t page = 0;
  std::uint16_t usage = 0;
  bool operator==(const HidUsage&) const = default;
};

// What a report descriptor says that matters for choosing and reading a device.
struct HidDescriptorFacts {
  std::vector<HidUsage> top_level_usages;  // one per top-level application collection
  std::size_t input_report_length = 0;     // the longest input report, report id byte included
};

HidDescriptorFacts read_report_descriptor(std::span<const std::uint8_t> descriptor);

struct HidDevice {
  std::filesystem::path node;  // the device file to read
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  HidDescriptorFacts facts;
};

// Where sysfs lists hidraw devices and where their device files are.
struct HidFolders {
  std::filesystem::path class_folder = "/sys/class/hidraw";
  std::filesystem::path device_folder = "/dev";
};

// Every hidraw device whose ids and descriptor could be read, in the order of their numbers.
std::vector<HidDevice> list_hid_devices(const HidFolders& folders);

// A signal one thread raises to end another's wait at once.
class Wakeup {
public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void raise();
  bool raised() const;
  // Waits the given time; false when woken early.
  bool wait_for(std::chrono::milliseconds time) const;
  int fd() const { return fd_; }

private:
  int fd_ = -1;
};

class HidInput {
public:
  // Opens the device file for reading; nothing, with errno set, when it cannot be opened.
  static std::unique_ptr<HidInput> open(const std::filesystem::path& node);
  // One input report into the buffer: its length, 0 when the device is gone or the read failed,
  // -1 when the wakeup was raised.
  long read_report(std::span<std::uint8_t> buffer, const Wakeup& wakeup);

private:
  explicit HidInput(File file) : file_(std::move(file)) {}
  File file_;
};

}  // namespace kelvo::shell::platform
