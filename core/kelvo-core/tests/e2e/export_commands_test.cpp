// The body exports against the real core: files built in memory and written whole, previews that
// write nothing, the refusals of their arguments and bodies, and the written file handed to a
// program the desktop lists (a recording program in desktop folders of the test's own).
#include <sys/stat.h>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// Starts no core by itself: each test calls start_core first, which lets a test put programs and
// desktop entries in place, or choose another environment, before the core is up. Exports go to
// `files` and the faked desktop lives in `desktop`, so a check on one folder never meets the
// other's files.
class ExportCommands : public CoreSession {
protected:
  // A core whose desktop lists only what the test puts in its own folders.
  void start_core(std::map<std::string, std::string> env = {{"KELVO_OPEN_EXTERNAL", "off"}}) {
    // emplace leaves a key the caller already gave as it is, so a test can pass its own value for
    // these three folders and still get the rest.
    env.emplace("XDG_DATA_HOME", (desktop.path() / "data").string());
    // The "none" folder is never made. Naming it is still needed: with the variable unset, the XDG
    // rules fall back to the system's own folders, and the programs installed on the machine would
    // then change the answers.
    env.emplace("XDG_DATA_DIRS", (desktop.path() / "none").string());
    env.emplace("XDG_CONFIG_DIRS", (desktop.path() / "none").string());
    start(geometry_core_binary(), std::move(env));
  }
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  // Every journaled command's name, in order.
  std::string journal_text() {
    // Joins the full text of the core's journal files, so a search finds a command's name wherever
    // it stands in them.
    std::string text;
    for (const fs::path& file : core->journals()) text += test::read_text(file);
    return text;
  }

  TempDir files;
  TempDir desktop;
};

TEST_F(ExportCommands, AnStlIsMeasuredByAPreviewAndWrittenExactlyAsMeasured) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // Taken after the box is made, so that any step the exports below added would show as a
  // difference.
  const std::uint64_t at = revision();

  const json preview = ok("export.stl", {{"preview", true}});
  // The whole object is compared, so an extra key fails too: a preview carries no "path". The
  // box's six faces give two triangles each, 12 in all, and a binary STL takes 80 bytes of header,
  // 4 of count and 50 for each triangle: 80 + 4 + 12 * 50 = 684.
  EXPECT_EQ(preview["result"], json({{"preview", true},
                                     {"triangles", 12},
                                     {"bytes", 684},
                                     {"bodyIds", {"bd:1"}},
                                     {"watertight", true},
                                     {"notWatertightBodyIds", json::array()}}));
  EXPECT_TRUE(event_types(preview).empty());

  // No format is given, and the same 684 bytes show that binary is the default.
  const json written = ok("export.stl", {{"path", out("a.stl")}});
  EXPECT_EQ(written["result"], json({{"path", out("a.stl")},
                                     {"bytes", 684},
                                     {"bodyIds", {"bd:1"}},
                                     {"triangles", 12},
                                     {"watertight", true},
                                     {"notWatertightBodyIds", json::array()}}));
  EXPECT_TRUE(event_types(written).empty());
  EXPECT_EQ(fs::file_size(out("a.stl")), 684u);
  EXPECT_EQ(revision(), at);
  // The one step is the box; neither the preview nor the written file adds another.
  EXPECT_EQ(history_steps(), 1u);
  EXPECT_EQ(journal_text().find("export.stl"), std::string::npos) << "an export is never journaled";

  ok("export.stl", {{"path", out("t.stl")}, {"format", "ascii"}});
  EXPECT_TRUE(test::read_text(out("t.stl")).starts_with("solid"));

  // A target that cannot be replaced: the bytes land beside it, and the reply says where.
  const test::HeldFile held(out("held.stl"), "x");
  // Where the target cannot be held the test ends here and passes, so a check that does not need
  // the held file belongs above this line.
  if (!held.held()) return;
  const json beside = ok("export.stl", {{"path", out("held.stl")}})["result"];
  const fs::path rescue = beside["path"].get<std::string>();
  EXPECT_NE(rescue, fs::path(out("held.stl")));
  EXPECT_EQ(rescue.parent_path(), files.path());
  // Only the start of the name is compared, since what follows "(saved " is not fixed here. The
  // original name stays in front and the folder stays the same, so the user finds the file where
  // it was asked for.
  EXPECT_TRUE(rescue.filename().string().starts_with("held (saved ")) << rescue;
  EXPECT_EQ(fs::file_size(rescue), 684u);
  EXPECT_TRUE(beside.contains("message")) << beside;
}

