// The printer commands on the real kelvo-core over its WebSocket, against printers faked on
// 127.0.0.1: an HTTP printer that answers as each case scripts it and records what it was asked, a
// listener that never answers, a port that refuses, and a TLS printer whose certificate is made at
// run time. The key a printer is given never reaches its file, a reply or the log.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core_runner.hpp"
#include "fake_broker.hpp"
#include "http_test_server.hpp"
#include "status_exchange_checks.hpp"
#include "tls_test_server.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The core whose printer keys live in its own memory.
const std::string& printers_core_binary() {
  static const std::string path = core_binary().empty()
                                      ? std::string()
                                      : (fs::path(core_binary()).parent_path() / "kelvo-core-printers-test").string();
  return path;
}

// A TLS printer that completes the handshake and waits for the client to close, for every
// connection made to it.
class FakeTlsPrinter {
public:
  explicit FakeTlsPrinter(const test::TestCertificate& certificate, int connections = 8) : server_(certificate) {
    server_.serve(
        [](test::TlsPeer& peer) {
          if (peer.handshake()) peer.read_to_end();
        },
        connections);
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

private:
  test::TlsServer server_;
};

// A printer that takes every connection and never says a word, and counts the connections it
// holds open: for the waits that must let go of it.
class MutePrinter {
public:
  MutePrinter() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1024), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~MutePrinter() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  MutePrinter(const MutePrinter&) = delete;
  MutePrinter& operator=(const MutePrinter&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Until `count` connections have been taken, all of them still open.
  bool await_open(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return taken_ >= count && open_ >= count; });
  }
  // Until the other side has closed every connection taken.
  bool await_all_closed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return open_ == 0; });
  }
  std::size_t open() {
    std::lock_guard lock(mutex_);
    return open_;
  }

