/*
 * Tests the 6-DOF controller support from raw bytes up to the events the window receives. The
 * first tests feed reports and descriptors straight to the parsers. FakeDevices then imitates the
 * system's device folders with pipes, so that find_spacemouse and SpaceMouseReader run without
 * hardware. The reader works in the background while the test plugs, sends and unplugs, so those
 * tests wait on event counts in the RecordingSink before they go on. The StatusCell holds the last
 * status and decides whether a new one is told.
 */
#include "spacemouse.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "app_state.hpp"
#include "commands.hpp"
#include "host_log.hpp"
#include "recording_sink.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

using spacemouse::AxisCounts;
using spacemouse::SpaceMouseStatus;
using testing::ElementsAre;

using Bytes = std::vector<std::uint8_t>;

// Lays out a report as its id byte followed by each axis as 16 bits, low byte first: -175 is
// 0xFF51 and becomes 51 FF. Three axes give 7 bytes and six give 13.
Bytes report(std::uint8_t id, std::initializer_list<int> axes) {
  Bytes bytes{id};
  for (int axis : axes) {
    bytes.push_back(static_cast<std::uint8_t>(axis & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((axis >> 8) & 0xFF));
  }
  return bytes;
}

// Goes through the same to_json as the code under test, so expected and actual samples have the
// same keys in the same order.
json sample(double tx, double ty, double tz, double rx, double ry, double rz) {
  return spacemouse::to_json(spacemouse::SpaceMouseSample{tx, ty, tz, rx, ry, rz});
}

// A multi-axis controller as the vendor describes its cap: translation in report 1, rotation in
// report 2, buttons in report 3; `usage` 4 makes it a joystick instead.
Bytes cap_descriptor(std::uint8_t usage = 8) {
  return {0x05, 0x01, 0x09, usage, 0xA1, 0x01,                                     // application collection
          0xA1, 0x00, 0x85, 0x01, 0x16, 0xA2, 0xFE, 0x26, 0x5E, 0x01, 0x09, 0x30,  // report 1: X, Y, Z
          0x09, 0x31, 0x09, 0x32, 0x75, 0x10, 0x95, 0x03, 0x81, 0x06, 0xC0,        //
          0xA1, 0x00, 0x85, 0x02, 0x09, 0x33, 0x09, 0x34, 0x09, 0x35,              // report 2: RX, RY, RZ
          0x75, 0x10, 0x95, 0x03, 0x81, 0x06, 0xC0,                                //
          0xA1, 0x02, 0x85, 0x03, 0x05, 0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00,  // report 3: two buttons
          0x25, 0x01, 0x35, 0x00, 0x45, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,  //
          0x95, 0x0E, 0x81, 0x03, 0xC0, 0xC0};
}

TEST(SpaceMouseReports, FollowEachVendorsLayoutInTheCapsFrame) {
  struct Step {
    std::uint16_t vendor;
    Bytes report;
    bool taken;
    json sample;  // after the step
  };
  // Counts are divided by 350 and held within -1 and 1, and each axis but tx changes sign: -175
  // gives ty 0.5, and -400 gives rx 1 rather than 1.14. Vendor 0x046D sends translation and
  // rotation in separate reports, whereas 0x256F sends all six axes in report 1 and has its report
  // 2 refused.
  const Step steps[] = {
      {0x046D, report(1, {350, -175, 0}), true, sample(1, 0.5, 0, 0, 0, 0)},
      {0x046D, report(2, {-400, 0, 0}), true, sample(1, 0.5, 0, 1, 0, 0)},
      {0x046D, report(2, {0, 35, -35}), true, sample(1, 0.5, 0, 0, -0.1, 0.1)},
      {0x046D, Bytes{1, 0, 0, 0, 0, 0}, false, sample(1, 0.5, 0, 0, -0.1, 0.1)},  // shorter than 7 bytes
      {0x046D, report(3, {1, 1, 1}), false, sample(1, 0.5, 0, 0, -0.1, 0.1)},     // buttons
      {0x256F, report(1, {-35, 70, 175, 32767, -32768, 350}), true, sample(-0.1, -0.2, -0.5, -1, 1, -1)},
      {0x256F, report(2, {100, 100, 100}), false, sample(-0.1, -0.2, -0.5, -1, 1, -1)},
      {0x256F, report(1, {1, 2, 3, 4, 5}), false, sample(-0.1, -0.2, -0.5, -1, 1, -1)},  // 11 bytes
      {0x1234, report(1, {1, 2, 3, 4, 5, 6}), false, sample(-0.1, -0.2, -0.5, -1, 1, -1)},
  };
  // Carried from step to step on purpose: a report with three axes must leave the other three as
  // they were, and a refused report must change nothing.
  AxisCounts counts{};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.report));
    EXPECT_EQ(spacemouse::take_report(step.vendor, step.report, counts), step.taken);
    // Compared as text because -0.0 equals 0.0 as a number but prints differently, so a zero axis
    // that was merely negated would show up here.
    EXPECT_EQ(dump_json(spacemouse::to_json(spacemouse::make_sample(counts))), dump_json(step.sample));
  }
  // Rest is all zero, never a negated zero.
  EXPECT_EQ(dump_json(spacemouse::to_json(spacemouse::make_sample(AxisCounts{}))),
            R"({"tx":0.0,"ty":0.0,"tz":0.0,"rx":0.0,"ry":0.0,"rz":0.0})");
}

