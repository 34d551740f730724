#pragma once
// What a printer says it is doing, reduced to one record whatever its kind, and the one sentence
// that tells it.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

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
MessageArguments printer_job_message_args(std::string_view printer_name, const PrinterStatusReport& report);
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
// the answer's progress completion reached 100.
std::string octoprint_state(std::string_view state_text, std::optional<double> completion);
std::string prusalink_state(std::string_view state_text);
std::string moonraker_state(std::string_view state_text);

}  // namespace kelvo::print
