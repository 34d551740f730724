// The uploads of the HTTP printers byte for byte, the answers that decide them, and the sentence
// a printer's status reads as.
#include <gtest/gtest.h>

#include "kelvo/messages.hpp"
#include "print/printer_host.hpp"
#include "print/printer_http.hpp"
#include "printer_answers.hpp"
#include "print/printer_job.hpp"

namespace kelvo::print {
namespace {

// Multipart lines end in CR LF, and the expected bodies are compared byte for byte, so a bare "\n"
// would fail them.
const std::string crlf = "\r\n";

// One plain form field as the expected body spells it: boundary line, header, blank line, value.
// The closing line end lets parts be joined directly, since the next boundary must start on a line
// of its own.
std::string part(const std::string& boundary, const std::string& name, const std::string& value) {
  return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf + value + crlf;
}

TEST(PrinterUploads, MultipartFormsAsOctoPrintAndMoonrakerReadThem) {
  // The length is given because the text holds a NUL: five bytes of "G1 X0", two of line end, the
  // NUL and "end" make 11. Built without it, the string would stop after 7 bytes and the test
  // would not show that binary content survives.
  const std::string bytes("G1 X0\r\n\0end", 11);
  // The file name carries the characters that would break out of the quoted header value. The two
  // quotes, the backslash, CR and LF each become one underscore, while the space stays, which
  // gives "a _b__c__.gcode". The file's content keeps its own line end and NUL.
  const PrinterRequest octoprint =
      make_upload_request("octoprint", "192.168.1.40", "a \"b\"\\c\r\n.gcode", bytes, false, "KelvoBoundaryX", "");
  EXPECT_EQ(octoprint.method, "POST");
  EXPECT_EQ(octoprint.url, "http://192.168.1.40/api/files/local");
  EXPECT_EQ(octoprint.headers, (net::HttpHeaders{{"Content-Type", "multipart/form-data; boundary=KelvoBoundaryX"}}));
  EXPECT_EQ(octoprint.body, "--KelvoBoundaryX" + crlf +
                                "Content-Disposition: form-data; name=\"file\"; filename=\"a _b__c__.gcode\"" + crlf +
                                "Content-Type: application/octet-stream" + crlf + crlf + bytes + crlf +
                                part("KelvoBoundaryX", "select", "false") + part("KelvoBoundaryX", "print", "false") +
                                "--KelvoBoundaryX--" + crlf);

  // Moonraker's form differs in its fields: a `root` of "gcodes" instead of OctoPrint's `select`,
  // with `print` following the start flag. With no port in the host, the address gets 7125.
  const PrinterRequest moonraker = make_upload_request("moonraker", "192.168.1.40", "hub.gcode", bytes, true, "B", "");
  EXPECT_EQ(moonraker.url, "http://192.168.1.40:7125/server/files/upload");
  EXPECT_EQ(moonraker.body, "--B" + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"hub.gcode\"" + crlf +
                                "Content-Type: application/octet-stream" + crlf + crlf + bytes + crlf +
                                part("B", "root", "gcodes") + part("B", "print", "true") + "--B--" + crlf);
}

TEST(PrinterUploads, PrusaLinkTakesThePlainBytesAtAnEncodedPath) {
  // PrusaLink gets no form, so the boundary argument goes unused and the body is the file alone.
  // The name travels in the path, so it is percent-encoded rather than changed: the space becomes
  // %20, the quote %22 and é its two UTF-8 bytes, %C3%A9.
  const PrinterRequest request =
      make_upload_request("prusalink", "[fe80::1]:8080", "part 1 \"é\".gcode", "G1 X0", true, "unused", "usb");
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.url, "http://[fe80::1]:8080/api/v1/files/usb/part%201%20%22%C3%A9%22.gcode");
  // The start flag travels as a header here, "?1" for yes and "?0" for no, the way HTTP structured
  // fields write booleans.
  EXPECT_EQ(request.headers, (net::HttpHeaders{{"Content-Type", "application/octet-stream"},
                                               {"Overwrite", "?1"},
                                               {"Print-After-Upload", "?1"}}));
  EXPECT_EQ(request.body, "G1 X0");
  // The storage name is encoded as a single path segment. Its slash becomes %2F, so "a/b" cannot
  // turn into two folders in the address.
  EXPECT_EQ(make_upload_request("prusalink", "h", "x.gcode", "", false, "", "a/b").url,
            "http://h/api/v1/files/a%2Fb/x.gcode");
  EXPECT_EQ(make_upload_request("prusalink", "h", "x.gcode", "", false, "", "").headers.at("Print-After-Upload"), "?0");
  // Letters, digits and "-._~" stay as they are. The slash and the percent sign are encoded too,
  // so a name that already looks encoded is not decoded into something else.
  EXPECT_EQ(percent_encode_segment("AZaz09-._~/ %"), "AZaz09-._~%2F%20%25");
}

TEST(PrinterUploads, BaseAddressesOfEachKind) {
  struct Case {
    const char* kind;
    const char* host;
    const char* url;
  } cases[] = {
      {"moonraker", "192.168.1.40", "http://192.168.1.40:7125"},
      {"octoprint", "192.168.1.40:80", "http://192.168.1.40"},
      {"moonraker", "192.168.1.40:80", "http://192.168.1.40"},
      {"prusalink", "[fe80::1]", "http://[fe80::1]"},
      {"octoprint", "192.168.1.40:5000", "http://192.168.1.40:5000"},
      {"octoprint", "printer.local:08080", "http://printer.local:8080"},
  };
  // A port in the host wins over the kind's own default, so Moonraker with ":80" loses 7125. Port
  // 80 is then left out, being the default of http, and "08080" comes out as 8080 because the port
  // is read as a number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(printer_base_url(c.kind, c.host), c.url);
  }
  // An IPv6 host keeps its brackets, ready to be put into an address. Port 0 means that none was
  // given, which is unambiguous because 0 is refused as a port.
  EXPECT_EQ(split_printer_host("[::1]:7125").host, "[::1]");
  EXPECT_EQ(split_printer_host("[::1]:7125").port, 7125);
  EXPECT_EQ(split_printer_host("[::1]").port, 0);
}