TEST(HidDescriptors, NameTheirTopLevelUsagesAndLongestInputReport) {
  const Bytes cap = cap_descriptor();
  platform::HidDescriptorFacts facts = platform::read_report_descriptor(cap);
  EXPECT_THAT(facts.top_level_usages, ElementsAre(platform::HidUsage{1, 8}));
  // Three 16-bit axes and the id byte make 7, the longest of the cap's reports.
  EXPECT_EQ(facts.input_report_length, 7u);

  // Two top-level collections, no report ids, one 4-byte usage naming its own page.
  const Bytes two = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x05, 0x81, 0x02, 0xC0,
                     0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0xC0};
  facts = platform::read_report_descriptor(two);
  EXPECT_THAT(facts.top_level_usages, ElementsAre(platform::HidUsage{1, 2}, platform::HidUsage{0x0C, 1}));
  // Without report ids there is no id byte to add, so the length is the 5 data bytes alone.
  EXPECT_EQ(facts.input_report_length, 5u);

  // Cut anywhere or with bytes changed from a fixed seed, a descriptor still reads without fault,
  // and so does any report.
  for (std::size_t size = 0; size < cap.size(); ++size) {
    // The result is not looked at; the loop tries each shorter prefix, the empty one included, and
    // passes if no read goes wrong.
    platform::read_report_descriptor(std::span(cap.data(), size));
  }
  // The standard fixes this generator's sequence for a given seed, so a failing round can be
  // repeated.
  std::mt19937 random(20261217);
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds start from the valid descriptor and change about one byte in eight, which gets
    // deeper into the parser. Even rounds are wholly random, 0 to 63 bytes long.
    Bytes bytes = round % 2 ? cap : Bytes(random() % 64);
    for (std::uint8_t& byte : bytes) {
      if (round % 2 == 0 || random() % 8 == 0) byte = static_cast<std::uint8_t>(random());
    }
    platform::read_report_descriptor(bytes);
    AxisCounts counts{};
    spacemouse::take_report(round % 3 ? 0x046D : 0x256F, bytes, counts);
  }
}

// Devices laid out as sysfs and /dev show them, in a folder of the test's own. A device's file is
// a packet pipe, which hands each write to one read, as a HID device hands over one report.
class FakeDevices {
public:
  FakeDevices() {
    std::filesystem::create_directories(folders.class_folder);
    std::filesystem::create_directories(folders.device_folder);
  }
  ~FakeDevices() {
    // After unplug the write end is -1, and closing that merely returns an error.
    for (auto& [name, ends] : pipes_) {
      ::close(ends[0]);
      ::close(ends[1]);
    }
  }

