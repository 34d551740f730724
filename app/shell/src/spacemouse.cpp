#include "spacemouse.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "host_log.hpp"

namespace kelvo::shell::spacemouse {

namespace {

using host_log::LogLevel;

std::int16_t little_endian_count(std::span<const std::uint8_t> report, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(report[at] | (report[at + 1] << 8)));
}

// v / 350 within -1 … 1; adding zero turns a negated zero into a plain one.
double axis_value(std::int16_t count, bool negate) {
  const double value = std::clamp(static_cast<double>(count) / full_deflection, -1.0, 1.0);
  return (negate ? -value : value) + 0.0;
}

// "046d:c626"
std::string device_ids(const SpaceMouseStatus& status) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(status.vendor_id.value_or(0)),
                static_cast<unsigned>(status.product_id.value_or(0)));
  return text;
}

// Nothing holds a hidraw device for itself; what keeps it from being read here is the system's
// answer to opening it (most often the permissions of the device file), so that is what is said.
std::string status_line(const SpaceMouseStatus& status, std::string_view reason) {
  if (status.state == "connected") return "spacemouse: reading the 6-DOF device " + device_ids(status);
  if (status.state == "unreadable") {
    return "spacemouse: found " + device_ids(status) + " but cannot read it - " + std::string(reason);
  }
  return "spacemouse: no 6-DOF device connected";
}

json optional_id(const std::optional<std::uint16_t>& id) { return id ? json(*id) : json(nullptr); }

}  // namespace

json to_json(const SpaceMouseSample& sample) {
  json value = json::object();
  value["tx"] = sample.tx;
  value["ty"] = sample.ty;
  value["tz"] = sample.tz;
  value["rx"] = sample.rx;
  value["ry"] = sample.ry;
  value["rz"] = sample.rz;
  return value;
}

json to_json(const SpaceMouseStatus& status) {
  json value = json::object();
  value["state"] = status.state;
  value["vendorId"] = optional_id(status.vendor_id);
  value["productId"] = optional_id(status.product_id);
  return value;
}

bool take_report(std::uint16_t vendor, std::span<const std::uint8_t> report, AxisCounts& counts) {
  if (report.empty()) return false;
  const std::uint8_t id = report[0];
  if (vendor == logitech_vendor && (id == 1 || id == 2) && report.size() >= 7) {
    const std::size_t first = id == 1 ? 0 : 3;
    for (std::size_t axis = 0; axis < 3; ++axis) counts[first + axis] = little_endian_count(report, 1 + 2 * axis);
    return true;
  }
  if (vendor == connexion_vendor && id == 1 && report.size() >= 13) {
    for (std::size_t axis = 0; axis < 6; ++axis) counts[axis] = little_endian_count(report, 1 + 2 * axis);
    return true;
  }
  return false;
}

SpaceMouseSample make_sample(const AxisCounts& counts) {
  return {axis_value(counts[0], false), axis_value(counts[1], true), axis_value(counts[2], true),
          axis_value(counts[3], true),  axis_value(counts[4], true), axis_value(counts[5], true)};
}

std::optional<FoundDevice> find_spacemouse(const platform::HidFolders& folders) {
  for (const platform::HidDevice& device : platform::list_hid_devices(folders)) {
    if (device.vendor_id != logitech_vendor && device.vendor_id != connexion_vendor) continue;
    const auto& usages = device.facts.top_level_usages;
    if (std::find(usages.begin(), usages.end(), platform::HidUsage{1, 8}) == usages.end()) continue;
    return FoundDevice{device.node, device.facts.input_report_length, device.vendor_id, device.product_id};
  }
  return std::nullopt;
}

SpaceMouseStatus StatusCell::get() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool StatusCell::change(const SpaceMouseStatus& status) {
  std::lock_guard lock(mutex_);
  if (status == status_) return false;
  status_ = status;
  return true;
}

StatusCell& process_status_cell() {
  static StatusCell cell;
  return cell;
}

SpaceMouseStatus spacemouse_status() { return process_status_cell().get(); }

void publish_spacemouse_status(ipc::EventSink& events, StatusCell& cell, const SpaceMouseStatus& status,
                               std::string_view reason) {
  if (!cell.change(status)) return;
  host_log::log_message(LogLevel::info, {}, status_line(status, reason));
  events.emit(status_event, to_json(status));
}

SpaceMouseReader::SpaceMouseReader(ipc::EventSink& events, StatusCell& cell, ReaderSettings settings)
    : events_(events), cell_(cell), settings_(std::move(settings)) {
  thread_ = std::thread([this] { spacemouse_reader(); });
  pthread_setname_np(thread_.native_handle(), "spacemouse");
}

SpaceMouseReader::~SpaceMouseReader() {
  stop_.raise();
  if (thread_.joinable()) thread_.join();
}

void SpaceMouseReader::spacemouse_reader() {
  while (!stop_.raised()) {
    std::optional<FoundDevice> device = find_spacemouse(settings_.folders);
    if (!device) {
      publish_spacemouse_status(events_, cell_, {"searching", std::nullopt, std::nullopt});
      stop_.wait_for(settings_.retry);
      continue;
    }
    std::unique_ptr<platform::HidInput> input = platform::HidInput::open(device->path);
    const int open_error = errno;
    if (!input) {
      const std::string reason = device->path.string() + ": " + platform::error_text(open_error);
      publish_spacemouse_status(events_, cell_, {"unreadable", device->vendor_id, device->product_id}, reason);
      stop_.wait_for(settings_.retry);
      continue;
    }
    publish_spacemouse_status(events_, cell_, {"connected", device->vendor_id, device->product_id});
    if (read_device(*input, *device)) return;
    // A cap deflected when the device went must not keep the camera moving.
    events_.emit(sample_event, to_json(SpaceMouseSample{}));
    publish_spacemouse_status(events_, cell_, {"searching", std::nullopt, std::nullopt});
  }
}

bool SpaceMouseReader::read_device(platform::HidInput& input, const FoundDevice& device) {
  std::vector<std::uint8_t> buffer(std::max(device.input_report_length, min_read_buffer));
  AxisCounts last{};
  while (true) {
    const long got = input.read_report(buffer, stop_);
    if (got < 0) return true;
    if (got == 0) return false;
    AxisCounts counts = last;
    if (!take_report(device.vendor_id, std::span(buffer.data(), static_cast<std::size_t>(got)), counts)) continue;
    if (counts == last) continue;
    last = counts;
    events_.emit(sample_event, to_json(make_sample(counts)));
  }
}

std::unique_ptr<SpaceMouseReader> start_spacemouse(ipc::EventSink& events, ReaderSettings settings) {
  try {
    return std::make_unique<SpaceMouseReader>(events, process_status_cell(), std::move(settings));
  } catch (const std::system_error&) {
    host_log::log_message(LogLevel::warn, {}, "spacemouse: could not start the reader thread");
    return nullptr;
  }
}

}  // namespace kelvo::shell::spacemouse
