// What each kind of HTTP printer says it is doing, read into one report and written into a reply.
#include <gtest/gtest.h>

#include "kelvo/messages.hpp"
#include "print/printer_job.hpp"

namespace kelvo::print {
namespace {

// The job as a status reply carries it, each figure null where the printer did not report it.
json job_json(const PrinterStatusReport& report) {
  // No job at all gives null, which differs from a job whose four figures are all null. The cases
  // below rely on that difference.
  if (!report.job) return nullptr;
  // An absent figure becomes null and not 0, since 0 is a value a printer can really report.
  const auto number = [](const std::optional<double>& value) { return value ? json(*value) : json(nullptr); };
  return {{"file", report.job->file ? json(*report.job->file) : json(nullptr)},
          {"progress", number(report.job->progress)},
          {"secondsPrinting", number(report.job->secondsPrinting)},
          {"secondsLeft", number(report.job->secondsLeft)}};
}

// Each kind has its own table of words. OctoPrint's are matched without regard to case and may
// carry more text, so "Printing from SD" is printing and "OPERATIONAL" is idle. Moonraker's are
// matched as written, so "Printing" with a capital is unknown.
TEST(PrinterStatus, EachKindsOwnWordIsNormalised) {
  struct Case {
    const char* kind;
    const char* word;
    const char* state;
  } cases[] = {
      {"octoprint", "Offline after error", "error"}, {"octoprint", "Printing from SD", "printing"},
      {"octoprint", "Pausing", "paused"},            {"octoprint", "Cancelling", "busy"},
      {"octoprint", "Opening serial connection", "busy"}, {"octoprint", "OPERATIONAL", "idle"},
      {"octoprint", "", "unknown"},                  {"octoprint", "Cooling", "unknown"},
      {"prusalink", "ready", "unknown"},             {"prusalink", "STOPPED", "idle"},
      {"prusalink", "ATTENTION", "attention"},       {"moonraker", "complete", "finished"},
      {"moonraker", "cancelled", "idle"},            {"moonraker", "Printing", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.word);
    // The kind is wrapped in a string_view because comparing two `const char*` would compare
    // addresses. OctoPrint's reader also takes the job's completion; nullopt leaves the word to
    // decide alone.
    const std::string got = std::string_view(c.kind) == "octoprint" ? octoprint_state(c.word, std::nullopt)
                            : std::string_view(c.kind) == "prusalink" ? prusalink_state(c.word)
                                                                      : moonraker_state(c.word);
    EXPECT_EQ(got, c.state);
  }
  // "Operational" is finished once the job it ran reached 100 per cent, and idle short of it.
  EXPECT_EQ(octoprint_state("Operational", 100.0), "finished");
  // The completion is compared unrounded. A sentence would show 99.9 as 100, yet the job is not
  // counted as finished.
  EXPECT_EQ(octoprint_state("Operational", 99.9), "idle");
  // The completion must reach the state even when the answer names no file. Otherwise a printer
  // that had just finished would read as idle.
  EXPECT_EQ(read_printer_job("octoprint", R"({"state":"Operational","progress":{"completion":100}})").state, "finished");
}

TEST(PrinterStatus, AnswersAreReadIntoOneReport) {
  struct Case {
    const char* what;
    const char* kind;
    const char* answer;
    const char* state;
    const char* message;  // as "printer_job.status" tells it for a printer called Workshop
    // Null when the report has no job. OctoPrint's empty file name means no job, so its completion
    // of 5 is dropped, whereas PrusaLink's empty `job` object is still a job with nothing known
    // about it.
    json job;             // as the reply carries it
  } cases[] = {
      {"an OctoPrint job", "octoprint",
       R"({"state":"Printing from SD","job":{"file":{"name":"benchy.gcode"}},"progress":{"completion":41.6,"printTime":100,"printTimeLeft":50}})",
       "printing", "Workshop is printing - benchy.gcode, 42% done.",
       {{"file", "benchy.gcode"}, {"progress", 41.6}, {"secondsPrinting", 100.0}, {"secondsLeft", 50.0}}},
      {"an OctoPrint job without a file reads no progress", "octoprint",
       R"({"state":"Printing","job":{"file":{"name":""}},"progress":{"completion":5}})", "printing",
       "Workshop is printing.", nullptr},
      {"a PrusaLink job, its file asked apart", "prusalink",
       R"({"printer":{"state":"PRINTING"},"job":{"progress":25,"time_printing":60}})", "printing",
       "Workshop is printing, 25% done.",
       {{"file", nullptr}, {"progress", 25.0}, {"secondsPrinting", 60.0}, {"secondsLeft", nullptr}}},
      {"a PrusaLink job that says nothing", "prusalink", R"({"printer":{"state":"PRINTING"},"job":{}})", "printing",
       "Workshop is printing.",
       {{"file", nullptr}, {"progress", nullptr}, {"secondsPrinting", nullptr}, {"secondsLeft", nullptr}}},
      {"Moonraker reports a fraction", "moonraker",
       R"({"result":{"status":{"print_stats":{"state":"complete","filename":"a.gcode","print_duration":7},"virtual_sdcard":{"progress":0.25}}}})",
       "finished", "Workshop is finished - a.gcode.",
       {{"file", "a.gcode"}, {"progress", 25.0}, {"secondsPrinting", 7.0}, {"secondsLeft", nullptr}}},
      {"Moonraker with no job loaded", "moonraker",
       R"({"result":{"status":{"print_stats":{"state":"standby","filename":""}}}})", "idle", "Workshop is idle.",
       nullptr},
      {"a state outside the tables", "octoprint", R"({"state":"Cooling"})", "unknown",
       "Workshop is in a state Kelvo does not recognise (Cooling).", nullptr},
      {"an answer that is not JSON", "octoprint", "<html>", "unknown", "Workshop is in a state Kelvo could not read.",
       nullptr},
      {"a progress sent as text", "prusalink", R"({"printer":{"state":"PAUSED"},"job":{"progress":"12"}})", "paused",
       "Workshop is paused.",
       {{"file", nullptr}, {"progress", nullptr}, {"secondsPrinting", nullptr}, {"secondsLeft", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Progress comes out in per cent for every kind, so Moonraker's fraction 0.25 becomes 25. An
    // answer that does not parse still gives a report, with the state "unknown" and no job. A
    // progress sent as the text "12" is treated as not reported.
    const PrinterStatusReport report = read_printer_job(c.kind, c.answer);
    EXPECT_EQ(report.state, c.state);
    // The sentence and the reply are both made from the same report, so a change in the reading
    // shows up in both checks.
    EXPECT_EQ(render_message(printer_job_status_message().text,
                             message_arguments_json(printer_job_message_args("Workshop", report))),
              c.message);
    EXPECT_EQ(job_json(report), c.job);
  }
}

TEST(PrinterStatus, APrusaLinkJobAnswerNamesTheFile) {
  // PrusaLink's status tells of the job but not of its file, so the name comes from a second
  // answer and is added to a report that already has a job.
  PrinterStatusReport report = read_printer_job("prusalink", R"({"printer":{"state":"PRINTING"},"job":{"progress":41.6}})");
  // The display name is preferred because `name` can be the shortened form, here "BENCHY~1.GCO".
  take_prusalink_file(report, R"({"file":{"name":"BENCHY~1.GCO","display_name":"benchy.gcode"}})");
  EXPECT_EQ(report.job->file, "benchy.gcode");
  // An empty display name falls back to `name`, and the name found replaces the earlier one.
  take_prusalink_file(report, R"({"file":{"name":"other.gcode","display_name":""}})");
  EXPECT_EQ(report.job->file, "other.gcode");
  // An answer that cannot be read leaves the name already found and the rest of the report as they
  // were.
  take_prusalink_file(report, "not json");
  EXPECT_EQ(report.job->file, "other.gcode");
  EXPECT_EQ(report.printerState, "PRINTING");
}

TEST(PrinterStatus, StatusPathsOfEachKind) {
  EXPECT_EQ(status_path("octoprint"), "/api/job");
  EXPECT_EQ(status_path("prusalink"), "/api/v1/status");
  // Both objects are asked for in one request because the report needs both: state, file and time
  // come from `print_stats`, the progress from `virtual_sdcard`.
  EXPECT_EQ(status_path("moonraker"), "/printer/objects/query?print_stats&virtual_sdcard");
}

}  // namespace
}  // namespace kelvo::print