// The list is read in order, and the first entry that is available and not read-only gives its
// path without the slashes around it. A missing `read_only` counts as writable, but `available`
// must be a true boolean: "/a" with the text "true" is passed over for "/b". A path with nothing
// left after trimming is skipped, and "usb" is the answer when no entry fits or the list cannot be
// read.
TEST(PrinterUploads, PrusaLinkStorageIsTheFirstWritableOne) {
  struct Case {
    const char* answer;
    const char* storage;
  } cases[] = {
      {R"({"storage_list":[{"path":"/local","available":true,"read_only":false}]})", "local"},
      {R"({"storage_list":[{"path":"/usb/","available":true}]})", "usb"},
      {R"({"storage_list":[{"path":"/a","available":"true"},{"path":"/b","available":true}]})", "b"},
      {R"({"storage_list":[{"path":"/ro","available":true,"read_only":true},{"path":"/w","available":true}]})", "w"},
      {R"({"storage_list":[{"path":"/","available":true},{"path":"","available":true}]})", "usb"},
      {R"({"storage_list":{}})", "usb"},
      {R"({"other":[]})", "usb"},
      {"not json", "usb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(prusalink_storage(c.answer), c.storage);
  }
}

TEST(PrinterUploads, TheUploadAnswerSaysWhetherItStarted) {
  struct Case {
    const char* kind;
    int status;
    const char* body;
    bool accepted;
    // Three outcomes: true or false when the printer said so, nullopt when it did not. A caller
    // must not take nullopt for "did not start".
    std::optional<bool> started;
  } cases[] = {
      {"octoprint", 201, R"({"effectivePrint":false})", true, false},
      {"octoprint", 201, R"({"effectivePrint":"yes"})", true, std::nullopt},
      {"moonraker", 201, R"({"result":{"print_started":true}})", true, true},
      {"moonraker", 201, R"({"print_started":true})", true, true},
      {"moonraker", 201, R"({"result":5,"print_started":false})", true, false},
      {"prusalink", 201, R"({"effectivePrint":true})", true, std::nullopt},
      {"octoprint", 500, R"({"effectivePrint":true})", false, std::nullopt},
      {"octoprint", 299, "not json", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The status alone decides acceptance, so 299 with an unreadable body is accepted, and a 500
    // reports no start even though its body claims one. Moonraker's flag is looked for inside
    // `result` and also at the top level, which still works when `result` is the number 5. A flag
    // of another type, such as "yes", is no answer.
    const UploadVerdict verdict = read_upload_answer(c.kind, c.status, c.body);
    EXPECT_EQ(verdict.accepted, c.accepted);
    EXPECT_EQ(verdict.started, c.started);
  }
}

TEST(PrinterUploads, AFileOfTheWrongTypeIsRefusedInOneSentence) {
  struct Case {
    const char* kind;
    const char* file;
    // Empty when the printer takes the file; otherwise the whole sentence shown for it.
    const char* refusal;
  } cases[] = {
      {"prusalink", "Part.BGCODE", ""},
      {"octoprint", "part.gcode", ""},
      {"octoprint", ".gcode", ""},
      {"octoprint", "part.bgcode",
       "Shop is an OctoPrint printer, which prints .gcode files, and part.bgcode is not one."},
      {"moonraker", "part.3mf",
       "Shop is a Moonraker (Klipper) printer, which prints .gcode files, and part.3mf is not one."},
      {"prusalink", "part.3mf", "Shop is a PrusaLink printer, which prints .gcode and .bgcode files, and part.3mf is neither."},
      {"newkind", "part.3mf", "Shop is a newkind printer, which prints .gcode files, and part.3mf is not one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The ending is compared without regard to case, and a bare ".gcode" passes. PrusaLink takes
    // two endings, which is why its sentence closes with "neither" instead of "not one". A kind
    // outside the known ones is named as it stands and held to .gcode.
    EXPECT_EQ(printer_file_refusal(c.kind, "Shop", c.file), c.refusal);
  }
}

// These readers take printer answers of any shape. A member that is missing or of another type
// gives no value instead of an exception: the text "12" is not a number, an empty text counts as
// none, and asking a list for a member gives null.
TEST(PrinterUploads, AnswerReadersNeverFail) {
  const json answer = json::parse(R"({"n":12,"f":1.5,"s":"12","e":"","list":[1]})");
  EXPECT_EQ(json_number_member(answer, "n"), 12.0);
  EXPECT_EQ(json_number_member(answer, "f"), 1.5);
  EXPECT_FALSE(json_number_member(answer, "s"));
  EXPECT_EQ(json_text_member(answer, "s"), "12");
  EXPECT_FALSE(json_text_member(answer, "e"));
  EXPECT_TRUE(json_member(answer, "missing").is_null());
  EXPECT_TRUE(json_member(answer["list"], "0").is_null());
}

TEST(PrinterJobSentence, TellsTheStateAndWhatIsKnownOfTheJob) {
  struct Case {
    PrinterStatusReport report;
    // Percentages are rounded to whole numbers with halves away from zero: 41.6 reads 42, 2.5
    // reads 3 and -0.5 reads -1. Progress is told while printing or paused, the file also when
    // waiting or finished, and an idle printer's job is left out.
    std::string sentence;
  } cases[] = {
      {{"printing", "Printing", PrinterJob{"benchy.gcode", 41.6}}, "Workshop is printing - benchy.gcode, 42% done."},
      {{"paused", "PAUSED", PrinterJob{{}, 2.5}}, "Workshop is paused, 3% done."},
      {{"attention", "ATTENTION", PrinterJob{"a.gcode"}}, "Workshop is waiting for someone at it - a.gcode."},
      {{"printing", "PRINTING", PrinterJob{}}, "Workshop is printing."},
      {{"finished", "complete", PrinterJob{"x.gcode", 100}}, "Workshop is finished - x.gcode."},
      {{"finished", "complete", PrinterJob{{}, 100}}, "Workshop is finished."},
      {{"idle", "IDLE", PrinterJob{"x.gcode"}}, "Workshop is idle."},
      {{"unknown", "Cooling", {}}, "Workshop is in a state Kelvo does not recognise (Cooling)."},
      {{"unknown", "", {}}, "Workshop is in a state Kelvo could not read."},
      {{"printing", "", PrinterJob{{}, -0.5}}, "Workshop is printing, -1% done."},
      // What is not a plain short text is quoted, escaped and cut, so a sentence stays one line of
      // what the printer meant.
      {{"unknown", "Cool\x1b[31m\n\"x\"\\ \xff", {}},
       "Workshop is in a state Kelvo does not recognise (\"Cool\\x1b[31m\\n\\\"x\\\"\\\\ \\xff\")."},
      {{"printing", "", PrinterJob{std::string(100, 'a') + ".gcode"}},
       "Workshop is printing - \"" + std::string(80, 'a') + "\"\u2026."},
      {{"unknown", std::string(79, 'b') + "\u00e9", {}},
       "Workshop is in a state Kelvo does not recognise (\"" + std::string(79, 'b') + "\"\u2026)."},
  };
  // The cut is at 80 bytes and does not split a character. 79 letters and a two-byte é make 81
  // bytes, and a cut at 80 would leave half of the é, so the text stops at 79. The ellipsis stands
  // outside the quotes, marking it as not part of what the printer sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(render_message(printer_job_status_message().text,
                             message_arguments_json(printer_job_message_args("Workshop", c.report))),
              c.sentence);
  }
  // The report's single state "unknown" becomes "unrecognised" in the arguments when the printer
  // did send a word, and the word goes along with it. A missing job is spelled "none", so the
  // template has a value to choose by.
  EXPECT_EQ(message_arguments_json(printer_job_message_args("W", {"unknown", "Cooling", {}})),
            json({{"name", "W"}, {"state", "unrecognised"}, {"printerState", "Cooling"}, {"job", "none"}}));
}

}  // namespace
}  // namespace kelvo::print
