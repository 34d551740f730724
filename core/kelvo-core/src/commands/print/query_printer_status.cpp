// query.printer_status: what a stored printer is doing now, asked over its own local API.
#include <chrono>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/peer_waits.hpp"
#include "kelvo/messages.hpp"
#include "net/http.hpp"
#include "net/tls.hpp"
#include "print/bambu_link.hpp"
#include "print/printer_access.hpp"
#include "print/printer_host.hpp"
#include "print/printer_job.hpp"
#include "printer_shared.hpp"

namespace kelvo::bus {
namespace query_printer_status_detail {

constexpr MessageTemplate key_refused{
    "printer_status.key_refused",
    "{name} refused its key (HTTP {status}). Send the printer's current key with core.set_printer."};
constexpr MessageTemplate key_wanted{"printer_status.key_wanted",
                                     "{name} asks for a key (HTTP {status}). Send its API key with core.set_printer."};
// missing selects the reason: no_tls, no_certificate, or other, which is where ask_bambu's
// "no_code" lands.
constexpr MessageTemplate connected_but{
    "printer_status.connected_but",
    "{name} accepted a connection at {address}, but {missing, select, no_tls {a Bambu printer reports what it is "
    "doing over an encrypted connection, which this build of Kelvo cannot make.} no_certificate {no certificate is "
    "trusted for it yet - save it again with core.set_printer while it is switched on, and its status can be read.} "
    "other {no access code is kept for it - send the one its screen shows as key with core.set_printer, and its "
    "status can be read.}}"};

// A Bambu printer with a pinned certificate and a kept access code is asked over MQTT for its full
// report. Without them nothing is said to it: whether its port takes a connection is all there is to
// tell.
void ask_bambu(json& result, const PrinterExchangeKit& kit, const print::PrinterRecord& printer, int timeout) {
  const bool code_kept = print::printer_key_stored(*kit.keys, kit.prefix, printer);
  // All three are needed for a status report: TLS in this build, a stored certificate to compare
  // with, and a kept access code. If one is lacking, the function falls through to the plain
  // connection test.
  if (net::tls_available() && printer.certificate && code_kept) {
    const print::BambuStatus status =
        print::ask_bambu_status(*kit.keys, kit.prefix, printer, *print::bambu_dialer(kit.dialer), timeout);
    // This replaces the whole object that status() prepared instead of updating it, so a field
    // added there must be added here too or it vanishes from this path. keyAccepted has three
    // values: it stays null unless the exchange showed whether the code was accepted.
    result = {{"name", printer.name},
              {"kind", printer.kind},
              {"status", nullptr},
              {"keyAccepted", status.keyAcceptedKnown ? json(status.keyAccepted) : json(nullptr)},
              {"state", "unknown"},
              {"printerState", nullptr},
              {"job", nullptr},
              {"address", status.address},
              {"reachable", status.reachable}};
    detail_payload(result, status.message);
    // A report may be absent even after a connection; state then stays "unknown" and job stays
    // null, while detail carries the explanation.
    if (status.report) put_status_report(result, *status.report);
    return;
  }
  const print::PrinterProbe probe = print::printer_probe("bambu", printer.host);
  // Put together from the probe's host and port rather than the stored text, so the caller sees
  // the port that was actually tried.
  const std::string address = probe.host + ":" + std::to_string(probe.port);
  std::string failure;
  // Opens a TCP connection and nothing more. failure is filled by the call and is used when the
  // connection was not accepted.
  const bool accepted = net::tcp_reachable(probe.host, probe.port, timeout, failure);
  result["address"] = address;
  result["reachable"] = accepted;
  if (!accepted) {
    add_detail(result, reach_connection_refused, {{"name", printer.name}, {"address", address}, {"failure", failure}});
    return;
  }
  // The reason is found by elimination, in the order TLS, certificate, code. Reaching this point
  // means at least one was lacking, so with TLS and a certificate present it must be the code.
  // When several are lacking, the first in that order is named.
  add_detail(result, connected_but,
             {{"name", printer.name},
              {"address", address},
              {"missing", !net::tls_available() ? "no_tls" : printer.certificate ? "no_code" : "no_certificate"}});
}

// Asks the printer's status address and turns a 2xx body into a report. Each earlier return leaves
// state "unknown" and job null, as status() set them.
void ask_over_http(json& result, const PrinterExchangeKit& kit, const print::PrinterRecord& printer, int timeout) {
  // Kept apart from url because a second request may be made to another path on the same base.
  const std::string base = print::printer_base_url(printer.kind, printer.host);
  const std::string url = base + std::string(print::status_path(printer.kind));
  print::KeyHeaders key;
  print::read_key_headers(key, *kit.keys, kit.prefix, printer);
  const net::HttpAnswer answer = net::http_get(url, key.headers, timeout);
  result["address"] = url;
  result["reachable"] = answer.ok;
  if (!answer.ok) {
    add_detail(result, reach_no_answer, {{"name", printer.name}, {"address", url}, {"failure", answer.failure}});
    return;
  }
  result["status"] = answer.status;
  const std::string status = std::to_string(answer.status);
  // Tested ahead of the general range check, which would also catch 401 and 403 but would give the
  // generic sentence and leave keyAccepted null instead of false.
  if (answer.status == 401 || answer.status == 403) {
    result["keyAccepted"] = false;
    add_detail(result, key.keySent ? key_refused : key_wanted, {{"name", printer.name}, {"status", status}});
    return;
  }
  // Any other status outside 200 to 299, such as 404 or 503, stops here before its body can be
  // parsed as a job. It does not settle whether the key was good, so keyAccepted stays null.
  if (answer.status < 200 || answer.status > 299) {
    add_detail(result, reach_unexpected_status,
               {{"name", printer.name}, {"address", url}, {"status", status}, {"kind", printer.kind}});
    return;
  }
  result["keyAccepted"] = true;
  print::PrinterStatusReport report = print::read_printer_job(printer.kind, answer.body);
  // The second request is made only when the first answer reported a job, so an idle printer is
  // asked once.
  if (printer.kind == "prusalink" && report.job) {
    // Its status names no file: the job answer does, and only a plain 200 is believed. Asked in what
    // is left of the caller's wait (the bound the work stands in), so that the two answers together
    // keep to it.
    const net::HttpAnswer job = net::http_get(base + "/api/v1/job", key.headers, timeout);
    // A failed or non-200 job answer is not an error: the report simply goes out as the status
    // answer left it, with its state and progress intact.
    if (job.ok && job.status == 200) print::take_prusalink_file(report, job.body);
  }
  put_status_report(result, report);
  // Comes after the file has been taken from the job answer, because the sentence is built from
  // the same report and would otherwise miss it.
  add_detail(result, print::printer_job_status_message(), message_arguments_json(print::printer_job_message_args(printer.name, report)));
}

// Runs the same steps as query.printer_reachable but with its own pair of functions and with
// state, printerState and job in place of the certificate fields.
Outcome status(Context& context) {
  AskedPrinter asked = read_asked_printer(context);
  if (asked.refusal) return std::move(*asked.refusal);
  const print::PrinterRecord& printer = asked.printer;
  // These are the answers for a printer that says nothing: unreachable, state "unknown" and no
  // job. ask_over_http updates this object in place, while ask_bambu may replace it entirely.
  json result = {{"name", printer.name}, {"kind", printer.kind}, {"address", ""},       {"reachable", false},
                 {"status", nullptr},    {"keyAccepted", nullptr}, {"state", "unknown"}, {"printerState", nullptr},
                 {"job", nullptr}};
  return ask_printer_later(context, asked, std::move(result), &ask_bambu, &ask_over_http);
}

}  // namespace query_printer_status_detail

// Takes its arguments from ask_printer_schema(), as query.printer_reachable does, so a change to
// that schema alters both commands.
CommandDef query_printer_status() {
  return {
      .name = "query.printer_status",
      .summary =
          "What a printer is doing now, asked over its own local API: OctoPrint /api/job, PrusaLink /api/v1/status "
          "(and /api/v1/job for the file's name), Moonraker's print_stats and virtual_sdcard. state is one of idle, "
          "printing, paused, finished, attention (waiting for someone at it), error, busy, offline (OctoPrint not "
          "connected to the printer) or unknown; printerState is the printer's own word for it. job is null when "
          "nothing is loaded, else the file, progress as a percentage, secondsPrinting and secondsLeft - each null "
          "where the printer does not report it, never estimated. reachable, status, keyAccepted and address mean "
          "what they mean in query.printer_reachable, and detail says it in one sentence. A Bambu printer is asked "
          "over its encrypted LAN mode (MQTT, a full report) once a certificate is trusted for it and its access code "
          "is kept - nothing is sent to one showing a different certificate; without them this is a connection "
          "check, state is unknown and detail says what is missing. Changes nothing.",
      .schema = ask_printer_schema(),
      .readOnly = true,
      .handler = query_printer_status_detail::status,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
