// The send of a sliced file: the checks made before anything is written, against printers written
// to a real store file, and the outcomes of a send, each a result object, against a recording HTTP
// printer on 127.0.0.1 and a Bambu upload stood in for at its seam.
#include "print/sliced_send.hpp"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "http_test_server.hpp"
#include "kelvo/messages.hpp"
#include "print/printer_access.hpp"
#include "test_support.hpp"

namespace kelvo::print {
namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared, and that order matters: `folder` must exist
// before `place` and `gcode` take paths from it, and `store` before `place` borrows its raw
// pointer. Each test gets a fresh set, so routes, recorded requests and stored codes never carry
// over from one test to the next.
class SlicedSend : public ::testing::Test {
protected:
  void SetUp() override {
    PrinterFile file;
    // The first three share the recording printer and differ only in kind. X1C has no certificate;
    // P1S has a certificate but no code reference; Keyed has both, so it is the one Bambu entry a
    // send can be prepared for. Gone points at port 1, where no printer answers.
    file.printers = {{"MK4", "octoprint", printer.host(), "", std::nullopt},
                     {"Link", "prusalink", printer.host(), "", std::nullopt},
                     {"Klipper", "moonraker", printer.host(), "", std::nullopt},
                     {"X1C", "bambu", "127.0.0.1:1", "", std::nullopt},
                     {"P1S", "bambu", "[::1]:8884", "", PrinterCertificate{std::string(64, 'a'), "01P", ""}},
                     {"Keyed", "bambu", "10.0.0.9", std::string(32, 'b'), PrinterCertificate{std::string(64, 'c'), "02S", ""}},
                     {"Gone", "octoprint", "127.0.0.1:1", "", std::nullopt}};
    ASSERT_TRUE(save_printers(file, place.printersFile).empty());
    // The id of 32 'b's is the one in Keyed's entry: the printers file holds only this reference,
    // and the code itself is found in the credential store under the name made from the prefix and
    // the id.
    ASSERT_TRUE(store->store(printer_credential_name(place.prefix, std::string(32, 'b')), "12345678").empty());
    test::write_text(gcode, ";LAYER_CHANGE\nG1 Z0.2\n");
  }
  // Returns the refusal for the caller to judge, unlike plan_for, which expects acceptance.
  SendRefusal prepare(std::string_view name, std::string_view file, SendPlan& plan) {
    return prepare_send(place, name, true, 30, file, plan);
  }
  // The file name is chosen to suit the printer's kind, since a Bambu printer refuses plain
  // .gcode. The check does not stop the test: after an unexpected refusal the plan still comes
  // back, with the printer's name in the failure text. The timeout of 10 is what the Bambu test
  // later sees handed to its upload.
  SendPlan plan_for(std::string_view name, bool start = true) {
    SendPlan plan;
    const std::string file = name == "Keyed" ? "hub.gcode.3mf" : "hub.gcode";
    EXPECT_FALSE(prepare_send(place, name, start, 10, file, plan).refused) << name;
    return plan;
  }

