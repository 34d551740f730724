// A sliced file sent to a Bambu printer: the FTP dialogue over implicit TLS against a scripted
// server reached through a dialer that maps port 990 (which no test may bind) onto it, each step's
// failure, and the start request over MQTT.
#include <gtest/gtest.h>

#include <map>

#include "base/platform.hpp"
#include "fake_broker.hpp"
#include "fake_ftps.hpp"
#include "net/ftps.hpp"
#include "port_mapping_dialer.hpp"
#include "print/bambu_send.hpp"
#include "test_support.hpp"
#include "tls_test_server.hpp"

namespace kelvo::print {
namespace {

using kelvo::test::TestCertificate;
using kelvo::test::TlsPeer;

using test::access_code;
using test::serial;

using kelvo::test::PortMappingDialer;
using test::FakeFtps;
using test::FtpLog;
using test::FtpScript;

// Runs send_to_bambu and start_bambu_print against scripted loopback servers and compares both
// ends of the exchange. The fixture makes a printer certificate and a target pinned to its
// SHA-256. An upload test builds a FakeFtps with a certificate, gives its port to a
// PortMappingDialer and sends through that dialer; a start test puts a FakeBroker's port into the
// target instead. Checks then read the BambuSent result (flags, status, message id and arguments)
// and the server's log of what arrived. File names, cache paths and payload escaping are checked
// last, with no server.
class BambuSendTest : public ::testing::Test {
protected:
  // Only the MQTT port varies, because the upload dials 990 whatever the target holds; a test
  // without a broker keeps the default. The pin is taken from `printer`, so a server built with
  // another certificate must be turned away by this target.
  BambuTarget target(int mqtt_port = 8883) const {
    BambuTarget t;
    t.name = "Bambu X1";
    t.host = "127.0.0.1";
    t.mqttPort = mqtt_port;
    t.accessCode = platform::SecretText(access_code);
    t.certificate = PrinterCertificate{printer.sha256(), serial, serial};
    return t;
  }

