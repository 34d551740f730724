#pragma once
// What a printer says it is doing, reduced to one record whatever its kind, and the one sentence
// that tells it.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::print {

struct PrinterJob {
  std::optional<std::string> file;  // never an empty text
  std::optional<double> progress;   // per cent, as the printer reports it
  std::optional<double> secondsPrinting;
  std::optional<double> secondsLeft;
};

struct PrinterStatusReport {
  // "idle", "printing", "paused", "finished", "attention", "error", "busy", "offline" or "unknown".
  std::string state = "unknown";
  std::string printerState;  // the printer's own state text; empty when it sent none
  std::optional<PrinterJob> job;
};

// A text a printer sent, as a sentence shows it: a plain one of at most `max_shown_printer_text`
// bytes as it is; any other quoted, with control characters and bytes that are not UTF-8 escaped,
// and cut there with "…" after the quote.
inline constexpr std::size_t max_shown_printer_text = 80;
std::string shown_printer_text(std::string_view text);

// The arguments of `printer_job_status_message` for a printer of that name, every one a string.
json printer_job_message_args(std::string_view printer_name, const PrinterStatusReport& report);
const MessageTemplate& printer_job_status_message();

// The path after an HTTP printer's base address that its status is asked at: PrusaLink
// "/api/v1/status", Moonraker its print statistics and SD-card objects, any other kind "/api/job".
std::string_view status_path(std::string_view kind);
// Reads the body of that status answer; whatever it lacks stays unknown, and text that is not a JSON
// object (or a kind without a status path of its own) reads as nothing at all.
PrinterStatusReport read_printer_job(std::string_view kind, std::string_view answer_text);
// A PrusaLink job answer ("/api/v1/job") names the file its status answer leaves out.
void take_prusalink_file(PrinterStatusReport& report, std::string_view answer_text);

// The normalised state of each kind's own word; OctoPrint's "Operational" reads as "finished" once
// the answer's progress reached 100.
std::string octoprint_state(std::string_view state_text, const json& answer);
std::string prusalink_state(std::string_view state_text);
std::string moonraker_state(std::string_view state_text);

// Writes `state`, `printerState` (null when the printer sent none) and `job` (null without one,
// else its four members, each null where the printer did not report it) into a status reply.
void put_status_report(json& reply, const PrinterStatusReport& report);
// A number, or null where the printer did not report one.
json optional_number_json(const std::optional<double>& value);
// Writes a sentence into a reply as `detail`, with `detailId` only while the id's template rendered
// with the arguments gives exactly that sentence, and `detailArgs` only when there are any.
void detail_payload(json& reply, const IdentifiedSentences& sentence);
// Writes the template rendered with the arguments as `detail`, with its id as `detailId` and the
// arguments as `detailArgs` (the last only when there are any).
void add_detail(json& reply, const MessageTemplate& message, json args);

}  // namespace kelvo::print
