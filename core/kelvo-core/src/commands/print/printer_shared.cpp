/*
 * Carries a printer command from its arguments to its answer: it checks the name, loads the
 * printers file, finds the record and, for a question to the printer itself, runs the exchange on
 * a worker. Helpers that can fail return their data beside an optional refusal, to be checked
 * first. A question goes through read_asked_printer and then ask_printer_later, which copies what
 * the worker needs out of the session before the work is handed over. The remaining functions
 * shape records, certificates and status reports into JSON. File path, credentials and dialer come
 * from the session's settings at each call.
 */
#include "printer_shared.hpp"

#include <algorithm>
#include <chrono>

#include "base/build_info.hpp"
#include "bus/command/context.hpp"
#include "bus/session/peer_waits.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "kelvo/messages.hpp"
#include "print/printer_access.hpp"

namespace kelvo::bus {

// Named, not anonymous: the family's files are compiled together.
namespace printer_shared_detail {

constexpr MessageTemplate printer_name_hint{
    "printer_name.hint", "Name the printer the way you will recognise it later, e.g. \"Workshop MK4\"."};
// printers_not_read reuses the id and text of the two file refusals below as a plain sentence,
// without their code or hint, so the text has to make sense alone.
constexpr Refusal nowhere{ErrorCode::no_printer_store, "printer_store.nowhere",
                          "This Kelvo has nowhere to keep printers.",
                          "It was started without a configuration directory, so nothing can be kept. Start Kelvo "
                          "normally, or set KELVO_PRINTERS to the file the printers should live in."};
constexpr Refusal newer_file{ErrorCode::no_printer_store, "printer_store.newer_file",
                             "{path} is a version of the printers file this build of Kelvo does not understand, so it "
                             "has been left alone.",
                             "A newer Kelvo probably wrote it. Update Kelvo, or move that file aside and add your "
                             "printers again."};
constexpr Refusal unreadable_file{ErrorCode::no_printer_store, "printer_store.unreadable_file",
                                  "{path} could not be read as a printers file, so it has been left alone.",
                                  "Mend it by hand - it must be valid JSON that this user may read - or move it aside "
                                  "and add your printers again."};
// `any` selects the wording: with \"none\" the hint reads \"This installation has: (none)\", and
// with another value it prints the roster. unknown_printer_refusal supplies all three arguments.
constexpr Refusal unknown{ErrorCode::invalid_argument, "printer_store.unknown", "There is no printer called \"{name}\".",
                          "This installation has: {any, select, none {(none)} other {{roster}}}. query.printers lists "
                          "them exactly as they must be sent, and core.set_printer adds one."};

// A session without a credential store keeps nothing and finds nothing.
class NoCredentialStore final : public platform::CredentialStore {
public:
  bool available() override { return false; }
  // Must return a filled Reason, since an empty one stands for success and the caller would
  // believe the key was kept. The platform's own refusal sentence is reused, with the cause in its
  // `code` argument.
  Reason store(std::string_view, std::string_view) override {
    Reason refused;
    refused.set_verbatim(platform::credential_store_refused.id, platform::credential_store_refused.text,
                         {{"code", "no credential store"}});
    return refused;
  }
  std::optional<platform::SecretText> read(std::string_view) override { return std::nullopt; }
  // Nothing can have been stored, so there is nothing to remove and no failure to report.
  void remove(std::string_view) override {}
};

}  // namespace printer_shared_detail

// A missing name becomes an empty string and is left to check_printer_name to judge, so there is
// one path for both.
PrinterNameRead read_printer_name(const TextField& name, const json& args) {
  PrinterNameRead read;
  read.name = name.find(args).value_or("");
  const Reason problem = print::check_printer_name(read.name);
  if (!problem.empty()) {
    read.refusal = Outcome::failure(
        make_error(ErrorCode::invalid_argument, {problem.key, problem.template_text}, printer_shared_detail::printer_name_hint,
                                           message_arguments_json(problem.args)));
  }
  return read;
}

// An empty path returns before anything is loaded. In the other two refusals the loaded file is
// still in `opened`, so the refusal has to be checked before the file is altered or saved.
PrinterStoreForChange load_printers_for_change(const Context& context) {
  PrinterStoreForChange opened;
  const std::filesystem::path& path = context.session->settings().printers_file;
  if (path.empty()) {
    opened.refusal = Outcome::failure(printer_shared_detail::nowhere);
    return opened;
  }
  opened.file = print::load_printers(path);
  // A file with both flags down counts as too new, because this test comes first;
  // printers_not_read chooses in the same order.
  if (!opened.file.understood) {
    opened.refusal = Outcome::failure(printer_shared_detail::newer_file, {{"path", path_to_utf8(path)}});
  } else if (!opened.file.readable) {
    opened.refusal = Outcome::failure(printer_shared_detail::unreadable_file, {{"path", path_to_utf8(path)}});
  }
  return opened;
}

print::PrinterFile load_printers_for_read(const Context& context) {
  const std::filesystem::path& path = context.session->settings().printers_file;
  return path.empty() ? print::PrinterFile{} : print::load_printers(path);
}

// The message is rendered before `args` is moved into the reply; the other way round the template
// would be rendered from an emptied value.
void add_detail(json& reply, const MessageTemplate& message, json args) {
  reply["detail"] = render_message(message.text, args);
  reply["detailId"] = std::string(message.id);
  if (args.is_object() && !args.empty()) reply["detailArgs"] = std::move(args);
}

void put_status_report(json& reply, const print::PrinterStatusReport& report) {
  // Tests whether a value is there, not whether it is zero: a progress of 0 is sent as 0, and only
  // a missing one as null.
  const auto number = [](const std::optional<double>& value) { return value ? json(*value) : json(nullptr); };
  reply["state"] = report.state;
  reply["printerState"] = report.printerState.empty() ? json(nullptr) : json(report.printerState);
  // `job` is written as null before leaving, so the reply has the member either way and the
  // dereference below is reached only with a job.
  if (!report.job) {
    reply["job"] = nullptr;
    return;
  }
  const print::PrinterJob& job = *report.job;
  reply["job"] = {{"file", job.file ? json(*job.file) : json(nullptr)},
                  {"progress", number(job.progress)},
                  {"secondsPrinting", number(job.secondsPrinting)},
                  {"secondsLeft", number(job.secondsLeft)}};
}

json certificate_json(const print::PrinterCertificate& certificate) {
  return {{"sha256", certificate.sha256}, {"serial", certificate.serial}, {"issuer", certificate.issuer}};
}

json printers_not_read(const Context& context, const print::PrinterFile& file) {
  if (file.understood && file.readable) return nullptr;
  const Refusal& why = file.understood ? printer_shared_detail::unreadable_file : printer_shared_detail::newer_file;
  const json args = {{"path", path_to_utf8(context.session->settings().printers_file)}};
  return message_payload(render_message(why.text, args), why.id, args);
}

Outcome unknown_printer_refusal(const print::PrinterFile& file, std::string_view name) {
  return Outcome::failure(printer_shared_detail::unknown, {{"name", std::string(name)},
                                    {"any", file.printers.empty() ? "none" : "some"},
                                    {"roster", print::printer_roster(file)}});
}

// The reference is to the session's own store or to one static object, so callers must not keep it
// beyond the session's hold on its store. The static one has no state, which lets sessions share
// it.
platform::CredentialStore& credential_store(const Context& context) {
  if (context.session->settings().credentials) return *context.session->settings().credentials;
  static printer_shared_detail::NoCredentialStore none;
  return none;
}

// Reads the session's settings, so it has to run before the work moves to a worker.
// credential_store always yields an object, so the key copy is never given a null pointer.
PrinterExchangeKit printer_exchange_kit(const Context& context, const print::PrinterRecord& printer) {
  return {print::copy_printer_key(&credential_store(context), context.session->settings().printer_credential_prefix, printer),
          context.session->settings().printer_credential_prefix, context.session->settings().printer_dialer};
}

json printer_json(const Context& context, const print::PrinterRecord& printer) {
  return {{"name", printer.name},
          {"kind", printer.kind},
          {"host", printer.host},
          {"hasKey", print::printer_key_stored(credential_store(context), context.session->settings().printer_credential_prefix,
                                               printer)},
          {"certificate",
           printer.certificate ? certificate_json(*printer.certificate) : json(nullptr)}};
}

json ask_printer_schema() {
  const AskPrinterArguments& fields = argument_fields<AskPrinterArguments>();
  return object_schema({fields.name, fields.timeoutSeconds});
}

// The name's form is checked first, and a malformed name returns before the file is opened. A
// well-formed name that is not in the store is refused with the roster.
AskedPrinter read_asked_printer(const Context& context) {
  AskedPrinter asked;
  PrinterNameRead name = read_printer_name(argument_fields<AskPrinterArguments>().name, context.args);
  if (name.refusal) {
    asked.refusal = std::move(name.refusal);
    return asked;
  }
  // Clamped while still 64 bits wide and only then narrowed, so a huge number cannot wrap in the
  // cast. 0 becomes 1 and 90 becomes 30.
  asked.timeoutSeconds =
      static_cast<int>(std::clamp<std::int64_t>(argument_fields<AskPrinterArguments>().timeoutSeconds.read(context.args), 1, 30));
  print::PrinterFile file = load_printers_for_read(context);
  // The pointer leads into the local `file`, so the record is copied out before that file goes
  // away.
  if (print::PrinterRecord* printer = print::find_printer(file, name.name)) {
    asked.printer = *printer;
  } else {
    asked.refusal = unknown_printer_refusal(file, name.name);
  }
  return asked;
}

// Expects `asked` without a refusal; with one, its printer is only a default record.
Outcome ask_printer_later(Context& context, const AskedPrinter& asked, json result, PrinterQuestion over_bambu_link,
                          PrinterQuestion over_http) {
  const print::PrinterRecord& printer = asked.printer;
  const int timeout = asked.timeoutSeconds;
  // An exact match on \"bambu\"; every other kind, however it is spelled, takes the HTTP question.
  const PrinterQuestion question = printer.kind == "bambu" ? over_bambu_link : over_http;
  // The worker's lambda owns all it uses: `result` is moved in, and the printer, kit and timeout
  // are held by value, so it needs neither `context` nor `asked` once this call has returned. The
  // same number of seconds sets the deadline here and the limit given to the question.
  return answer_after_waits(context, PendingWork::Kind::wait, std::chrono::steady_clock::now() + std::chrono::seconds(timeout),
                            [result = std::move(result), printer, kit = printer_exchange_kit(context, printer), timeout,
                             question]() mutable -> LaterAnswer {
                              // The question has no return value and reports through `result`, so
                              // a printer that does not answer is still a successful outcome whose
                              // content says so.
                              question(result, kit, printer, timeout);
                              return [result = std::move(result)] { return Outcome::success(result); };
                            });
}

}  // namespace kelvo::bus
