// The core's published record: which files give a record, where it is looked for, and the probe
// that tells a live core from a stale file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "discovery.hpp"
#include "scripted_core.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using discovery::read_discovery;

const std::string good_token = "0123456789abcdef";  // 16 bytes, the shortest allowed

// The record as the core writes it, with members replaced (an empty text leaves the member out)
// and extra text added before the closing brace.
std::string record_text(const std::map<std::string, std::string>& changes = {}, const std::string& extra = "") {
  // The values are raw JSON text, so strings carry their own quotes and a case can swap in another
  // type, such as pid as "42" in quotes instead of 42. The array order fixes the order of the
  // written members.
  const std::pair<std::string, std::string> members[] = {{"version", "1"},
                                                         {"host", "\"127.0.0.1\""},
                                                         {"port", "4711"},
                                                         {"token", "\"" + good_token + "\""},
                                                         {"pid", "42"},
                                                         {"coreVersion", "\"1.1.0\""}};
  std::string text;
  for (auto [name, value] : members) {
    // The loop works on copies, so a replacement leaves the table as it is. A name in changes that
    // matches no member here is silently ignored.
    if (auto changed = changes.find(name); changed != changes.end()) value = changed->second;
    if (value.empty()) continue;
    // The opening brace comes with the first member that is kept, so leaving out version still
    // gives a well-formed object.
    text += (text.empty() ? "{" : ", ") + ("\"" + name + "\": ") + value;
  }
  // Extra text has to bring its own leading comma, since it follows the last member directly.
  return text + extra + "}";
}

// Each refused case departs from an accepted record in one respect, so a failure points at a
// single rule. The 15-byte token is one below the limit that good_token meets. Port 70000 would
// become 4464 if it were cut to 16 bits, and version 1.0 is refused although it equals 1 as a
// number. In the doubled port case both values would be valid alone. The truncated text stops
// after 40 bytes, inside the name of the port member.
TEST(ReadDiscovery, KeepsOnlyAStrictWellFormedRecord) {
  test::TempFolder dir;
  const fs::path file = dir / "core.json";
  struct Case {
    const char* what;
    std::string text;
    bool record;
  } cases[] = {
      {"the core's own form", record_text({}, ", \"startedAt\": \"2026-01-01T00:00:00.000Z\""), true},
      {"largest values", record_text({{"port", "65535"}, {"pid", "4294967295"}, {"coreVersion", "\"\""}}), true},
      {"version 2", record_text({{"version", "2"}}), false},
      {"version 1.0", record_text({{"version", "1.0"}}), false},
      {"host localhost", record_text({{"host", "\"localhost\""}}), false},
      {"15-byte token", record_text({{"token", "\"0123456789abcde\""}}), false},
      {"port 70000", record_text({{"port", "70000"}}), false},
      {"negative pid", record_text({{"pid", "-1"}}), false},
      {"pid as text", record_text({{"pid", "\"42\""}}), false},
      {"no coreVersion", record_text({{"coreVersion", ""}}), false},
      {"a member twice", record_text({}, ", \"port\": 4712"), false},
      {"byte-order mark", "\xEF\xBB\xBF" + record_text(), false},
      {"truncated", record_text().substr(0, 40), false},
      {"an array", "[" + record_text() + "]", false},
      {"not UTF-8", record_text({{"coreVersion", "\"\xff\""}}), false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    test::write_text(file, c.text);
    EXPECT_EQ(read_discovery(file).has_value(), c.record) << c.what;
  }

  test::write_text(file, record_text());
  std::optional<discovery::CoreDiscovery> record = read_discovery(file);
  // This has to be an assertion that ends the test, because the lines below dereference the
  // record.
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, 4711);
  EXPECT_EQ(record->pid, 42u);
  EXPECT_EQ(record->token, good_token);
  EXPECT_EQ(record->coreVersion, "1.1.0");
  EXPECT_FALSE(read_discovery(dir / "missing.json"));
}

TEST(ReadDiscovery, TrustsOnlyAPlainFileNoOtherAccountCanWrite) {
  test::TempFolder dir;
  const fs::path real = dir / "real.json";
  test::write_text(real, record_text());
  // This replaces the whole mode, so the starting point does not depend on the umask of whoever
  // runs the test.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  // The plain file is accepted first, which shows that the refusals below come from the link or
  // the added write bit and not from the content.
  ASSERT_TRUE(read_discovery(real));

  const fs::path link = dir / "core.json";
  fs::create_symlink(real, link);
  EXPECT_FALSE(read_discovery(link)) << "a link may lead anywhere";

  for (fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
    // Each pass sets the full mode again, so the bits do not add up: first 0620, then 0602.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | writable);
    EXPECT_FALSE(read_discovery(real));
  }
  fs::create_directory(dir / "folder.json");
  EXPECT_FALSE(read_discovery(dir / "folder.json"));
}

