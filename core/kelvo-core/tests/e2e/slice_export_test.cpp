// export.3mf's slice on the real core: a recording stand-in for each slicer, listed for .3mf files
// in desktop folders of the test's own, the checks that refuse before anything is written, the
// failures reported inside a successful export, the send of the sliced file to HTTP printers faked
// on 127.0.0.1, and one slice by the real PrusaSlicer command line.
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <numbers>

#include "core_runner.hpp"
#include "fake_broker.hpp"
#include "fake_ftps.hpp"
#include "http_test_server.hpp"
#include "tls_test_server.hpp"

namespace kelvo::e2e {
namespace {

// Runs 3MF exports with a slice step against a core started in a desktop of the test's own, then
// checks the answer, the command line the slicer received, the files on disk and what reached the
// printer. The fixture puts copies of a fake slicer into a temporary folder and lists them in
// desktop entries before it starts the core with that environment. Small files beside a fake
// control it and hold what it recorded. Later fixtures add printer servers, whose ports must be
// known before the core starts. Argument mistakes are expected as errors with nothing written,
// slicing and sending failures as fields inside a successful export.
const std::string& printers_core() {
  static const std::string path = core_binary().empty()
                                      ? std::string()
                                      : (fs::path(core_binary()).parent_path() / "kelvo-core-printers-test").string();
  return path;
}

class SliceExport : public CoreSession {
protected:
  // The order matters: programs, desktop entries and settings folders exist before the core starts
  // with an environment that points at them. The box made last is bd:1, 20 x 10 x 6 mm, which
  // `hub` exports.
  void SetUp() override {
    fs::create_directories(tmp / "bin");
    fs::create_directories(desktop / "data" / "applications");
    const fs::path fake = fs::path(core_binary()).parent_path() / "kelvo-fake-slicer";
    // One fake program is copied under three names, so the core has to tell the programs apart by
    // name. f3d is listed for .3mf files as well, to stand for a viewer that must be refused as a
    // slicer.
    for (const char* name : {"prusa-slicer", "orca-slicer", "f3d"}) {
      fs::copy_file(fake, tmp / "bin" / name);
      list_for_3mf(name, (tmp / "bin" / name).string());
    }
    test::write_text(tmp / "a b.ini", "layer_height = 0.2\n");
    test::write_text(settings / "trust.pem", "");
    fs::create_directories(settings / "trusted");
    // The desktop search is limited to the test's folders; "none" is never created. Without this,
    // programs installed on the machine would appear among the listed names that a refusal quotes.
    std::map<std::string, std::string> env = {{"KELVO_PRINTERS", (settings / "printers.json").string()},
                                              {"XDG_DATA_HOME", (desktop / "data").string()},
                                              {"XDG_DATA_DIRS", (desktop / "none").string()},
                                              {"XDG_CONFIG_DIRS", (desktop / "none").string()},
                                              {"XDG_CONFIG_HOME", (desktop / "config").string()},
                                              {"SSL_CERT_FILE", (settings / "trust.pem").string()},
                                              {"SSL_CERT_DIR", (settings / "trusted").string()}};
    // `merge` keeps a key that is already present, so a derived fixture can add variables here but
    // cannot replace the ones above.
    env.merge(more_env());
    start(printers_core(), std::move(env));
    ok("doc.new");
    ok("body.box", {{"width", 20}, {"depth", 10}, {"height", 6}});
  }
  // Called from `SetUp`, after the derived fixture's members are constructed, so an override can
  // use the port of a server it owns.
  virtual std::map<std::string, std::string> more_env() { return {}; }
  // The real PrusaSlicer's command line listed for .3mf files, and the profile `name` of a bed of
  // that outline (250 x 210 mm when none is given) building 210 mm up.
  void use_real_slicer(const std::string& name, const std::string& bed = "0x0,250x0,250x210,0x210") {
    // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(fs::exists(real)) << "scripts/setup installs prusa-slicer";
    list_for_3mf("prusa-real", real.string());
    test::write_text(tmp / name, "layer_height = 0.2\nfirst_layer_height = 0.2\nbed_shape = " + bed +
                                     "\nmax_print_height = 210\nnozzle_diameter = 0.4\n");
  }
  // The MimeType entry is what makes a program a candidate for .3mf files, and `Exec` carries the
  // full path that tests pass as `slicer`.
  void list_for_3mf(const std::string& name, const std::string& exec) {
    test::write_text(desktop / "data" / "applications" / (name + ".desktop"),
                     "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + " %F\nMimeType=model/3mf;\n");
  }
  std::string at(const std::string& name) const { return (tmp / name).string(); }
  std::string slicer(const std::string& name) const { return at("bin/" + name); }
  // The fake reads its behaviour from a file named after its own path, so a mode set for one copy
  // leaves the other copies as they were, and it stays set until it is written again.
  void mode(const std::string& name, const std::string& text) { test::write_text(slicer(name) + ".mode", text); }
  // The arguments are recorded per program path too, so the file that exists also shows which copy
  // was started.
  json argv_of(const std::string& name) { return json::parse(test::read_text(slicer(name) + ".argv.json")); }
  // `extra` replaces whole top-level arguments: passing `path` changes the 3MF's path, while
  // passing `slice` would discard the first parameter.
  json hub(json slice, json extra = json::object()) {
    json args = {{"bodies", {"bd:1"}}, {"path", at("hub.3mf")}, {"slice", std::move(slice)}};
    args.update(extra);
    return args;
  }
  // Two presets state their role in `type`; p.json and f2.json have no `type` and must be
  // recognised by their settings id key. The result is ordered machine, process, filament,
  // filament.
  json presets() {
    test::write_text(tmp / "m.json", R"({"type":"machine"})");
    test::write_text(tmp / "p.json", R"({"print_settings_id":"0.20mm"})");
    test::write_text(tmp / "f1.json", R"({"type":"filament"})");
    test::write_text(tmp / "f2.json", R"({"filament_settings_id":["PLA"]})");
    return {at("m.json"), at("p.json"), at("f1.json"), at("f2.json")};
  }

  TempDir tmp;
  TempDir desktop;
  TempDir settings;
  const fs::path real = "/usr/bin/prusa-slicer";
};

TEST_F(SliceExport, PrusaSlicerIsStartedWithTheProfilesAndWritesBesideThe3mf) {
  const json result = result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}}}));
  // The profile path holds a space and must arrive as one argument, neither split nor quoted. With
  // no output given, the G-code takes the 3MF's name and folder.
  EXPECT_EQ(argv_of("prusa-slicer"),
            json({"--export-gcode", "--load", at("a b.ini"), "--output", at("hub.gcode"), at("hub.3mf")}));
  const json& slice = result["slice"];
  EXPECT_EQ(slice["slicer"], "PrusaSlicer");
  EXPECT_EQ(slice["sliced"], true) << slice;
  EXPECT_EQ(slice["path"], at("hub.gcode"));
  EXPECT_EQ(slice["bytes"], fs::file_size(at("hub.gcode")));
  EXPECT_GT(slice["bytes"].get<int>(), 0);
  EXPECT_TRUE(slice["seconds"].is_number());
  EXPECT_FALSE(slice.contains("error") || slice.contains("log") || slice.contains("sent")) << slice;
  EXPECT_TRUE(fs::exists(at("hub.3mf")));

  // With `binary_gcode` on in the profile, the default output ending changes to .bgcode. Without
  // that, the slicer would be told to write binary data under a text file's name.
  test::write_text(tmp / "binary.ini", "layer_height = 0.2\nbinary_gcode = 1\n");
  const json binary = result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("binary.ini")}}}));
  EXPECT_EQ(binary["slice"]["path"], at("hub.bgcode"));
  // Index 4 is the path that follows `--output`: the recorded list starts at the first argument
  // and leaves out the program name.
  EXPECT_EQ(argv_of("prusa-slicer")[4], at("hub.bgcode"));

  const json upper = result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}}},
                                                 {{"path", at("HUB.3MF")}}));
  // The ending is removed whatever its case, so HUB.3MF gives HUB.gcode and not HUB.3MF.gcode.
  EXPECT_EQ(upper["slice"]["path"], at("HUB.gcode"));

  // A console sibling beside the window program is the one started.
  fs::copy_file(slicer("prusa-slicer"), slicer("prusa-slicer-console"));
  result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}},
                               {"output", at("named.gcode")}}));
  // The console copy writes its record under its own name, so finding the arguments there proves
  // that it ran in place of the program that was asked for.
  EXPECT_EQ(argv_of("prusa-slicer-console")[4], at("named.gcode"));
}