  test::TempDir folder;
  test::FakeHttpPrinter printer;
  std::unique_ptr<platform::CredentialStore> store = platform::memory_credential_store();
  PrinterPlace place{folder / "printers.json", store.get(), "Kelvo/printer/"};
  fs::path gcode = folder / "hub.gcode";
};

TEST_F(SlicedSend, APrinterMustBeStoredAndTakeTheFileTheSliceMakes) {
  struct Case {
    std::string printer;
    std::string file;
    // True when the refusal is for a certificate that is not yet stored; such a row leaves
    // `message` empty although it is refused.
    bool certificate = false;
    std::string message;  // empty: accepted
  };
  // Names match by exact case, so "mk4" is not MK4. The two X1C rows fix the order of the checks:
  // with the wrong ending the certificate is not asked for, so the file is judged first. "*" means
  // refused with some message whose words are not compared.
  const std::vector<Case> cases = {
      {"mk4", "hub.gcode", false, "There is no printer called \"mk4\"."},
      {"MK4", "hub.bgcode", false, "MK4 is an OctoPrint printer, which prints .gcode files, and hub.bgcode is not one."},
      {"Link", "hub.bgcode", false, ""},
      {"Klipper", "hub.gcode", false, ""},
      {"X1C", "hub.gcode.3mf", true, ""},
      {"X1C", "hub.gcode", false, "*"},
      {"P1S", "hub.gcode.3mf", false, "P1S has no access code kept, and a Bambu printer takes nothing without one."},
      {"Keyed", "hub.gcode.3mf", false, ""},
  };
  for (const Case& c : cases) {
    SendPlan plan;
    const SendRefusal refusal = prepare(c.printer, c.file, plan);
    SCOPED_TRACE(c.printer + " " + c.file);
    EXPECT_EQ(refusal.certificate, c.certificate);
    // An empty message alone does not mean accepted, because the certificate rows have one too.
    EXPECT_EQ(refusal.refused, c.certificate || !c.message.empty());
    if (c.certificate) EXPECT_EQ(message_arguments_json(refusal.args), json({{"name", c.printer}}));
    if (!c.message.empty() && c.message != "*") EXPECT_EQ(refusal.message, c.message);
    if (!refusal.refused) {
      EXPECT_EQ(plan.printer.name, c.printer);
      EXPECT_EQ(plan.timeoutSeconds, 30);
    }
  }
  SendPlan plan;
  EXPECT_EQ(prepare("mk4", "hub.gcode", plan).hint,
            "This installation has: MK4, Link, Klipper, X1C, P1S, Keyed, Gone. query.printers lists them exactly as "
            "they must be sent, and core.set_printer adds one.");
  // With no path to a printers file the list is empty, which is reported as an unknown printer
  // with "(none)" in the hint.
  const PrinterPlace nowhere{"", store.get(), "Kelvo/printer/"};
  EXPECT_EQ(prepare_send(nowhere, "MK4", true, 300, "hub.gcode", plan).hint,
            "This installation has: (none). query.printers lists them exactly as they must be sent, and "
            "core.set_printer adds one.");
}

TEST_F(SlicedSend, AnHttpSendReportsWhatThePrinterAnswered) {
  printer.route("/api/files/local", {201, R"({"effectivePrint":true})"});
  // Two sources are kept apart here: the sentence follows the request, which did not ask for a
  // start, while `started` follows the answer, which claims one.
  const SendResult waiting = send_sliced_file(place, plan_for("MK4", false), gcode);
  EXPECT_TRUE(waiting.sent);
  EXPECT_EQ(waiting.started, true) << "started reports what the answer said even without start";
  EXPECT_EQ(waiting.detail.message_id, "printer_send_detail.waiting");
  EXPECT_EQ(waiting.detail.message, "Sent hub.gcode to MK4. It is waiting there for you to start it.");

  // The opposite mismatch: a start was asked for and the answer denies it, so the upload counts as
  // taken but not started.
  printer.route("/server/files/upload", {201, R"({"print_started":false})"});
  const SendResult klipper = send_sliced_file(place, plan_for("Klipper"), gcode);
  EXPECT_EQ(klipper.detail.message_id, "printer_send_detail.not_started");
  // Looks at the latest request, so it has to come before the next send. The form must carry a
  // `root` field with the value "gcodes".
  EXPECT_NE(printer.requests().back().body.find("name=\"root\"\r\n\r\ngcodes\r\n"), std::string::npos);

  // Replaces the earlier answer for the same path. MK4 has no key stored, and a 403 is told as a
  // key being wanted rather than as a plain failure.
  printer.route("/api/files/local", {403, "{}"});
  const SendResult wanted = send_sliced_file(place, plan_for("MK4"), gcode);
  EXPECT_EQ(wanted.detail.message_id, "printer_send_detail.key_wanted");
  EXPECT_EQ(message_arguments_json(wanted.detail.message_args), json({{"name", "MK4"}, {"file", "hub.gcode"}, {"status", "HTTP 403"}}));

  // Nothing answers, so there is no HTTP status at all, yet the address that was tried is still
  // reported.
  const SendResult gone = send_sliced_file(place, plan_for("Gone"), gcode);
  EXPECT_FALSE(gone.sent);
  EXPECT_FALSE(gone.status);
  EXPECT_EQ(gone.address, "http://127.0.0.1:1/api/files/local");
  EXPECT_EQ(gone.detail.message_id, "printer_send_detail.not_taken");
  EXPECT_EQ(message_arguments_json(gone.detail.message_args)["url"], "http://127.0.0.1:1/api/files/local");
}

TEST_F(SlicedSend, AFileThatCannotBeReadOrIsTooLargeIsNeverOffered) {
  // The plan was accepted for hub.gcode, but what is read is the path given to the send, so the
  // file is checked again at this point. An empty `address` shows that no printer was approached.
  const SendResult missing = send_sliced_file(place, plan_for("MK4"), folder / "none.gcode");
  EXPECT_EQ(missing.detail.message_id, "printer_send_detail.unreadable");
  EXPECT_FALSE(missing.address);

  const fs::path huge = folder / "huge.gcode";
  std::ofstream(huge).close();
  // Stretches the empty file to one byte over the limit without writing its contents. The file has
  // to be created first, because truncate does not create one.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(max_sent_bytes) + 1), 0);
  const SendResult large = send_sliced_file(place, plan_for("MK4"), huge);
  EXPECT_EQ(large.detail.message_id, "printer_send_detail.too_large");
  EXPECT_EQ(message_arguments_json(large.detail.message_args), json({{"file", "huge.gcode"}}));
  EXPECT_FALSE(large.address);
  // Covers both sends above: neither one reached the printer.
  EXPECT_TRUE(printer.requests().empty());
}

TEST_F(SlicedSend, ABambuSendHandsTheTargetToTheUploadAndReportsItsOutcome) {
  test::write_text(folder / "hub.gcode.3mf", "PK3mf");
  std::string seen;
  // Stands in for the real upload and flattens everything it is handed into one string, so a
  // single comparison covers target, file and options.
  const BambuUpload upload = [&](const BambuTarget& target, std::string_view name, std::string_view contents,
                                 bool start, int timeout) {
    // The stored host has no port, so 8883 and 990 come from the target that the send builds. The
    // certificate is dereferenced unchecked, which holds because a Bambu printer without one is
    // refused at preparation.
    seen = target.name + " " + target.host + ":" + std::to_string(target.mqttPort) + "/" +
           std::to_string(target.ftpPort) + " " + target.accessCode.bytes() + " " + target.certificate->serial + " " +
           std::string(name) + " " + std::string(contents) + " " + (start ? "start" : "wait") + " " +
           std::to_string(timeout);
    BambuSent sent;
    sent.sent = true;
    sent.startAnswered = true;
    sent.started = true;
    sent.status = 226;
    sent.address = target.host + ":990";
    sent.message = identify_sentences({"printer_send_detail.started", "Sent {file} to {name}, and it started printing."},
                                      {"x.hint", ""}, MessageArguments{{"file", std::string(name)}, {"name", target.name}});
    return sent;
  };
  const SendResult result = send_sliced_file(place, plan_for("Keyed"), folder / "hub.gcode.3mf", upload);
  EXPECT_EQ(seen, "Keyed 10.0.0.9:8883/990 12345678 02S hub.gcode.3mf PK3mf start 10");
  EXPECT_TRUE(result.sent);
  EXPECT_EQ(result.started, true);
  EXPECT_EQ(result.status, 226);
  EXPECT_EQ(result.address, "10.0.0.9:990");
  EXPECT_EQ(result.detail.message_id, "printer_send_detail.started");
  EXPECT_EQ(message_arguments_json(result.detail.message_args), json({{"file", "hub.gcode.3mf"}, {"name", "Keyed"}}));
  EXPECT_TRUE(result.seconds);
  // Joins the sentence, its arguments and the address, so that the access code is searched for in
  // each of them at once.
  const std::string shown =
      result.detail.message + message_arguments_json(result.detail.message_args).dump() + result.address.value_or("");
  EXPECT_EQ(shown.find("12345678"), std::string::npos);
}

TEST(MultipartBoundary, IsDrawnAgainWhileTheFileHoldsIt) {
  const std::string first(32, 'a');
  const std::string second(32, 'b');
  std::vector<std::string> draws = {first, second};
  std::size_t drawn = 0;
  // Holds only two draws: a third would read past the end of the vector, so both cases must settle
  // within two.
  const auto draw = [&] { return draws[drawn++]; };
  // The file already contains the boundary made from the first draw, which would end the form part
  // early, so the second is taken.
  EXPECT_EQ(multipart_boundary("G1 X0\n--KelvoBoundary" + first + "\n", draw), "KelvoBoundary" + second);
  EXPECT_EQ(drawn, 2u);
  // Starts again from the same first draw, which is now accepted because the file does not contain
  // it.
  drawn = 0;
  EXPECT_EQ(multipart_boundary("G1 X0\n", draw), "KelvoBoundary" + first);
  EXPECT_EQ(drawn, 1u);
}

}  // namespace
}  // namespace kelvo::print
