/*
 * Sends a sliced file to a stored printer and describes the outcome in a SendResult. prepare_send
 * comes first: it looks the printer up, refuses what can be known to fail beforehand, and fills a
 * SendPlan. After slicing, the plan goes to send_sliced_file, which reads the file and takes the
 * Bambu path or the HTTP path by the printer's kind, or to unsent_after_failed_slice. Both paths
 * fill the same result, and keys are dropped as soon as the upload has returned or been skipped.
 */
#include "print/sliced_send.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "base/discovery.hpp"
#include "base/platform.hpp"
#include "kelvo/message_template.hpp"
#include "net/tls.hpp"
#include "print/printer_access.hpp"
#include "print/printer_host.hpp"
#include "print/printer_http.hpp"
#include "print/printer_job.hpp"
#include "printer_answers.hpp"

namespace kelvo::print {
namespace sliced_send_detail {

constexpr MessageTemplate unreadable{"printer_send_detail.unreadable", "{file} could not be read, so nothing was sent."};
constexpr MessageTemplate too_large{
    "printer_send_detail.too_large",
    "{file} is larger than Kelvo sends (512 MB), so nothing was sent. Copy it to the printer from your slicer or on a "
    "card."};
// The failure of a send whose time ran out before the upload began, in the words of one that ran out during it.
constexpr std::string_view no_time_left = "it did not answer in time";
constexpr MessageTemplate not_taken{
    "printer_send_detail.not_taken",
    "{name} did not take {file} at {url} ({failure}). Check that it is switched on and on this network, and that the "
    "host is right; the file is still on this computer."};
constexpr MessageTemplate key_refused{
    "printer_send_detail.key_refused",
    "{name} refused its key ({status}), so {file} was not sent. Send the printer's current key with core.set_printer."};
constexpr MessageTemplate key_wanted{
    "printer_send_detail.key_wanted",
    "{name} asks for a key ({status}), so {file} was not sent. Send its API key with core.set_printer."};
constexpr MessageTemplate busy{
    "printer_send_detail.busy",
    "{name} refused {file} ({status}) - usually because it is printing already or the file is in use. Try again when "
    "it is idle."};
constexpr MessageTemplate unexpected{
    "printer_send_detail.unexpected",
    "{name} answered with {status}, and {file} was not sent. Check that {name} is a {kind} printer and the port is "
    "right."};
constexpr MessageTemplate waiting{"printer_send_detail.waiting",
                                  "Sent {file} to {name}. It is waiting there for you to start it."};
constexpr MessageTemplate asked{
    "printer_send_detail.asked",
    "Sent {file} to {name} and asked it to start printing. query.printer_status says whether it did."};
constexpr MessageTemplate not_started{
    "printer_send_detail.not_started",
    "Sent {file} to {name}, but it did not start printing. Check the printer - it may be busy or waiting for someone "
    "at it."};
constexpr MessageTemplate slice_failed{"printer_send_detail.slice_failed",
                                       "Nothing was sent, because the slice did not work."};

// A refusal with ready words. The second flag stays false here; prepare_send sets it only for a
// Bambu printer without a certificate, where arguments take the place of the words.
SendRefusal text_refusal(std::string message, std::string hint) {
  return {true, false, std::move(message), std::move(hint), {}};
}

// Fills in what is known before any outcome, so that every early return still names the printer,
// its kind and the file.
SendResult result_start(const SendPlan& plan, std::string_view file_name) {
  SendResult result;
  result.printer = plan.printer.name;
  result.kind = plan.printer.kind;
  result.file = std::string(file_name);
  return result;
}

void set_detail(SendResult& result, const MessageTemplate& message, MessageArguments args) {
  result.detail = identify_sentences(message, {}, std::move(args));
}

void send_to_bambu_printer(SendResult& result, const PrinterPlace& place, const SendPlan& plan, std::string_view file_name,
                           std::string_view contents, const BambuUpload& upload) {
  // A session without a credential store keeps no access code: the printer is offered none.
  const std::unique_ptr<platform::CredentialStore> none = place.store ? nullptr : platform::memory_credential_store();
  BambuTarget target = bambu_target_for(place.store ? *place.store : *none, place.prefix, plan.printer);
  const auto begun = std::chrono::steady_clock::now();
  const BambuSent sent = upload(target, file_name, contents, plan.start, plan.timeoutSeconds);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  // The access code is replaced once the upload is over, so the target does not hold it while the
  // result is filled in.
  target.accessCode = platform::SecretText();
  result.sent = sent.sent;
  // `started` is left unset when the printer did not answer the start request, which keeps "did
  // not start" apart from "not known".
  if (sent.startAnswered) result.started = sent.started;
  result.status = sent.status;
  result.address = sent.address;
  if (sent.sent) result.seconds = seconds;
  result.detail = sent.message;
}

void send_over_http(SendResult& result, const PrinterPlace& place, const SendPlan& plan, std::string_view file_name,
                    std::string_view contents) {
  const PrinterRecord& printer = plan.printer;
  KeyHeaders key;
  if (place.store) read_key_headers(key, *place.store, place.prefix, printer);
  // The send's time-out is the whole send's: a question asked before the upload spends part of it.
  const auto send_begun = std::chrono::steady_clock::now();
  int upload_seconds = plan.timeoutSeconds;
  std::string storage;
  std::string unasked;
  if (printer.kind == "prusalink") {
    // PrusaLink is asked for its storage before the upload address can be built. The question may
    // take ten seconds at most, or the whole time-out if that is shorter.
    const net::HttpAnswer answer = net::http_get(printer_base_url(printer.kind, printer.host) + "/api/v1/storage",
                                                 key.headers, std::min(plan.timeoutSeconds, 10));
    // A failed question or a status outside 200 to 299 does not end the send; prusalink_storage
    // then gets an empty text and the upload goes on with its answer.
    storage = prusalink_storage(answer.ok && answer.status >= 200 && answer.status <= 299 ? answer.body : "");
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - send_begun;
    // Rounded up, so the whole send stays within its time-out: with 60 seconds and a question that
    // took 2.3, 3 are taken off and 57 remain.
    upload_seconds = plan.timeoutSeconds - static_cast<int>(std::ceil(spent.count()));
    // Kept for the case where the question used up all the time: its own failure then explains the
    // send better than the general words.
    if (!answer.ok) unasked = answer.failure;
  }
  const int connect_timeout = std::min(upload_seconds, 10);
  PrinterRequest request = make_upload_request(printer.kind, printer.host, file_name, contents, plan.start,
                                               multipart_boundary(contents, [] { return random_hex(16); }), storage);
  // The key headers are copied into the request before key.clear(), and key_offered is read before
  // it too, because the choice between the two key sentences below needs it.
  for (auto& [name, value] : key.headers) request.headers[name] = value;
  const bool key_offered = key.keySent;
  key.clear();
  const auto begun = std::chrono::steady_clock::now();
  // Nothing is offered once the send's time is spent.
  const net::HttpAnswer answer =
      upload_seconds < 1 ? net::HttpAnswer{.failure = unasked.empty() ? std::string(no_time_left) : unasked}
                         : net::http_send(request.method, request.url, request.headers, request.body, connect_timeout,
                                          upload_seconds);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  // The values are overwritten before the map is cleared, since clearing alone would free the
  // strings with the key still in their memory.
  for (auto& [name, value] : request.headers) platform::wipe_secret(value);
  request.headers.clear();
  result.address = request.url;
  const std::string file(file_name);
  if (!answer.ok) {
    set_detail(result, not_taken,
               {{"name", printer.name}, {"file", file}, {"url", request.url}, {"failure", answer.failure}});
    return;
  }
  result.status = answer.status;
  const std::string status = "HTTP " + std::to_string(answer.status);
  const UploadVerdict verdict = read_upload_answer(printer.kind, answer.status, answer.body);
  if (verdict.accepted) {
    result.sent = true;
    result.seconds = seconds;
    if (verdict.started) result.started = *verdict.started;
    // A verdict without `started` means the upload's answer did not tell whether printing began,
    // so the sentence says only that it was asked. When no start was wanted, that value is not
    // looked at.
    const MessageTemplate& sentence = !plan.start        ? waiting
                                      : !verdict.started ? asked
                                      : *verdict.started ? started_printing
                                                         : not_started;
    set_detail(result, sentence, {{"file", file}, {"name", printer.name}});
    return;
  }
  MessageArguments args = {{"name", printer.name}, {"file", file}, {"status", status}};
  // The same status means a wrong key if one was sent and a missing key if none was.
  if (answer.status == 401 || answer.status == 403) {
    set_detail(result, key_offered ? key_refused : key_wanted, std::move(args));
  } else if (answer.status == 409) {
    set_detail(result, busy, std::move(args));
  } else {
    args.set("kind", printer.kind);
    set_detail(result, unexpected, std::move(args));
  }
}

}  // namespace sliced_send_detail

using namespace sliced_send_detail;

// Returns an empty refusal and fills `plan` only when every check has passed; on a refusal `plan`
// is left as it was. No printer is contacted here. An empty printersFile path counts as a list
// without printers, so any name is refused.
SendRefusal prepare_send(const PrinterPlace& place, std::string_view printer_name, bool start, int timeoutSeconds,
                         std::string_view file_name, SendPlan& plan) {
  PrinterFile file = place.printersFile.empty() ? PrinterFile{} : load_printers(place.printersFile);
  const PrinterRecord* found = find_printer(file, printer_name);
  if (!found) {
    return text_refusal("There is no printer called \"" + std::string(printer_name) + "\".",
                        "This installation has: " + printer_roster(file) +
                            ". query.printers lists them exactly as they must be sent, and core.set_printer adds one.");
  }
  const PrinterRecord& printer = *found;
  if (printer.kind == "bambu") {
    if (!net::tls_available()) {
      return text_refusal(printer.name +
                              " is a Bambu printer, which takes files only over an encrypted connection, and this "
                              "computer's Kelvo has none - only Windows does.",
                          "Leave send out - the sliced .gcode.3mf is written beside the 3MF - and send it from Bambu "
                          "Studio, or print it from the printer's SD card.");
    }
    if (std::optional<std::string> refused = check_bambu_file_name(printer.name, file_name)) {
      return text_refusal(std::move(*refused), "Slice with Bambu Studio or OrcaSlicer for this printer, or leave send "
                                               "out and send the file from your slicer.");
    }
    // Checked before the access code, so a printer lacking both is refused for its certificate
    // first. This refusal carries only the printer's name and leaves the wording to the caller.
    if (!printer.certificate) return {true, true, {}, {}, {{"name", printer.name}}};
    if (!place.store || !read_printer_key(*place.store, place.prefix, printer)) {
      return text_refusal(printer.name + " has no access code kept, and a Bambu printer takes nothing without one.",
                          "Send the access code its screen shows (in its LAN settings) as key with core.set_printer.");
    }
  } else if (std::string refused = printer_file_refusal(printer.kind, printer.name, file_name); !refused.empty()) {
    return text_refusal(std::move(refused), "Slice with PrusaSlicer for this printer - it writes .gcode - or leave "
                                            "send out and send the file from your slicer.");
  }
  // Copied, because `printer` refers into the local `file`, which is gone when this returns.
  plan.printer = printer;
  plan.start = start;
  plan.timeoutSeconds = timeoutSeconds;
  return {};
}

// Binds a dialer factory into the upload function send_sliced_file expects. bambu_dialer is called
// anew for each upload, and what it returns lives until send_to_bambu has finished.
BambuUpload upload_through(std::function<std::unique_ptr<net::TlsDialer>()> make_dialer) {
  return [make_dialer = std::move(make_dialer)](const BambuTarget& target, std::string_view file_name,
                                                std::string_view contents, bool start, int timeoutSeconds) {
    return send_to_bambu(*bambu_dialer(make_dialer), target, file_name, contents, start, timeoutSeconds);
  };
}

// The file is read whole, up to max_sent_bytes, before the printer is contacted, so an unreadable
// or oversized file sends nothing. `bambu` is called only for a bambu printer.
SendResult send_sliced_file(const PrinterPlace& place, const SendPlan& plan, const std::filesystem::path& sliced,
                            const BambuUpload& bambu) {
  const std::string file_name = sliced.filename().string();
  SendResult result = result_start(plan, file_name);
  const platform::RegularFileRead read = platform::read_regular_file(sliced, max_sent_bytes);
  if (read.status != platform::RegularFileRead::read) {
    set_detail(result, read.status == platform::RegularFileRead::too_large ? too_large : unreadable,
               {{"file", file_name}});
    return result;
  }
  if (plan.printer.kind == "bambu") {
    send_to_bambu_printer(result, place, plan, file_name, read.contents, bambu);
  } else {
    send_over_http(result, place, plan, file_name, read.contents);
  }
  return result;
}

// Draws again while the boundary occurs in the contents, because a match inside the file would be
// read as the end of its part. `draw` must give varying texts: one that repeats a text found in
// the contents would loop forever.
std::string multipart_boundary(std::string_view contents, const std::function<std::string()>& draw) {
  std::string boundary;
  do {
    boundary = "KelvoBoundary" + draw();
  } while (contents.find(boundary) != std::string_view::npos);
  return boundary;
}

// Gives a failed slice the same shape of result as a send, with no file read and no printer
// contacted.
SendResult unsent_after_failed_slice(const SendPlan& plan, std::string_view file_name) {
  SendResult result = result_start(plan, file_name);
  set_detail(result, slice_failed, {});
  return result;
}

}  // namespace kelvo::print
