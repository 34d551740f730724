/*
 * Turns the status answers of OctoPrint, PrusaLink and Moonraker printers into one
 * PrinterStatusReport, and that report into the arguments of one status sentence. The answer to
 * the request at status_path goes to read_printer_job with the same kind, which picks the members
 * for that kind and maps the printer's own state word to a shared one. A PrusaLink file name comes
 * from a further answer, so take_prusalink_file runs on the report read_printer_job has filled.
 * Names and state words from the printer pass through shown_printer_text before they enter the
 * sentence.
 */
#include "print/printer_job.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "print/printer_http.hpp"
#include "printer_answers.hpp"

namespace kelvo::print {

namespace {

// The select keys pair with the values printer_job_message_args sets: a state without a branch
// falls to `other`, and `{file}` and `{progress}` stand only in the job branches for which they
// are set. A printer named Garage at 42.5% gives "Garage is printing - cube.gcode, 43% done."
constexpr MessageTemplate printer_job_status{
    "printer_job.status",
    "{name} is {state, select, idle {idle} printing {printing} paused {paused} finished {finished} attention {waiting "
    "for someone at it} error {reporting an error} busy {busy} offline {not connected to the printer it drives} unread "
    "{in a state Kelvo could not read} other {in a state Kelvo does not recognise ({printerState})}}{job, select, file "
    "{ - {file}} file_progress { - {file}, {progress}% done} progress {, {progress}% done} other {}}."};

// Each of these has its own branch in the sentence above, so a state added to one needs adding to
// the other. `unread` is absent because it is derived from an empty printerState.
constexpr std::array<std::string_view, 8> known_states{"idle",      "printing", "paused", "finished",
                                                       "attention", "error",    "busy",   "offline"};

// The length of the UTF-8 sequence a byte starts, 0 for a byte no sequence starts with; the
// continuation bytes are checked by the caller.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could begin only overlong forms and bytes above 0xF4 lie past U+10FFFF, so they
  // fall through to 0, as stray continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The length of the whole UTF-8 character at `at`, or 0 where the bytes are no character.
std::size_t character_at(std::string_view text, std::size_t at) {
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Whether the text can be shown as it stands: within the length limit in bytes, made of whole
// characters, with no control byte and no double quote. Barring the quote keeps the two forms
// apart, since an escaped text begins with one.
bool plain_text(std::string_view text) {
  if (text.size() > max_shown_printer_text) return false;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F || byte == '"') return false;
    const std::size_t length = character_at(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// Halves away from zero.
std::string whole_percent(double progress) { return std::to_string(static_cast<long long>(std::round(progress))); }

}  // namespace

// Plain text comes back unchanged, anything else quoted and escaped. The limit counts bytes taken
// from the input, not bytes written, so escapes can make the result longer than
// max_shown_printer_text.
std::string shown_printer_text(std::string_view text) {
  if (plain_text(text)) return std::string(text);
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown = "\"";
  std::size_t at = 0;
  while (at < text.size() && at < max_shown_printer_text) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = character_at(text, at);
    if (byte == '"' || byte == '\\') {
      shown.append({'\\', static_cast<char>(byte)});
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F || length == 0) {
      // A byte that starts no whole character is escaped alone and reading resumes at the next
      // byte, so one bad byte does not hide what follows. Byte 0x1B becomes \x1b: 1 from its high
      // four bits, b from its low four.
      shown.append({'\\', 'x', hex[byte >> 4], hex[byte & 0xF]});
    } else {
      // A character that would cross the limit is left out whole, so the cut does not split a
      // sequence.
      if (at + length > max_shown_printer_text) break;
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
  }
  shown += '"';
  if (at < text.size()) shown += "\u2026";
  return shown;
}

MessageArguments printer_job_message_args(std::string_view printer_name, const PrinterStatusReport& report) {
  MessageArguments args;
  args.set("name", std::string(printer_name));
  const bool known = std::find(known_states.begin(), known_states.end(), report.state) != known_states.end();
  // No branch is named "unrecognised", so it selects `other`, which shows the printer's own word;
  // with an empty word there is nothing to show, hence "unread".
  args.set("state", known ? report.state : std::string(report.printerState.empty() ? "unread" : "unrecognised"));
  args.set("printerState", shown_printer_text(report.printerState));
  std::string job = "none";
  if (report.job) {
    const bool file = report.job->file.has_value();
    const bool progress = report.job->progress.has_value();
    // Job details appear only where they fit the state: a finished print names its file without a
    // percentage, and an idle or failed one shows neither, even when the report has a job.
    if (report.state == "printing" || report.state == "paused" || report.state == "attention") {
      job = file && progress ? "file_progress" : file ? "file" : progress ? "progress" : "none";
    } else if (report.state == "finished" && file) {
      job = "file";
    }
    if (job == "file" || job == "file_progress") args.set("file", shown_printer_text(*report.job->file));
    if (job == "progress" || job == "file_progress") args.set("progress", whole_percent(*report.job->progress));
  }
  args.set("job", job);
  return args;
}

const MessageTemplate& printer_job_status_message() { return printer_job_status; }

// Kinds other than the two named get OctoPrint's path. The Moonraker query asks for the two
// objects read_printer_job reads, so reading from another object means changing both.
std::string_view status_path(std::string_view kind) {
  if (kind == "prusalink") return "/api/v1/status";
  if (kind == "moonraker") return "/printer/objects/query?print_stats&virtual_sdcard";
  return "/api/job";
}

// Lower-cases ASCII letters and then searches for words inside the text, so "Printing from SD"
// still gives printing.
std::string octoprint_state(std::string_view state_text, std::optional<double> completion) {
  std::string text(state_text);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.empty()) return "unknown";
  const auto holds = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  // Earlier rows win: "Offline after error" is an error before it is offline.
  constexpr std::pair<std::string_view, std::string_view> before_operational[] = {
      {"error", "error"},         {"pausing", "paused"},   {"paused", "paused"},     {"cancelling", "busy"},
      {"printing", "printing"},   {"starting", "printing"}, {"finishing", "printing"}, {"resuming", "printing"}};
  for (const auto& [word, state] : before_operational) {
    if (holds(word)) return std::string(state);
  }
  // Compared whole, unlike the rows around it. A completion of 100 or more means the last job is
  // done; a lower or absent one means idle.
  if (text == "operational") {
    return completion && *completion >= 100.0 ? "finished" : "idle";
  }
  constexpr std::pair<std::string_view, std::string_view> after_operational[] = {
      {"offline", "offline"}, {"closed", "offline"}, {"connecting", "busy"}, {"detecting", "busy"}, {"opening", "busy"}};
  for (const auto& [word, state] : after_operational) {
    if (holds(word)) return std::string(state);
  }
  return "unknown";
}

std::string prusalink_state(std::string_view state_text) {
  constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"IDLE", "idle"},         {"READY", "idle"},       {"STOPPED", "idle"},     {"BUSY", "busy"},
      {"PRINTING", "printing"}, {"PAUSED", "paused"},    {"FINISHED", "finished"}, {"ATTENTION", "attention"},
      {"ERROR", "error"}};
  for (const auto& [word, state] : table) {
    if (state_text == word) return std::string(state);
  }
  return "unknown";
}

