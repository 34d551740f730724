// Recognising the slicers, reading and checking the profiles exported from them, naming the sliced
// file, their command lines and what their exits say.
#include "print/slicer.hpp"

#include <csignal>

#include <gtest/gtest.h>

#include "kelvo/messages.hpp"
#include "test_support.hpp"

namespace kelvo::print {
namespace {

TEST(Slicer, IsRecognisedByItsProgramFileAlone) {
  struct Case {
    std::string path;
    // No value means the program must not be recognised; `family` is then not looked at.
    std::optional<std::string> name;
    SlicerFamily family = SlicerFamily::prusa;
  };
  // Only the last part of the path counts, with either kind of slash, ignoring case and a trailing
  // .exe. The folder names never decide. The -console form is known for PrusaSlicer alone, and
  // another ending such as .sh makes the name a different one.
  const std::vector<Case> cases = {
      {"C:\\Program Files\\Prusa3D\\PrusaSlicer\\prusa-slicer.exe", "PrusaSlicer"},
      {"/usr/bin/prusa-slicer-console", "PrusaSlicer"},
      {"/opt/ORCA-SLICER.EXE", "OrcaSlicer", SlicerFamily::bambu},
      {"/opt/OrcaSlicer", "OrcaSlicer", SlicerFamily::bambu},
      {"/opt/Bambu-Studio", "Bambu Studio", SlicerFamily::bambu},
      {"/opt/bambu-studio-console.exe", std::nullopt},
      {"/usr/bin/f3d", std::nullopt},
      {"/usr/bin/prusa-slicer.sh", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<SlicerProgram> found = identify_slicer(c.path);
    // Stops the test on a mismatch, because the lines below dereference both values after testing
    // only `found`.
    ASSERT_EQ(found.has_value(), c.name.has_value()) << c.path;
    if (!found) continue;
    EXPECT_EQ(found->name, *c.name) << c.path;
    EXPECT_EQ(found->family, c.family) << c.path;
  }
}

TEST(Slicer, PrusaSlicersConsoleSiblingIsStartedWhenItIsThere) {
  // The file check is passed in, so no slicer needs to be installed and both outcomes can be
  // forced.
  const auto present = [](const std::filesystem::path&) { return true; };
  const auto absent = [](const std::filesystem::path&) { return false; };
  EXPECT_EQ(console_program(SlicerFamily::prusa, "D:/PrusaSlicer/prusa-slicer.exe", present),
            std::filesystem::path("D:/PrusaSlicer/prusa-slicer-console.exe"));
  // The sibling is built from the lower-case name, not by adding to the name as given, and it gets
  // .exe only when the program had it.
  EXPECT_EQ(console_program(SlicerFamily::prusa, "/opt/ps/Prusa-Slicer", present),
            std::filesystem::path("/opt/ps/prusa-slicer-console"));
  EXPECT_EQ(console_program(SlicerFamily::prusa, "/opt/ps/prusa-slicer", absent),
            std::filesystem::path("/opt/ps/prusa-slicer"));
  // A program that already is the console one is left alone, even with a check that says yes to
  // everything; otherwise the suffix would be added twice.
  EXPECT_EQ(console_program(SlicerFamily::prusa, "/opt/ps/prusa-slicer-console", present),
            std::filesystem::path("/opt/ps/prusa-slicer-console"));
  EXPECT_EQ(console_program(SlicerFamily::bambu, "/opt/orca-slicer", present), std::filesystem::path("/opt/orca-slicer"));
}

TEST(Slicer, ProfilesAreReadForTheirRoleAndRefusedForWhatTheySet) {
  struct Case {
    std::string what;
    SlicerFamily family;
    std::string text;
    std::string role;  // empty: refused with `key`
    std::string key;
    // `binary` is the value in force, `stated` whether the setting appeared at all. They differ
    // for "binary_gcode = 0", which is stated but not binary, and the output checks depend on that
    // difference.
    bool binary = false;
    bool stated = false;
  };
  const SlicerFamily ini = SlicerFamily::prusa;
  const SlicerFamily preset = SlicerFamily::bambu;
  // In the ini rows a section header refuses the text wherever it stands, an empty post_process is
  // allowed, and only exactly "1" turns binary on: "01" and "true" count as stated but off. In the
  // preset rows an unusable `type` falls back to the *_settings_id keys, and post_process is
  // refused for a non-blank string at any depth, while numbers, null, booleans and blank strings
  // pass. The 100000 nested arrays must be refused as not JSON instead of exhausting the stack.
  const std::vector<Case> cases = {
      {"a config", ini, "# generated\nlayer_height = 0.2\r\nfill_density = 15%\n", "config", ""},
      {"comments only", ini, "# a\n; b\n\n   \n", "", "slicer_profile.no_settings"},
      {"lines without =", ini, "hello\nworld", "", "slicer_profile.no_settings"},
      {"a section after settings", ini, "layer_height = 0.2\n[print:0.2mm]\n", "", "slicer_profile.bundle"},
      {"a section first", ini, "  [printer:MK4]\nlayer_height = 0.2\n", "", "slicer_profile.bundle"},
      {"an empty post_process", ini, "post_process =\nlayer_height = 0.2", "config", ""},
      {"a post_process script", ini, "post_process = /x.sh\n", "", "slicer_profile.post_process"},
      {"binary_gcode 1", ini, "binary_gcode = 1\n", "config", "", true, true},
      {"binary_gcode 01", ini, "binary_gcode = 01\n", "config", "", false, true},
      {"binary_gcode true", ini, "binary_gcode = true\n", "config", "", false, true},
      {"the later binary_gcode holds", ini, "binary_gcode = 1\nbinary_gcode = 0\n", "config", "", false, true},
      {"a machine by type", preset, R"({"type":"machine"})", "machine", ""},
      {"a filament by type", preset, R"({"type":"filament","filament_settings_id":["x"]})", "filament", ""},
      {"type printer with printer_settings_id", preset, R"({"type":"printer","printer_settings_id":"X1C"})",
       "machine", ""},
      {"type not a string", preset, R"({"type":3,"print_settings_id":"0.2"})", "process", ""},
      {"no role at all", preset, R"({"type":"printer","name":"x"})", "", "slicer_profile.no_role"},
      {"post_process empty array", preset, R"({"type":"process","post_process":[]})", "process", ""},
      {"post_process blank strings", preset, R"({"type":"process","post_process":[" ", ""]})", "process", ""},
      {"post_process numbers and null", preset, R"({"type":"process","post_process":[1, null, {"a":false}]})",
       "process", ""},
      {"post_process a script", preset, R"({"type":"process","post_process":["x.py"]})", "",
       "slicer_profile.post_process"},
      {"post_process nested script", preset, R"({"type":"process","post_process":[[{"a":" y "}]]})", "",
       "slicer_profile.post_process"},
      {"an array", preset, "[]", "", "slicer_profile.not_json"},
      {"comments", preset, "{\"type\":\"machine\" /* c */}", "", "slicer_profile.not_json"},
      {"not JSON", preset, "type = machine", "", "slicer_profile.not_json"},
      {"nested too deep", preset, "{\"type\":\"machine\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "", "slicer_profile.not_json"},
  };
  for (const Case& c : cases) {
    const ProfileInfo info = read_profile(c.family, "p.ext", c.text);
    EXPECT_EQ(info.role, c.role) << c.what;
    // Accepted rows have an empty key, so this also checks that no reason is given along with a
    // role.
    EXPECT_EQ(info.reason.key, c.key) << c.what;
    EXPECT_EQ(info.binaryGcode, c.binary) << c.what;
    EXPECT_EQ(info.binaryGcodeStated, c.stated) << c.what;
    if (!c.key.empty()) {
      EXPECT_EQ(message_arguments_json(info.reason.args), json({{"file", "p.ext"}})) << c.what;
      EXPECT_TRUE(info.reason.text.starts_with("p.ext")) << c.what;
    }
  }
  EXPECT_EQ(read_profile(ini, "a.ini", "[x]").reason.text,
            "a.ini is a config bundle (it has [sections]), and PrusaSlicer slices with a single exported config.");
}

// The build volume a profile states: its bed outline's extent and its height, as either family
// writes them, a later profile overriding an earlier one; a setting that is no volume states none.
TEST(Slicer, TheBuildVolumeIsReadFromTheProfilesAndHoldsOrRefusesEachPart) {
  struct Case {
    const char* what;
    SlicerFamily family;
    std::string text;
    std::optional<double> x, y, z;
  };
  // The size is the outline's extent, not its largest coordinate: x from -10 to 240 gives 250, y
  // from -5 to 195 gives 200. One corner that cannot be read voids the whole outline; skipping the
  // 1 in the last row would have left a false 9 by 9 bed. The height is read independently of the
  // bed, as text or as a number.
  const std::vector<Case> cases = {
      {"a rectangle", SlicerFamily::prusa, "bed_shape = 0x0,250x0,250x210,0x210\nmax_print_height = 210\n", 250, 210, 210},
      {"off the origin", SlicerFamily::prusa, "bed_shape = -10x-5,240x-5,240x195,-10x195\n", 250, 200, std::nullopt},
      {"garbled", SlicerFamily::prusa, "bed_shape = 0x0,250\nmax_print_height = tall\n", std::nullopt, std::nullopt,
       std::nullopt},
      {"a preset", SlicerFamily::bambu,
       R"({"type":"machine","printable_area":["0x0","256x0","256x256","0x256"],"printable_height":"250"})", 256, 256,
       250},
      {"a preset's height as a number", SlicerFamily::bambu, R"({"type":"machine","printable_height":180})",
       std::nullopt, std::nullopt, 180},
      {"a preset's corner that is no text", SlicerFamily::bambu, R"({"type":"machine","printable_area":["0x0",1,"9x9"]})",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ProfileInfo info = read_profile(c.family, "p", c.text);
    // A volume that cannot be read is no ground for refusing the profile; it only leaves the sizes
    // empty.
    EXPECT_TRUE(info.reason.empty()) << c.what;
    EXPECT_EQ(info.bedX, c.x) << c.what;
    EXPECT_EQ(info.bedY, c.y) << c.what;
    EXPECT_EQ(info.height, c.z) << c.what;
  }

  const SlicerProgram prusa{SlicerFamily::prusa, "PrusaSlicer"};
  // Order matters: the second profile replaces the first one's 100 with 210, and the message must
  // name mine.ini, the file the limit in force came from.
  const std::vector<ProfileInfo> profiles = {read_profile(SlicerFamily::prusa, "printer.ini", "max_print_height = 100\n"),
                                             read_profile(SlicerFamily::prusa, "mine.ini", "max_print_height = 210\n")};
  // The part is 400 mm wide, which passes only because no profile states a bed, and exactly 210 mm
  // tall, which still fits: the limit itself is allowed.
  EXPECT_TRUE(check_build_volume(prusa, profiles, {{"bd:1", 400, 400, 210}}).empty()) << "no bed stated, none checked";
  // The first part fits and the second is half a millimetre too tall, so each part is tested and
  // the offending one is named.
  const Reason tall = check_build_volume(prusa, profiles, {{"bd:1", 10, 10, 10}, {"bd:2", 10, 10, 210.5}});
  EXPECT_EQ(tall.key, "slice_result.outside_build_volume");
  EXPECT_EQ(tall.text, "bd:2 is 210.5 mm tall, and max_print_height in mine.ini lets the printer build 210 mm up, so "
                       "PrusaSlicer was not started.");
  EXPECT_TRUE(check_build_volume(prusa, {}, {{"bd:1", 1e4, 1e4, 1e4}}).empty()) << "no volume stated";
}

TEST(Slicer, APresetSetTakesOneMachineAndOneProcess) {
  const SliceProfile m{"/p/m.json", "machine"};
  const SliceProfile p{"/p/p.json", "process"};
  const SliceProfile f{"/p/f.json", "filament"};
  EXPECT_TRUE(check_profile_set(SlicerFamily::bambu, {m, p}).empty());
  // Order does not matter, filaments are optional, and the same filament may be listed more than
  // once.
  EXPECT_TRUE(check_profile_set(SlicerFamily::bambu, {f, p, f, m}).empty());
  const Reason two = check_profile_set(SlicerFamily::bambu, {m, m, p});
  EXPECT_EQ(two.key, "slicer_profiles.machine_process");
  EXPECT_EQ(message_arguments_json(two.args), json({{"machines", 2}, {"processes", 1}}));
  EXPECT_EQ(two.text,
            "The presets hold 2 printer (machine) and 1 process preset(s), and slicing takes exactly one of each.");
  EXPECT_EQ(message_arguments_json(check_profile_set(SlicerFamily::bambu, {m}).args),
            json({{"machines", 1}, {"processes", 0}}));
  // Preset paths are joined with ";" into one argument, so a semicolon anywhere in a path, here in
  // the folder, would split it in two. The message carries only the file name.
  const Reason semicolon = check_profile_set(SlicerFamily::bambu, {m, {"/p;q/p.json", "process"}});
  EXPECT_EQ(semicolon.key, "slicer_profiles.semicolon");
  EXPECT_EQ(message_arguments_json(semicolon.args), json({{"file", "p.json"}}));
  // PrusaSlicer gets each profile through its own --load, so a semicolon does no harm there and
  // several configs may be combined.
  EXPECT_TRUE(check_profile_set(SlicerFamily::prusa, {{"/p;q/a.ini", "config"}, {"/b.ini", "config"}}).empty());
  EXPECT_EQ(check_profile_set(SlicerFamily::prusa, {}).key, "slicer_profiles.none");
}

TEST(Slicer, TheOutputsEndingFollowsTheFamilyAndTheLastStatedBinaryGcode) {
  // The last two values are the binary setting and whether it was stated. `text` and `silent`
  // differ only in the second, which decides whether they override an earlier profile.
  const ProfileInfo binary{"config", {}, true, true};
  const ProfileInfo text{"config", {}, false, true};
  const ProfileInfo silent{"config", {}, false, false};
  // Endings are compared without regard to case. A .gcode.3mf does not pass for PrusaSlicer, and a
  // plain .gcode does not pass for the other family.
  EXPECT_TRUE(output_ending_fits(SlicerFamily::prusa, "/p/A.GCODE"));
  EXPECT_TRUE(output_ending_fits(SlicerFamily::prusa, "/p/a.bgcode"));
  EXPECT_FALSE(output_ending_fits(SlicerFamily::prusa, "/p/a.gcode.3mf"));
  EXPECT_TRUE(output_ending_fits(SlicerFamily::bambu, "/p/a.Gcode.3MF"));
  EXPECT_FALSE(output_ending_fits(SlicerFamily::bambu, "/p/a.gcode"));

  // A profile that says nothing leaves the earlier choice in force, so {binary, silent} is still
  // binary, while {binary, text} ends as text. With no statement at all the output is text.
  EXPECT_TRUE(check_output_for_profiles(SlicerFamily::prusa, {binary, silent}, "/p/a.bgcode").empty());
  EXPECT_EQ(check_output_for_profiles(SlicerFamily::prusa, {binary, silent}, "/p/a.gcode").key, "slicer_output.binary");
  EXPECT_EQ(check_output_for_profiles(SlicerFamily::prusa, {binary, text}, "/p/a.bgcode").key, "slicer_output.text");
  EXPECT_TRUE(check_output_for_profiles(SlicerFamily::prusa, {silent}, "/p/a.gcode").empty());
  // The bambu family has a single output ending, so the binary setting plays no part in it.
  EXPECT_TRUE(check_output_for_profiles(SlicerFamily::bambu, {binary}, "/p/a.gcode.3mf").empty());

  // The .3mf ending is replaced whatever its case, while the rest of the name keeps its own. A
  // name without that ending simply gains the new one, as /p/hub does below.
  EXPECT_EQ(slice_output_path(SlicerFamily::prusa, {silent}, "/p/Hub.3MF"), std::filesystem::path("/p/Hub.gcode"));
  EXPECT_EQ(slice_output_path(SlicerFamily::prusa, {binary, silent}, "/p/hub.3mf"),
            std::filesystem::path("/p/hub.bgcode"));
  EXPECT_EQ(slice_output_path(SlicerFamily::bambu, {}, "/p/hub.3mf"), std::filesystem::path("/p/hub.gcode.3mf"));
  EXPECT_EQ(slice_output_path(SlicerFamily::prusa, {}, "/p/hub"), std::filesystem::path("/p/hub.gcode"));
}

TEST(Slicer, CommandLinesPassEveryPathAsOneArgument) {
  // Profiles are loaded in the order given, because a later one overrides an earlier one, and the
  // model comes last. The space in "a b.ini" needs no quoting, as each path is an element of its
  // own.
  EXPECT_EQ(slicer_arguments(SlicerFamily::prusa, {{"/t/a b.ini", "config"}, {"/t/c.ini", "config"}}, "/t/hub.3mf",
                             "/t/hub.gcode"),
            (std::vector<std::string>{"--export-gcode", "--load", "/t/a b.ini", "--load", "/t/c.ini", "--output",
                                      "/t/hub.gcode", "/t/hub.3mf"}));
  // Deliberately mixed: the process stands before the machine, and the filaments are apart. The
  // command line must put the machine first and keep f1 before f2.
  const std::vector<SliceProfile> presets = {
      {"/t/f1.json", "filament"}, {"/t/p.json", "process"}, {"/t/m.json", "machine"}, {"/t/f2.json", "filament"}};
  EXPECT_EQ(slicer_arguments(SlicerFamily::bambu, presets, "/t/hub.3mf", "/t/hub.gcode.3mf"),
            (std::vector<std::string>{"--slice", "0", "--arrange", "1", "--load-settings", "/t/m.json;/t/p.json",
                                      "--load-filaments", "/t/f1.json;/t/f2.json", "--export-3mf",
                                      "/t/hub.gcode.3mf", "/t/hub.3mf"}));
  // Without filaments the --load-filaments option is left out altogether; if it stayed with no
  // value, the next option would be taken for one.
  EXPECT_EQ(slicer_arguments(SlicerFamily::bambu, {presets[1], presets[2]}, "/t/h.3mf", "/t/h.gcode.3mf"),
            (std::vector<std::string>{"--slice", "0", "--arrange", "1", "--load-settings", "/t/m.json;/t/p.json",
                                      "--export-3mf", "/t/h.gcode.3mf", "/t/h.3mf"}));
}

TEST(Slicer, AnExitIsACrashOrACode) {
  struct Case {
    std::int64_t code;
    int signal;
    std::string key;
    std::string code_text;
  };
  // Codes from 0xC0000000 to 0xCFFFFFFF are Windows error statuses and count as crashes, as does
  // any signal here, even with code 0. The rows at 0xBFFFFFFF and 0xD0000000 sit just outside that
  // range. Other codes are shown as signed 32-bit numbers: 0xFFFFFFFF becomes -1, and 0xBFFFFFFF,
  // less 2^32, becomes -1073741825. A 139 stays an exit code, although shells use it for a
  // segmentation fault.
  const std::vector<Case> cases = {
      {0xC0000005, 0, "slice_result.crashed", ""},
      {0xCFFFFFFF, 0, "slice_result.crashed", ""},
      {0, SIGSEGV, "slice_result.crashed", ""},
      {1, 0, "slice_result.exit_code", "1"},
      {139, 0, "slice_result.exit_code", "139"},
      {0xFFFFFFFF, 0, "slice_result.exit_code", "-1"},
      {-1, 0, "slice_result.exit_code", "-1"},
      {0xBFFFFFFF, 0, "slice_result.exit_code", "-1073741825"},
      {0xD0000000, 0, "slice_result.exit_code", "-805306368"},
  };
  for (const Case& c : cases) {
    const Reason reason = slicer_exit_reason("PrusaSlicer", c.code, c.signal);
    EXPECT_EQ(reason.key, c.key) << c.code;
    if (c.code_text.empty()) {
      EXPECT_EQ(reason.text, "PrusaSlicer crashed while slicing and wrote nothing.");
      EXPECT_EQ(message_arguments_json(reason.args), json({{"slicer", "PrusaSlicer"}}));
    } else {
      // The code travels as text, not as a number, so the arguments hold "139" in quotes.
      EXPECT_EQ(message_arguments_json(reason.args), json({{"slicer", "PrusaSlicer"}, {"code", c.code_text}})) << c.code;
    }
  }
  EXPECT_EQ(slicer_exit_reason("OrcaSlicer", 3).text,
            "OrcaSlicer stopped with exit code 3 and wrote nothing - it did not accept the part or the profiles.");
}

// A slicer's output is outside input: its reason is found by what marks it, and quoted escaped and
// bounded; a crash without one stays a crash, and an exit without one keeps its code.
TEST(Slicer, TheSlicersOwnReasonIsQuotedEscapedAndBounded) {
  const std::string thrown =
      "[trace] Initializing StaticPrintConfigs\nterminate called after throwing an instance of "
      "'Slic3r::RuntimeError'\n  what():  Objects could not fit on the bed";
  const std::string long_reason(400, 'x');
  // Here `signal` comes before `code`, the reverse of the order in the exit test above. An empty
  // `said` means that no quotation is expected.
  const struct {
    const char* what;
    std::string log;
    int signal;
    std::int64_t code;
    std::string key;
    // Two marks are recognised: the text after "what():" and an "[error]" log line, whose leading
    // stamps are dropped. After a segmentation fault an error line is not taken as the cause, so
    // that row stays a crash. A mark with only blanks behind it counts as nothing said. In the
    // escaping row the control byte and the stray 0xFF become \x01 and \xFF, while the valid é is
    // kept, and the line ending is trimmed.
    std::string said;
  } cases[] = {
      {"thrown, then aborted", thrown, SIGABRT, 0, "slice_result.slicer_said", "Objects could not fit on the bed"},
      {"an error line, then an exit", "a\n[2026] [0x1] [error]   stl_open: empty file: b.stl\nb.stl: failed.\n", 0, 1,
       "slice_result.slicer_said", "stl_open: empty file: b.stl"},
      {"an error line, then a crash", "[error] low memory\n", SIGSEGV, 0, "slice_result.crashed", ""},
      {"nothing said, exited", "fake slicer: exit 3\n", 0, 3, "slice_result.exit_code", ""},
      {"quotes, tabs, controls and broken UTF-8", "what(): a \"b\"\t\\c\x01\xff\xc3\xa9\r\n", SIGABRT, 0,
       "slice_result.slicer_said", "a \\\"b\\\"\\t\\\\c\\x01\\xFF\u00e9"},
      {"too long", "what(): " + long_reason, SIGABRT, 0, "slice_result.slicer_said",
       std::string(slicer_said_most_bytes, 'x') + "..."},
      {"said nothing after the mark", "what():   \n", SIGABRT, 0, "slice_result.crashed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reason reason = slicer_exit_reason("PrusaSlicer", c.code, c.signal, c.log);
    EXPECT_EQ(reason.key, c.key);
    // Rows without a quotation are checked by key alone; their full texts belong to the exit test
    // above.
    if (c.said.empty()) continue;
    EXPECT_EQ(message_arguments_json(reason.args), json({{"slicer", "PrusaSlicer"}, {"said", c.said}}));
    EXPECT_EQ(reason.text, "PrusaSlicer stopped without slicing and wrote nothing. It said: \"" + c.said + "\"");
  }
}

// Profiles are outside input: mutated from a fixed seed, each is read for one role or refused with
// one reason, never both and never a crash.
TEST(Slicer, MutatedProfilesAreReadOrRefusedCleanly) {
  struct Seed {
    SlicerFamily family;
    std::string text;
    std::string alphabet;
  };
  // Both seeds start out valid, so small edits land close to the border between accepted and
  // refused. Each alphabet holds its format's own syntax plus the two bytes of é, which can be
  // inserted singly and so break the UTF-8.
  const std::vector<Seed> seeds = {
      {SlicerFamily::prusa, "# exported\nlayer_height = 0.2\nbinary_gcode = 1\npost_process =\n; end\n",
       "=[]#;\n\r\t 01abpost_process\xC3\xA9"},
      {SlicerFamily::bambu, R"({"type":"process","post_process":["", " "],"print_settings_id":"0.2","x":[[1,{"a":null}]]})",
       "{}[]\":,0123456789-.eE \n\\tnulfase\xC3\xA9"},
  };
  // One stream of choices serves both seeds in turn, so changing the rounds, the edits or the
  // order of the seeds changes every later mutation, and a failing text may not come up again.
  kelvo::test::SeededChoices choices;
  const auto next = [&choices](std::uint64_t bound) { return choices.below(bound); };
  for (const Seed& seed : seeds) {
    for (int round = 0; round < 2000; ++round) {
      std::string text = seed.text;
      // Makes one to four edits, but stops once the text is empty, since there is then no position
      // left to choose.
      for (std::uint64_t edits = 1 + next(4); edits > 0 && !text.empty(); --edits) {
        const std::size_t at = next(text.size());
        // The edits overwrite one byte, erase up to eight, insert a copy of up to 15 bytes from
        // the text itself, or cut the text off at this point. Copying is what produces repeated
        // keys and doubled brackets.
        switch (next(4)) {
          case 0: text[at] = seed.alphabet[next(seed.alphabet.size())]; break;
          case 1: text.erase(at, 1 + next(8)); break;
          case 2: text.insert(at, text.substr(next(text.size()), next(16))); break;
          default: text.resize(at); break;
        }
      }
      const ProfileInfo info = read_profile(seed.family, "p", text);
      // Exactly one of the two may be empty: both empty would be a refusal without a reason, both
      // filled a profile accepted and refused at once.
      EXPECT_NE(info.role.empty(), info.reason.empty()) << text;
      EXPECT_TRUE(info.role.empty() || info.role == "config" || info.role == "machine" || info.role == "process" ||
                  info.role == "filament")
          << info.role;
    }
  }
}

}  // namespace
}  // namespace kelvo::print