  kelvo::test::TempDir folder;
  // OpenSSL reads its default roots from these two variables. Both name paths inside the new
  // folder that nothing here creates, so no root installed on the machine can influence a result.
  // `folder` has to stay declared above them, since members are initialised in declaration order.
  kelvo::test::ScopedEnv cert_file{"SSL_CERT_FILE", (folder / "none.pem").string()};
  kelvo::test::ScopedEnv cert_dir{"SSL_CERT_DIR", (folder / "none").string()};
  TestCertificate printer = TestCertificate::self_signed(serial);
};

TEST_F(BambuSendTest, UploadsIntoTheCacheFolderOverAResumedDataConnection) {
  // A TLS record carries at most 16 KiB, so 100 KiB needs at least seven. Random bytes make a
  // lost, repeated or swapped piece show up when the log is compared with `contents`.
  std::string contents(100 * 1024, '\0');
  platform::fill_random(contents.data(), contents.size());
  FakeFtps ftp(printer, {});
  PortMappingDialer dialer(ftp.port());
  const BambuSent sent = send_to_bambu(dialer, target(), "hub.gcode.3mf", contents, false, 5);
  EXPECT_TRUE(sent.sent);
  // The status is the reply that ended the transfer, even though QUIT goes out after it.
  EXPECT_EQ(sent.status, 226);
  // The address shows the port that was asked for, not the one the dialer mapped it to.
  EXPECT_EQ(sent.address, "127.0.0.1:990");
  EXPECT_FALSE(sent.startAnswered);
  EXPECT_FALSE(sent.started);
  EXPECT_EQ(sent.message.message_id, "bambu_send.waiting");
  EXPECT_EQ(sent.message.message,
            "Sent hub.gcode.3mf to Bambu X1. It is waiting in the cache folder on its storage for you to start it from "
            "the printer's screen.");
  const FtpLog& log = ftp.log();
  EXPECT_EQ(log.commands, (std::vector<std::string>{"USER bblp", "PASS " + access_code, "PBSZ 0", "PROT P", "TYPE I",
                                                    "PASV", "STOR /cache/hub.gcode.3mf", "QUIT"}));
  // STOR has to go out before the TLS hello on the data connection. A server that begins that
  // handshake only after reading STOR would otherwise leave both sides waiting for each other.
  EXPECT_TRUE(log.stor_before_hello);
  // The passive reply named 127.0.0.2; the data went to the host the control connection reached.
  ASSERT_EQ(dialer.dialled.size(), 2u);
  EXPECT_EQ(dialer.dialled[0], "127.0.0.1:990");
  // Ten characters cover the host and the colon, so the check does not depend on the passive port.
  EXPECT_EQ(dialer.dialled[1].substr(0, 10), "127.0.0.1:");
  EXPECT_TRUE(log.data_reused);
  EXPECT_EQ(log.data, contents);
}

TEST_F(BambuSendTest, EachFailingStepIsOneSentenceAndTheFileStaysHere) {
  // `script` overrides single replies, keyed by the command's verb, or by `greeting` and `end` for
  // the replies that follow no command of their own. With nothing overridden the upload succeeds,
  // so each row shows the effect of one change.
  struct Case {
    const char* what;
    FtpScript script;
    const char* id;
    std::map<std::string, std::string> args;  // those the case is about
    bool sent;
    // Empty means that no reply arrived at all; 0 means that a line arrived but held no code.
    std::optional<int> status;
    std::string code = access_code;
    // Goes to the dialer. When false, the data connection does not resume the control's TLS
    // session, and the server answers 425 just as it does when the connection is dropped.
    bool resume = true;
  } cases[] = {
      {"a greeting of 421", {.replies = {{"greeting", "421 Too many connections."}}}, "bambu_send.step_answered",
       {{"step", "connection"}, {"reply", "421 Too many connections."}}, false, 421},
      {"no greeting in time", {.silent = true}, "bambu_send.step_unanswered",
       {{"step", "connection"}, {"failure", "it did not answer in time"}}, false, std::nullopt},
      {"PASS refused", {.replies = {{"PASS", "530 Login incorrect."}}}, "bambu_send.code_refused",
       {{"reply", "530 Login incorrect."}}, false, 530},
      {"USER refused", {.replies = {{"USER", "530 Permission denied."}}}, "bambu_send.code_refused",
       {{"reply", "530 Permission denied."}}, false, 530},
      {"PASS asking for an account", {.replies = {{"PASS", "332 Need account for login."}}}, "bambu_send.step_answered",
       {{"step", "access_code"}, {"command", "the access code"}}, false, 332},
      {"a line without a code", {.replies = {{"PBSZ", "what?"}}}, "bambu_send.step_answered",
       {{"step", "command"}, {"command", "PBSZ 0"}, {"reply", "0 what?"}}, false, 0},
      {"a passive port out of range", {.replies = {{"PASV", "227 Entering Passive Mode (127,0,0,1,256,1)."}}},
       "bambu_send.step_answered", {{"step", "command"}, {"command", "PASV"}}, false, 227},
      {"STOR refused", {.replies = {{"STOR", "553 Could not create file."}}}, "bambu_send.step_answered",
       {{"command", "STOR /cache/hub.gcode.3mf"}, {"reply", "553 Could not create file."}}, false, 553},
      {"no data connection", {.drop_data = true}, "bambu_send.no_data_connection",
       {{"said", "yes"}, {"reply", "425 Can't open data connection."}, {"host", "127.0.0.1"}}, false, 425},
      {"a data connection that does not resume the control's session", FtpScript{}, "bambu_send.no_data_connection",
       {{"said", "yes"}, {"reply", "425 Can't open data connection."}}, false, 425, access_code, false},
      {"the end answered 250", {.replies = {{"end", "250 Done."}}}, "bambu_send.waiting", {}, true, 250},
      {"logged in by USER alone, in a reply of several lines",
       {.replies = {{"USER", "230-Welcome\r\n230 Login successful."}}}, "bambu_send.waiting", {}, true, 226},
      // A line break would end PASS early and send the rest as a command of its own.
      {"an access code holding a line break", FtpScript{}, "bambu_send.step_unanswered",
       {{"step", "access_code"}, {"failure", "it holds a line break, so it was not sent"}}, false, 331,
       "1234\r\nDELE x"},
  };
  // A 530 to either USER or PASS reads as a refused code, while 332 to PASS is only an unexpected
  // answer. The PASV row fails despite its good 227, because 256 does not fit in the byte that
  // forms the port's upper half. At the end of a transfer 250 counts as success just like 226.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFtps ftp(printer, c.script);
    PortMappingDialer dialer(ftp.port(), c.resume);
    BambuTarget printer_target = target();
    printer_target.accessCode = platform::SecretText(c.code);
    const BambuSent sent = send_to_bambu(dialer, printer_target, "hub.gcode.3mf", "G1 X0\n", false, 1);
    EXPECT_EQ(sent.message.message_id, c.id);
    // Only the arguments a row lists are compared, so a row with an empty map checks none of them.
    for (const auto& [name, value] : c.args) EXPECT_EQ(message_arguments_json(sent.message.message_args)[name], value) << name;
    EXPECT_EQ(sent.sent, c.sent);
    EXPECT_EQ(sent.status, c.status);
    if (!c.sent) {
      // Whichever step failed, the sentence must tell the user that the file has not left the
      // computer.
      EXPECT_NE(sent.message.message.find("The file is still on this computer."), std::string::npos);
    }
    // The step that sends the access code is named, never the code.
    EXPECT_EQ(sent.message.message.find(c.code), std::string::npos);
    EXPECT_EQ(dump_json(message_arguments_json(sent.message.message_args)).find(c.code), std::string::npos);
    // The row is recognised by words in `what`, so the two must change together.
    if (std::string_view(c.what).find("USER alone") != std::string_view::npos) {
      // A 230 to USER means the login is complete, so the second command is already PBSZ. It also
      // shows that the reply was read to its last line: `230-` opens a reply of several lines and
      // `230 ` closes it.
      EXPECT_EQ(ftp.log().commands[1], "PBSZ 0");  // no PASS
    }
    if (c.code != access_code) {
      // The code is rejected after USER was answered, hence the 331 in that row. Neither PASS nor
      // the DELE behind the line break may reach the server.
      EXPECT_EQ(ftp.log().commands, std::vector<std::string>{"USER bblp"});
    }
  }
}

TEST_F(BambuSendTest, ACertificateThatIsNotThePinStopsTheUploadBeforeAWord) {
  // Made from the same serial as the real certificate, so a comparison of names would accept it;
  // only the fingerprint tells the two apart.
  const TestCertificate impostor = TestCertificate::self_signed(serial);
  FakeFtps ftp(impostor, {});
  PortMappingDialer dialer(ftp.port());
  const BambuSent sent = send_to_bambu(dialer, target(), "hub.gcode.3mf", "G1 X0\n", true, 2);
  EXPECT_FALSE(sent.sent);
  EXPECT_EQ(sent.message.message_id, "bambu_send.stopped");
  // The reason is a message nested in the arguments, with an id of its own below the general
  // `stopped`.
  EXPECT_EQ(message_arguments_json(sent.message.message_args)["stop"]["messageId"], "bambu_send.certificate.changed");
  EXPECT_EQ(sent.message.message.substr(0, 47), "Bambu X1 answered at 127.0.0.1:990 with a diffe");
  // The pin is checked before USER, so a server with the wrong certificate never sees the access
  // code.
  EXPECT_TRUE(ftp.log().commands.empty());
}

// Calls start_bambu_print directly, without an upload. An answer counts when its command is
// project_file, it has a result, and its sequence id, if it has one, is 1 as a string or a number.
// Other reports are passed over, and if nothing else comes the start is unanswered.
TEST_F(BambuSendTest, TheStartRequestWaitsForTheAnswerToItsOwnRequest) {
  auto answer = [&](const std::string& print) { return test::report_packet(serial, R"({"print":)" + print + "}"); };
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    const char* id;
    // Separate from `started`: a result of `fail` is an answer, but nothing was started.
    bool answered;
    bool started;
  } cases[] = {
      {"success, in capitals", {answer(R"({"command":"project_file","sequence_id":"1","result":"SUCCESS"})")},
       "printer_send_detail.started", true, true},
      {"fail", {answer(R"({"command":"project_file","sequence_id":"1","result":"fail"})")}, "bambu_send.start.could_not",
       true, false},
      {"a number for a sequence id, and none",
       {answer(R"({"command":"project_file","sequence_id":1,"result":"failed"})")}, "bambu_send.start.could_not", true,
       false},
      {"without a sequence id", {answer(R"({"command":"project_file","result":"success"})")},
       "printer_send_detail.started", true, true},
      {"answers to other requests only",
       {answer(R"({"command":"project_file","sequence_id":"2","result":"success"})"),
        answer(R"({"command":"push_status","sequence_id":"1","result":"success"})"),
        answer(R"({"command":"project_file","sequence_id":"1"})")},
       "bambu_send.start.unanswered", false, false},
      {"a code refused", {}, "bambu_send.start.code_refused", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool refuse = std::string_view(c.id) == "bambu_send.start.code_refused";
    // Return code 4 in an MQTT 3.1.1 CONNACK means a bad user name or password, which is how the
    // broker refuses the access code.
    test::FakeBroker broker(printer, {.connack = refuse ? 4 : 0, .after_request = c.answers});
    net::ContextDialer dialer;
    BambuSent sent;
    // Stands in for a finished upload. The start only adds to this result, so `sent` must still be
    // true afterwards, even when the start fails.
    sent.sent = true;
    start_bambu_print(dialer, target(broker.port()), "hub.GCODE.3MF", 1, sent);
    EXPECT_EQ(sent.message.message_id, c.id);
    EXPECT_EQ(sent.startAnswered, c.answered);
    EXPECT_EQ(sent.started, c.started);
    EXPECT_TRUE(sent.sent);
    // A refused login ends before any request is published, so there is no third packet to read.
    if (refuse) continue;
    const test::BrokerLog& log = broker.log();
    ASSERT_GE(log.packets.size(), 3u);
    // The ending is removed from subtask_name whatever its case, giving `hub`, while the url keeps
    // the name exactly as it was sent.
    EXPECT_EQ(net::parse_publish(log.packets[2])->payload,
              R"({"print":{"sequence_id":"1","command":"project_file","param":"Metadata/plate_1.gcode",)"
              R"("url":"file:///sdcard/cache/hub.GCODE.3MF","subtask_name":"hub","project_id":"0","profile_id":"0",)"
              R"("task_id":"0","subtask_id":"0"}})");
  }
}

TEST_F(BambuSendTest, AnUploadThenAStartOverOneDialer) {
  FakeFtps ftp(printer, {});
  test::FakeBroker broker(printer, {.after_request = {test::report_packet(
                                        serial, R"({"print":{"command":"project_file","result":"success"}})")}});
  // Only the FTP port is given to the dialer, so the broker's port from the target has to pass
  // through it unchanged.
  PortMappingDialer dialer(ftp.port());
  const BambuSent sent = send_to_bambu(dialer, target(broker.port()), "hub.gcode.3mf", "G1 X0\n", true, 2);
  EXPECT_TRUE(sent.sent);
  EXPECT_TRUE(sent.started);
  EXPECT_EQ(sent.address, "127.0.0.1:990");  // the upload's, whatever the start request reached
  EXPECT_EQ(sent.message.message, "Sent hub.gcode.3mf to Bambu X1, and it started printing.");
}

TEST(BambuFileName, OnlyASlicedProjectWithAPlainNameIsSent) {
  struct Case {
    const char* name;
    // Empty when the name is accepted, otherwise the full sentence shown to the user.
    std::optional<std::string> refusal;
  } cases[] = {
      {"hub.gcode.3mf", std::nullopt},
      {"HUB.GCODE.3MF", std::nullopt},
      {"gcode.3mf", "X1 is a Bambu printer, which prints .gcode.3mf files (Bambu Studio and OrcaSlicer write them), "
                    "and gcode.3mf is not one."},
      {"hub.gcode", "X1 is a Bambu printer, which prints .gcode.3mf files (Bambu Studio and OrcaSlicer write them), and "
                    "hub.gcode is not one."},
      {"a/hub.gcode.3mf", "a/hub.gcode.3mf cannot be sent to a Bambu printer: its name holds a line break or a slash, "
                          "which would end the command that stores it."},
      {"a\\hub.gcode.3mf", "a\\hub.gcode.3mf cannot be sent to a Bambu printer: its name holds a line break or a "
                           "slash, which would end the command that stores it."},
      {"a\r\nDELE x.gcode.3mf", "a\r\nDELE x.gcode.3mf cannot be sent to a Bambu printer: its name holds a line break "
                                "or a slash, which would end the command that stores it."},
      {"a/hub.gcode", "X1 is a Bambu printer, which prints .gcode.3mf files (Bambu Studio and OrcaSlicer write them), "
                      "and a/hub.gcode is not one."},  // the ending is looked at first
  };
  // The ending matches in any case but needs something in front of it, so `gcode.3mf` alone is
  // refused. Slashes, backslashes and line breaks are refused because the name becomes part of the
  // STOR command line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_bambu_file_name("X1", c.name), c.refusal);
  }
  EXPECT_EQ(cache_path("hub.gcode.3mf"), "/cache/hub.gcode.3mf");
  // Quotes in a name must be escaped or they would end the JSON string. This name lacks the full
  // `.gcode.3mf` ending, so nothing is cut from it.
  EXPECT_NE(print_request_payload("plate \"1\".3mf", "1").find(R"("subtask_name":"plate \"1\".3mf")"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::print
