// core.set_printer: adds a printer or changes one, its key kept in the credential store and, for a
// Bambu printer, the certificate it shows pinned while it is saved.
#include <algorithm>

#include <chrono>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/peer_waits.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/settings/settings_refusals.hpp"
#include "kelvo/messages.hpp"
#include "print/printer_access.hpp"
#include "print/printer_host.hpp"
#include "printer_shared.hpp"

namespace kelvo::bus {
namespace core_set_printer_detail {

// Adds or changes a printer record and saves it together with its key. The work is done by
// save_printer, which can run twice: the first run checks the arguments and either finishes or
// reports a host that must be dialled. In that case set_printer dials on a worker and runs
// save_printer again with what the printer showed. certificate_step then decides whether the shown
// certificate is trusted, kept or refused. Nothing carries over between the runs except the
// session, the arguments and the dial's result, so the second run repeats every check against the
// store as it then stands.
constexpr std::size_t most_key_bytes = 512;
// The longest a TLS reach made while a printer is saved may wait for each step.
constexpr int reach_seconds = 5;

// A hint on its own and not a Refusal, because the sentence it goes with is the problem
// check_printer_host reports.
constexpr MessageTemplate host_hint{
    "printer_host.hint",
    "Send the printer's address alone, as its screen or your router shows it: e.g. \"192.168.1.40\", "
    "\"prusa-mk4.local\" or \"192.168.1.40:5000\"."};
constexpr std::string_view key_hint =
    "Copy the key again from the printer's settings page - only the key, nothing around it.";
constexpr Refusal key_too_long{ErrorCode::invalid_argument, "printer_store.key_too_long",
                               "`key` is longer than 512 characters.", key_hint};
// A line break in a key would become header lines of its own in every request to the printer.
constexpr Refusal key_control{ErrorCode::invalid_argument, "printer_store.key_control_characters",
                              "`key` holds a control character (a line break, a tab or the like), which no printer's "
                              "key or access code does.",
                              key_hint};
constexpr Refusal not_fingerprint{ErrorCode::invalid_argument, "printer_store.certificate_not_fingerprint",
                                  "`certificate` must be the 64 hexadecimal digits of a SHA-256 fingerprint.",
                                  "Send it exactly as query.printer_reachable reports it under certificate.sha256."};
constexpr Refusal not_bambu{ErrorCode::invalid_argument, "printer_store.certificate_not_bambu",
                            "`certificate` names a Bambu printer's certificate, and this printer's kind is {kind}.",
                            "Leave certificate out for an OctoPrint, PrusaLink or Moonraker printer."};
constexpr Refusal no_credential_store{
    ErrorCode::no_printer_store, "printer_store.no_credential_store",
    "This computer has no credential store Kelvo can keep a printer's key in, and Kelvo never writes a key to a file.",
    "Add the printer without key, or start a Secret Service (a desktop keyring) for this user and try again."};
constexpr Refusal key_not_kept{ErrorCode::no_printer_store, "printer_store.key_not_kept", "{reason} Nothing was changed.",
                               "Try again; if it keeps happening, check that the desktop's keyring (the Secret "
                               "Service) is running and unlocked."};
constexpr Refusal unreached{ErrorCode::printer_certificate, "printer_certificate.unreached",
                            "{name} did not complete a secure connection at {address} ({failure}), so the certificate "
                            "you asked to trust could not be checked. Nothing was changed.",
                            "Check that it is switched on, on this network and in LAN mode, then try again."};
// `issued` selects who is named: system gives the general wording, and other values quote the
// issuer. issuer_args sets both, while `host` is added separately by the inspected branch.
constexpr Refusal inspected{
    ErrorCode::printer_certificate, "printer_certificate.inspected",
    "{name} answered at {address}, but the certificate it showed was issued by {issued, select, system {an authority "
    "this computer trusts} other {\"{issuer}\"}} rather than by the printer: a program on this computer - usually an "
    "antivirus's HTTPS or web scanning - is inspecting the connection, and Kelvo will not send the printer's access "
    "code through it. Nothing was changed.",
    "Exclude {host} from that program's HTTPS scanning (in its settings, usually under web or HTTPS shield "
    "exclusions), then save the printer again."};
constexpr Refusal no_serial{ErrorCode::printer_certificate, "printer_certificate.no_serial",
                            "{name} answered at {address} with a certificate that names no serial number, which a "
                            "Bambu printer's always does, so it cannot be sent to. Nothing was changed.",
                            "Check that the host is the Bambu printer's address and that it is in LAN mode."};
constexpr Refusal not_the_one_named{
    ErrorCode::printer_certificate, "printer_certificate.not_the_one_named",
    "{name} answered at {address} with the certificate {shown} (serial {serial}), not {named}, so nothing was changed.",
    "Run query.printer_reachable to see the certificate it shows now, and send that fingerprint."};
// Used when the printer shows a certificate other than its pin and the call named none. `shown` is
// the fingerprint to send back as `certificate`, which lets the next call through if the printer
// still shows the same one.
constexpr Refusal changed{
    ErrorCode::printer_certificate, "printer_certificate.changed",
    "{name} now answers at {address} with a different certificate from the one it was saved with (serial {serial} "
    "now, {before} before), so nothing was changed.",
    "If you replaced the printer or updated its firmware, save it again with certificate \"{shown}\" to trust the new "
    "one. Otherwise something else is answering at that address - find out what before sending it the access code."};

// This sentence belongs to a save that did not dial at all; the three templates after it describe
// saves that did.
constexpr MessageTemplate saved_kept{"printer_saved.kept",
                                     "{name} is saved, with the certificate it was saved with before (serial {serial})."};
constexpr MessageTemplate saved_unreached_kept{
    "printer_saved.unreached_kept",
    "{name} is saved, but it did not answer at {address} ({failure}), so its certificate was not checked; the one it "
    "was saved with before (serial {serial}) is still the one trusted."};
constexpr MessageTemplate saved_unreached{
    "printer_saved.unreached",
    "{name} is saved, but it did not answer at {address} ({failure}), so no certificate is trusted for it yet. Save it "
    "again while it is switched on and in LAN mode."};
constexpr MessageTemplate saved_matches{
    "printer_saved.matches",
    "{name} is saved, and answered at {address} with the certificate it was saved with before (serial {serial})."};
constexpr MessageTemplate saved_trusted{
    "printer_saved.trusted",
    "{name} is saved, and the certificate it showed at {address} (serial {serial}) is now trusted for it: Kelvo will "
    "refuse a different one before sending the access code."};

// `key` and `certificate` are the optional ones, and save_printer reads them with find rather than
// read, so that a member left out can be told from one sent empty.
struct SetPrinterArguments {
  TextField name{"name", "The printer's name, e.g. \"Workshop MK4\". Used exactly as sent; at most 80 characters.",
                 {.required = true}};
  TextField kind{"kind",
                 "The local API the printer speaks: octoprint, prusalink, moonraker (Klipper) or bambu (LAN mode).",
                 {.choices = {"octoprint", "prusalink", "moonraker", "bambu"}, .required = true}};
  TextField host{"host",
                 "The printer's address on your network, e.g. 192.168.1.40, prusa-mk4.local or [fe80::1], with an "
                 "optional :port. No http://, no path.",
                 {.required = true}};
  TextField key{"key",
                "The API key or Bambu LAN access code. Kept in the credential store and never shown again. Leave it "
                "out to keep the stored one; an empty string forgets it."};
  TextField certificate{
      "certificate",
      "Bambu only: the SHA-256 fingerprint (64 hexadecimal digits) of the certificate to trust, as "
      "query.printer_reachable reports it - sent after a printer swap or a firmware update. The printer must show "
      "exactly this certificate while it is saved. Leave it out otherwise."};
};

// The certificate a Bambu printer is saved with, and the sentence that says what happened to it.
struct CertificateStep {
  // Stays empty for a Bambu printer that did not answer and had no earlier pin; it is then saved
  // with no trusted certificate.
  std::optional<print::PrinterCertificate> pin;
  // Merged into the reply after a successful save, so it is filled only on the paths that do not
  // refuse.
  json detail = json::object();
  std::optional<Outcome> refusal;
};

// An empty issuer is turned into the word system for the message's select; with a named issuer,
// say Example CA, `issued` becomes named and the issuer is quoted.
json issuer_args(const std::string& name, const print::BambuReach& reach) {
  return {{"name", name},
          {"address", reach.address},
          {"issued", reach.certificate.issuer.empty() ? "system" : "named"},
          {"issuer", reach.certificate.issuer}};
}

// The pin a Bambu printer saved again at the same host keeps, without dialling it.
std::optional<print::PrinterCertificate> kept_pin(const std::string& host, const std::optional<std::string>& named,
                                                  const print::PrinterRecord* existing) {
  // Hosts are compared as plain text, so the same printer written once by name and once by address
  // counts as moved and is dialled. A named fingerprint also rules out keeping the pin, even at
  // the same host, because it has to be compared with what the printer shows now.
  if (!existing || existing->kind != "bambu" || !existing->certificate || existing->host != host || named) {
    return std::nullopt;
  }
  return existing->certificate;
}

// `reach` is what the printer showed when it was dialled; null when it keeps its pin.
CertificateStep certificate_step(const std::string& name, const std::string& host,
                                 const std::optional<std::string>& named, const print::PrinterRecord* existing,
                                 const print::BambuReach* dialled) {
  CertificateStep step;
  // A pin counts only if the record was already a Bambu printer. The host plays no part here, so
  // after a change of address the new certificate is still measured against the old pin.
  const std::optional<print::PrinterCertificate> old_pin =
      existing && existing->kind == "bambu" ? existing->certificate : std::nullopt;
  // Must come before `dialled` is used: when the pin is kept there may have been no dial, and the
  // pointer is then null.
  if (const std::optional<print::PrinterCertificate> kept = kept_pin(host, named, existing)) {
    step.pin = kept;
    add_detail(step.detail, saved_kept, {{"name", name}, {"serial", kept->serial}});
    return step;
  }
  // Not null here, because save_printer goes on without a dial only when kept_pin gives a pin, and
  // that case has returned above.
  const print::BambuReach& reach = *dialled;
  if (!reach.reached) {
    // Naming a certificate asks for a check that cannot be made without an answer, so the save is
    // refused. Without a name, the printer is saved anyway with whatever pin it had.
    if (named) {
      step.refusal = Outcome::failure(
          unreached, {{"name", name}, {"address", reach.address}, {"failure", json{{"message", reach.failure}}}});
      return step;
    }
    step.pin = old_pin;
    // The serial is sent in both cases but is empty without an old pin; the saved_unreached
    // sentence does not use it.
    add_detail(step.detail, old_pin ? saved_unreached_kept : saved_unreached,
               {{"name", name},
                {"address", reach.address},
                {"failure", reach.failure},
                {"serial", old_pin ? old_pin->serial : std::string()}});
    return step;
  }
  const print::CertificateVerdict verdict = print::reach_verdict(reach, old_pin);
  // An inspected connection and a missing serial are tested before the fingerprint, so naming a
  // certificate cannot override either of them.
  if (verdict == print::CertificateVerdict::inspected) {
    json args = issuer_args(name, reach);
    args["host"] = host;
    step.refusal = Outcome::failure(inspected, std::move(args));
  } else if (verdict == print::CertificateVerdict::noSerial) {
    step.refusal = Outcome::failure(no_serial, issuer_args(name, reach));
  } else if (named && *named != reach.certificate.sha256) {
    // This is a plain string comparison; save_printer has already put the named fingerprint into
    // lower case.
    step.refusal = Outcome::failure(not_the_one_named, {{"name", name},
                                                        {"address", reach.address},
                                                        {"shown", reach.certificate.sha256},
                                                        {"serial", reach.certificate.serial},
                                                        {"named", *named}});
  } else if (verdict != print::CertificateVerdict::changed || named) {
    // Reached for any remaining verdict but changed, or for changed when the call named exactly
    // this certificate. With pin A stored, a printer showing B and `certificate` sent as B, the
    // branch above does not apply, the pin becomes B and the detail is saved_trusted.
    step.pin = reach.certificate;
    add_detail(step.detail, verdict == print::CertificateVerdict::matches ? saved_matches : saved_trusted,
               {{"name", name}, {"address", reach.address}, {"serial", reach.certificate.serial}});
  } else {
    // Left for a changed certificate that nobody named. It reads old_pin, so it relies on
    // reach_verdict answering changed only when an earlier pin was passed in.
    step.refusal = Outcome::failure(changed, {{"name", name},
                                              {"address", reach.address},
                                              {"serial", reach.certificate.serial},
                                              {"before", old_pin->serial},
                                              {"shown", reach.certificate.sha256}});
  }
  return step;
}

// Everything but the dial: the arguments checked, the store read, the printer saved with its key.
// `reach` is null where nothing is dialled (another kind, or a pin kept) and the dial's outcome
// otherwise.
Outcome save_printer(Context& context, const print::BambuReach* reach, std::optional<std::string>* dial_host) {
  const SetPrinterArguments& fields = argument_fields<SetPrinterArguments>();
  PrinterNameRead name = read_printer_name(argument_fields<SetPrinterArguments>().name, context.args);
  if (name.refusal) return std::move(*name.refusal);
  const std::string kind = fields.kind.read(context.args);
  const std::string host = fields.host.read(context.args);
  // An empty Reason means the host is acceptable; otherwise its own message and arguments become
  // the error, with host_hint added.
  if (const Reason problem = print::check_printer_host(host); !problem.empty()) {
    return Outcome::failure(
        make_error(ErrorCode::invalid_argument, {problem.key, problem.template_text}, host_hint,
                                                message_arguments_json(problem.args)));
  }
  // Three cases follow from this one value: no value keeps the stored key, an empty string forgets
  // it, and other text replaces it. The optional is handed on whole to save_with_key for that
  // reason.
  const std::optional<std::string> key = fields.key.find(context.args);
  // Exactly 512 bytes still pass. The refusals here never carry the key's text.
  if (key && key->size() > most_key_bytes) return Outcome::failure(key_too_long);
  if (key && print::has_control_bytes(*key)) return Outcome::failure(key_control);
  std::optional<std::string> named = fields.certificate.find(context.args);
  if (named) {
    // Only the letters A to F can matter in a fingerprint, and shifting just the ASCII range keeps
    // the result independent of the locale: 3F becomes 3f. It has to happen before the comparison
    // in certificate_step.
    std::transform(named->begin(), named->end(), named->begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // The kind is tested before the form, so a malformed fingerprint sent for a Moonraker printer
    // is answered with the advice to leave it out.
    if (kind != "bambu") return Outcome::failure(not_bambu, {{"kind", kind}});
    if (!print::is_sha256_fingerprint(*named)) return Outcome::failure(not_fingerprint);
  }
  PrinterStoreForChange store = load_printers_for_change(context);
  if (store.refusal) return std::move(*store.refusal);
  platform::CredentialStore& credentials = credential_store(context);
  // Only a key that has to be stored needs a working credential store; leaving the key out or
  // sending it empty goes on without one.
  if (key && !key->empty() && !credentials.available()) return Outcome::failure(no_credential_store);

  print::PrinterRecord* existing = find_printer(store.file, name.name);
  const bool created = existing == nullptr;
  CertificateStep certificate;
  if (kind == "bambu") {
    // True only on a first run with no pin to keep. All the argument checks lie above this point,
    // so a bad call is refused without dialling.
    if (!reach && !kept_pin(host, named, existing)) {
      // The printer is to be dialled first; the caller comes back with what it showed.
      *dial_host = host;
      // This success is only a filler: the caller sees dial_host set and drops it. Nothing has
      // been changed or saved yet.
      return Outcome::success(json::object());
    }
    certificate = certificate_step(name.name, host, named, existing, reach);
    // Returns before the record is touched, so a refused certificate leaves the stored kind, host
    // and pin as they were.
    if (certificate.refusal) return std::move(*certificate.refusal);
  }
  if (created) {
    store.file.printers.push_back({.name = name.name});
    // push_back may move the vector's contents, so the pointer is taken from the new last element.
    // find_printer gave null in this case anyway.
    existing = &store.file.printers.back();
  }
  // The name and keyRef are not assigned here; the key is the business of save_with_key below.
  existing->kind = kind;
  existing->host = host;
  // Changing a Bambu printer to another kind drops its pin, so changing it back later starts
  // without one.
  existing->certificate = kind == "bambu" ? certificate.pin : std::nullopt;
  // From here on the record is addressed by its position, which is what save_with_key takes and
  // what the reply uses to read the record after the save.
  const std::size_t index = static_cast<std::size_t>(existing - store.file.printers.data());
  const std::filesystem::path& path = context.session->settings().printers_file;
  // The file is written through a function passed in, which leaves the order of key and file to
  // save_with_key. The function holds `path` by reference, so it must not outlive this call.
  const print::KeyedSave saved =
      print::save_with_key(store.file, index, key, credentials, context.session->settings().printer_credential_prefix,
                           [&path](const print::PrinterFile& file) { return print::save_printers(file, path); });
  // The key's failure is looked at first, so it is the one reported if both are set.
  if (!saved.keyFailure.empty()) return Outcome::failure(key_not_kept, {{"reason", saved.keyFailure.to_message()}});
  if (!saved.fileFailure.empty()) return refuse_not_saved(saved.fileFailure);

  json result = printer_json(context, store.file.printers[index]);
  result["created"] = created;
  // Adds the sentence about the certificate to the printer's own members. For other kinds
  // certificate_step never ran and there is nothing to add.
  if (kind == "bambu") result.update(certificate.detail);
  return Outcome::success(std::move(result), {Event{"printers.changed", json::object()}});
}

Outcome set_printer(Context& context) {
  std::optional<std::string> dial_host;
  // The null reach marks the first run. It settles every call that needs no dial, including all
  // saves of the other three kinds.
  Outcome saved = save_printer(context, nullptr, &dial_host);
  // Refusals leave by this line too, since dial_host is set only on the path that asks for a dial.
  if (!dial_host) return saved;
  // A Bambu printer is dialled on a worker, which may wait on it for seconds; what it showed is
  // checked and saved back on the command thread, from the store as it stands then.
  return answer_after_waits(context, PendingWork::Kind::wait,
                            std::chrono::steady_clock::now() + std::chrono::seconds(reach_seconds),
                            [session = context.session, args = context.args, host = *dial_host]() -> LaterAnswer {
    // The result is held through a shared_ptr so that the function returned from here owns it
    // after the worker's own function has ended.
    auto reach = std::make_shared<print::BambuReach>(print::reach_bambu(host, reach_seconds));
    return [session, args, reach] {
      // A fresh Context is built from the captured session and arguments, because `context` is a
      // reference to the first call's object and may be gone by the time this runs.
      Context later;
      later.session = session;
      later.args = args;
      // With the dial's outcome given, nothing asks for a second one.
      std::optional<std::string> no_second_dial;
      // If another save pinned the same host during the wait, kept_pin finds that pin on this run,
      // and it is kept without looking at the dial's result.
      return save_printer(later, reach.get(), &no_second_dial);
    };
  });
}

}  // namespace core_set_printer_detail

CommandDef core_set_printer() {
  using namespace core_set_printer_detail;
  const SetPrinterArguments& fields = argument_fields<SetPrinterArguments>();
  // `key` alone is listed under secret_members, being the one argument that carries a secret; a
  // certificate's fingerprint is shown in replies.
  return {
      .name = "core.set_printer",
      .summary =
          "Add a printer Kelvo can send to, or change one. name is yours to choose and identifies it: sent again, the "
          "same name REPLACES its kind and host. kind is the local API it speaks - octoprint, prusalink (Prusa's API "
          "on the printer itself, not the Prusa Connect cloud), moonraker (Klipper) or bambu (LAN mode). host is its "
          "address on your network, e.g. 192.168.1.40 or prusa-mk4.local, with an optional :port and no http://. key "
          "is the API key (OctoPrint, PrusaLink, Moonraker) or the LAN access code (Bambu): it is kept in the "
          "desktop's Secret Service, never in a Kelvo file and never in any reply - leave it out to keep the one "
          "already stored, or send an empty string to forget it. Kelvo connects only to the address you give and "
          "holds no cloud account. A Bambu printer is reached while it is saved and the certificate it shows is "
          "TRUSTED for it from then on (certificate in the reply: its sha256 fingerprint, its serial and its issuer); "
          "a different certificate later is refused by name before the access code is sent. A certificate issued by "
          "a program inspecting the connection (an antivirus's HTTPS scanning) is refused with what to exclude. To "
          "trust a printer's NEW certificate after a printer swap or a firmware update, send its fingerprint as "
          "certificate, exactly as query.printer_reachable reports it. detail says what happened to a Bambu "
          "printer's certificate in one sentence. Not undoable and not in the timeline.",
      .schema = object_schema({fields.name, fields.kind, fields.host, fields.key, fields.certificate}),
      .handler = set_printer,
      .command_class = CommandClass::other,
      .secret_members = {"key"},
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
