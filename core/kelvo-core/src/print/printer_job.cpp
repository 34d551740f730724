#include "print/printer_job.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvo::print {

namespace {

constexpr MessageTemplate printer_job_status{
    "printer_job.status",
    "{name} is {state, select, idle {idle} printing {printing} paused {paused} finished {finished} attention {waiting "
    "for someone at it} error {reporting an error} busy {busy} offline {not connected to the printer it drives} unread "
    "{in a state Kelvo could not read} other {in a state Kelvo does not recognise ({printerState})}}{job, select, file "
    "{ - {file}} file_progress { - {file}, {progress}% done} progress {, {progress}% done} other {}}."};

constexpr std::array<std::string_view, 8> known_states{"idle",      "printing", "paused", "finished",
                                                       "attention", "error",    "busy",   "offline"};

// Halves away from zero.
std::string whole_percent(double progress) { return std::to_string(static_cast<long long>(std::round(progress))); }

}  // namespace

json printer_job_message_args(std::string_view printer_name, const PrinterStatusReport& report) {
  json args = json::object();
  args["name"] = std::string(printer_name);
  const bool known = std::find(known_states.begin(), known_states.end(), report.state) != known_states.end();
  args["state"] = known ? report.state : report.printerState.empty() ? "unread" : "unrecognised";
  args["printerState"] = report.printerState;
  std::string job = "none";
  if (report.job) {
    const bool file = report.job->file.has_value();
    const bool progress = report.job->progress.has_value();
    if (report.state == "printing" || report.state == "paused" || report.state == "attention") {
      job = file && progress ? "file_progress" : file ? "file" : progress ? "progress" : "none";
    } else if (report.state == "finished" && file) {
      job = "file";
    }
    if (job == "file" || job == "file_progress") args["file"] = *report.job->file;
    if (job == "progress" || job == "file_progress") args["progress"] = whole_percent(*report.job->progress);
  }
  args["job"] = job;
  return args;
}

const MessageTemplate& printer_job_status_message() { return printer_job_status; }

}  // namespace kelvo::print
