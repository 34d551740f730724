#pragma once
// What a printer says it is doing, reduced to one record whatever its kind, and the one sentence
// that tells it.
#include <optional>
#include <string>
#include <string_view>

#include "kelvo/json.hpp"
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

// The arguments of `printer_job_status_message` for a printer of that name, every one a string.
json printer_job_message_args(std::string_view printer_name, const PrinterStatusReport& report);
const MessageTemplate& printer_job_status_message();

}  // namespace kelvo::print