std::string moonraker_state(std::string_view state_text) {
  constexpr std::pair<std::string_view, std::string_view> table[] = {{"standby", "idle"},     {"cancelled", "idle"},
                                                                     {"printing", "printing"}, {"paused", "paused"},
                                                                     {"complete", "finished"}, {"error", "error"}};
  for (const auto& [word, state] : table) {
    if (state_text == word) return std::string(state);
  }
  return "unknown";
}

// An answer that does not parse or is no object leaves the report as constructed, and so does a
// kind without a branch here, such as bambu.
PrinterStatusReport read_printer_job(std::string_view kind, std::string_view answer_text) {
  PrinterStatusReport report;
  const json answer = parse_json_capped(answer_text).value_or(json());
  if (!answer.is_object()) return report;
  if (kind == "octoprint") {
    report.printerState = json_text_member(answer, "state").value_or("");
    report.state =
        octoprint_state(report.printerState, json_number_member(json_member(answer, "progress"), "completion"));
    // OctoPrint's job hangs on the file name: without one the report has no job, even if progress
    // is given.
    if (auto file = json_text_member(json_member(json_member(answer, "job"), "file"), "name")) {
      const json& progress = json_member(answer, "progress");
      report.job = PrinterJob{std::move(file), json_number_member(progress, "completion"),
                              json_number_member(progress, "printTime"), json_number_member(progress, "printTimeLeft")};
    }
  } else if (kind == "prusalink") {
    report.printerState = json_text_member(json_member(answer, "printer"), "state").value_or("");
    report.state = prusalink_state(report.printerState);
    const json& job = json_member(answer, "job");
    if (job.is_object()) {
      report.job = PrinterJob{std::nullopt, json_number_member(job, "progress"), json_number_member(job, "time_printing"),
                              json_number_member(job, "time_remaining")};
    }
  } else if (kind == "moonraker") {
    const json& status = json_member(json_member(answer, "result"), "status");
    const json& stats = json_member(status, "print_stats");
    report.printerState = json_text_member(stats, "state").value_or("");
    report.state = moonraker_state(report.printerState);
    if (auto file = json_text_member(stats, "filename")) {
      std::optional<double> progress = json_number_member(json_member(status, "virtual_sdcard"), "progress");
      if (progress) *progress *= 100;  // Moonraker reports a fraction
      report.job = PrinterJob{std::move(file), progress, json_number_member(stats, "print_duration"), std::nullopt};
    }
  }
  return report;
}

// Prefers the display name over the plain one. With neither, the report stays untouched; with one,
// a job is created if the status answer gave none.
void take_prusalink_file(PrinterStatusReport& report, std::string_view answer_text) {
  const json answer = parse_json_capped(answer_text).value_or(json());
  const json& file = json_member(answer, "file");
  std::optional<std::string> name = json_text_member(file, "display_name");
  if (!name) name = json_text_member(file, "name");
  if (!name) return;
  if (!report.job) report.job.emplace();
  report.job->file = std::move(name);
}

}  // namespace kelvo::print