// The sources are tried in the order APPDATA, XDG_CONFIG_HOME, HOME, and the test removes them
// from the top down. Only the HOME form adds a .config folder. KELVO_DATA_DIR stays set throughout
// to show that it has no influence on this path.
TEST(DiscoveryPath, FollowsTheCoresOwnRuleForItsDataFolder) {
  test::TempFolder dir;
  test::EnvOverride data_dir("KELVO_DATA_DIR", (dir / "elsewhere").string());  // not the core's rule
  {
    test::EnvOverride appdata("APPDATA", (dir / "appdata").string());
    EXPECT_EQ(discovery::discovery_path(), dir / "appdata" / "Kelvo" / "core.json");
  }
  test::EnvOverride no_appdata("APPDATA", std::nullopt);
  {
    test::EnvOverride config("XDG_CONFIG_HOME", (dir / "config").string());
    EXPECT_EQ(discovery::discovery_path(), dir / "config" / "Kelvo" / "core.json");
  }
  test::EnvOverride home("HOME", (dir / "home").string());
  EXPECT_EQ(discovery::discovery_path(), dir / "home" / ".config" / "Kelvo" / "core.json");
  test::EnvOverride no_home("HOME", std::nullopt);
  // With no source left there is no path at all, rather than a relative one.
  EXPECT_FALSE(discovery::discovery_path());
}

// The record supplies host, port and token, while the target is fixed. The second half checks the
// rule for header values: tab and bytes from 0x80 up pass, other control characters and DEL do
// not. The text with a NUL is built with an explicit length of 5, because a plain literal would
// end at the NUL and pass as "nul".
TEST(BusRequest, AddressAndTokenHeader) {
  discovery::CoreDiscovery record{1, "127.0.0.1", 4711, good_token, 42, "1.1.0"};
  net::ClientRequest request;
  std::string error;
  ASSERT_TRUE(discovery::bus_request(record, request, error)) << error;
  EXPECT_EQ(request.host, "127.0.0.1");
  EXPECT_EQ(request.port, 4711);
  EXPECT_EQ(request.target, "/bus");
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.headers[0], std::make_pair(std::string("x-kelvo-token"), good_token));

  struct Case {
    std::string value;
    bool usable;
  } cases[] = {{"plain-token", true}, {"tab\there", true}, {"\x80\xff high bytes", true},
               {"line\nfeed", false}, {std::string("nul\0x", 5), false}, {"del\x7f", false}, {"\x1f", false}};
  for (const Case& c : cases) EXPECT_EQ(discovery::usable_header_value(c.value), c.usable) << c.value;
}

// A TCP listener that never answers the WebSocket handshake.
class SilentListener {
public:
  // Nothing here accepts a connection, yet the kernel completes the TCP connect from the listen
  // backlog, so a client gets through and then waits for an answer.
  SilentListener() : fd_(test::listen_on_loopback(port_)) {}
  ~SilentListener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  // A port nothing listens on once the listener is gone.
  static std::uint16_t closed_port() { return SilentListener().port(); }

private:
  // This must stay declared before fd_. Members are initialised in declaration order, and the call
  // that sets fd_ also fills in the port; in the other order the 0 here would overwrite it.
  std::uint16_t port_ = 0;
  int fd_;
};

TEST(ProbeCore, AnswersOnlyForACompleteHandshakeWithTheToken) {
  net::Runtime runtime;
  test::ScriptedCore core;
  discovery::CoreDiscovery record{1, "127.0.0.1", core.port(), core.token(), 42, "1.1.0"};
  EXPECT_TRUE(discovery::probe_core(runtime, record));
  // One close frame without code or reason, and nothing else.
  ASSERT_TRUE(core.wait_connections_ended(1));
  // The list holds one element, 0, which is the payload size of the single close frame.
  EXPECT_EQ(core.close_frames(), std::vector<std::size_t>{0});
  EXPECT_TRUE(core.received().empty());

  discovery::CoreDiscovery wrong_token = record;
  // This token is fit for a header but is not the core's, so the refusal has to come from the
  // handshake. The next one ends in a line feed, which usable_header_value refuses.
  wrong_token.token = std::string(32, 'x');
  EXPECT_FALSE(discovery::probe_core(runtime, wrong_token));
  discovery::CoreDiscovery unusable_token = record;
  unusable_token.token = core.token() + "\n";
  EXPECT_FALSE(discovery::probe_core(runtime, unusable_token));
  // The count is still the one from the successful probe, so neither bad token got a handshake
  // through.
  EXPECT_EQ(core.handshakes(), 1);

  discovery::CoreDiscovery nobody = record;
  nobody.port = SilentListener::closed_port();
  EXPECT_FALSE(discovery::probe_core(runtime, nobody));
}

TEST(ProbeCore, GivesUpOnAListenerThatNeverHandshakes) {
  net::Runtime runtime;
  SilentListener silent;
  discovery::CoreDiscovery record{1, "127.0.0.1", silent.port(), good_token, 42, "1.1.0"};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(discovery::probe_core(runtime, record, 300ms));
  // The lower bound shows that the probe really waited for its limit and did not fail early for
  // another reason. There is no upper bound, so a slow machine cannot break the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

}  // namespace
}  // namespace kelvo::shell