TEST_F(ExportCommands, ArgumentsAndBodiesAreRefusedBeforeAnythingIsBuilt) {
  start_core();
  // Asked before doc.new, so the missing document is the answer even though there are no bodies
  // either.
  EXPECT_EQ(error_of("export.stl", {{"preview", true}})["messageId"], "doc.none_open.short");
  ok("doc.new");
  // The path itself is a good one, which leaves the empty body list as the only reason to refuse.
  expect_refusals("export.step", {{"an empty document", {{"path", out("e.step")}}, "INVALID_ARGUMENT",
                                   "body_list.none", {{"verb", "export"}, {"format", "STEP"}}}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("body.test_mesh");  // bd:2
  const std::string stl = out("a.stl");
  // Some rows break two rules at once and so fix which answer wins: bd:9 followed by bd:1 twice
  // must be refused for the unknown bd:9, not for the repeated bd:1. The rows about bodies and
  // tolerance ask for a preview, so that a missing path cannot be what refuses them.
  expect_refusals(
      "export.stl",
      {
          {"path beside preview", {{"preview", true}, {"path", stl}}, "INVALID_ARGUMENT",
           "path_argument.path_beside_preview", json::object()},
          {"neither", json::object(), "INVALID_ARGUMENT", "path_argument.path_required", {{"extension", "stl"}}},
          {"empty", {{"path", ""}}, "INVALID_ARGUMENT", "path_argument.empty"},
          {"relative", {{"path", "a.stl"}}, "INVALID_ARGUMENT", "path_argument.relative"},
          {"no folder", {{"path", out("none/a.stl")}}, "INVALID_ARGUMENT", "path_argument.no_folder",
           {{"folder", out("none")}, {"verb", "export"}}},
          {"a path ending in a separator", {{"path", out("sub") + "/"}}, "INVALID_PATH", "path_argument.names_folder",
           {{"path", out("sub") + "/"}}},
          {"open beside preview", {{"preview", true}, {"open", true}}, "INVALID_ARGUMENT",
           "path_argument.open_beside_preview"},
          {"openWith beside open: false", {{"path", stl}, {"open", false}, {"openWith", "x"}}, "INVALID_ARGUMENT",
           "path_argument.open_with_beside_open_false"},
          {"openWith beside preview", {{"preview", true}, {"openWith", "x"}}, "INVALID_ARGUMENT",
           "path_argument.open_with_beside_preview"},
          {"open on another kind of file", {{"path", out("a.txt")}, {"open", true}}, "INVALID_ARGUMENT",
           "path_argument.open_unopenable"},
          {"a program nobody lists", {{"path", stl}, {"openWith", "/usr/bin/true"}}, "INVALID_ARGUMENT",
           "path_argument.handler_unlisted", {{"extension", "stl"}, {"wanted", "/usr/bin/true"}}, nullptr,
           "path_argument.handler_unlisted.hint_none"},
          {"an unknown body first", {{"preview", true}, {"bodies", {"bd:9", "bd:1", "bd:1"}}}, "UNKNOWN_ENTITY",
           "entity.unknown_body", {{"id", "bd:9"}}, {"bd:9"}},
          {"a body named twice", {{"preview", true}, {"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
           "named_twice.bodies", {{"id", "bd:1"}}, {"bd:1"}},
          {"a tolerance of nothing", {{"preview", true}, {"tolerance", 0}}, "SCHEMA_VALIDATION_FAILED"},
      });
  // Several rows above named this path with otherwise usable arguments; a refusal that came only
  // after writing would have left the file behind.
  EXPECT_FALSE(fs::exists(stl));
  // The first row names no bodies and so means all of them: the box could be written exactly, but
  // the mesh bd:2 refuses the whole export rather than being left out. STEP has no preview
  // argument, so the last row already fails at the schema.
  expect_refusals("export.step",
                  {
                      {"a mesh body", {{"path", out("a.step")}}, "INVALID_ARGUMENT", "not_exact.all_bodies",
                       {{"id", "bd:2"}, {"representation", "mesh"}, {"verb", "export"}}, {"bd:2"},
                       "not_exact_hint.other"},
                      {"twice", {{"path", out("a.step")}, {"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
                       "named_twice.bodies"},
                      {"no preview here", {{"path", out("a.step")}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  EXPECT_FALSE(fs::exists(out("a.step")));
}

TEST_F(ExportCommands, EachFormatWritesItsBodiesAsItsFormatHoldsThem) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 30}, {"depth", 30}, {"height", 30}, {"name", "Cube"}});
  ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(40, 0, 0)}, {"name", "Small"}});

  const json step = ok("export.step", {{"path", out("a.step")}})["result"];
  // No schema was asked for, so this is the default; ap203 has to be named, as below.
  EXPECT_EQ(step["schema"], "ap242");
  EXPECT_EQ(step["bodyIds"], json({"bd:1", "bd:2"}));
  const std::string step_text = test::read_text(out("a.step"));
  EXPECT_EQ(fs::file_size(out("a.step")), step["bytes"].get<std::uint64_t>());
  // The body's name has to reach the file as the name of its product, not only the reply.
  EXPECT_NE(step_text.find("PRODUCT('Small'"), std::string::npos);
  EXPECT_EQ(ok("export.step", {{"path", out("b.stp")}, {"schema", "ap203"}})["result"]["schema"], "ap203");

  const json iges = ok("export.iges", {{"path", out("a.igs")}, {"bodies", {"bd:2"}}})["result"];
  EXPECT_EQ(iges["bodyIds"], json({"bd:2"}));
  EXPECT_EQ(fs::file_size(out("a.igs")), iges["bytes"].get<std::uint64_t>());

  ok("export.obj", {{"path", out("a.obj")}});
  const std::string obj = test::read_text(out("a.obj"));
  EXPECT_NE(obj.find("g Cube"), std::string::npos);
  EXPECT_NE(obj.find("g Small"), std::string::npos);

  // Metres and Y up: the cube's 30 mm height is 0.03 along Y.
  ok("export.gltf", {{"path", out("a.glb")}, {"bodies", {"bd:1"}}});
  const std::string glb = test::read_text(out("a.glb"));
  // A GLB opens with a 12-byte header, then the first chunk's length (bytes 12 to 15) and type (16
  // to 19), so its JSON starts at byte 20. Without this check a short file would be indexed past
  // its end.
  ASSERT_GT(glb.size(), 20u);
  // The length is little-endian, and its three low bytes are enough for JSON under 16 MiB. The
  // casts matter where char is signed: a byte of 0x90 would otherwise widen to a negative number
  // and spoil the bits above it.
  const std::uint32_t json_length = static_cast<unsigned char>(glb[12]) | static_cast<unsigned char>(glb[13]) << 8 |
                                    static_cast<unsigned char>(glb[14]) << 16;
  const json gltf = json::parse(glb.substr(20, json_length));
  // Started the wrong way round on purpose: if no accessor matches, low stays 1 and high stays -1,
  // and both checks below fail instead of passing on nothing.
  double low = 1, high = -1;
  for (const json& accessor : gltf["accessors"]) {
    // Bounds of three numbers are taken as those of positions; indices are scalars and drop out
    // here. Were normals written with bounds, they would be counted too and push the range out
    // towards 1.
    if (!accessor.contains("max") || accessor["max"].size() != 3) continue;
    low = std::min(low, accessor["min"][1].get<double>());
    high = std::max(high, accessor["max"][1].get<double>());
  }
  EXPECT_NEAR(low, 0.0, 1e-9) << gltf["accessors"];
  EXPECT_NEAR(high, 0.03, 1e-9) << gltf["accessors"];

  const json three = ok("export.3mf", {{"preview", true}})["result"];
  EXPECT_EQ(three["materials"], json::array());
  // Neither box was given a material, so both are listed here and the materials stay empty.
  EXPECT_EQ(three["noMaterialBodyIds"], json({"bd:1", "bd:2"}));
  EXPECT_EQ(three["watertight"], true);
  const json written = ok("export.3mf", {{"path", out("a.3mf")}})["result"];
  EXPECT_EQ(written["bytes"], fs::file_size(out("a.3mf")));
  // The preview and the written file must come from the same triangles, or the preview would
  // promise something else.
  EXPECT_EQ(written["triangles"], three["triangles"]);
}

TEST_F(ExportCommands, OpenSurfacesAreReportedByTheMeshFormatsAndRefusedByThe3mf) {
  start_core();
  ok("doc.new");
  ok("body.test_sheet");            // bd:1
  ok("body.test_mesh", {{"open", true}});  // bd:2
  ok("body.helix", {{"radius", 5}, {"pitch", 2}, {"turns", 2}});  // bd:3
  // With no bodies named, all three go in together, and the wire is reported among the open bodies
  // instead of refusing the export. It is refused only when nothing else is left to write, as
  // further down.
  for (const char* format : {"export.stl", "export.obj", "export.gltf"}) {
    SCOPED_TRACE(format);
    const json result = ok(format, {{"preview", true}})["result"];
    EXPECT_EQ(result["watertight"], false);
    EXPECT_EQ(result["notWatertightBodyIds"], json({"bd:1", "bd:2", "bd:3"}));
  }
  // The first row covers all three bodies and is answered with bd:1, the first that cannot go in.
  // The open mesh therefore has to be asked for alone to get its own message.
  expect_refusals("export.3mf",
                  {
                      {"a sheet", {{"preview", true}}, "INVALID_ARGUMENT", "export.surface_body_file_describe",
                       {{"id", "bd:1"}}, {"bd:1"}},
                      {"an open mesh", {{"preview", true}, {"bodies", {"bd:2"}}}, "INVALID_ARGUMENT",
                       "export.mesh_body_whose_triangles", {{"id", "bd:2"}}, {"bd:2"}},
                  });
  // One case serves three commands, but the message's arguments hold the format's name, so they
  // are left null here and compared for OBJ on their own below.
  const RefusalCase only_wire{"only a wire body", {{"preview", true}, {"bodies", {"bd:3"}}}, "INVALID_ARGUMENT",
                              "wire_body.mesh_export", nullptr, {"bd:3"}, "wire_body_hint.sweep"};
  expect_refusals("export.stl", {only_wire});
  expect_refusals("export.obj", {only_wire});
  expect_refusals("export.3mf", {only_wire});
  EXPECT_EQ(error_of("export.obj", only_wire.args)["messageArgs"], json({{"format", "OBJ"}, {"id", "bd:3"}}));
  // Both answers are accepted for glTF: it may write the wire, or refuse it for a reason other
  // than the one the mesh formats give.
  const json gltf = ask("export.gltf", only_wire.args);
  if (!gltf["ok"].get<bool>()) {
    EXPECT_NE(gltf["error"]["messageId"], "wire_body.mesh_export");
  }
}

TEST_F(ExportCommands, TheWrittenFileGoesToTheProgramTheDesktopLists) {
  const fs::path recorder = desktop.path() / "record-args";
  const fs::path args_file = desktop.path() / "args";
  // Writes the number of its arguments and then each on its own line. The text goes to a .tmp file
  // that is then renamed, so once the awaited file exists it is complete and the test cannot read
  // half of it.
  test::write_text(recorder, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                 args_file.string() + ".tmp\" && mv \"" + args_file.string() + ".tmp\" \"" +
                                 args_file.string() + "\"\n");
  ::chmod(recorder.c_str(), 0755);
  fs::create_directories(desktop.path() / "data" / "applications");
  // %f stands for a single file, and model/stl is the only type listed, which is why the 3MF
  // further down finds no program.
  test::write_text(desktop.path() / "data" / "applications" / "recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                       " %f\nMimeType=model/stl;\n");
  // The empty map replaces the default argument, so KELVO_OPEN_EXTERNAL=off is not passed; the
  // desktop folders are still added.
  start_core({});
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});

  // The spaces and the semicolon would split the path or end the command if it went through a
  // shell unquoted. The recorded count of 1 shows that it arrived as one argument.
  const std::string path = out("a b; c.stl");
  const json opened = ok("export.stl", {{"path", path}, {"openWith", recorder.string()}})["result"];
  EXPECT_EQ(opened["opened"], true) << opened;
  EXPECT_FALSE(opened.contains("openError"));
  // The program runs on its own, and the reply can come before it has written anything, so the
  // file is waited for.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(args_file); }));
  EXPECT_EQ(test::read_text(args_file), "1\n" + path + "\n");
  // Left in place, the old file would end the next wait at once and its old path would be read.
  fs::remove(args_file);

  // No program is named, so it is found from the file's type, and the extension in capitals must
  // lead to the same type.
  EXPECT_EQ(ok("export.stl", {{"path", out("b.STL")}, {"open", true}})["result"]["opened"], true);
  ASSERT_TRUE(test::eventually([&] { return fs::exists(args_file); }));
  EXPECT_EQ(test::read_text(args_file), "1\n" + out("b.STL") + "\n");

  const json written = ok("export.stl", {{"path", out("c.stl")}, {"open", false}})["result"];
  // Where opening was not wanted the keys are missing altogether, not false.
  EXPECT_FALSE(written.contains("opened") || written.contains("openError"));

  std::string upper = recorder.string();
  // Turns "record-args" into "record-argS", a path that differs from the listed one in case alone
  // and must not match it.
  upper.back() = 'S';
  expect_refusals("export.stl", {{"an id differing in case", {{"path", path}, {"openWith", upper}}, "INVALID_ARGUMENT",
                                  "path_argument.handler_unlisted",
                                  {{"extension", "stl"}, {"wanted", upper}, {"names", "Recorder"}}}});
  // Nothing on this desktop opens a 3MF: written anyway, and the reply says so.
  const json unopened = ok("export.3mf", {{"path", out("a.3mf")}, {"open", true}})["result"];
  EXPECT_EQ(unopened["opened"], false);
  // Only the start is compared, so the advice that may follow can change freely.
  EXPECT_TRUE(unopened["openError"].get<std::string>().starts_with(
      "The file was written, but this computer has no application set up to open .3mf files."));
  EXPECT_TRUE(fs::exists(out("a.3mf")));
}

TEST_F(ExportCommands, WithOpeningSwitchedOffTheFileIsWrittenAndNotOpened) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // The capital extension must still count as a kind that can be opened, or the request would be
  // refused before a file is written.
  const json result = ok("export.step", {{"path", out("a.STP")}, {"open", true}})["result"];
  EXPECT_EQ(result["opened"], false);
  // Compared as a whole, path included: the export itself succeeds, so this text is how the user
  // learns why nothing opened.
  EXPECT_EQ(result["openError"],
            "This core has external opening switched off (KELVO_OPEN_EXTERNAL=off), so the file was written and not "
            "opened. Open " +
                out("a.STP") + " yourself, or unset that variable and restart the core to have Kelvo do it.");
  EXPECT_TRUE(fs::exists(out("a.STP")));
}

}  // namespace
}  // namespace kelvo::e2e