private:
  void serve() {
    std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    while (::poll(watched.data(), watched.size(), -1) >= 0) {
      if (watched[0].revents) break;
      std::lock_guard lock(mutex_);
      for (std::size_t i = watched.size(); i-- > 2;) {
        if (!watched[i].revents) continue;
        char bytes[4096];
        if (::recv(watched[i].fd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) continue;
        ::close(watched[i].fd);
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
        --open_;
      }
      if (watched[1].revents) {
        for (int taken; (taken = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
          watched.push_back({taken, POLLIN, 0});
          ++taken_;
          ++open_;
        }
      }
      changed_.notify_all();
    }
    for (std::size_t i = 2; i < watched.size(); ++i) ::close(watched[i].fd);
  }

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t taken_ = 0, open_ = 0;
};

class PrinterCommands : public CoreSession {
protected:
  void SetUp() override { start_printers_core(); }
  void start_printers_core(std::map<std::string, std::string> more = {}) {
    test::write_text(trust, "");
    fs::create_directories(trust_folder);
    std::map<std::string, std::string> env = {{"KELVO_PRINTERS", store.string()},
                                              {"KELVO_LOG", "debug"},
                                              {"SSL_CERT_FILE", trust.string()},
                                              {"SSL_CERT_DIR", trust_folder.string()}};
    env.merge(more);
    start(printers_core_binary(), std::move(env));
    ok("doc.new");  // so that every answer can be shown to leave the document as it was
  }
  std::string file() const { return fs::exists(store) ? test::read_text(store) : std::string("(no file)"); }
  json set_printer(const std::string& name, const std::string& kind, const std::string& host, json extra = json::object()) {
    json args = {{"name", name}, {"kind", kind}, {"host", host}};
    args.update(extra);
    return ok("core.set_printer", std::move(args));
  }
  json detail_of(const json& result) { return {result["detailId"], result["detail"]}; }
  // A Bambu printer as a save while it was switched on leaves it (its certificate pinned, when
  // given), then its access code sent: at the same host with a pin, that dials nothing.
  void keep_bambu(const std::string& name, const std::string& host, std::optional<std::string> sha256,
                  std::optional<std::string> code) {
    json entry = {{"name", name}, {"kind", "bambu"}, {"host", host}};
    if (sha256) entry["certificate"] = {{"sha256", *sha256}, {"serial", bambu_serial}, {"issuer", bambu_serial}};
    json saved = fs::exists(store) ? json::parse(test::read_text(store)) : json{{"version", 1}, {"printers", json::array()}};
    saved["printers"].push_back(entry);
    test::write_text(store, saved.dump(2));
    if (code) {
      EXPECT_EQ(set_printer(name, "bambu", host, {{"key", *code}})["result"]["detailId"],
                sha256 ? "printer_saved.kept" : "printer_saved.trusted");
    }
  }
  json bambu_status(const std::string& name, int timeout) {
    return unchanged_result("query.printer_status", {{"name", name}, {"timeoutSeconds", timeout}});
  }
  // The access code went to the printer alone: neither the log nor any reply holds it.
  void expect_code_kept_out_of_the_log(const std::string& code) {
    ASSERT_TRUE(test::eventually([&] { return core->log().find("query.printer_status") != std::string::npos; }));
    EXPECT_EQ(core->log().find(code), std::string::npos) << core->log();
  }

  static inline const std::string bambu_serial = "01P00A000000001";
  static inline const std::string bambu_code = "Q7rX2mKp";

  TempDir settings;
  fs::path store = settings / "printers.json";
  fs::path trust = settings / "trust.pem";
  fs::path trust_folder = settings / "trusted";
};

TEST_F(PrinterCommands, AKeyIsKeptOutOfTheFileTheRepliesAndTheLog) {
  test::FakeHttpPrinter printer;
  const json listed_fresh = result_of("query.printers");
  EXPECT_EQ(listed_fresh,
            (json{{"printers", json::array()}, {"canStoreKeys", true}, {"path", store.string()}, {"notRead", nullptr}}));

  const json made = set_printer("Workshop MK4", "octoprint", printer.host(), {{"key", "K1"}});
  EXPECT_EQ(event_types(made), std::vector<std::string>{"printers.changed"});
  EXPECT_FALSE(made["events"][0].contains("payload")) << made;
  EXPECT_EQ(made["result"], (json{{"name", "Workshop MK4"}, {"kind", "octoprint"}, {"host", printer.host()},
                                  {"hasKey", true}, {"certificate", nullptr}, {"created", true}}));
  const std::string text = file();
  EXPECT_TRUE(std::regex_search(text, std::regex("\"keyRef\": \"[0-9a-f]{32}\""))) << text;
  EXPECT_EQ(text.find("K1"), std::string::npos) << text;
  EXPECT_EQ(result_of("query.printers")["printers"],
            json::array({{{"name", "Workshop MK4"}, {"kind", "octoprint"}, {"host", printer.host()}, {"hasKey", true},
                          {"certificate", nullptr}}}));

  // The key reaches the printer, and nothing else.
  printer.route("/api/version", {200, R"({"api":"0.1"})"});
  const json reached = result_of("query.printer_reachable", {{"name", "Workshop MK4"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(reached["keyAccepted"], true);
  ASSERT_EQ(printer.requests().size(), 1u);
  EXPECT_EQ(printer.requests()[0].method, "GET");
  EXPECT_EQ(printer.requests()[0].headers["X-Api-Key"], "K1");

  // A key that would be header lines of its own is refused, and nothing is stored.
  const std::string before = file();
  const json refused = error_of("core.set_printer", {{"name", "Workshop MK4"}, {"kind", "octoprint"},
                                                     {"host", printer.host()}, {"key", "a\r\nb"}});
  EXPECT_EQ(refused["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(refused["messageId"], "printer_store.key_control_characters");
  EXPECT_EQ(file(), before);

  // Sent again under its name, the printer is changed in place and keeps its key.
  const json changed = set_printer("Workshop MK4", "octoprint", "127.0.0.1:1");
  EXPECT_EQ(changed["result"]["created"], false);
  EXPECT_EQ(changed["result"]["hasKey"], true);

  ASSERT_TRUE(test::eventually([&] { return core->log().find("core.set_printer") != std::string::npos; }))
      << "the debug log shows the commands' arguments";
  EXPECT_EQ(core->log().find("K1"), std::string::npos) << core->log();
  EXPECT_NE(core->log().find("<redacted>"), std::string::npos);
}

TEST_F(PrinterCommands, AKeyIsForgottenByAnEmptyKeyAndWithItsPrinter) {
  test::FakeHttpPrinter printer;
  printer.route("/api/version", {401, "{}"});
  set_printer("Workshop MK4", "octoprint", printer.host(), {{"key", "K1"}});
  const json refused = result_of("query.printer_reachable", {{"name", "Workshop MK4"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(refused["detailId"], "printer_reach.key_refused");

  const json forgotten = set_printer("Workshop MK4", "octoprint", printer.host(), {{"key", ""}});
  EXPECT_EQ(forgotten["result"]["hasKey"], false);
  EXPECT_EQ(file().find("keyRef"), std::string::npos) << file();
  const json wanted = result_of("query.printer_reachable", {{"name", "Workshop MK4"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(wanted["detailId"], "printer_reach.key_wanted");
  EXPECT_EQ(printer.requests().back().headers.count("X-Api-Key"), 0u);

  set_printer("Workshop MK4", "octoprint", printer.host(), {{"key", "K2"}});
  set_printer("Spare", "moonraker", "127.0.0.1");
  const json gone = ok("core.delete_printer", {{"name", "Workshop MK4"}});
  EXPECT_EQ(gone["result"], (json{{"name", "Workshop MK4"}}));
  EXPECT_EQ(event_types(gone), std::vector<std::string>{"printers.changed"});
  // Added again under the same name, it starts without the key of the printer that was deleted.
  EXPECT_EQ(set_printer("Workshop MK4", "octoprint", printer.host())["result"]["hasKey"], false);
  const json listed = result_of("query.printers")["printers"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Spare");
}

TEST_F(PrinterCommands, RefusalsChangeNeitherTheFileNorTheStore) {
  set_printer("Workshop MK4", "octoprint", "127.0.0.1:5000");
  const std::string before = file();
  const std::string fingerprint(64, 'a');
  const auto args = [](json extra) {
    json args = {{"name", "Workshop MK4"}, {"kind", "octoprint"}, {"host", "127.0.0.1"}};
    args.update(extra);
    return args;
  };
  expect_refusals("core.set_printer",
                  {
                      {"a name with a space at its end", args({{"name", "Workshop "}}), "INVALID_ARGUMENT",
                       "printer_name.edge_space", json::object(), nullptr, "printer_name.hint"},
                      {"a host with a scheme", args({{"host", "http://127.0.0.1"}}), "INVALID_ARGUMENT",
                       "printer_host.scheme", json::object(), nullptr, "printer_host.hint"},
                      {"a key of 513 bytes", args({{"key", std::string(513, 'k')}}), "INVALID_ARGUMENT",
                       "printer_store.key_too_long"},
                      {"a certificate for an OctoPrint printer", args({{"certificate", fingerprint}}),
                       "INVALID_ARGUMENT", "printer_store.certificate_not_bambu", {{"kind", "octoprint"}}},
                      {"a certificate that is no fingerprint",
                       args({{"kind", "bambu"}, {"certificate", std::string(63, 'a')}}), "INVALID_ARGUMENT",
                       "printer_store.certificate_not_fingerprint"},
                      {"a kind outside the four", args({{"kind", "OctoPrint"}}), "SCHEMA_VALIDATION_FAILED"},
                  });
  expect_refusals("core.delete_printer",
                  {{"a name that differs in case", {{"name", "workshop mk4"}}, "INVALID_ARGUMENT",
                    "printer_store.unknown", {{"name", "workshop mk4"}, {"any", "some"}, {"roster", "Workshop MK4"}}}});
  expect_refusals("query.printer_status", {{"a wait of 31 seconds", {{"name", "Workshop MK4"}, {"timeoutSeconds", 31}},
                                            "SCHEMA_VALIDATION_FAILED"},
                                           {"a name no printer has", {{"name", "Shed"}}, "INVALID_ARGUMENT",
                                            "printer_store.unknown",
                                            {{"name", "Shed"}, {"any", "some"}, {"roster", "Workshop MK4"}}},
                                           {"a name with a space at its end", {{"name", "Workshop MK4 "}},
                                            "INVALID_ARGUMENT", "printer_name.edge_space", json::object(), nullptr,
                                            "printer_name.hint"}});
  EXPECT_EQ(file(), before);

  // A 512-byte key is accepted.
  EXPECT_EQ(set_printer("Workshop MK4", "octoprint", "127.0.0.1", {{"key", std::string(512, 'k')}})["result"]["hasKey"],
            true);

  // A file of a newer version is left exactly as it is.
  test::write_text(store, R"({"printers": [], "version": 2})");
  expect_refusals("core.set_printer", {{"a newer file", args(json::object()), "NO_PRINTER_STORE", "printer_store.newer_file",
                                        {{"path", store.string()}}}});
  expect_refusals("core.delete_printer",
                  {{"a newer file lists none", {{"name", "Workshop MK4"}}, "NO_PRINTER_STORE", "printer_store.newer_file"}});
  const json unknown = error_of("query.printer_reachable", {{"name", "Workshop MK4"}});
  EXPECT_EQ(unknown["messageArgs"], (json{{"name", "Workshop MK4"}, {"any", "none"}, {"roster", "(none)"}}));
  EXPECT_EQ(unknown["hint"], "This installation has: (none). query.printers lists them exactly as they must be sent, "
                             "and core.set_printer adds one.");
  EXPECT_EQ(file(), R"({"printers": [], "version": 2})");

  // A file that cannot be read lists nothing, and says so.
  struct Unread {
    const char* text;
    const char* message_id;
  };
  for (const Unread& unread : {Unread{R"({"printers": [], "version": 2})", "printer_store.newer_file"},
                               Unread{R"({"printers": [,)", "printer_store.unreadable_file"}}) {
    test::write_text(store, unread.text);
    const json listed = result_of("query.printers");
    EXPECT_EQ(listed["printers"], json::array());
    EXPECT_EQ(listed["notRead"]["messageId"], unread.message_id) << listed;
    EXPECT_EQ(listed["notRead"]["messageArgs"], (json{{"path", store.string()}}));
  }
  fs::remove(store);
  EXPECT_EQ(result_of("query.printers")["notRead"], nullptr);
}

TEST_F(PrinterCommands, ReachabilityOfAnHttpPrinter) {
  test::FakeHttpPrinter printer;
  set_printer("Workshop MK4", "octoprint", printer.host(), {{"key", "K1"}});
  set_printer("Bare", "octoprint", printer.host());
  const std::string address = "http://" + printer.host() + "/api/version";
  struct Case {
    const char* printer;
    test::FakeHttpPrinter::Answer answer;
    json status;
    json keyAccepted;
    const char* detail;
  } cases[] = {
      {"Workshop MK4", {200, "{}"}, 200, true, "Workshop MK4 answered at {a} and accepted the request."},
      {"Workshop MK4", {204, ""}, 204, true, "Workshop MK4 answered at {a} and accepted the request."},
      {"Workshop MK4", {401, "{}"}, 401, false,
       "Workshop MK4 answered at {a} but refused its key (HTTP 401). Send the printer's current key with "
       "core.set_printer."},
      {"Bare", {403, "{}"}, 403, false,
       "Bare answered at {a} and asks for a key (HTTP 403). Send its API key with core.set_printer."},
      {"Workshop MK4", {302, ""}, 302, nullptr,
       "Workshop MK4 answered at {a} with HTTP 302, which is not what a octoprint printer answers there. Check the "
       "kind and the port."},
      {"Workshop MK4", {200, "", true}, nullptr, nullptr,
       "Workshop MK4 did not answer at {a} (it did not answer in time). Check that it is switched on and on this "
       "network, and that the host is right."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    printer.route("/api/version", c.answer);
    const json got = unchanged_result("query.printer_reachable", {{"name", c.printer}, {"timeoutSeconds", 1}});
    EXPECT_EQ(got["address"], address);
    EXPECT_EQ(got["reachable"], !c.answer.silent);
    EXPECT_EQ(got["status"], c.status);
    EXPECT_EQ(got["keyAccepted"], c.keyAccepted);
    EXPECT_EQ(got["certificate"], nullptr);
    EXPECT_EQ(got["certificateCheck"], nullptr);
    EXPECT_EQ(got["detail"], std::regex_replace(c.detail, std::regex("\\{a\\}"), address));
  }
  // A port bound but not listening refuses at once.
  test::RefusingPort refusing;
  set_printer("Off", "moonraker", "127.0.0.1:" + std::to_string(refusing.port()));
  const json off = result_of("query.printer_reachable", {{"name", "Off"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(off["address"], "http://127.0.0.1:" + std::to_string(refusing.port()) + "/server/info");
  EXPECT_EQ(off["reachable"], false);
  EXPECT_EQ(off["detailId"], "printer_reach.no_answer");
  EXPECT_EQ(off["detailArgs"]["failure"], "the connection was refused or there is no route to it");
}

TEST_F(PrinterCommands, StatusOfEachKindOfHttpPrinter) {
  test::FakeHttpPrinter printer;
  for (const char* kind : {"octoprint", "prusalink", "moonraker"}) set_printer(kind, kind, printer.host());
  const std::string base = "http://" + printer.host();
  struct Case {
    const char* what;
    const char* kind;
    std::map<std::string, test::FakeHttpPrinter::Answer> routes;
    std::size_t requests;
    const char* state;
    json job;
    std::string detail;
  } cases[] = {
      {"OctoPrint printing",
       "octoprint",
       {{"/api/job",
         {200, R"({"state":"Printing from SD","job":{"file":{"name":"benchy.gcode"}},"progress":{"completion":41.6,"printTime":100,"printTimeLeft":50}})"}}},
       1,
       "printing",
       {{"file", "benchy.gcode"}, {"progress", 41.6}, {"secondsPrinting", 100}, {"secondsLeft", 50}},
       "octoprint is printing - benchy.gcode, 42% done."},
      {"OctoPrint cooling",
       "octoprint",
       {{"/api/job", {200, R"({"state":"Cooling"})"}}},
       1,
       "unknown",
       nullptr,
       "octoprint is in a state Kelvo does not recognise (Cooling)."},
      {"OctoPrint answering a state with a terminal's escape in it",
       "octoprint",
       {{"/api/job", {200, R"({"state":"Cool\u001b[2Jing"})"}}},
       1,
       "unknown",
       nullptr,
       "octoprint is in a state Kelvo does not recognise (\"Cool\\x1b[2Jing\")."},
      {"PrusaLink asks the job for its file",
       "prusalink",
       {{"/api/v1/status", {200, R"({"printer":{"state":"PRINTING"},"job":{"progress":25}})"}},
        {"/api/v1/job", {200, R"({"file":{"name":"BENCHY~1.GCO","display_name":"benchy.gcode"}})"}}},
       2,
       "printing",
       {{"file", "benchy.gcode"}, {"progress", 25}, {"secondsPrinting", nullptr}, {"secondsLeft", nullptr}},
       "prusalink is printing - benchy.gcode, 25% done."},
      {"PrusaLink whose job answer fails",
       "prusalink",
       {{"/api/v1/status", {200, R"({"printer":{"state":"PRINTING"},"job":{"progress":25}})"}},
        {"/api/v1/job", {500, "{}"}}},
       2,
       "printing",
       {{"file", nullptr}, {"progress", 25}, {"secondsPrinting", nullptr}, {"secondsLeft", nullptr}},
       "prusalink is printing, 25% done."},
      {"PrusaLink idle asks once",
       "prusalink",
       {{"/api/v1/status", {200, R"({"printer":{"state":"IDLE"}})"}}},
       1,
       "idle",
       nullptr,
       "prusalink is idle."},
      {"Moonraker finished",
       "moonraker",
       {{"/printer/objects/query?print_stats&virtual_sdcard",
         {200, R"({"result":{"status":{"print_stats":{"state":"complete","filename":"a.gcode"},"virtual_sdcard":{"progress":0.25}}}})"}}},
       1,
       "finished",
       {{"file", "a.gcode"}, {"progress", 25}, {"secondsPrinting", nullptr}, {"secondsLeft", nullptr}},
       "moonraker is finished - a.gcode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [target, answer] : c.routes) printer.route(target, answer);
    printer.forget_requests();
    const json got = unchanged_result("query.printer_status", {{"name", c.kind}, {"timeoutSeconds", 1}});
    EXPECT_EQ(printer.requests().size(), c.requests);
    EXPECT_EQ(got["address"], base + printer.requests().at(0).target);
    EXPECT_EQ(got["reachable"], true);
    EXPECT_EQ(got["status"], 200);
    EXPECT_EQ(got["keyAccepted"], true);
    EXPECT_EQ(got["state"], c.state);
    EXPECT_EQ(got["job"], c.job);
    EXPECT_EQ(got["detail"], c.detail);
    EXPECT_EQ(got["detailId"], "printer_job.status");
  }
  printer.route("/api/job", {403, "{}"});
  const json wanted = result_of("query.printer_status", {{"name", "octoprint"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(wanted["keyAccepted"], false);
  EXPECT_EQ(wanted["state"], "unknown");
  EXPECT_EQ(wanted["detail"], "octoprint asks for a key (HTTP 403). Send its API key with core.set_printer.");
}

TEST_F(PrinterCommands, ABambuPrintersCertificateIsPinnedAndChecked) {
  const test::TestCertificate first = test::TestCertificate::self_signed("01P00A000000001");
  std::string pinned_host;
  {
    FakeTlsPrinter printer(first);
    pinned_host = printer.host();
    const json saved = set_printer("X1C", "bambu", printer.host(), {{"key", "12345678"}});
    EXPECT_EQ(saved["result"]["detailId"], "printer_saved.trusted");
    EXPECT_EQ(saved["result"]["detailArgs"]["serial"], "01P00A000000001");
    EXPECT_EQ(saved["result"]["certificate"],
              (json{{"sha256", first.sha256()}, {"serial", "01P00A000000001"}, {"issuer", "01P00A000000001"}}));
    EXPECT_NE(file().find(first.sha256()), std::string::npos);
    EXPECT_EQ(file().find("12345678"), std::string::npos);
    const json reached = unchanged_result("query.printer_reachable", {{"name", "X1C"}, {"timeoutSeconds", 1}});
    EXPECT_EQ(reached["reachable"], true);
    EXPECT_EQ(reached["address"], printer.host());
    EXPECT_EQ(reached["certificateCheck"], "matches");
    EXPECT_EQ(reached["detailId"], "printer_reach.certificate_matches");
  }
  // Saved again at the same host, nothing is dialled: the pin stays while the printer is off.
  EXPECT_EQ(set_printer("X1C", "bambu", pinned_host)["result"]["detailId"], "printer_saved.kept");
  const json off = result_of("query.printer_reachable", {{"name", "X1C"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(off["reachable"], false);
  EXPECT_EQ(off["certificate"], nullptr);
  EXPECT_EQ(off["detailId"], "bambu_status.no_secure_connection");

  // Another certificate at a new host is refused by name until its fingerprint is sent.
  const test::TestCertificate second = test::TestCertificate::self_signed("01P00A000000002");
  FakeTlsPrinter swapped(second);
  const std::string before = file();
  expect_refusals("core.set_printer",
                  {{"a changed certificate", {{"name", "X1C"}, {"kind", "bambu"}, {"host", swapped.host()}},
                    "PRINTER_CERTIFICATE", "printer_certificate.changed",
                    {{"name", "X1C"},
                     {"address", swapped.host()},
                     {"serial", "01P00A000000002"},
                     {"before", "01P00A000000001"},
                     {"shown", second.sha256()}}},
                   {"a fingerprint that is not the one shown",
                    {{"name", "X1C"}, {"kind", "bambu"}, {"host", swapped.host()}, {"certificate", first.sha256()}},
                    "PRINTER_CERTIFICATE", "printer_certificate.not_the_one_named"}});
  EXPECT_EQ(file(), before);
  std::string upper = second.sha256();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const json trusted = set_printer("X1C", "bambu", swapped.host(), {{"certificate", upper}});
  EXPECT_EQ(trusted["result"]["detailId"], "printer_saved.trusted");
  EXPECT_EQ(trusted["result"]["certificate"]["sha256"], second.sha256());
  EXPECT_NE(file().find(second.sha256()), std::string::npos);

  // Without its access code, the status is a connection check that says what is missing.
  set_printer("X1C", "bambu", swapped.host(), {{"key", ""}});
  const json status = unchanged_result("query.printer_status", {{"name", "X1C"}, {"timeoutSeconds", 1}});
  EXPECT_EQ(status["reachable"], true);
  EXPECT_EQ(status["state"], "unknown");
  EXPECT_EQ(status["detailArgs"]["missing"], "no_code");
}

TEST_F(PrinterCommands, ACertificateFromAnAuthorityOfThisComputerIsInspection) {
  const test::TestCertificate authority = test::TestCertificate::authority("Scanner Root");
  const test::TestCertificate leaf = test::TestCertificate::issued_by(authority, "01P00A000000001");
  test::write_text(trust, authority.certificate_pem());
  FakeTlsPrinter printer(leaf);
  const json error = error_of("core.set_printer", {{"name", "X1C"}, {"kind", "bambu"}, {"host", printer.host()},
                                                   {"certificate", leaf.sha256()}});
  EXPECT_EQ(error["code"], "PRINTER_CERTIFICATE");
  EXPECT_EQ(error["messageId"], "printer_certificate.inspected");
  EXPECT_EQ(error["messageArgs"]["issued"], "named");
  EXPECT_EQ(error["messageArgs"]["issuer"], "Scanner Root");
  EXPECT_EQ(file(), "(no file)");
}

TEST_F(PrinterCommands, ABambuPrintersStatusIsItsOwnReportOverMqtt) {
  const test::TestCertificate printer = test::TestCertificate::self_signed(bambu_serial);
  const std::string report =
      R"({"print":{"gcode_state":"RUNNING","subtask_name":"benchy","mc_percent":41.6,"mc_remaining_time":12}})";
  // What a printer says before the report: a SUBACK, a report of another printer, one without a state.
  print::test::FakeBroker broker(
      printer, {.after_request = {std::string("\x90\x03\x00\x01\x00", 5),
                                  net::mqtt_publish_packet("device/01P00A000000002/report", report),
                                  print::test::report_packet(bambu_serial, R"({"print":{"mc_percent":3}})"),
                                  print::test::report_packet(bambu_serial, report)}});
  const std::string host = "127.0.0.1:" + std::to_string(broker.port());
  keep_bambu("X1C", host, printer.sha256(), bambu_code);

  json status = bambu_status("X1C", 3);
  EXPECT_EQ(status["detail"], "X1C is printing - benchy, 42% done.");
  EXPECT_EQ(status["detailId"], "printer_job.status");
  status.erase("detail");
  status.erase("detailId");
  status.erase("detailArgs");
  EXPECT_EQ(status, (json{{"name", "X1C"},
                          {"kind", "bambu"},
                          {"address", host},
                          {"reachable", true},
                          {"status", nullptr},
                          {"keyAccepted", true},
                          {"state", "printing"},
                          {"printerState", "RUNNING"},
                          {"job", {{"file", "benchy"}, {"progress", 41.6}, {"secondsPrinting", nullptr}, {"secondsLeft", 720}}}}));

  print::test::expect_status_exchange(broker.log(), bambu_code);
  expect_code_kept_out_of_the_log(bambu_code);
}

TEST_F(PrinterCommands, EveryBambuStatusOutcomeIsAnAnswer) {
  const test::TestCertificate printer = test::TestCertificate::self_signed(bambu_serial);
  const test::TestCertificate other = test::TestCertificate::self_signed(bambu_serial);
  enum class Pin { shown, other, none };
  struct Case {
    const char* what;
    print::test::BrokerScript script;
    Pin pin;
    bool code;
    const char* id;
    json keyAccepted;
    json args;  // those the case is about
  } cases[] = {
      {"the access code refused", {.connack = 5}, Pin::shown, true, "bambu_status.code_refused", false,
       {{"name", "X1C-0"}, {"code", "5"}}},
      {"no CONNACK in time", {.connack = std::nullopt}, Pin::shown, true, "bambu_status.request_not_taken", nullptr,
       {{"failure", "it did not answer in time"}}},
      {"another certificate than the pinned one", {}, Pin::other, true, "bambu_send.certificate.changed", nullptr,
       {{"serial", bambu_serial}, {"fingerprint", printer.sha256()}}},
      {"a pin but no access code", {}, Pin::shown, false, "printer_status.connected_but", nullptr, {{"missing", "no_code"}}},
      {"neither pin nor access code", {}, Pin::none, false, "printer_status.connected_but", nullptr,
       {{"missing", "no_certificate"}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "X1C-" + std::to_string(index++);
    print::test::FakeBroker broker(printer, c.script);
    const std::string host = "127.0.0.1:" + std::to_string(broker.port());
    const std::optional<std::string> pin = c.pin == Pin::shown   ? std::optional(printer.sha256())
                                           : c.pin == Pin::other ? std::optional(other.sha256())
                                                                 : std::nullopt;
    keep_bambu(name, host, pin, c.code ? std::optional(bambu_code) : std::nullopt);
    const json status = bambu_status(name, 1);
    EXPECT_EQ(status["detailId"], c.id) << status;
    EXPECT_EQ(status["reachable"], true);
    EXPECT_EQ(status["keyAccepted"], c.keyAccepted);
    EXPECT_EQ(status["state"], "unknown");
    EXPECT_EQ(status["job"], nullptr);
    EXPECT_EQ(status["address"], host);
    for (const auto& [key, value] : c.args.items()) EXPECT_EQ(status["detailArgs"][key], value) << key;
    if (c.pin == Pin::other) {
      EXPECT_EQ(broker.log().bytes, 0u) << "not a byte reaches a printer showing another certificate";
    }
    if (std::string_view(c.id) == "bambu_status.code_refused") {
      EXPECT_EQ(status["detail"], "X1C-0 refused its access code (MQTT code 5). Send the access code its screen shows "
                                  "(in its LAN settings) with core.set_printer.");
    }
  }
  expect_code_kept_out_of_the_log(bambu_code);
}

// Debian's mosquitto between the core and a printer the test plays: the status request reaches the
// printer through a real broker, and its report comes back. The test core reaches port 990 on the
// broker's port, as a printer's FTP port is reached in tests.
class PrintersOnARealBroker : public PrinterCommands {
protected:
  void SetUp() override {
    ASSERT_TRUE(broker.up()) << broker.output();
    start_printers_core({{"KELVO_TEST_PORT_990", std::to_string(broker.port())}});
  }

  TempDir broker_folder;
  test::TestCertificate certificate = test::TestCertificate::self_signed(bambu_serial);
  print::test::MosquittoBroker broker{broker_folder.path(), certificate, bambu_code};
};

TEST_F(PrintersOnARealBroker, TheStatusRequestAndTheReportTravelThroughIt) {
  const std::string report = R"({"print":{"gcode_state":"PAUSE","gcode_file":"hub.gcode","mc_percent":12,"mc_remaining_time":3}})";
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {{"X1C", "127.0.0.1:" + std::to_string(broker.port())}, {"X1C on 990", "127.0.0.1:990"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keep_bambu(c.name, c.host, certificate.sha256(), bambu_code);
    print::test::BrokerPrinter answering(broker.port(), bambu_serial, bambu_code, report);
    ASSERT_TRUE(answering.subscribed()) << broker.output();
    const json status = bambu_status(c.name, 5);
    EXPECT_EQ(status["detail"], std::string(c.name) + " is paused - hub.gcode, 12% done.") << broker.output();
    EXPECT_EQ(status["address"], c.host);
    EXPECT_EQ(status["job"], (json{{"file", "hub.gcode"}, {"progress", 12}, {"secondsPrinting", nullptr}, {"secondsLeft", 180}}));
    EXPECT_EQ(answering.request(), R"({"pushing":{"sequence_id":"1","command":"pushall"}})");
  }
  // A code the broker does not know is refused by it: "not authorised".
  keep_bambu("X1C, wrong code", cases[0].host, certificate.sha256(), "87654321");
  const json refused = bambu_status("X1C, wrong code", 5);
  EXPECT_EQ(refused["detailId"], "bambu_status.code_refused");
  EXPECT_EQ(refused["detailArgs"]["code"], "5");
  EXPECT_EQ(refused["keyAccepted"], false);
  expect_code_kept_out_of_the_log(bambu_code);
}

// The real program on a machine without a Secret Service: no key can be kept, and none is written
// anywhere else.
class PrintersWithoutAKeyring : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_PRINTERS", store.string()}});
    ok("doc.new");
  }
  TempDir settings;
  fs::path store = settings / "printers.json";
};

TEST_F(PrintersWithoutAKeyring, AKeyIsRefusedAndAPrinterWithoutOneIsKept) {
  EXPECT_EQ(result_of("query.printers")["canStoreKeys"], false);
  expect_refusals("core.set_printer", {{"a key with nowhere to keep it",
                                        {{"name", "Workshop MK4"}, {"kind", "octoprint"}, {"host", "127.0.0.1"},
                                         {"key", "K1"}},
                                        "NO_PRINTER_STORE", "printer_store.no_credential_store"}});
  EXPECT_FALSE(fs::exists(store));
  const json kept = result_of("core.set_printer", {{"name", "Workshop MK4"}, {"kind", "octoprint"}, {"host", "127.0.0.1"}});
  EXPECT_EQ(kept["hasKey"], false);
}

// A printer that drips its answer a byte a second holds only the command that asked it: another
// client's questions are answered while it waits, and its own answer comes when its wait is over.
TEST_F(PrinterCommands, ASlowPrinterHoldsOnlyTheCommandThatAskedIt) {
  test::FakeHttpPrinter printer;
  printer.route("/api/v1/status", {200, R"({"printer":{"state":"IDLE"}})", false, 1000});
  set_printer("Slow MK4", "prusalink", printer.host());
  const auto asked_at = std::chrono::steady_clock::now();
  client->send(json{{"id", "slow"},
                    {"cmd", "query.printer_status"},
                    {"args", {{"name", "Slow MK4"}, {"timeoutSeconds", 10}}}});
  ASSERT_TRUE(test::eventually([&] { return !printer.requests().empty(); }));

  const std::unique_ptr<test::WsClient> other = core->connect();
  std::chrono::steady_clock::duration slowest{};
  for (int i = 0; i < 20; ++i) {
    const auto sent = std::chrono::steady_clock::now();
    const json version = ask(*other, "query.version");
    slowest = std::max(slowest, std::chrono::steady_clock::now() - sent);
    ASSERT_EQ(version["ok"], true) << version;
  }
  // Every one of them was answered while the printer was still being waited on.
  EXPECT_FALSE(client->reply_to("slow", 0ms).has_value());
  RecordProperty("slowestOtherReplyMicroseconds",
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));

  const std::optional<json> slow = client->reply_to("slow");
  ASSERT_TRUE(slow.has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - asked_at, 10s) << "the wait the caller asked for";
  const json& result = (*slow)["result"];
  EXPECT_EQ(result["reachable"], false) << *slow;
  EXPECT_EQ(result["detailId"], "printer_reach.no_answer");
  EXPECT_EQ(result["state"], "unknown");
  EXPECT_TRUE(event_types(*slow).empty());
  // It is answered again, now from a printer that answers at once.
  printer.route("/api/v1/status", {200, R"({"printer":{"state":"IDLE"}})"});
  EXPECT_EQ(result_of("query.printer_status", {{"name", "Slow MK4"}, {"timeoutSeconds", 2}})["state"], "idle");
}

// Replies to `ids` as they come on `on`, in the order they come, with the time each came.
struct Arrival {
  std::string id;
  json reply;
  std::chrono::steady_clock::duration after;
};
std::vector<Arrival> replies_as_they_come(test::WsClient& on, std::set<std::string> ids,
                                          std::chrono::steady_clock::time_point since) {
  std::vector<Arrival> arrived;
  while (!ids.empty()) {
    const std::optional<json> frame = on.next_json();
    if (!frame) {
      ADD_FAILURE() << ids.size() << " replies never came";
      break;
    }
    const std::string id = frame->value("id", "");
    if (ids.erase(id) == 0) continue;
    arrived.push_back({id, *frame, std::chrono::steady_clock::now() - since});
  }
  return arrived;
}

// Waits of different bounds sent together to a printer that never answers: each ends by its own
// time-out however many wait (the longest were sent first, so a few workers taken in turn would
// hold the short ones behind them), a solve sent after them all is not queued behind them, and
// another client is answered while they wait.
TEST_F(PrinterCommands, WaitsSentTogetherEachEndByTheirOwnBound) {
  test::FakeHttpPrinter printer;
  printer.route("/api/v1/status", {200, "{}", true});
  set_printer("Silent MK4", "prusalink", printer.host());
  ok("body.box", {{"width", 40}, {"depth", 10}, {"height", 10}});
  const struct {
    int seconds, count;
  } waits[] = {{8, 4}, {4, 2}, {2, 2}, {1, 4}};
  std::map<std::string, int> bound_of;
  const auto sent_at = std::chrono::steady_clock::now();
  for (const auto& wait : waits) {
    for (int n = 0; n < wait.count; ++n) {
      const std::string id = "wait " + std::to_string(wait.seconds) + "s #" + std::to_string(n);
      bound_of[id] = wait.seconds;
      client->send(json{{"id", id},
                        {"cmd", "query.printer_status"},
                        {"args", {{"name", "Silent MK4"}, {"timeoutSeconds", wait.seconds}}}});
    }
  }
  client->send(json{{"id", "solve"},
                    {"cmd", "query.strength"},
                    {"args", {{"body", "bd:1"}, {"fixed", {"fc:1.0"}}, {"loads", {{{"face", "fc:1.1"}, {"force", {{"z", -5}}}}}},
                              {"cellSize", 2.5}}}});
  const std::unique_ptr<test::WsClient> other = core->connect();
  EXPECT_EQ(ask(*other, "query.version")["ok"], true);

  std::set<std::string> ids{"solve"};
  for (const auto& [id, bound] : bound_of) ids.insert(id);
  const std::vector<Arrival> arrived = replies_as_they_come(*client, ids, sent_at);
  ASSERT_EQ(arrived.size(), ids.size());
  EXPECT_EQ(arrived.front().id, "solve") << "the solve waited behind the printer";
  EXPECT_EQ(arrived.front().reply["ok"], true) << arrived.front().reply;
  int longest_so_far = 0;
  for (const Arrival& arrival : arrived) {
    if (arrival.id == "solve") continue;
    const int bound = bound_of.at(arrival.id);
    SCOPED_TRACE(arrival.id);
    // Its own TIMEOUT: the printer said nothing in the time the call allowed.
    EXPECT_EQ(arrival.reply["ok"], true) << arrival.reply;
    EXPECT_EQ(arrival.reply["result"]["reachable"], false);
    EXPECT_EQ(arrival.reply["result"]["detailId"], "printer_reach.no_answer");
    EXPECT_NE(arrival.reply["result"]["detail"].get<std::string>().find("it did not answer in time"), std::string::npos);
    // The shorter bounds answer first, and none answers before it has waited its own.
    EXPECT_GE(bound, longest_so_far);
    longest_so_far = std::max(longest_so_far, bound);
    EXPECT_GE(arrival.after, std::chrono::seconds(bound));
    // The property itself is a bound: generous, and far short of a wait queued behind the 8 s ones.
    EXPECT_LT(arrival.after, std::chrono::seconds(bound + 5));
  }
}

// A client that queues as many waits as it may and leaves takes them with it: the next client is
// refused nothing and each of its waits ends by its own bound, and one client's share never held
// another's.
TEST_F(PrinterCommands, AClientThatQueuesWaitsAndLeavesHoldsNoOneElse) {
  test::FakeHttpPrinter printer;
  printer.route("/api/v1/status", {200, "{}", true});
  set_printer("Silent MK4", "prusalink", printer.host());
  const std::unique_ptr<test::WsClient> leaving = core->connect();
  const auto send_waits = [](test::WsClient& on, const std::string& prefix, int count, int seconds) {
    for (int n = 0; n < count; ++n) {
      on.send(json{{"id", prefix + std::to_string(n)},
                   {"cmd", "query.printer_status"},
                   {"args", {{"name", "Silent MK4"}, {"timeoutSeconds", seconds}}}});
    }
  };
  send_waits(*leaving, "held ", 64, 30);
  // Its next is refused for its own share; another client's is not.
  const json over = ask(*leaving, "query.printer_status", {{"name", "Silent MK4"}, {"timeoutSeconds", 30}});
  EXPECT_EQ(over["error"]["code"], "RATE_LIMITED") << over;
  EXPECT_EQ(over["error"]["messageId"], "pending_work.too_much_pending_for_client");
  EXPECT_EQ(over["error"]["message"],
            "This connection has 64 commands pending already that wait on a printer, a slicer, a file being read or a "
            "solve.");
  client->send(json{{"id", "beside"}, {"cmd", "query.printer_status"}, {"args", {{"name", "Silent MK4"}, {"timeoutSeconds", 1}}}});
  leaving->close();

  const std::unique_ptr<test::WsClient> next = core->connect();
  const auto sent_at = std::chrono::steady_clock::now();
  send_waits(*next, "next ", 64, 2);
  const std::unique_ptr<test::WsClient> other = core->connect();
  EXPECT_EQ(ask(*other, "query.version")["ok"], true);
  std::set<std::string> ids;
  for (int n = 0; n < 64; ++n) ids.insert("next " + std::to_string(n));
  for (const Arrival& arrival : replies_as_they_come(*next, ids, sent_at)) {
    SCOPED_TRACE(arrival.id);
    EXPECT_EQ(arrival.reply["ok"], true) << arrival.reply;
    EXPECT_EQ(arrival.reply["result"]["detailId"], "printer_reach.no_answer");
    EXPECT_LT(arrival.after, 2s + 5s);
  }
  const std::optional<json> beside = client->reply_to("beside");
  ASSERT_TRUE(beside.has_value());
  EXPECT_EQ((*beside)["result"]["detailId"], "printer_reach.no_answer") << *beside;
}

// Clients that queue as many waits as the core takes and leave close every socket those waits
// opened at once, rather than at their own time-outs half a minute later, and hold no slot of the
// core's: the next client's wait is taken.
TEST_F(PrinterCommands, ClientsThatLeaveCloseTheirWaitsSocketsAndFreeTheirSlots) {
  MutePrinter printer;
  set_printer("Mute MK4", "octoprint", printer.host());
  const auto status = [](int seconds) {
    return json{{"cmd", "query.printer_status"}, {"args", {{"name", "Mute MK4"}, {"timeoutSeconds", seconds}}}};
  };
  std::vector<std::unique_ptr<test::WsClient>> leaving;
  for (int c = 0; c < 4; ++c) {
    leaving.push_back(core->connect());
    for (int n = 0; n < 64; ++n) {
      json wait = status(30);
      wait["id"] = "held " + std::to_string(c) + "." + std::to_string(n);
      leaving.back()->send(wait);
    }
  }
  ASSERT_TRUE(printer.await_open(256)) << printer.open() << " connections open";
  // The core's bound is full: nobody else's wait is taken.
  const json full = ask("query.printer_status", status(1)["args"]);
  EXPECT_EQ(full["error"]["code"], "RATE_LIMITED") << full;
  EXPECT_EQ(full["error"]["messageId"], "pending_work.too_much_pending");

  for (const auto& gone : leaving) gone->close();
  EXPECT_TRUE(printer.await_all_closed()) << printer.open() << " connections still open";
  const json taken = ask("query.printer_status", status(1)["args"]);
  EXPECT_EQ(taken["ok"], true) << taken;
  EXPECT_EQ(taken["result"]["detailId"], "printer_reach.no_answer") << taken;
  EXPECT_TRUE(printer.await_all_closed());
}

// Each kind of printer asked for its status ends its wait within its timeoutSeconds, however many
// connections and requests the asking takes: PrusaLink's status answered slowly is followed by its
// job asked in what is left, never in a second rounded up.
TEST_F(PrinterCommands, EveryKindOfStatusWaitEndsWithinItsBound) {
  test::FakeHttpPrinter silent, slow_prusa;
  silent.route("/api/job", {200, "{}", true});
  silent.route("/printer/objects/query?print_stats&virtual_sdcard", {200, "{}", true});
  // About 1.4 s of a 2 s wait, a byte every 10 ms: the job's request has some 0.6 s left.
  slow_prusa.route("/api/v1/status", {200, R"({"printer":{"state":"PRINTING"},"job":{"progress":25}})", false, 10});
  slow_prusa.route("/api/v1/job", {200, "{}", true});
  const test::TestCertificate certificate = test::TestCertificate::self_signed(bambu_serial);
  const FakeTlsPrinter mute_bambu(certificate);
  set_printer("octoprint", "octoprint", silent.host());
  set_printer("moonraker", "moonraker", silent.host());
  set_printer("prusalink", "prusalink", slow_prusa.host());
  keep_bambu("bambu", mute_bambu.host(), certificate.sha256(), bambu_code);
  constexpr int seconds = 2;
  for (const char* kind : {"octoprint", "moonraker", "prusalink", "bambu"}) {
    SCOPED_TRACE(kind);
    const auto sent = std::chrono::steady_clock::now();
    const json reply = ask("query.printer_status", {{"name", kind}, {"timeoutSeconds", seconds}});
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(reply["ok"], true) << reply;
    EXPECT_GE(took, std::chrono::seconds(seconds));
    // Timed by this client, the reply's trip through the core and the socket included: a busy
    // machine may add some, while a job asked in a second rounded up would add 0.4 s or more.
    EXPECT_LT(took, std::chrono::seconds(seconds) + 300ms);
    std::cout << "[ figures ] " << kind << " status wait of " << seconds << " s answered after "
              << std::chrono::duration<double>(took).count() << " s: " << reply["result"].value("detail", "") << "\n";
  }
  // The slow PrusaLink was asked for its job, which said nothing in what was left.
  ASSERT_EQ(slow_prusa.requests().size(), 2u);
  EXPECT_EQ(slow_prusa.requests()[1].target, "/api/v1/job");
}

// A command still waiting on a printer when the core shuts down is answered as cancelled.
TEST_F(PrinterCommands, AWaitPendingAtShutdownIsAnsweredCancelled) {
  test::FakeHttpPrinter printer;
  printer.route("/api/v1/status", {200, "{}", true});
  set_printer("Silent MK4", "prusalink", printer.host());
  client->send(json{{"id", "held"},
                    {"cmd", "query.printer_status"},
                    {"args", {{"name", "Silent MK4"}, {"timeoutSeconds", 30}}}});
  ASSERT_TRUE(test::eventually([&] { return !printer.requests().empty(); }));
  ASSERT_EQ(::kill(core->pid(), SIGTERM), 0);

  const std::optional<json> held = client->reply_to("held");
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ((*held)["ok"], false);
  const json& error = (*held)["error"];
  EXPECT_EQ(error["code"], "CANCELLED");
  EXPECT_EQ(error["messageId"], "pending_work.shut_down_before_answered");
  EXPECT_EQ(error["message"], "The core shut down before query.printer_status had its answer.");
  EXPECT_EQ(error["hint"], "Re-run the command once Kelvo is running again.");
  EXPECT_EQ(core->finish(30s), 0) << core->err();
}

// A printers file that cannot be written: under /proc nothing can be created, even by root.
class PrintersThatCannotBeSaved : public CoreSession {
protected:
  void SetUp() override {
    start(printers_core_binary(), {{"KELVO_PRINTERS", "/proc/kelvo-test/printers.json"}});
    ok("doc.new");
  }
};

TEST_F(PrintersThatCannotBeSaved, TheChangeIsRefusedAndNothingIsKept) {
  const json error = error_of("core.set_printer", {{"name", "Workshop MK4"}, {"kind", "octoprint"},
                                                   {"host", "127.0.0.1"}, {"key", "K1"}});
  EXPECT_EQ(error["code"], "FILE_LOCKED");
  EXPECT_EQ(error["messageId"], "printer_store.not_saved");
  EXPECT_EQ(error["hint"], "Nothing was changed. Check that the folder is writable, then try again.");
  EXPECT_EQ(result_of("query.printers")["printers"], json::array());
}

}  // namespace
}  // namespace kelvo
