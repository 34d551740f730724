// query.printer_status and query.printers in process against an HTTP printer on loopback, each
// beside the bare calls they make: the GET and the reading of its answer, and the load of the
// printers file. The commands add the store's load, the key's look-up and the reply.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/credential_store.hpp"
#include "bench_pairs.hpp"
#include "bus/session/session_settings.hpp"
#include "command_path.hpp"
#include "http_test_server.hpp"
#include "net/http.hpp"
#include "print/printer_host.hpp"
#include "print/printer_job.hpp"
#include "print/printer_store.hpp"
#include "test_support.hpp"

namespace {

namespace bus = kelvo::bus;
namespace print = kelvo::print;
using kelvo::json;
using kelvo::bench::CommandPath;

// Both status benchmarks expect this body to be read as the state "printing", though its own text
// is "Printing from SD"; an edit that makes it read as anything else turns both into skipped runs.
constexpr const char* job_answer =
    R"({"state":"Printing from SD","job":{"file":{"name":"benchy.gcode"}},"progress":{"completion":41.6,"printTime":100,"printTimeLeft":50}})";

// The settings go in before the loop, so that the twenty core.set_printer commands run against the
// temporary folder and the in-memory credential store. The loop ties name to key by number: i = 7
// gives "Printer 7" with the key "K7", the pair the status benchmarks rely on.
struct Printers {
  Printers() {
    printer.route("/api/job", {200, job_answer});
    path.session.settings().printers_file = folder / "printers.json";
    path.session.settings().credentials = kelvo::platform::memory_credential_store();
    for (int i = 0; i < 20; ++i) {
      const json made = path.run("core.set_printer", {{"name", "Printer " + std::to_string(i)},
                                                      {"kind", "octoprint"},
                                                      {"host", printer.host()},
                                                      {"key", "K" + std::to_string(i)}})
                            .result;
      (void)made;
    }
  }
  // Members are destroyed in reverse order, so the session in path goes before the server and the
  // folder its settings point to.
  kelvo::test::TempDir folder;
  kelvo::test::FakeHttpPrinter printer;
  CommandPath path;
};

// Built on the first call and then shared by the four benchmarks, whichever of them runs first.
// Each calls it ahead of its timing loop, which keeps the setup off the clock.
Printers& printers() {
  static Printers made;
  return made;
}

void BM_PrinterStatusCommand(benchmark::State& state) {
  Printers& p = printers();
  for (auto _ : state) {
    bus::Outcome answered = p.path.run("query.printer_status", {{"name", "Printer 7"}, {"timeoutSeconds", 3}});
    // The result is looked into only when the command succeeded, since || stops at a refusal.
    if (!answered.ok || answered.result["state"] != "printing") state.SkipWithError("the status was not read");
    benchmark::DoNotOptimize(answered);
  }
}
BENCHMARK(BM_PrinterStatusCommand)->Unit(benchmark::kMicrosecond);

void BM_BareStatusGetAndRead(benchmark::State& state) {
  Printers& p = printers();
  // Made once before the loop, so the timed part holds just the GET and the reading.
  const std::string url = print::printer_base_url("octoprint", p.printer.host()) + "/api/job";
  for (auto _ : state) {
    // K7 is the key the setup gave Printer 7, and the 3 matches the command's timeoutSeconds, so
    // both sides ask alike.
    const kelvo::net::HttpAnswer answer = kelvo::net::http_get(url, {{"X-Api-Key", "K7"}}, 3);
    print::PrinterStatusReport report = print::read_printer_job("octoprint", answer.body);
    if (report.state != "printing") state.SkipWithError("the status was not read");
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_BareStatusGetAndRead)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_PrinterStatusCommand", "BM_BareStatusGetAndRead", "part wall");

void BM_PrintersCommand(benchmark::State& state) {
  Printers& p = printers();
  for (auto _ : state) {
    bus::Outcome listed = p.path.run("query.printers", json::object());
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_PrintersCommand)->Unit(benchmark::kMicrosecond);

void BM_BarePrintersLoad(benchmark::State& state) {
  Printers& p = printers();
  for (auto _ : state) {
    // The path comes from the session's own settings, so this loads the file that query.printers
    // is set to use.
    print::PrinterFile file = print::load_printers(p.path.session.settings().printers_file);
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_BarePrintersLoad)->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_PrintersCommand", "BM_BarePrintersLoad", "part");

}  // namespace
