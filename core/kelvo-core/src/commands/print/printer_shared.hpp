#pragma once
// What the printer commands share: the name read from the arguments, the store opened for a read or
// for a change, the refusal of a name the store does not hold, the credential store, and the form
// in which a printer leaves the core.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/credential_store.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "net/tls.hpp"
#include "print/printer_job.hpp"
#include "print/printer_store.hpp"

namespace kelvo::bus {

struct Context;

struct PrinterNameRead {
  std::string name;
  std::optional<Outcome> refusal;
};
PrinterNameRead read_printer_name(const TextField& name, const json& args);

// The printers as a change will rewrite them, or why it may not: no store path, a file of a newer
// version, or a file that is there but cannot be read (replacing it would erase what a person can
// still mend).
struct PrinterStoreForChange {
  print::PrinterFile file;
  std::optional<Outcome> refusal;
};
PrinterStoreForChange load_printers_for_change(const Context& context);
// Empty without a store path.
print::PrinterFile load_printers_for_read(const Context& context);
// Why a printers file that is there lists nothing, as a sentence object; null when it was read.
// {sha256, serial, issuer}, as every printer reply shows a certificate.
json certificate_json(const print::PrinterCertificate& certificate);
json printers_not_read(const Context& context, const print::PrinterFile& file);

using print::find_printer;
Outcome unknown_printer_refusal(const print::PrinterFile& file, std::string_view name);

// The session's credential store; one that keeps nothing where the session has none.
platform::CredentialStore& credential_store(const Context& context);

// What an exchange with a printer takes from the session before it leaves the command thread: the
// printer's key alone, copied from the session's store into one of the exchange's own, and the
// dialer maker, so that the worker that talks to the printer reaches nothing of the session.
struct PrinterExchangeKit {
  std::shared_ptr<platform::CredentialStore> keys;
  std::string prefix;
  std::function<std::unique_ptr<net::TlsDialer>()> dialer;
};
PrinterExchangeKit printer_exchange_kit(const Context& context, const print::PrinterRecord& printer);

// {name, kind, host, hasKey, certificate}: the key and its reference never leave the core.
json printer_json(const Context& context, const print::PrinterRecord& printer);

// Writes the template rendered with the arguments as `detail`, with its id as `detailId` and the
// arguments as `detailArgs` (the last only when there are any).
void add_detail(json& reply, const MessageTemplate& message, json args);
// Writes `state`, `printerState` (null when the printer sent none) and `job` (null without one,
// else its four members, each null where the printer did not report it) into a status reply.
void put_status_report(json& reply, const print::PrinterStatusReport& report);

// The arguments of the two commands that ask a stored printer something.
struct AskPrinterArguments {
  TextField name{"name", "The printer, exactly as query.printers lists it.", {.required = true}};
  IntegerField timeoutSeconds{"timeoutSeconds", "How long to wait for an answer, in whole seconds. 3 when omitted.",
                              {.minimum = 1, .maximum = 30, .fallback = 3}};
};
json ask_printer_schema();

// The stored printer a question is about, and how long each wait may take; or the refusal of its
// name. Neither command refuses for the store itself: without one every name is unknown.
struct AskedPrinter {
  print::PrinterRecord printer;
  int timeoutSeconds = 3;
  std::optional<Outcome> refusal;
};
AskedPrinter read_asked_printer(const Context& context);

// How one question puts the printer's answer into `result`: over its own protocol, waiting at most
// `timeout` seconds in all.
using PrinterQuestion = void (*)(json& result, const PrinterExchangeKit& kit, const print::PrinterRecord& printer,
                                 int timeout);
// Asks the printer on a worker, which may wait the whole time-out and never longer, over every
// connection and request together, and answers `result` as the question left it: every other
// client is answered meanwhile. A Bambu printer is asked over its own link, the others over HTTP.
Outcome ask_printer_later(Context& context, const AskedPrinter& asked, json result, PrinterQuestion over_bambu_link,
                          PrinterQuestion over_http);

// Sentences both questions answer with.
inline constexpr MessageTemplate reach_unexpected_status{
    "printer_reach.unexpected_status",
    "{name} answered at {address} with HTTP {status}, which is not what a {kind} printer answers there. Check the "
    "kind and the port."};
inline constexpr MessageTemplate reach_no_answer{
    "printer_reach.no_answer",
    "{name} did not answer at {address} ({failure}). Check that it is switched on and on this network, and that the "
    "host is right."};
inline constexpr MessageTemplate reach_connection_accepted{
    "printer_reach.connection_accepted",
    "{name} accepted a connection at {address}. Its access code is checked when a print is sent."};
inline constexpr MessageTemplate reach_connection_refused{
    "printer_reach.connection_refused",
    "{name} did not accept a connection at {address} ({failure}). Check that it is switched on, on this network and "
    "in LAN mode, and that the host is right."};

}  // namespace kelvo::bus