  // Lists the device; with `readable`, gives it a device file first.
  void plug(const std::string& name, std::uint16_t vendor, std::uint16_t product, const Bytes& descriptor,
            bool readable = true) {
    // The device file has to exist before the entry is listed, or a running reader could find the
    // device and report it unreadable first.
    if (readable) give_device_file(name);
    // Built outside the class folder and then moved in by one rename. A reader searching in the
    // meantime sees either no entry or a complete one, never a folder whose descriptor is still to
    // be written.
    const std::filesystem::path staged = root.path() / ("staged-" + name);
    std::filesystem::create_directories(staged / "device");
    char ids[64];
    std::snprintf(ids, sizeof ids, "HID_ID=0003:%08X:%08X\n", vendor, product);
    test::write_text(staged / "device" / "uevent", "DRIVER=hid-generic\n" + std::string(ids) + "HID_NAME=test\n");
    test::write_text(staged / "device" / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    std::filesystem::rename(staged, folders.class_folder / name);  // the entry appears whole
  }

  // Links the device name to this process's own descriptor under /proc, so opening the link opens
  // the pipe's read end again. The link works only while ends[0] is open, which is why that end is
  // kept until the destructor.
  void give_device_file(const std::string& name) {
    int ends[2];
    // A failed ASSERT here returns from this helper alone; the calling test carries on.
    ASSERT_EQ(::pipe2(ends, O_DIRECT | O_CLOEXEC), 0);
    pipes_[name] = {ends[0], ends[1]};
    std::filesystem::create_symlink("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(ends[0]),
                                    folders.device_folder / name);
  }

  // The device must have been given a file first, since at() throws for a name without a pipe.
  void send(const std::string& name, const Bytes& bytes) {
    ASSERT_EQ(::write(pipes_.at(name)[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void unplug(const std::string& name) {
    // The entry goes before the pipe closes. In the other order the reader could notice the end of
    // the device, search again and find it still listed.
    std::filesystem::remove_all(folders.class_folder / name);
    ::close(pipes_.at(name)[1]);
    // Forgetting the number keeps the destructor from closing it a second time, when it may
    // already belong to another open file.
    pipes_.at(name)[1] = -1;
  }

  test::TempFolder root;
  // Built from root, so it must be declared after it.
  platform::HidFolders folders{root / "class", root / "dev"};

private:
  // For each device name, the read end first and the write end second.
  std::map<std::string, std::array<int, 2>> pipes_;
};

TEST(SpaceMouseSearch, FindsTheFirstMultiAxisControllerOfASupportedVendor) {
  FakeDevices devices;
  EXPECT_EQ(spacemouse::find_spacemouse(devices.folders), std::nullopt);
  devices.plug("hidraw0", 0x046D, 0xC215, cap_descriptor(4));  // a joystick
  devices.plug("hidraw1", 0x1234, 0x0001, cap_descriptor());  // another vendor
  // A plain file among the entries must be passed over, not end the search.
  test::write_text(devices.folders.class_folder / "hidraw3", "not a device folder");
  EXPECT_EQ(spacemouse::find_spacemouse(devices.folders), std::nullopt);
  devices.plug("hidraw10", 0x046D, 0xC626, cap_descriptor());
  ASSERT_TRUE(spacemouse::find_spacemouse(devices.folders));
  EXPECT_EQ(spacemouse::find_spacemouse(devices.folders)->path, devices.folders.device_folder / "hidraw10");

  // Entries are ordered by number, since as text "hidraw10" would come before "hidraw2". This
  // device has no device file and is still found: the search does not depend on being able to open
  // it.
  devices.plug("hidraw2", 0x256F, 0xC635, cap_descriptor(), false);
  std::optional<spacemouse::FoundDevice> found = spacemouse::find_spacemouse(devices.folders);
  ASSERT_TRUE(found);  // hidraw2 comes before hidraw10
  EXPECT_EQ(found->path, devices.folders.device_folder / "hidraw2");
  EXPECT_EQ(found->vendor_id, 0x256F);
  EXPECT_EQ(found->product_id, 0xC635);
  EXPECT_EQ(found->input_report_length, 7u);
}

// Each test creates its reader as a local variable, so the reader is gone before the sink, cell
// and devices it refers to are destroyed.
class SpaceMouseReading : public testing::Test {
protected:
  // Gives an empty text when the process has no log.
  std::string log_text() {
    host_log::HostLog* log = host_log::process_log();
    return log ? test::read_text(log->path()) : std::string();
  }

  std::vector<json> payloads(std::string_view event) const {
    std::vector<json> found;
    for (const auto& recorded : events.events()) {
      if (recorded.name == event) found.push_back(recorded.payload);
    }
    return found;
  }

  static json status(const char* state, std::optional<std::uint16_t> vendor = {}, std::optional<std::uint16_t> product = {}) {
    return spacemouse::to_json(SpaceMouseStatus{state, vendor, product});
  }

  test::TempFolder logs;
  test::EnvOverride log_dir{"KELVO_LOG_DIR", logs.path().string()};
  test::RecordingSink events;
  spacemouse::StatusCell cell;
  FakeDevices devices;
};

TEST_F(SpaceMouseReading, SendsOneSamplePerChangeAndAZeroSampleWhenTheDeviceGoes) {
  // The reader starts before anything is plugged in, so the device has to be noticed by a later
  // search.
  spacemouse::SpaceMouseReader reader(events, cell, {devices.folders, std::chrono::milliseconds(5)});
  devices.plug("hidraw0", 0x046D, 0xC626, cap_descriptor());
  ASSERT_TRUE(events.wait_count(spacemouse::status_event, 1));
  EXPECT_EQ(cell.get(), (SpaceMouseStatus{"connected", 0x046D, 0xC626}));

  devices.send("hidraw0", report(1, {350, -175, 0}));
  devices.send("hidraw0", report(1, {350, -175, 0}));  // the cap held still: nothing to say
  devices.send("hidraw0", report(3, {1}));            // buttons are not read
  devices.send("hidraw0", report(2, {-400, 0, 0}));
  // Waiting for both samples before unplugging makes sure that the queued reports have been read
  // and not lost with the device.
  ASSERT_TRUE(events.wait_count(spacemouse::sample_event, 2));
  devices.unplug("hidraw0");
  ASSERT_TRUE(events.wait_count(spacemouse::status_event, 2));

  // Four reports give two samples, as the repeat and the buttons change nothing. The third, all
  // zero, comes from the unplugging, so that a cap pushed at that moment does not seem to stay
  // pushed.
  EXPECT_THAT(payloads(spacemouse::sample_event),
              ElementsAre(sample(1, 0.5, 0, 0, 0, 0), sample(1, 0.5, 0, 1, 0, 0), sample(0, 0, 0, 0, 0, 0)));
  EXPECT_THAT(payloads(spacemouse::status_event), ElementsAre(status("connected", 0x046D, 0xC626), status("searching")));
  // One log line per status event; the searching state before the first device is not logged.
  const std::vector<std::string> lines = test::text_lines(log_text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], testing::EndsWith(" INFO  host[" + std::to_string(::getpid()) +
                                          "] id=- spacemouse: reading the 6-DOF device 046d:c626"));
  EXPECT_THAT(lines[1], testing::EndsWith(" id=- spacemouse: no 6-DOF device connected"));
}

TEST_F(SpaceMouseReading, ADeviceThatCannotBeOpenedIsUnreadableUntilItCanBe) {
  spacemouse::SpaceMouseReader reader(events, cell, {devices.folders, std::chrono::milliseconds(5)});
  devices.plug("hidraw4", 0x256F, 0xC635, cap_descriptor(), false);
  ASSERT_TRUE(events.wait_count(spacemouse::status_event, 1));
  // Only the device file is added and the entry is left alone, so the reader must keep trying a
  // listed device that it could not open.
  devices.give_device_file("hidraw4");
  ASSERT_TRUE(events.wait_count(spacemouse::status_event, 2));
  devices.send("hidraw4", report(1, {0, 0, 350, 0, 0, 0}));
  ASSERT_TRUE(events.wait_count(spacemouse::sample_event, 1));

  EXPECT_THAT(payloads(spacemouse::status_event),
              ElementsAre(status("unreadable", 0x256F, 0xC635), status("connected", 0x256F, 0xC635)));
  EXPECT_THAT(payloads(spacemouse::sample_event), ElementsAre(sample(0, 0, -1, 0, 0, 0)));
  // The log line carries the ids, the path and the system's own error text, here for a missing
  // file.
  EXPECT_THAT(log_text(), testing::HasSubstr("spacemouse: found 256f:c635 but cannot read it - " +
                                             (devices.folders.device_folder / "hidraw4").string() +
                                             ": No such file or directory\n"));
}

TEST_F(SpaceMouseReading, TheStatusStartsSearchingAndIsToldOnlyWhenItChanges) {
  test::TempFolder session;
  AppState state{host_options::HostOptions{}, "s-1-1"};
  const ipc::CommandTable table = shell_commands(state);
  std::optional<ipc::Answer> answer;
  ipc::ThreadRuntime unused(1);
  // The answer is checked straight after the call without waiting, so the command must reply
  // before handle_call returns.
  ipc::handle_call(table, "spacemouse_status", json::object(), [&](ipc::Answer given) { answer = std::move(given); }, unused);
  ASSERT_TRUE(answer);
  EXPECT_EQ(dump_json(answer->value), R"({"state":"searching","vendorId":null,"productId":null})");

  // The cell already starts at "searching", so this first call is no change and sends nothing.
  spacemouse::publish_spacemouse_status(events, cell, {"searching", std::nullopt, std::nullopt});
  for (int i = 0; i < 2; ++i) spacemouse::publish_spacemouse_status(events, cell, {"unreadable", 0x046D, 0xC626});
  // Same state and vendor, but another product id, which is enough to count as a change.
  spacemouse::publish_spacemouse_status(events, cell, {"unreadable", 0x046D, 0xC627});
  EXPECT_THAT(payloads(spacemouse::status_event),
              ElementsAre(status("unreadable", 0x046D, 0xC626), status("unreadable", 0x046D, 0xC627)));
  // Four calls gave two changes, and the log gains a line for each change just as the window gets
  // an event.
  EXPECT_EQ(test::text_lines(log_text()).size(), 2u);
}

}  // namespace
}  // namespace kelvo::shell
