// query.printer_reachable: whether a stored printer answers at its address and, for a Bambu
// printer, whether the certificate it shows is the one trusted for it. Nothing is sent to print.
#include <chrono>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/peer_waits.hpp"
#include "net/http.hpp"
#include "print/printer_access.hpp"
#include "print/printer_host.hpp"
#include "printer_shared.hpp"

namespace kelvo::bus {
namespace query_printer_reachable_detail {

constexpr MessageTemplate accepted{"printer_reach.accepted", "{name} answered at {address} and accepted the request."};
// Used when a key went out with the request and was turned down; key_wanted covers the same HTTP
// statuses when there was no key to send. The remedies differ: replace the key, or supply a first
// one.
constexpr MessageTemplate key_refused{
    "printer_reach.key_refused",
    "{name} answered at {address} but refused its key (HTTP {status}). Send the printer's current key with "
    "core.set_printer."};
constexpr MessageTemplate key_wanted{
    "printer_reach.key_wanted",
    "{name} answered at {address} and asks for a key (HTTP {status}). Send its API key with core.set_printer."};
constexpr MessageTemplate certificate_matches{
    "printer_reach.certificate_matches",
    "{name} answered at {address} with the certificate it was saved with (serial {serial}). Its access code is "
    "checked when a print is sent."};
constexpr MessageTemplate certificate_not_pinned{
    "printer_reach.certificate_not_pinned",
    "{name} answered at {address} (serial {serial}), but no certificate is trusted for it yet. Save it again with "
    "core.set_printer while it is switched on to trust this one."};
constexpr MessageTemplate certificate_changed{
    "printer_reach.certificate_changed",
    "{name} answered at {address} with a different certificate from the one it was saved with (serial {serial} now, "
    "{before} before), so Kelvo will not send it the access code. If you replaced the printer or updated its firmware, "
    "trust the new one with core.set_printer and certificate \"{fingerprint}\"; otherwise something else is answering "
    "at that address."};
// issued chooses between two phrasings: "system" says the authority is one this computer trusts,
// and any other value quotes issuer.
constexpr MessageTemplate certificate_inspected{
    "printer_reach.certificate_inspected",
    "{name} answered at {address}, but the certificate it showed was issued by {issued, select, system {an authority "
    "this computer trusts} other {\"{issuer}\"}} rather than by the printer: a program on this computer - usually an "
    "antivirus's HTTPS or web scanning - is inspecting the connection, and Kelvo will not send the printer's access "
    "code through it. Exclude {host} from that program's HTTPS scanning (in its settings, usually under web or HTTPS "
    "shield exclusions), then save the printer again."};
constexpr MessageTemplate certificate_no_serial{
    "printer_reach.certificate_no_serial",
    "{name} answered at {address} with a certificate that names no serial number, which a Bambu printer's always "
    "does, so it cannot be sent to. Check that the host is the Bambu printer's address."};

// Makes the secure connection, then judges the certificate it was shown against the stored one.
// The kit parameter is unnamed because no key is read on this path; it remains so that the
// signature matches reach_over_http, as both are handed to ask_printer_later.
void reach_over_tls(json& result, const PrinterExchangeKit&, const print::PrinterRecord& printer, int timeout) {
  const print::BambuReach reach = print::reach_bambu(printer.host, timeout);
  result["address"] = reach.address;
  result["reachable"] = reach.reached;
  // With no connection there is no certificate to judge, so certificate and certificateCheck keep
  // the nulls that reachable() put there.
  if (!reach.reached) {
    add_detail(result, print::bambu_no_secure_connection,
               {{"name", printer.name}, {"address", reach.address}, {"failure", reach.failure}});
    return;
  }
  // The stored certificate is optional: notPinned is the verdict for a printer that has none.
  const print::CertificateVerdict verdict = print::reach_verdict(reach, printer.certificate);
  result["certificate"] = certificate_json(reach.certificate);
  result["certificateCheck"] = std::string(print::certificate_verdict_name(verdict));
  // Holds the arguments shared by the messages below; each case adds its own and then moves the
  // object away, so it must not be used after the switch.
  json args = {{"name", printer.name}, {"address", reach.address}};
  // There is no default case, which lets a compiler warn when a new verdict is added and not
  // handled. Such a verdict would otherwise reach the caller without a detail sentence.
  switch (verdict) {
    case print::CertificateVerdict::matches:
      args["serial"] = reach.certificate.serial;
      add_detail(result, certificate_matches, std::move(args));
      break;
    case print::CertificateVerdict::notPinned:
      args["serial"] = reach.certificate.serial;
      add_detail(result, certificate_not_pinned, std::move(args));
      break;
    case print::CertificateVerdict::changed:
      args["serial"] = reach.certificate.serial;
      // Dereferences the stored certificate without a test. That rests on reach_verdict answering
      // changed only when there was a stored certificate to differ from.
      args["before"] = printer.certificate->serial;
      // The message quotes this fingerprint as the value to send to core.set_printer, so it has to
      // be that of the certificate just shown and not of the stored one.
      args["fingerprint"] = reach.certificate.sha256;
      add_detail(result, certificate_changed, std::move(args));
      break;
    case print::CertificateVerdict::inspected:
      // An empty issuer stands for an authority the computer trusts; otherwise the sentence quotes
      // the issuer's name.
      args["issued"] = reach.certificate.issuer.empty() ? "system" : "named";
      args["issuer"] = reach.certificate.issuer;
      // The host as stored, not the dialled address, since this is what the user is told to
      // exclude from scanning.
      args["host"] = printer.host;
      add_detail(result, certificate_inspected, std::move(args));
      break;
    case print::CertificateVerdict::noSerial:
      args["serial"] = reach.certificate.serial;
      add_detail(result, certificate_no_serial, std::move(args));
      break;
  }
}

// Sends one GET with the stored key, if there is one, and sorts the answer into four outcomes: no
// answer, accepted, refused for want of a valid key, or an unexpected status.
void reach_over_http(json& result, const PrinterExchangeKit& kit, const print::PrinterRecord& printer, int timeout) {
  const print::PrinterProbe probe = print::printer_probe(printer.kind, printer.host);
  print::KeyHeaders key;
  print::read_key_headers(key, *kit.keys, kit.prefix, printer);
  const net::HttpAnswer answer = net::http_get(probe.url, key.headers, timeout);
  // Copied before clear() because the choice between key_refused and key_wanted is made after the
  // headers have been cleared.
  const bool key_sent = key.keySent;
  // The request is finished and nothing below needs the key, so the headers are cleared before the
  // answer is examined, whichever branch returns.
  key.clear();
  result["address"] = probe.url;
  // ok means that an HTTP answer arrived, not that it was a good one: a 401 or a 500 still leaves
  // reachable true.
  result["reachable"] = answer.ok;
  json args = {{"name", printer.name}, {"address", probe.url}};
  if (!answer.ok) {
    args["failure"] = answer.failure;
    add_detail(result, reach_no_answer, std::move(args));
    return;
  }
  result["status"] = answer.status;
  // The reply keeps status as a number, while the message arguments carry it as text.
  args["status"] = std::to_string(answer.status);
  if (answer.status >= 200 && answer.status <= 299) {
    result["keyAccepted"] = true;
    // The accepted sentence has no place for a status, so the argument is dropped before the
    // message is built.
    args.erase("status");
    add_detail(result, accepted, std::move(args));
  } else if (answer.status == 401 || answer.status == 403) {
    // False is reserved for 401 and 403. A status such as 404 or 500 says nothing about the key,
    // so the last branch leaves keyAccepted null.
    result["keyAccepted"] = false;
    add_detail(result, key_sent ? key_refused : key_wanted, std::move(args));
  } else {
    args["kind"] = printer.kind;
    add_detail(result, reach_unexpected_status, std::move(args));
  }
}

// Resolves the printer, lays out the full reply and hands it to ask_printer_later with one
// function for TLS and one for HTTP.
Outcome reachable(Context& context) {
  AskedPrinter asked = read_asked_printer(context);
  if (asked.refusal) return std::move(*asked.refusal);
  // Refers into asked, so asked has to stay alive and unmoved while this is in use.
  const print::PrinterRecord& printer = asked.printer;
  // All the fields are present from the start, so the reply has the same shape for every kind of
  // printer. The two functions fill in what they learn, and whatever does not apply stays null.
  json result = {{"name", printer.name}, {"kind", printer.kind}, {"address", ""},       {"reachable", false},
                 {"status", nullptr},    {"keyAccepted", nullptr}, {"certificate", nullptr}, {"certificateCheck", nullptr}};
  return ask_printer_later(context, asked, std::move(result), &reach_over_tls, &reach_over_http);
}

}  // namespace query_printer_reachable_detail

CommandDef query_printer_reachable() {
  return {
      .name = "query.printer_reachable",
      .summary =
          "Check that a printer answers at its address. For OctoPrint and PrusaLink this is a GET of /api/version and "
          "for Moonraker of /server/info, each with the stored key in the X-Api-Key header; for a Bambu printer it is "
          "a secure (TLS) connection to its LAN port, 8883 unless the host names another, and nothing is sent over "
          "it. reachable says something answered; status is the HTTP status (null for Bambu); keyAccepted is true "
          "when the printer accepted the request, false when it refused it for want of a key (401 or 403) and null "
          "when that was not asked - a Bambu access code is checked when a print is sent. For a Bambu printer, "
          "certificate is the certificate it showed (sha256, serial, issuer) and certificateCheck compares it with "
          "the one trusted for it: matches, notPinned (none trusted yet - save it again), changed (a different "
          "certificate - refused until trusted with core.set_printer's certificate), inspected (issued by a program "
          "inspecting the connection, such as an antivirus) or noSerial; both are null for the other kinds and when "
          "nothing answered. address is what was dialled, and detail says the outcome in one sentence. Nothing is "
          "sent to print and nothing is changed. Waits at most timeoutSeconds for an answer (3 when omitted).",
      .schema = ask_printer_schema(),
      .readOnly = true,
      .handler = query_printer_reachable_detail::reachable,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
