// A Bambu printer's status over MQTT on TLS: the certificate check before anything is sent, the
// exchange against a scripted broker for every outcome, and the same query through Debian's real
// mosquitto broker.
#include <gtest/gtest.h>

#include "base/platform.hpp"
#include "fake_broker.hpp"
#include "status_exchange_checks.hpp"
#include "print/bambu_link.hpp"
#include "print/bambu_send.hpp"
#include "kelvo/messages.hpp"
#include "test_support.hpp"
#include "tls_test_server.hpp"

namespace kelvo::print {
namespace {

using kelvo::test::TestCertificate;
using test::BrokerScript;
using test::FakeBroker;
using test::report_packet;

using test::access_code;
using test::serial;

// Checks the printer connection from the certificate verdict up to the sentence shown to the user.
// Pure parts, such as judging a certificate, parsing a report or building a target from a stored
// record, run on tables without a network. The rest open real TLS connections on the loopback
// address, to a scripted broker that plays each outcome or to a real one with a client acting as
// the printer. This helper builds the target for those, pinned to the certificate it is given;
// passing another certificate than the broker shows is how a mismatch is staged.
BambuTarget target_for(const TestCertificate& pinned, int port, std::string name = "Bambu X1") {
  BambuTarget target;
  target.name = std::move(name);
  target.host = "127.0.0.1";
  target.mqttPort = port;
  target.accessCode = platform::SecretText(access_code);
  target.certificate = PrinterCertificate{pinned.sha256(), serial, serial};
  return target;
}

// The machine's trust store decides nothing: a test puts in it what it needs.
class BambuTest : public ::testing::Test {
protected:
  // Must stay the first member: members are built in declaration order, and the two environment
  // settings below take their paths from this folder.
  kelvo::test::TempDir folder;
  // The variable points at the file before it exists. Tests that connect write it first, and an
  // empty file means that no authority is trusted.
  kelvo::test::ScopedEnv cert_file{"SSL_CERT_FILE", (folder / "trust.pem").string()};
  kelvo::test::ScopedEnv cert_dir{"SSL_CERT_DIR", (folder / "none").string()};
  // A new self-signed certificate for each test, which the scripted broker shows and the targets
  // are pinned to.
  TestCertificate printer = TestCertificate::self_signed(serial);
};

TEST(BambuCertificate, TheFirstVerdictThatAppliesDecides) {
  BambuTarget target;
  target.name = "X1";
  target.host = "192.168.1.40";
  target.certificate = PrinterCertificate{std::string(64, 'a'), serial, serial};
  // Matches the pin by fingerprint while carrying a different serial, to show that the serial
  // plays no part in the match.
  const net::PeerCertificate pinned{std::string(64, 'a'), "another serial", "", false};
  // The rows fix the order of the checks. An issuer this computer trusts is refused first, even if
  // the fingerprint matches or nothing is pinned. A certificate without a serial is refused next,
  // again in spite of a matching fingerprint. Only then is the pin compared, with separate answers
  // for a different one and for none.
  struct Case {
    const char* what;
    net::PeerCertificate shown;
    bool pin;
    const char* id;  // empty: passes
  } cases[] = {
      {"the pinned fingerprint, whatever its serial", pinned, true, ""},
      {"another fingerprint", {std::string(64, 'b'), serial, serial, false}, true, "bambu_send.certificate.changed"},
      {"no pin yet", pinned, false, "bambu_send.certificate.not_pinned"},
      {"no serial, even when pinned", {std::string(64, 'a'), "", "", false}, true, "bambu_send.certificate.no_serial"},
      {"issued by an authority this computer trusts, even when it matches",
       {std::string(64, 'a'), serial, "Scanner CA", true}, true, "bambu_send.certificate.inspected"},
      {"trusted and unpinned", {std::string(64, 'a'), "", "", true}, false, "bambu_send.certificate.inspected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each row so that the pin is there only when the row asks for it; a copy of
    // the target above would always carry one.
    BambuTarget judged;
    judged.name = target.name;
    judged.host = target.host;
    if (c.pin) judged.certificate = target.certificate;
    const IdentifiedSentences refusal = check_bambu_certificate(judged, "192.168.1.40:8883", c.shown);
    EXPECT_EQ(refusal.message_id, c.id);
    // The id and the text go together: a pass leaves both empty, and a refusal fills both.
    EXPECT_EQ(refusal.message.empty(), std::string_view(c.id).empty());
  }
  const IdentifiedSentences changed =
      check_bambu_certificate(target, "192.168.1.40:8883", {std::string(64, 'b'), "01P00A000000002", "x", false});
  // The new fingerprint is spelled out in full because the user has to hand it back to trust the
  // replacement. Both serials appear so that a swapped printer can be recognised.
  EXPECT_EQ(changed.message,
            "X1 answered at 192.168.1.40:8883 with a different certificate from the one it was saved with (serial "
            "01P00A000000002 now, 01P00A000000001 before), so Kelvo did not send it the access code. If you replaced the "
            "printer or updated its firmware, trust the new one with core.set_printer and certificate \"" +
                std::string(64, 'b') + "\"; otherwise something else is answering at that address.");
  const IdentifiedSentences inspected =
      check_bambu_certificate(target, "192.168.1.40:8883", {std::string(64, 'a'), serial, "Scanner CA", true});
  EXPECT_EQ(inspected.message,
            "X1 answered at 192.168.1.40:8883, but the certificate it showed was issued by \"Scanner CA\" rather than by "
            "the printer: a program on this computer - usually an antivirus's HTTPS or web scanning - is inspecting the "
            "connection, and Kelvo will not send the printer's access code through it. Exclude 192.168.1.40 from that "
            "program's HTTPS scanning, then send again.");
  // With no issuer name to quote, the refusal still applies and its arguments say so, which lets
  // the wording do without a name.
  EXPECT_EQ(message_arguments_json(check_bambu_certificate(target, "a:1", {std::string(64, 'a'), serial, "", true}).message_args)["named"], "no");
}

TEST(BambuReport, GcodeStatesMapToTheCommonStates) {
  // Remaining time arrives in minutes and is stored in seconds, 12 becoming 720 and 1.5 becoming
  // 90. It is kept while printing or paused and dropped while busy. An empty subtask name gives
  // way to the file name, and an idle printer has no job even if it still names one. States are
  // matched by case, so "idle" is unknown. A percentage sent as text is ignored, and a missing or
  // non-text state yields no report at all.
  struct Case {
    std::string payload;
    std::optional<std::string> state;  // none: no report
    std::optional<std::string> file;
    std::optional<double> progress;
    std::optional<double> seconds_left;
  } cases[] = {
      {R"({"print":{"gcode_state":"RUNNING","subtask_name":"benchy","mc_percent":41.6,"mc_remaining_time":12}})",
       "printing", "benchy", 41.6, 720},
      {R"({"print":{"gcode_state":"PAUSE","gcode_file":"a.gcode","mc_remaining_time":1.5}})", "paused", "a.gcode", {}, 90},
      {R"({"print":{"gcode_state":"PREPARE","subtask_name":"","gcode_file":"b.3mf","mc_remaining_time":12}})", "busy",
       "b.3mf", {}, {}},
      {R"({"print":{"gcode_state":"IDLE","subtask_name":"benchy"}})", "idle", {}, {}, {}},
      {R"({"print":{"gcode_state":"idle"}})", "unknown", {}, {}, {}},
      {R"({"print":{"gcode_state":"FINISH","subtask_name":"x","mc_percent":"100"}})", "finished", "x", {}, {}},
      {R"({"print":{"gcode_state":"FAILED"}})", "error", {}, {}, {}},
      {R"({"print":{"gcode_state":"SLICING"}})", "busy", {}, {}, {}},
      {R"({"print":{"mc_percent":10}})", {}, {}, {}, {}},
      {R"({"print":{"gcode_state":4}})", {}, {}, {}, {}},
      {R"({"info":{}})", {}, {}, {}, {}},
      {"not json", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::optional<PrinterStatusReport> report = parse_print_report(c.payload);
    // Stops the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(report.has_value(), c.state.has_value());
    if (!report) continue;
    EXPECT_EQ(report->state, *c.state);
    ASSERT_EQ(report->job.has_value(), c.file.has_value());
    if (!report->job) continue;
    EXPECT_EQ(report->job->file, c.file);
    EXPECT_EQ(report->job->progress, c.progress);
    EXPECT_EQ(report->job->secondsLeft, c.seconds_left);
    // These reports carry no elapsed time, so the field must stay unset instead of showing a zero.
    EXPECT_FALSE(report->job->secondsPrinting);
  }
}

TEST_F(BambuTest, StatusQueryReadsTheFirstReportThatCarriesAState) {
  kelvo::test::write_text(folder / "trust.pem", "");
  // The report at QoS 1, its packet identifier before the payload, and split over two writes.
  const std::string topic = report_topic(serial);
  // 0x32 is a PUBLISH at QoS 1. The topic is preceded by its length in two bytes, high byte first,
  // and the zero high byte holds only while the topic is shorter than 256 characters. The packet
  // identifier is built with an explicit length of 2, because its first byte is zero and would
  // otherwise end the string at once.
  const std::string qos1 = net::mqtt_packet(
      0x32, std::string{'\0', static_cast<char>(topic.size())} + topic + std::string("\x00\x07", 2) +
                R"({"print":{"gcode_state":"RUNNING","subtask_name":"benchy","mc_percent":41.6,"mc_remaining_time":12}})");
  // The query has to pass over three packets before the right one: a subscription acknowledgement,
  // an idle report on another device's topic, and a report with progress but no state. Taking any
  // of them as the answer would give "idle" or nothing. The real report then comes in two writes
  // cut after 20 bytes, so the reader must keep a partial packet until the rest arrives.
  FakeBroker broker(printer, {.connack = 0,
                              .after_request = {std::string{'\x90', '\x03', '\x00', '\x01', '\x00'},
                                                net::mqtt_publish_packet("device/other/report", R"({"print":{"gcode_state":"IDLE"}})"),
                                                report_packet(serial, R"({"print":{"mc_percent":3}})"),
                                                qos1.substr(0, 20), qos1.substr(20)}});
  net::ContextDialer dialer;
  const BambuStatus status = query_bambu_status(dialer, target_for(printer, broker.port()), 5);
  EXPECT_TRUE(status.reachable);
  EXPECT_TRUE(status.keyAccepted);
  // Two flags, because a refused code and a code never judged are different answers; keyAccepted
  // means something only when this one is true.
  EXPECT_TRUE(status.keyAcceptedKnown);
  EXPECT_EQ(status.address, "127.0.0.1:" + std::to_string(broker.port()));
  ASSERT_TRUE(status.report);
  EXPECT_EQ(status.report->state, "printing");
  // The printer's own word is kept beside the common state it was mapped to.
  EXPECT_EQ(status.report->printerState, "RUNNING");
  ASSERT_TRUE(status.report->job);
  EXPECT_EQ(status.report->job->file, "benchy");
  EXPECT_EQ(status.report->job->progress, 41.6);
  EXPECT_EQ(status.report->job->secondsLeft, 720);
  EXPECT_EQ(status.message.message_id, "printer_job.status");
  // The sentence rounds 41.6 to 42, while the report above keeps the exact figure.
  EXPECT_EQ(status.message.message, "Bambu X1 is printing - benchy, 42% done.");

  test::expect_status_exchange(broker.log(), access_code);
}

TEST_F(BambuTest, EveryOutcomeOfTheStatusQueryIsOneSentence) {
  kelvo::test::write_text(folder / "trust.pem", "");
  // The code counts as judged only once a CONNACK has arrived: 5 refuses it and 0 accepts it, even
  // if no report follows. With silence, a closed connection or a wrong certificate the verdict
  // stays unknown. The failure text is compared only in rows that give one.
  struct Case {
    const char* what;
    BrokerScript script;
    bool pinned_to_another;
    const char* id;
    bool known;
    bool accepted;
    std::string failure;
  } cases[] = {
      {"an access code refused", {.connack = 5}, false, "bambu_status.code_refused", true, false, ""},
      {"no CONNACK in time", {.connack = std::nullopt}, false, "bambu_status.request_not_taken", false, false,
       "it did not answer in time"},
      {"closed after the CONNECT", {.close_after_connect = true}, false, "bambu_status.request_not_taken", false, false,
       "it closed the connection"},
      {"no report in time", {.connack = 0}, false, "bambu_status.no_report", true, true, "it did not answer in time"},
      {"another certificate", {}, true, "bambu_send.certificate.changed", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBroker broker(printer, c.script);
    // Has the same serial as the printer's certificate but its own key, so only the fingerprint
    // can tell them apart.
    const TestCertificate other = TestCertificate::self_signed(serial);
    net::ContextDialer dialer;
    const BambuStatus status = query_bambu_status(dialer, target_for(c.pinned_to_another ? other : printer, broker.port()), 1);
    // Holds for every row, the wrong certificate included: something answered the TLS connection,
    // and that is all this flag says.
    EXPECT_TRUE(status.reachable);
    EXPECT_EQ(status.message.message_id, c.id);
    EXPECT_EQ(status.keyAcceptedKnown, c.known);
    EXPECT_EQ(status.keyAccepted, c.accepted);
    if (!c.failure.empty()) {
      EXPECT_EQ(message_arguments_json(status.message.message_args)["failure"], c.failure);
    }
    // The arguments travel with the message, so the access code must not turn up in them under any
    // outcome.
    EXPECT_EQ(dump_json(message_arguments_json(status.message.message_args)).find(access_code), std::string::npos);
    if (c.pinned_to_another) {
      EXPECT_EQ(broker.log().bytes, 0u);  // not even the CONNECT
    }
  }
  FakeBroker refused(printer, {.connack = 5});
  net::ContextDialer dialer;
  // The MQTT return code is passed on in the sentence, followed by what the user can do about it.
  EXPECT_EQ(query_bambu_status(dialer, target_for(printer, refused.port()), 1).message.message,
            "Bambu X1 refused its access code (MQTT code 5). Send the access code its screen shows (in its LAN "
            "settings) with core.set_printer.");

  // Nothing accepts connections at this port, so the failure comes before any certificate is seen,
  // and the message speaks of the connection and not of the code.
  kelvo::test::RefusingPort nobody;
  const BambuStatus unreachable = query_bambu_status(dialer, target_for(printer, nobody.port()), 1);
  EXPECT_FALSE(unreachable.reachable);
  EXPECT_EQ(unreachable.message.message,
            "Bambu X1 did not complete a secure connection at 127.0.0.1:" + std::to_string(nobody.port()) +
                " (the connection was refused or there is no route to it). Check that it is switched on, on this "
                "network and in LAN mode, and that the host is right.");
}

// A stored Bambu printer pinned to `sha256`, its access code kept in `store`.
PrinterRecord keyed_printer(platform::CredentialStore& store, const std::string& sha256) {
  // Storing returns an empty text on success. The entry's name is a prefix plus the record's
  // keyRef, so the prefix here must be the one the tests later pass in; with another, the lookup
  // would find no code.
  EXPECT_TRUE(store.store("Kelvo/printer/" + std::string(32, 'a'), access_code).empty());
  PrinterRecord printer;
  printer.name = "Bambu X1";
  printer.kind = "bambu";
  printer.keyRef = std::string(32, 'a');
  printer.certificate = PrinterCertificate{sha256, serial, serial};
  return printer;
}

TEST(BambuTarget, IsTheRecordsHostAndPortsItsPinAndTheCodeKeptNow) {
  std::unique_ptr<platform::CredentialStore> store = platform::memory_credential_store();
  PrinterRecord printer = keyed_printer(*store, std::string(64, 'c'));
  // Without a port in the host the MQTT default 8883 applies. A port that is given replaces it,
  // and the brackets around an IPv6 address are removed, so [::1]:9000 becomes host ::1 and port
  // 9000.
  struct Case {
    const char* host;
    const char* target_host;
    int port;
  } cases[] = {{"192.168.1.40", "192.168.1.40", 8883}, {"192.168.1.40:8884", "192.168.1.40", 8884}, {"[::1]:9000", "::1", 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    printer.host = c.host;
    const BambuTarget target = bambu_target_for(*store, "Kelvo/printer/", printer);
    EXPECT_EQ(target.name, "Bambu X1");
    EXPECT_EQ(target.host, c.target_host);
    EXPECT_EQ(target.mqttPort, c.port);
    // A port in the host moves MQTT only; the file transfer port is 990 in every case.
    EXPECT_EQ(target.ftpPort, 990);
    EXPECT_EQ(target.accessCode.bytes(), access_code);
    ASSERT_TRUE(target.certificate);
    EXPECT_EQ(target.certificate->sha256, std::string(64, 'c'));
  }
  // The code is looked up again on each call and is not kept in the record. Once the entry is
  // gone, the target is still built but holds an empty code.
  store->remove("Kelvo/printer/" + std::string(32, 'a'));
  EXPECT_EQ(bambu_target_for(*store, "Kelvo/printer/", printer).accessCode.bytes(), "");
}

TEST_F(BambuTest, TheStatusSaysWhatCameBackWhateverHappened) {
  kelvo::test::write_text(folder / "trust.pem", "");
  std::unique_ptr<platform::CredentialStore> store = platform::memory_credential_store();
  // The local record hides the fixture's certificate of the same name, which is why the
  // certificate is reached through this-> here and below.
  PrinterRecord printer = keyed_printer(*store, this->printer.sha256());

  // A printer busy before it names a file: printing, with no job to show.
  FakeBroker broker(this->printer, {.after_request = {report_packet(serial, R"({"print":{"gcode_state":"RUNNING"}})")}});
  // The port is known only once the broker is running, so the host is filled in afterwards. It
  // goes in as one string, which also takes the splitting of host and port through a real
  // connection.
  printer.host = "127.0.0.1:" + std::to_string(broker.port());
  net::ContextDialer dialer;
  const BambuStatus printing = ask_bambu_status(*store, "Kelvo/printer/", printer, dialer, 5);
  EXPECT_EQ(printing.address, printer.host);
  EXPECT_TRUE(printing.reachable);
  EXPECT_TRUE(printing.keyAcceptedKnown && printing.keyAccepted);
  ASSERT_TRUE(printing.report);
  EXPECT_EQ(printing.report->state, "printing");
  EXPECT_EQ(printing.report->printerState, "RUNNING");
  // A state without a file name gives no job, and the sentence leaves out the file and the
  // percentage instead of showing blanks.
  EXPECT_FALSE(printing.report->job);
  EXPECT_EQ(printing.message.message, "Bambu X1 is printing.");
  EXPECT_EQ(printing.message.message_id, "printer_job.status");
  // The whole object is compared, so an added argument fails as well. The absent job is stated as
  // "none" and not left out.
  EXPECT_EQ(message_arguments_json(printing.message.message_args),
            (json{{"name", "Bambu X1"}, {"state", "printing"}, {"printerState", "RUNNING"}, {"job", "none"}}));

  kelvo::test::RefusingPort nobody;
  printer.host = "127.0.0.1:" + std::to_string(nobody.port());
  const BambuStatus unreachable = ask_bambu_status(*store, "Kelvo/printer/", printer, dialer, 1);
  EXPECT_FALSE(unreachable.reachable);
  // The code was never sent, so nothing may be claimed about it, and there is no report either.
  EXPECT_FALSE(unreachable.keyAcceptedKnown);
  EXPECT_FALSE(unreachable.report);
  EXPECT_EQ(unreachable.message.message_id, "bambu_status.no_secure_connection");
}

TEST_F(BambuTest, ARealBrokerCarriesTheStatusQueryAndTheStartRequest) {
  kelvo::test::write_text(folder / "trust.pem", "");
  // A machine without it fails here rather than passing untested: scripts/setup installs it.
  test::MosquittoBroker broker(folder.path(), printer, access_code);
  // Stops here if the broker didn't start and prints its output; otherwise each query below would
  // fail with a less useful message.
  ASSERT_TRUE(broker.up()) << broker.output();
  const int port = broker.port();

  {
    // Plays the printer: a second client on the same broker that answers a request with this fixed
    // reply. It lives only in this block, so it is gone before the next one starts with a
    // different reply.
    test::BrokerPrinter answering(port, serial, access_code, R"({"print":{"gcode_state":"RUNNING","subtask_name":"benchy","mc_percent":41.6,"mc_remaining_time":12}})");
    // Has to hold before the query is sent. A broker passes a message on to the clients subscribed
    // at that moment, so a request sent earlier would get no answer.
    ASSERT_TRUE(answering.subscribed());
    net::ContextDialer dialer;
    const BambuStatus status = query_bambu_status(dialer, target_for(printer, port), 5);
    EXPECT_EQ(status.message.message, "Bambu X1 is printing - benchy, 42% done.") << broker.output();
    EXPECT_EQ(answering.request(), R"({"pushing":{"sequence_id":"1","command":"pushall"}})");
  }
  {
    // The reply repeats sequence number 1, the same one the request carries, as the last check in
    // this block shows.
    test::BrokerPrinter answering(port, serial, access_code, R"({"print":{"command":"project_file","sequence_id":"1","result":"SUCCESS"}})");
    ASSERT_TRUE(answering.subscribed());
    net::ContextDialer dialer;
    BambuSent sent;
    start_bambu_print(dialer, target_for(printer, port), "hub.gcode.3mf", 5, sent);
    // Answered and started are separate results: the first says that a reply came, the second that
    // the reply reported success.
    EXPECT_TRUE(sent.startAnswered);
    EXPECT_TRUE(sent.started);
    EXPECT_EQ(sent.message.message, "Sent hub.gcode.3mf to Bambu X1, and it started printing.");
    EXPECT_EQ(answering.request(), print_request_payload("hub.gcode.3mf", "1"));
  }
  {
    BambuTarget wrong = target_for(printer, port);
    // Only the code is wrong; the certificate still matches. The connection therefore gets past
    // the pin, and the refusal comes from the broker itself, whose return code 5 must reach the
    // message as text.
    wrong.accessCode = platform::SecretText("87654321");
    net::ContextDialer dialer;
    const BambuStatus status = query_bambu_status(dialer, wrong, 5);
    EXPECT_EQ(status.message.message_id, "bambu_status.code_refused");
    EXPECT_EQ(message_arguments_json(status.message.message_args)["code"], "5");  // not authorised
  }
}

}  // namespace
}  // namespace kelvo::print