TEST_F(SliceExport, OrcaSlicerTakesOneMachineOneProcessAndItsFilaments) {
  const json profiles = presets();
  const json result = result_of("export.3mf", hub({{"slicer", slicer("orca-slicer")}, {"profiles", profiles}}));
  // The machine and process presets share one argument, joined by a semicolon, and so do the
  // filaments. A path that itself holds a semicolon could not be told apart from two paths, which
  // is why such a folder is refused.
  EXPECT_EQ(argv_of("orca-slicer"),
            json({"--slice", "0", "--arrange", "1", "--load-settings", at("m.json") + ";" + at("p.json"),
                  "--load-filaments", at("f1.json") + ";" + at("f2.json"), "--export-3mf", at("hub.gcode.3mf"),
                  at("hub.3mf")}));
  EXPECT_EQ(result["slice"]["slicer"], "OrcaSlicer");
  EXPECT_EQ(result["slice"]["path"], at("hub.gcode.3mf"));
  EXPECT_EQ(result["slice"]["sliced"], true);
}

TEST_F(SliceExport, EveryCheckRefusesBeforeAnythingIsWritten) {
  const json profiles = presets();
  test::write_text(tmp / "m2.json", R"({"type":"machine"})");
  test::write_text(tmp / "bundle.ini", "layer_height = 0.2\n[print:0.2mm]\n");
  test::write_text(tmp / "script.ini", "post_process = /x.sh\n");
  // 4194305 bytes is 4 MiB plus one, the smallest size over the cap.
  test::write_text(tmp / "big.ini", std::string(4194305, '#'));
  // The brackets balance, so this is valid JSON; it is refused for its depth alone, under the same
  // message id as text that is not JSON.
  test::write_text(tmp / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  test::write_text(tmp / "binary.ini", "binary_gcode = 1\n");
  test::write_text(tmp / "wrong.json", "{}");
  fs::create_directories(tmp / "a;b");
  test::write_text(tmp / "a;b" / "m.json", R"({"type":"machine"})");
  const std::string prusa = slicer("prusa-slicer");
  const std::string orca = slicer("orca-slicer");
  const json ini = {at("a b.ini")};
  const json prusa_args = {{"slicer", "PrusaSlicer"}, {"family", "prusa"}};
  const json orca_args = {{"slicer", "OrcaSlicer"}, {"family", "bambu"}};
  // Takes `base` by value, so the shared argument sets stay unchanged from row to row while a row
  // adds its own fields.
  const auto with = [](json base, const json& extra) {
    base.update(extra);
    return base;
  };
  // Each row has one thing wrong, so that the expected message id can come from that check alone.
  // Rows about a profile also carry the slicer and its family, because the hint explains where
  // that family's profiles come from.
  expect_refusals(
      "export.3mf",
      {{"beside a preview",
        {{"preview", true}, {"slice", {{"slicer", prusa}, {"profiles", ini}}}},
        "INVALID_ARGUMENT",
        "slice_export.beside_preview",
        json::object()},
       {"an unlisted program", hub({{"slicer", "/usr/bin/x"}, {"profiles", ini}}), "INVALID_ARGUMENT",
        "slice_export.unlisted", {{"slicer", "/usr/bin/x"}, {"names", "f3d, orca-slicer, prusa-slicer"}}},
       {"a listed viewer", hub({{"slicer", slicer("f3d")}, {"profiles", ini}}), "INVALID_ARGUMENT",
        "slice_export.not_a_slicer", {{"program", "f3d"}}},
       {"an output of the other family", hub({{"slicer", orca}, {"profiles", profiles}, {"output", at("o.gcode")}}),
        "INVALID_ARGUMENT", "slice_export.output_ending", with(orca_args, {{"output", at("o.gcode")}})},
       {"a relative output", hub({{"slicer", prusa}, {"profiles", ini}, {"output", "o.gcode"}}), "INVALID_ARGUMENT",
        "path_argument.relative", {{"path", "o.gcode"}, {"extension", "gcode"}}},
       {"a relative profile", hub({{"slicer", orca}, {"profiles", {"m.json"}}}), "INVALID_ARGUMENT",
        "path_argument.relative", {{"path", "m.json"}, {"extension", "json"}}},
       {"an output in no folder", hub({{"slicer", prusa}, {"profiles", ini}, {"output", at("none/o.gcode")}}),
        "INVALID_ARGUMENT", "path_argument.no_folder", {{"folder", at("none")}, {"verb", "slice"}}},
       {"an output that is the 3MF's own path",
        hub({{"slicer", prusa}, {"profiles", ini}, {"output", at("x.gcode")}}, {{"path", at("x.gcode")}}),
        "INVALID_ARGUMENT", "slice_export.output_is_input", json::object()},
       {"a missing profile", hub({{"slicer", prusa}, {"profiles", {at("no.ini")}}}), "INVALID_ARGUMENT",
        "slice_export.profile_missing", with(prusa_args, {{"path", at("no.ini")}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a preset for PrusaSlicer", hub({{"slicer", prusa}, {"profiles", {at("m.json")}}}), "INVALID_ARGUMENT",
        "slice_export.profile_extension", with(prusa_args, {{"file", "m.json"}, {"extension", "ini"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a profile over 4 MiB", hub({{"slicer", prusa}, {"profiles", {at("big.ini")}}}), "INVALID_ARGUMENT",
        "slice_export.profile_too_big", with(prusa_args, {{"file", "big.ini"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a bundle", hub({{"slicer", prusa}, {"profiles", {at("bundle.ini")}}}), "INVALID_ARGUMENT",
        "slicer_profile.bundle", with(prusa_args, {{"file", "bundle.ini"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a post-processing script", hub({{"slicer", prusa}, {"profiles", {at("script.ini")}}}), "INVALID_ARGUMENT",
        "slicer_profile.post_process", with(prusa_args, {{"file", "script.ini"}}), nullptr,
        "slice_export.post_process.hint"},
       {"a preset nested past the cap", hub({{"slicer", orca}, {"profiles", {at("deep.json"), at("p.json")}}}),
        "INVALID_ARGUMENT", "slicer_profile.not_json", with(orca_args, {{"file", "deep.json"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a preset of no role", hub({{"slicer", orca}, {"profiles", {at("wrong.json")}}}), "INVALID_ARGUMENT",
        "slicer_profile.no_role", with(orca_args, {{"file", "wrong.json"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"a preset in a folder holding ;", hub({{"slicer", orca}, {"profiles", {at("a;b/m.json"), at("p.json")}}}),
        "INVALID_ARGUMENT", "slicer_profiles.semicolon", with(orca_args, {{"file", "m.json"}}), nullptr,
        "slice_export.profile_source.hint"},
       {"two machine presets", hub({{"slicer", orca}, {"profiles", {at("m.json"), at("m2.json"), at("p.json")}}}),
        "INVALID_ARGUMENT", "slicer_profiles.machine_process", with(orca_args, {{"machines", 2}, {"processes", 1}}),
        nullptr, "slice_export.profile_source.hint"},
       {"binary G-code into a .gcode", hub({{"slicer", prusa}, {"profiles", {at("binary.ini")}}, {"output", at("o.gcode")}}),
        "INVALID_ARGUMENT", "slicer_output.binary", prusa_args, nullptr, "slice_export.binary.hint"}});
  // Checked after all the rows have run, so a single row that wrote its 3MF or started the slicer
  // would show up here.
  EXPECT_FALSE(fs::exists(at("hub.3mf")));
  EXPECT_FALSE(fs::exists(at("x.gcode")));
  EXPECT_FALSE(fs::exists(slicer("prusa-slicer") + ".argv.json")) << "no slicer was started";
  // The table compares ids and arguments; this repeats one row to check the finished sentence,
  // with the counts 2 and 1 filled in.
  const json error = error_of("export.3mf", hub({{"slicer", orca}, {"profiles", {at("m.json"), at("m2.json"), at("p.json")}}}));
  EXPECT_EQ(error["message"],
            "The presets hold 2 printer (machine) and 1 process preset(s), and slicing takes exactly one of each.");
  EXPECT_EQ(error["hint"], "In OrcaSlicer, export the printer, process and filament presets you print with - each is "
                           "a .json.");
}

TEST_F(SliceExport, AFailedSliceIsReportedInsideTheExportAndSendsNothing) {
  test::FakeHttpPrinter printer;
  ok("core.set_printer", {{"name", "MK4"}, {"kind", "octoprint"}, {"host", printer.host()}});
  const json args = hub({{"slicer", slicer("prusa-slicer")},
                         {"profiles", {at("a b.ini")}},
                         {"send", {{"printer", "MK4"}, {"start", true}}}});
  // The fake ends by a signal here, which has to be reported apart from an exit with a code.
  mode("prusa-slicer", "segv");
  const json crashed = result_of("export.3mf", args)["slice"];
  // `result_of` has already accepted the command as successful, so the failure shows only in these
  // fields and the exported 3MF stays on disk.
  EXPECT_EQ(crashed["sliced"], false);
  EXPECT_EQ(crashed["error"], "PrusaSlicer crashed while slicing and wrote nothing.");
  EXPECT_EQ(crashed["errorId"], "slice_result.crashed");
  EXPECT_EQ(crashed["errorArgs"], json({{"slicer", "PrusaSlicer"}}));
  EXPECT_EQ(crashed["log"], "fake slicer: segv\n");
  // The send still gets an entry although nothing was sent. `started` and `status` are null
  // because no printer was asked, which differs from a printer that answered no.
  EXPECT_EQ(crashed["sent"], json({{"printer", "MK4"},
                                   {"kind", "octoprint"},
                                   {"file", "hub.gcode"},
                                   {"sent", false},
                                   {"started", nullptr},
                                   {"status", nullptr},
                                   {"detail", "Nothing was sent, because the slice did not work."},
                                   {"detailId", "printer_send_detail.slice_failed"}}));
  EXPECT_TRUE(printer.requests().empty());
  EXPECT_TRUE(fs::exists(at("hub.3mf")));

  mode("prusa-slicer", "exit 3");
  const json stopped = result_of("export.3mf", args)["slice"];
  EXPECT_EQ(stopped["errorId"], "slice_result.exit_code");
  // The exit code is passed as text, "3", since it is put into a sentence.
  EXPECT_EQ(stopped["errorArgs"], json({{"slicer", "PrusaSlicer"}, {"code", "3"}}));
  EXPECT_EQ(stopped["log"], "fake slicer: exit 3\n");

  // Exit 0 with the output left as it was is no slice.
  mode("prusa-slicer", "quiet");
  // The file exists before the slice, so testing for its presence alone would take old G-code for
  // a new result. A program that exits with 0 but leaves the file untouched must count as having
  // written nothing.
  test::write_text(tmp / "old.gcode", "old");
  const json unchanged =
      result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}},
                                   {"output", at("old.gcode")}}))["slice"];
  EXPECT_EQ(unchanged["errorId"], "slice_result.nothing_written");
  EXPECT_FALSE(unchanged.contains("bytes"));

  // A console sibling that is no program cannot be started.
  test::write_text(slicer("prusa-slicer-console"), "not a program");
  ::chmod(slicer("prusa-slicer-console").c_str(), 0644);
  // The window program beside it would still run, in its "quiet" mode, and would give
  // `nothing_written`. The id `not_started` therefore shows that the core does not fall back to
  // it.
  const json unstarted = result_of("export.3mf", args)["slice"];
  EXPECT_EQ(unstarted["errorId"], "slice_result.not_started");
  EXPECT_TRUE(unstarted["error"].get<std::string>().starts_with("PrusaSlicer could not be started: ")) << unstarted;
  // No running time is given, since no process ever ran.
  EXPECT_FALSE(unstarted.contains("seconds"));
  EXPECT_EQ(unstarted["sent"]["detailId"], "printer_send_detail.slice_failed");
  EXPECT_TRUE(printer.requests().empty());
}

TEST_F(SliceExport, ASlicerPastItsTimeIsStoppedWithItsGroup) {
  mode("prusa-slicer", "hang");
  // The fake would hang for good, so only the 10 second limit can end this slice. The limit
  // belongs to the slice and is separate from the one for a send.
  const json slice = result_of("export.3mf", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}},
                                                  {"timeoutSeconds", 10}}))["slice"];
  EXPECT_EQ(slice["errorId"], "slice_result.timed_out");
  EXPECT_EQ(slice["error"], "PrusaSlicer was still slicing after 10 seconds and was stopped. Send a longer "
                            "slice.timeoutSeconds for a big part.");
  EXPECT_GE(slice["seconds"].get<double>(), 10);
  EXPECT_EQ(slice["log"], "fake slicer: hang\n");
  // The fake starts a child and writes down its process id. Stopping just the slicer itself would
  // leave that child running.
  const pid_t child = std::stoi(test::read_text(slicer("prusa-slicer") + ".child"));
  // The child was killed with its group; once the core has collected it, nothing answers its id.
  EXPECT_TRUE(test::eventually([&] { return ::kill(child, 0) != 0; })) << child;
}

// A client that leaves while its slicer runs takes the slicer with it, and everything it started.
TEST_F(SliceExport, ASlicerWhoseClientLeavesIsStoppedWithItsGroup) {
  mode("prusa-slicer", "hang");
  // A second connection is used so that the fixture's own client stays open and can question the
  // core after this one has left.
  const std::unique_ptr<test::WsClient> leaving = core->connect();
  // Sent without waiting for the answer, because the export will not finish. The 1800 second limit
  // is far longer than the test waits, so a time-out cannot be what stops the slicer.
  leaving->send(json{{"id", "slice"},
                     {"cmd", "export.3mf"},
                     {"args", hub({{"slicer", slicer("prusa-slicer")}, {"profiles", {at("a b.ini")}}, {"timeoutSeconds", 1800}})}});
  ASSERT_TRUE(test::eventually([&] { return fs::exists(slicer("prusa-slicer") + ".child"); })) << "the slicer never ran";
  const pid_t child = std::stoi(test::read_text(slicer("prusa-slicer") + ".child"));
  // Signal 0 delivers nothing and just tests whether the process exists. If the child were not
  // running at this point, the check after the close would pass without proving anything.
  ASSERT_EQ(::kill(child, 0), 0);
  leaving->close();
  EXPECT_TRUE(test::eventually([&] { return ::kill(child, 0) != 0; })) << child << " still runs";
  // Losing one client must end its slicer but not the core, which still answers the others.
  EXPECT_EQ(ask("query.version")["ok"], true);
}

// Adds an HTTP printer to the slice fixture and exports to a name with a space, "bracket 1.3mf",
// so the sliced "bracket 1.gcode" shows how names are escaped in an upload.
class SliceAndSend : public SliceExport {
protected:
  // `extra` is merged into `slice` and not into the export's top-level arguments, so it can
  // replace `profiles` or add `output`. Passing `send` would replace the whole send, its 10 second
  // limit included.
  json send_args(const std::string& printer_name, bool start, json extra = json::object()) {
    json slice = {{"slicer", slicer("prusa-slicer")},
                  {"profiles", {at("a b.ini")}},
                  {"send", {{"printer", printer_name}, {"start", start}, {"timeoutSeconds", 10}}}};
    slice.update(extra);
    return hub(slice, {{"path", at("bracket 1.3mf")}});
  }
  test::FakeHttpPrinter printer;
};

TEST_F(SliceAndSend, OctoPrintGetsTheMultipartUploadAndSaysItStarted) {
  ok("core.set_printer", {{"name", "Octo"}, {"kind", "octoprint"}, {"host", printer.host()}, {"key", "K1"}});
  // The upload's own answer says whether printing began: `effectivePrint` is true here, so
  // `started` can be true and not just "asked".
  printer.route("/api/files/local", {201, R"({"done":true,"effectivePrint":true})"});
  const json sent = result_of("export.3mf", send_args("Octo", true))["slice"]["sent"];
  EXPECT_EQ(sent["sent"], true) << sent;
  EXPECT_EQ(sent["started"], true);
  EXPECT_EQ(sent["status"], 201);
  EXPECT_EQ(sent["address"], "http://" + printer.host() + "/api/files/local");
  EXPECT_EQ(sent["detailId"], "printer_send_detail.started");
  EXPECT_EQ(sent["detail"], "Sent bracket 1.gcode to Octo, and it started printing.");
  EXPECT_TRUE(sent["seconds"].is_number());
  // One request does it all: the file and the wish to print travel in the same form.
  ASSERT_EQ(printer.requests().size(), 1u);
  const test::FakeHttpPrinter::Request request = printer.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers.at("X-Api-Key"), "K1");
  const std::string type = request.headers.at("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  // The boundary ends in 32 hex digits that the test cannot foretell, so it is taken from the
  // header first and then used to build the expected body.
  EXPECT_TRUE(std::regex_match(boundary, std::regex("KelvoBoundary[0-9a-f]{32}"))) << boundary;
  const std::string gcode = test::read_text(at("bracket 1.gcode"));
  // The body is compared byte for byte. Every line break must be CRLF, the file's bytes must stand
  // unchanged between the blank line and the next boundary, and the last boundary must end in two
  // more dashes.
  EXPECT_EQ(request.body, "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bracket 1.gcode\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n" +
                              gcode + "\r\n--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"select\"\r\n\r\ntrue\r\n--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"print\"\r\n\r\ntrue\r\n--" + boundary +
                              "--\r\n");
}

TEST_F(SliceAndSend, PrusaLinkGetsAPutAndTheAnswersDecideTheSentence) {
  ok("core.set_printer", {{"name", "Link"}, {"kind", "prusalink"}, {"host", printer.host()}, {"key", "K2"}});
  // The space must be sent as %20 in the address. Sent in any other form, the request would miss
  // this route.
  printer.route("/api/v1/files/usb/bracket%201.gcode", {201, "{}"});
  const json asked = result_of("export.3mf", send_args("Link", true))["slice"]["sent"];
  EXPECT_EQ(asked["sent"], true) << asked;
  // The accepted upload returns an empty object, which says nothing about printing. The result is
  // therefore null, for unknown, although the header asked for a start.
  EXPECT_EQ(asked["started"], nullptr);
  EXPECT_EQ(asked["detailId"], "printer_send_detail.asked");
  const std::vector<test::FakeHttpPrinter::Request> requests = printer.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The core asks for the printer's storage first and then puts the file, so the order of the two
  // requests is checked as well as their number.
  EXPECT_EQ(requests[0].target, "/api/v1/storage");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].target, "/api/v1/files/usb/bracket%201.gcode");
  // "?1" is how a structured HTTP header writes true.
  EXPECT_EQ(requests[1].headers.at("Print-After-Upload"), "?1");
  EXPECT_EQ(requests[1].headers.at("Overwrite"), "?1");
  EXPECT_EQ(requests[1].body, test::read_text(at("bracket 1.gcode")));

  struct Case {
    int status;
    std::string detail_id;
    json detail_args;
  };
  const std::vector<Case> cases = {
      {409, "printer_send_detail.busy", {{"name", "Link"}, {"file", "bracket 1.gcode"}, {"status", "HTTP 409"}}},
      {403, "printer_send_detail.key_refused", {{"name", "Link"}, {"file", "bracket 1.gcode"}, {"status", "HTTP 403"}}},
      {500, "printer_send_detail.unexpected",
       {{"name", "Link"}, {"file", "bracket 1.gcode"}, {"status", "HTTP 500"}, {"kind", "prusalink"}}},
  };
  // Setting the route again replaces the answer, so the same upload meets 409, 403 and 500 in
  // turn. The first two have a sentence of their own; 500 falls to the general one, whose
  // arguments also name the kind of printer.
  for (const Case& c : cases) {
    printer.route("/api/v1/files/usb/bracket%201.gcode", {c.status, "{}"});
    const json sent = result_of("export.3mf", send_args("Link", false))["slice"]["sent"];
    EXPECT_EQ(sent["sent"], false) << c.status;
    EXPECT_EQ(sent["status"], c.status);
    EXPECT_EQ(sent["detailId"], c.detail_id);
    EXPECT_EQ(sent["detailArgs"], c.detail_args);
    // A time is reported for a send that worked, not for one that was refused.
    EXPECT_FALSE(sent.contains("seconds"));
  }
}

// The send's time-out bounds the whole send: a storage question that takes all of it leaves no
// time to offer the file, so nothing is offered after it.
TEST_F(SliceAndSend, APrusaLinkSilentAboutItsStorageIsNotOfferedTheFileAfterTheSendsTime) {
  ok("core.set_printer", {{"name", "Link"}, {"kind", "prusalink"}, {"host", printer.host()}, {"key", "K2"}});
  printer.route("/api/v1/storage", {.silent = true});
  // The upload would be accepted if it were offered. The single recorded request therefore shows
  // that the core gave up, and not that the printer turned the file away.
  printer.route("/api/v1/files/usb/bracket%201.gcode", {201, "{}"});
  const json sent = result_of("export.3mf", send_args("Link", true))["slice"]["sent"];
  EXPECT_EQ(sent["sent"], false) << sent;
  EXPECT_EQ(sent["detailId"], "printer_send_detail.not_taken");
  EXPECT_EQ(sent["detailArgs"]["failure"], "it did not answer in time");
  const std::vector<test::FakeHttpPrinter::Request> requests = printer.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/storage");
}

TEST_F(SliceAndSend, TheSendIsCheckedBeforeAnythingIsWritten) {
  ok("core.set_printer", {{"name", "Octo"}, {"kind", "octoprint"}, {"host", printer.host()}});
  // Bambu printers written as a user's store holds them: one never trusted, one pinned without a code.
  json file = json::parse(test::read_text(settings / "printers.json"));
  // Appended to the file the core has just written and picked up without a restart: the hint below
  // lists all three names. Set up this way, an entry can lack a certificate or an access code.
  file["printers"].push_back({{"name", "X1C"}, {"kind", "bambu"}, {"host", "127.0.0.1:1"}});
  file["printers"].push_back({{"name", "P1S"},
                              {"kind", "bambu"},
                              {"host", "127.0.0.1:1"},
                              {"certificate", {{"sha256", std::string(64, 'a')}, {"serial", "01P00A000000001"}}}});
  test::write_text(settings / "printers.json", file.dump());
  test::write_text(tmp / "binary.ini", "binary_gcode = 1\n");

  // Names are matched by exact case, so "octo" does not find "Octo".
  const json unknown = error_of("export.3mf", send_args("octo", true));
  EXPECT_EQ(unknown["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(unknown["message"], "There is no printer called \"octo\".");
  EXPECT_EQ(unknown["hint"], "This installation has: Octo, X1C, P1S. query.printers lists them exactly as they must "
                             "be sent, and core.set_printer adds one.");
  EXPECT_FALSE(unknown.contains("messageId"));

  // The profile and the output agree on binary G-code, so the slicer's own checks pass and the
  // refusal must come from what this kind of printer accepts.
  const json binary = error_of("export.3mf", send_args("Octo", true, {{"profiles", {at("binary.ini")}},
                                                                      {"output", at("x.bgcode")}}));
  EXPECT_EQ(binary["message"],
            "Octo is an OctoPrint printer, which prints .gcode files, and x.bgcode is not one.");

  // X1C has no pinned certificate either, so two checks could refuse this. The code shows that the
  // file type is checked first.
  const json untrusted = error_of("export.3mf", send_args("X1C", true));
  EXPECT_EQ(untrusted["code"], "INVALID_ARGUMENT") << "a G-code file is refused before the certificate is asked";

  // OrcaSlicer's output is a sliced .gcode.3mf, which gets past the file type check and lets the
  // certificate check be reached.
  const json orca = hub({{"slicer", slicer("orca-slicer")},
                         {"profiles", presets()},
                         {"send", {{"printer", "X1C"}, {"start", true}}}});
  const json no_pin = error_of("export.3mf", orca);
  EXPECT_EQ(no_pin["code"], "PRINTER_CERTIFICATE");
  EXPECT_EQ(no_pin["messageId"], "printer_send.trusted_certificate_yet_kelvo");
  EXPECT_EQ(no_pin["messageArgs"], json({{"name", "X1C"}}));
  EXPECT_EQ(no_pin["hintId"], "printer_send.trusted_certificate_yet_kelvo.hint");

  json pinned = orca;
  // P1S has a pinned certificate but no access code, so with everything else the same the next
  // check in line is the one that refuses.
  pinned["slice"]["send"]["printer"] = "P1S";
  const json no_code = error_of("export.3mf", pinned);
  EXPECT_EQ(no_code["message"], "P1S has no access code kept, and a Bambu printer takes nothing without one.");

  EXPECT_FALSE(fs::exists(at("bracket 1.3mf")));
  EXPECT_FALSE(fs::exists(at("hub.3mf")));
  EXPECT_TRUE(printer.requests().empty());
}

// A Bambu printer in LAN mode takes the sliced 3MF over FTP on implicit TLS and is told over MQTT
// to print it, its certificate pinned and its access code kept; its port 990 is reached on the
// fake's own port.
class SliceAndSendToBambu : public SliceExport {
protected:
  // Tells the core which port to use in place of 990. It has to be in the environment before the
  // core starts, which is why it goes through this hook and not through the test body.
  std::map<std::string, std::string> more_env() override {
    return {{"KELVO_TEST_PORT_990", std::to_string(ftps.port())}};
  }
  // Must stay declared before the two servers: members are constructed in declaration order, and
  // both servers are built from this certificate.
  const test::TestCertificate certificate = test::TestCertificate::self_signed("01P00A000000001");
  print::test::FakeFtps ftps{certificate, {}};
  // The broker is given its answer in advance: a report that the `project_file` command with
  // sequence id 1 succeeded. That report is what lets the send say that printing started.
  print::test::FakeBroker broker{
      certificate,
      {.after_request = {print::test::report_packet(
           "01P00A000000001", R"({"print":{"command":"project_file","sequence_id":"1","result":"SUCCESS"}})")}}};
};

TEST_F(SliceAndSendToBambu, TheSlicedFileGoesToTheCacheFolderAndIsStarted) {
  const std::string host = "127.0.0.1:" + std::to_string(broker.port());
  // The pinned certificate has to be written into the store directly. `core.set_printer` then adds
  // the access code to the entry of that name and must leave the certificate in place, or the send
  // would be refused.
  test::write_text(settings / "printers.json",
                   json({{"version", 1},
                         {"printers",
                          {{{"name", "X1C"},
                            {"kind", "bambu"},
                            {"host", host},
                            {"certificate",
                             {{"sha256", certificate.sha256()}, {"serial", "01P00A000000001"}, {"issuer", "01P00A000000001"}}}}}}})
                       .dump());
  ok("core.set_printer", {{"name", "X1C"}, {"kind", "bambu"}, {"host", host}, {"key", "Q7rX2mKp"}});
  const json sent = result_of("export.3mf", hub({{"slicer", slicer("orca-slicer")},
                                                 {"profiles", presets()},
                                                 {"send", {{"printer", "X1C"}, {"start", true}, {"timeoutSeconds", 10}}}}))
                        ["slice"]["sent"];
  EXPECT_EQ(sent["sent"], true) << sent;
  EXPECT_EQ(sent["started"], true);
  EXPECT_EQ(sent["file"], "hub.gcode.3mf");
  // The address names the printer's usual port 990 although the bytes went to the fake's own port.
  EXPECT_EQ(sent["address"], "127.0.0.1:990");
  EXPECT_EQ(sent["detailId"], "printer_send_detail.started");
  EXPECT_EQ(sent["detail"], "Sent hub.gcode.3mf to X1C, and it started printing.");
  EXPECT_TRUE(sent["seconds"].is_number());
  // The upload is compared with the file on disk, so a cut or altered transfer fails even when the
  // printer reports success.
  EXPECT_EQ(ftps.log().data, test::read_text(at("hub.gcode.3mf")));
  EXPECT_GE(broker.log().packets.size(), 3u) << "CONNECT, SUBSCRIBE and the print request";
  // The access code must not leak into any field of the answer, so the whole text is searched for
  // it.
  EXPECT_EQ(sent.dump().find("Q7rX2mKp"), std::string::npos);
}

// The real slicer, headless, on the exported part: its G-code has layers up to the part's height.
TEST_F(SliceExport, PrusaSlicersCommandLineSlicesTheExportedPart) {
  ASSERT_NO_FATAL_FAILURE(use_real_slicer("mk.ini"));
  const json slice = result_of("export.3mf", hub({{"slicer", real.string()}, {"profiles", {at("mk.ini")}},
                                                  {"timeoutSeconds", 300}}))["slice"];
  ASSERT_EQ(slice["sliced"], true) << slice;
  const std::string gcode = test::read_text(at("hub.gcode"));
  std::size_t layers = 0;
  double top = 0;
  // A ";Z:" comment marks a layer and its height. The search resumes 3 characters on, just past
  // the marker, and `stod` stops at the first character that is not part of the number, so a 16
  // character slice is enough.
  for (std::size_t at = gcode.find(";Z:"); at != std::string::npos; at = gcode.find(";Z:", at + 3)) {
    ++layers;
    top = std::max(top, std::stod(gcode.substr(at + 3, 16)));
  }
  EXPECT_EQ(layers, 30u) << "6 mm in layers of 0.2 mm";
  EXPECT_NEAR(top, 6.0, 1e-6);
}

// A plate inside the square round a round bed, but not inside the bed: the real slicer stops with its
// own reason (an exception it does not catch, so it ends by abort), and the sentence quotes that
// reason instead of calling it a crash.
TEST_F(SliceExport, TheRealSlicersOwnReasonIsQuotedWhenItGivesOne) {
  std::string round_bed;
  // The outline is a 64-sided polygon of radius 100 round (100, 100). The 180 mm plate fits the
  // 200 mm square round it, so the core's own size check lets it through, but its half diagonal of
  // about 127 mm reaches past the circle.
  for (int k = 0; k < 64; ++k) {
    const double turn = 2 * std::numbers::pi * k / 64;
    round_bed += (k == 0 ? "" : ",") + std::to_string(100 + 100 * std::cos(turn)) + "x" +
                 std::to_string(100 + 100 * std::sin(turn));
  }
  ASSERT_NO_FATAL_FAILURE(use_real_slicer("round.ini", round_bed));
  const std::string plate = result_of("body.box", {{"width", 180}, {"depth", 180}, {"height", 2}})["bodyId"];
  const json slice = result_of("export.3mf", {{"bodies", {plate}}, {"path", at("plate.3mf")},
                                              {"slice", {{"slicer", real.string()}, {"profiles", {at("round.ini")}},
                                                         {"timeoutSeconds", 300}}}})["slice"];
  EXPECT_EQ(slice["sliced"], false) << slice;
  EXPECT_EQ(slice["errorId"], "slice_result.slicer_said") << slice;
  // The quoted text is taken from the slicer's own output, without the words around it, while the
  // log keeps that output for the reader.
  EXPECT_EQ(slice["errorArgs"], json({{"slicer", "PrusaSlicer"}, {"said", "Objects could not fit on the bed"}}));
  EXPECT_EQ(slice["error"], "PrusaSlicer stopped without slicing and wrote nothing. It said: \"Objects could not fit "
                            "on the bed\"");
  EXPECT_NE(slice["log"].get<std::string>().find("Objects could not fit on the bed"), std::string::npos);
}

// A part the build volume the profiles state cannot hold, along any axis, is told before the slicer
// runs, naming its size and the limit; the real slicer would build a part taller than its printer.
// The 3MF is written all the same, and nothing is sent.
TEST_F(SliceExport, APartBiggerThanThePrinterIsNotSliced) {
  ASSERT_NO_FATAL_FAILURE(use_real_slicer("mk.ini"));
  json bambu = presets();
  // The preset writes its height as text, "250", and its bed as a list of corners, so both forms
  // have to be read as numbers before a size can be compared.
  test::write_text(tmp / "x1.json", R"({"type":"machine","printable_area":["0x0","256x0","256x256","0x256"],)"
                                    R"("printable_height":"250"})");
  bambu[0] = at("x1.json");
  struct Case {
    const char* name;
    json box;
    std::string slicer;
    json profiles;
    json args;  // of the sentence, `part` and `slicer` aside
  };
  // Each part exceeds the limit along one axis and fits along the other two, so the axis and the
  // setting named can have only one cause. Sizes appear without needless decimals: "250", but
  // "220.5".
  const std::vector<Case> cases = {
      {"a tower taller than max_print_height", {{"width", 20}, {"depth", 10}, {"height", 250}}, real.string(),
       {at("mk.ini")},
       {{"size", "250"}, {"axis", "z"}, {"setting", "max_print_height"}, {"file", "mk.ini"}, {"limit", "210"}}},
      {"a beam longer than the bed", {{"width", 300}, {"depth", 50}, {"height", 20}}, real.string(), {at("mk.ini")},
       {{"size", "300"}, {"axis", "x"}, {"setting", "bed_shape"}, {"file", "mk.ini"}, {"limit", "250"}}},
      {"a plank deeper than the bed", {{"width", 20}, {"depth", 220.5}, {"height", 2}}, real.string(), {at("mk.ini")},
       {{"size", "220.5"}, {"axis", "y"}, {"setting", "bed_shape"}, {"file", "mk.ini"}, {"limit", "210"}}},
      {"a preset's printable_height", {{"width", 20}, {"depth", 10}, {"height", 260}}, slicer("orca-slicer"), bambu,
       {{"size", "260"}, {"axis", "z"}, {"setting", "printable_height"}, {"file", "x1.json"}, {"limit", "250"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = result_of("body.box", c.box)["bodyId"];
    // Dropping the "bd:" gives a file name per body, such as 2.3mf, so a file left by an earlier
    // case cannot satisfy the check that the model exists.
    const std::string model = at(body.substr(3) + ".3mf");
    const std::string slicer_name = c.slicer == real.string() ? "PrusaSlicer" : "OrcaSlicer";
    const json slice = result_of("export.3mf", {{"bodies", {body}}, {"path", model},
                                                {"slice", {{"slicer", c.slicer}, {"profiles", c.profiles}}}})["slice"];
    json args = c.args;
    args["part"] = body;
    args["slicer"] = slicer_name;
    EXPECT_EQ(slice["sliced"], false) << slice;
    EXPECT_EQ(slice["errorId"], "slice_result.outside_build_volume") << slice;
    EXPECT_EQ(slice["errorArgs"], args);
    EXPECT_FALSE(slice.contains("seconds")) << "the slicer never ran: " << slice;
    EXPECT_TRUE(fs::exists(model));
    // The answer still names the output path it would have used, but no file may be there.
    EXPECT_FALSE(fs::exists(slice["path"].get<std::string>()));
  }
  EXPECT_FALSE(fs::exists(slicer("orca-slicer") + ".argv.json"));
  // bd:2 is the tower of the first case, since bd:1 is the fixture's box. It is exported again to
  // check the whole sentence, with 250 mm against the limit of 210.
  EXPECT_EQ(result_of("export.3mf", {{"bodies", {"bd:2"}}, {"path", at("tower.3mf")},
                                     {"slice", {{"slicer", real.string()}, {"profiles", {at("mk.ini")}}}}})
                ["slice"]["error"],
            "bd:2 is 250 mm tall, and max_print_height in mk.ini lets the printer build 210 mm up, so PrusaSlicer "
            "was not started.");

  // A part as tall as the printer builds is sliced to its top.
  const std::string fits = result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 210}})["bodyId"];
  // The limit is inclusive: 210 mm on a printer that builds 210 mm passes. At 0.2 mm a layer that
  // makes 1050 layers, hence the longer time limit.
  const json sliced = result_of("export.3mf", {{"bodies", {fits}}, {"path", at("fits.3mf")},
                                               {"slice", {{"slicer", real.string()}, {"profiles", {at("mk.ini")}},
                                                          {"timeoutSeconds", 600}}}})["slice"];
  EXPECT_EQ(sliced["sliced"], true) << sliced;
}

}  // namespace
}  // namespace kelvo::e2e
