// The credential store's contract, held by the memory store and by the Secret Service of a real
// GNOME Keyring on a session bus of the test's own; and what a process without a desktop session
// gets.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/credential_store.hpp"
#include "base/discovery.hpp"
#include "base/process.hpp"
#include "server_program.hpp"
#include "test_support.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

const std::string printer_a = "Kelvo/printer/0123456789abcdef0123456789abcdef";
const std::string printer_b = "Kelvo/printer/fedcba9876543210fedcba9876543210";

// What every store must do with the secrets it is given.
void check_contract(CredentialStore& store) {
  ASSERT_TRUE(store.available());
  EXPECT_FALSE(store.read(printer_a));
  EXPECT_FALSE(store.has(printer_a));
  store.remove(printer_a);  // nothing to remove: no harm

  EXPECT_TRUE(store.store(printer_a, "K1").empty());
  EXPECT_TRUE(store.store(printer_a, "K2").empty());  // replaces
  ASSERT_TRUE(store.read(printer_a));
  EXPECT_EQ(store.read(printer_a)->bytes(), "K2");
  EXPECT_TRUE(store.has(printer_a));

  std::string odd(512, 'k');
  odd[0] = '\x01';
  odd.replace(10, 4, "\xC3\xA9\xE2\x82\xAC");  // é and €: bytes kept exactly
  EXPECT_TRUE(store.store(printer_b, odd).empty());
  EXPECT_EQ(store.read(printer_b)->bytes(), odd);
  EXPECT_EQ(store.read(printer_a)->bytes(), "K2");  // one name never touches another

  EXPECT_TRUE(store.store(printer_b, "").empty());
  ASSERT_TRUE(store.read(printer_b));  // kept, and empty
  EXPECT_EQ(store.read(printer_b)->bytes(), "");

  const Reason too_long = store.store(printer_b, std::string(max_secret_bytes + 1, 'k'));
  EXPECT_EQ(too_long.key, "credential_store.refused");
  EXPECT_EQ(too_long.text, "The Secret Service refused to keep the key (the key is longer than 4096 bytes).");
  EXPECT_EQ(store.read(printer_b)->bytes(), "");  // the one kept before stays

  store.remove(printer_a);
  EXPECT_FALSE(store.read(printer_a));
  EXPECT_FALSE(store.has(printer_a));
  EXPECT_TRUE(store.has(printer_b));
  store.remove(printer_b);
}

TEST(CredentialStore, MemoryStoreKeepsTheContract) {
  auto store = memory_credential_store();
  check_contract(*store);
}

TEST(CredentialStore, WithoutASessionBusThereIsNoStore) {
  test::TempDir folder;
  test::ScopedEnv no_address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path().string());  // holds no bus socket
  auto store = secret_service_store();
  EXPECT_FALSE(store->available());
  const Reason refused = store->store(printer_a, "K1");
  EXPECT_EQ(refused.key, "credential_store.refused");
  EXPECT_EQ(refused.text, "The Secret Service refused to keep the key (no session bus is known to this process).");
  EXPECT_EQ(message_arguments_json(refused.args), json({{"code", "no session bus is known to this process"}}));
  EXPECT_FALSE(store->read(printer_a));
  EXPECT_FALSE(store->has(printer_a));
  store->remove(printer_a);

  // An address that would start a bus for the asking is never used.
  test::ScopedEnv autolaunch("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
  EXPECT_FALSE(store->available());
}

// A session bus and a GNOME Keyring of the test's own, unlocked with a password made for the run.
class SecretService : public ::testing::Test {
protected:
  void SetUp() override {
    const std::optional<std::string> bus = test::find_program("dbus-daemon");
    const std::optional<std::string> keyring = test::find_program("gnome-keyring-daemon");
    if (!bus || !keyring) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    const fs::path socket = folder / "bus";
    // No service folders: nothing is started on demand, so only the keyring below answers.
    test::write_text(folder / "bus.conf",
                     "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                         "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    bus_.emplace(*bus, std::vector<std::string>{"--config-file=" + (folder / "bus.conf").string(), "--nofork"},
                 folder / "bus.log");
    ASSERT_TRUE(test::eventually([&] { return fs::exists(socket) || !bus_->running(); })) << bus_->output();
    const std::string address = "unix:path=" + socket.string();
    address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    keyring_.emplace(*keyring, std::vector<std::string>{"--foreground", "--unlock", "--components=secrets"},
                     folder / "keyring.log",
                     std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address},
                                                        {"HOME", (folder / "home").string()},
                                                        {"XDG_DATA_HOME", (folder / "home" / "data").string()},
                                                        {"XDG_RUNTIME_DIR", (folder / "run").string()}},
                     random_hex(16));
    // The keyring takes its name on the bus before it has made and unlocked the collection the
    // store writes to: a store in between is refused, so the test waits for that collection.
    ASSERT_TRUE(test::eventually([&] { return default_collection_unlocked() || !keyring_->running(); }))
        << keyring_->output();
    ASSERT_TRUE(store->available()) << keyring_->output();
  }

  bool default_collection_unlocked() {
    const process::RunResult locked = process::run_captured(
        "/usr/bin/dbus-send",
        {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
         "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection", "string:Locked"},
        10);
    return locked.exitCode == 0 && locked.output.find("boolean false") != std::string::npos;
  }

  // Locks the keyring's default collection, as a screen lock or a person would.
  void lock_keyring() {
    const process::RunResult locked = process::run_captured(
        "/usr/bin/dbus-send",
        {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
         "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/aliases/default"},
        10);
    ASSERT_EQ(locked.exitCode, 0) << locked.output;
  }

  test::TempDir folder;
  std::optional<test::ServerProgram> bus_;
  std::optional<test::ScopedEnv> address_;
  std::optional<test::ServerProgram> keyring_;
  std::unique_ptr<CredentialStore> store = secret_service_store();
};

TEST_F(SecretService, KeepsTheContract) { check_contract(*store); }

TEST_F(SecretService, ALockedKeyringIsNeverUnlockedByAPrompt) {
  ASSERT_TRUE(store->store(printer_a, "K1").empty());
  lock_keyring();
  EXPECT_FALSE(store->read(printer_a));
  EXPECT_FALSE(store->has(printer_a));
  const Reason refused = store->store(printer_b, "K2");
  EXPECT_EQ(refused.key, "credential_store.refused");
  EXPECT_NE(refused.text.find("org.freedesktop.Secret.Error.IsLocked"), std::string::npos) << refused.text;
}

}  // namespace
}  // namespace kelvo::platform
