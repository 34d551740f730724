#include "platform_hid.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

namespace kelvo::shell::platform {

namespace fs = std::filesystem;

namespace {

// The kernel keeps descriptors to 4096 bytes; a larger file is no descriptor.
constexpr std::size_t max_descriptor_bytes = 4096;
constexpr std::size_t max_uevent_bytes = 16384;
constexpr int max_global_stack = 16;

struct GlobalItems {
  std::uint32_t usage_page = 0;
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
  std::uint32_t report_id = 0;
};

// "HID_ID=0003:0000046D:0000C626" in a HID device's uevent: bus, vendor and product in hexadecimal.
bool read_hid_ids(std::string_view uevent, std::uint16_t& vendor, std::uint16_t& product) {
  constexpr std::string_view key = "HID_ID=";
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string_view::npos) end = uevent.size();
    std::string_view line = uevent.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    std::uint32_t values[2];
    const std::string_view fields[2] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    for (int i = 0; i < 2; ++i) {
      auto [ptr, problem] = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), values[i], 16);
      if (fields[i].empty() || problem != std::errc() || ptr != fields[i].data() + fields[i].size() ||
          values[i] > 0xFFFF) {
        return false;
      }
    }
    vendor = static_cast<std::uint16_t>(values[0]);
    product = static_cast<std::uint16_t>(values[1]);
    return true;
  }
  return false;
}

// hidraw3 → 3; names of another form sort last.
unsigned long hidraw_number(const std::string& name) {
  constexpr std::string_view prefix = "hidraw";
  unsigned long number = ~0ul;
  if (name.compare(0, prefix.size(), prefix) == 0) {
    std::from_chars(name.data() + prefix.size(), name.data() + name.size(), number);
  }
  return number;
}

}  // namespace

HidDescriptorFacts read_report_descriptor(std::span<const std::uint8_t> descriptor) {
  HidDescriptorFacts facts;
  GlobalItems global;
  std::vector<GlobalItems> pushed;
  std::vector<std::uint32_t> local_usages;
  std::map<std::uint32_t, std::uint64_t> input_bits;  // by report id
  bool uses_report_ids = false;
  int depth = 0;

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at++];
    if (prefix == 0xFE) {  // a long item: its size, its tag, then its data
      if (at + 2 > descriptor.size()) break;
      at += 2 + descriptor[at];
      continue;
    }
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + size > descriptor.size()) break;
    std::uint32_t data = 0;
    for (std::size_t i = 0; i < size; ++i) data |= std::uint32_t(descriptor[at + i]) << (8 * i);
    at += size;
    const int type = (prefix >> 2) & 3;
    const int tag = prefix >> 4;
    if (type == 1) {  // global
      switch (tag) {
        case 0: global.usage_page = data; break;
        case 7: global.report_size = data; break;
        case 8:
          global.report_id = data;
          uses_report_ids = true;
          break;
        case 9: global.report_count = data; break;
        case 10:
          if (pushed.size() < max_global_stack) pushed.push_back(global);
          break;
        case 11:
          if (!pushed.empty()) {
            global = pushed.back();
            pushed.pop_back();
          }
          break;
        default: break;
      }
    } else if (type == 2) {  // local
      if (tag == 0) local_usages.push_back(size == 4 ? data : (global.usage_page << 16) | data);
    } else if (type == 0) {  // main
      if (tag == 8) {
        input_bits[global.report_id] += std::uint64_t(global.report_size) * global.report_count;
      } else if (tag == 10) {
        if (depth == 0 && data == 1) {
          const std::uint32_t usage = local_usages.empty() ? (global.usage_page << 16) : local_usages.front();
          facts.top_level_usages.push_back({static_cast<std::uint16_t>(usage >> 16), static_cast<std::uint16_t>(usage)});
        }
        ++depth;
      } else if (tag == 12) {
        depth = std::max(0, depth - 1);
      }
      local_usages.clear();
    }
  }
  for (const auto& [id, bits] : input_bits) {
    facts.input_report_length = std::max<std::size_t>(facts.input_report_length, (bits + 7) / 8 + (uses_report_ids ? 1 : 0));
  }
  return facts;
}

std::vector<HidDevice> list_hid_devices(const HidFolders& folders) {
  std::vector<std::pair<unsigned long, std::string>> names;
  std::error_code ec;
  for (fs::directory_iterator entry(folders.class_folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    names.emplace_back(hidraw_number(name), name);
  }
  std::sort(names.begin(), names.end());

  std::vector<HidDevice> devices;
  for (const auto& [number, name] : names) {
    const fs::path device = folders.class_folder / name / "device";
    FileRead uevent = read_file(device / "uevent", max_uevent_bytes);
    FileRead descriptor = read_file(device / "report_descriptor", max_descriptor_bytes);
    HidDevice found;
    if (!uevent.ok() || !descriptor.ok() || !read_hid_ids(uevent.text, found.vendor_id, found.product_id)) continue;
    found.node = folders.device_folder / name;
    found.facts = read_report_descriptor(std::span(reinterpret_cast<const std::uint8_t*>(descriptor.text.data()),
                                                   descriptor.text.size()));
    devices.push_back(std::move(found));
  }
  return devices;
}

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void Wakeup::raise() {
  const std::uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

bool Wakeup::raised() const {
  pollfd watch{fd_, POLLIN, 0};
  return ::poll(&watch, 1, 0) > 0;
}

bool Wakeup::wait_for(std::chrono::milliseconds time) const {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watch{fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready > 0) return false;
    if (ready == 0) return true;
    if (errno != EINTR) return true;
  }
}

std::unique_ptr<HidInput> HidInput::open(const fs::path& node) {
  File file(::open(node.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return nullptr;
  return std::unique_ptr<HidInput>(new HidInput(std::move(file)));
}

long HidInput::read_report(std::span<std::uint8_t> buffer, const Wakeup& wakeup) {
  while (true) {
    pollfd watch[2] = {{file_.fd(), POLLIN, 0}, {wakeup.fd(), POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (watch[1].revents & POLLIN) return -1;
    if (watch[0].revents == 0) continue;
    // hidraw hands over exactly one report per read.
    const ssize_t got = ::read(file_.fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? 0 : static_cast<long>(got);
  }
}

}  // namespace kelvo::shell::platform
