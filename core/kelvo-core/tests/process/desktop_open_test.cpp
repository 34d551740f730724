// Opening a written file the desktop's way, against desktop folders of the test's own: a data
// folder with .desktop entries whose programs record the arguments they get, a configuration folder
// with the user's choices, and no shared-mime-info (the built-in kinds stand in for it).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/desktop_open.hpp"
#include "test_support.hpp"

namespace kelvo::desktop {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Members are built in the order they are declared and torn down in reverse, so `dir` must stay
// first: the two folder paths and the environment values after it are made from it.
class DesktopFolders : public ::testing::Test {
protected:
  // A program that writes the number of its arguments and each argument, one a line, to `record`.
  fs::path recorder(const std::string& name) {
    const fs::path program = dir / name;
    // Written beside and renamed, so that a reader never sees half of it.
    const std::string record = (dir / (name + ".args")).string();
    // The first line of the record is the argument count and each argument follows on its own
    // line, so `--view` and `/x` give `2`, `--view`, `/x`. The count tells one argument with
    // spaces from several. `record` stands inside double quotes in the script, so `name` must hold
    // nothing a shell expands there.
    test::write_text(program, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + record +
                                  ".part\" && mv \"" + record + ".part\" \"" + record + "\"\n");
    ::chmod(program.c_str(), 0755);
    return program;
  }
  // `file` may name a subfolder, as `vendor/again.desktop` does, so the parent is created and not
  // just `applications`. `extra` lands in the same group after the MimeType line and has to bring
  // its own line feed.
  void entry(const std::string& file, const std::string& name, const std::string& exec, const std::string& types,
             const std::string& extra = "") {
    fs::create_directories((data / "applications" / file).parent_path());
    test::write_text(data / "applications" / file, "[Desktop Entry]\nType=Application\nName=" + name +
                                                       "\nExec=" + exec + "\nMimeType=" + types + "\n" + extra);
  }
  void choices(const std::string& text) { test::write_text(config / "mimeapps.list", text); }
  // The program runs in a process of its own, so this waits for the record to appear. If it never
  // does, the result is empty, which differs from a run without arguments: that gives the single
  // line `0`.
  std::vector<std::string> recorded(const std::string& name) {
    std::vector<std::string> lines;
    const fs::path file = dir / (name + ".args");
    if (!test::eventually([&] { return fs::exists(file); })) return lines;
    std::string text = test::read_text(file);
    std::size_t start = 0;
    // Only text ended by a line feed becomes a line. For `2\n--view\n` the first feed is at 1,
    // giving `2`, and the search resumes at 2.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  TempDir dir;
  fs::path data = dir / "data";
  fs::path config = dir / "config";
  ScopedEnv data_home{"XDG_DATA_HOME", data.string()};
  // Nothing creates `none`, so entries installed on the machine running the tests cannot join the
  // lists; the configuration folders below are kept out the same way.
  ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir / "none").string()};
  ScopedEnv config_home{"XDG_CONFIG_HOME", config.string()};
  ScopedEnv config_dirs{"XDG_CONFIG_DIRS", (dir / "none").string()};
  ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
  ScopedEnv opening{"KELVO_OPEN_EXTERNAL", std::nullopt};
};

TEST_F(DesktopFolders, TheListIsTheDesktopsOrderWithItsDefaultMarked) {
  fs::create_directories(config);
  const fs::path slicer = recorder("fake-slicer");
  const fs::path viewer = recorder("viewer");
  entry("slicer.desktop", "Fake Slicer", slicer.string() + " %f", "model/3mf;");
  entry("viewer.desktop", "", viewer.string() + " --view %U", "model/stl;model/3mf;");
  // The same program under another id, and one spelled in other capitals: listed once, first.
  entry("vendor/again.desktop", "Again", slicer.string(), "model/3mf;");
  // The path differs from the first program's only in capitals, and `recorder` below makes that
  // file too. Its absence from the list therefore comes from the comparison of paths, not from a
  // missing program as with `gone.desktop`.
  entry("zz-shouting.desktop", "Shouting", (dir / "FAKE-SLICER").string(), "model/3mf;");
  recorder("FAKE-SLICER");
  entry("hidden.desktop", "Hidden", viewer.string(), "model/3mf;", "Hidden=true\n");
  entry("gone.desktop", "Gone", (dir / "no-such-program").string(), "model/3mf;");
  entry("other.desktop", "Text", viewer.string(), "text/plain;");

  std::vector<OpenWithCandidate> listed = open_with_candidates("3mf");
  // Seven entries leave two rows: two repeat the slicer, one is hidden, one names a program that
  // does not exist and one handles only text. The assertion stops the test before the indexing
  // below could run past a shorter list.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, slicer.string());
  EXPECT_EQ(listed[0].name, "Fake Slicer");
  EXPECT_EQ(listed[1].id, viewer.string());
  EXPECT_EQ(listed[1].name, viewer.string()) << "no display name: the id stands in";
  EXPECT_FALSE(listed[0].is_default || listed[1].is_default);

  // `missing.desktop` has no entry, so the choice falls to the next id in the list, and the viewer
  // moves ahead of the slicer.
  choices("[Default Applications]\nmodel/3mf=missing.desktop;viewer.desktop;\n");
  listed = open_with_candidates(".3mf");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, viewer.string()) << "the default comes first";
  EXPECT_TRUE(listed[0].is_default);
  EXPECT_FALSE(listed[1].is_default);

  // One leading dot is dropped, as `.3mf` above shows, but a second dot or an inner one is
  // refused. Eleven characters are refused here, while the ten of `abcdefghij` pass below.
  for (const char* refused : {"tar.gz", "", "abcdefghijk", "..3mf", ".", "3m f"}) {
    EXPECT_TRUE(open_with_candidates(refused).empty()) << refused;
  }
  // The dot goes but the capitals stay.
  EXPECT_EQ(open_with_extension(".3MF"), "3MF");
  EXPECT_EQ(open_with_extension("abcdefghij"), "abcdefghij");
  // The number is padded to eight digits, so 2 becomes `0x00000002`.
  EXPECT_EQ(error_code_hex(0x80004005u), "0x80004005");
  EXPECT_EQ(error_code_hex(2), "0x00000002");
}

TEST_F(DesktopFolders, TheProgramGetsThePathAsOneArgumentWithNoShell) {
  const fs::path viewer = recorder("viewer");
  // The quotes around the program belong to the Exec line and are not part of its path. `%c`
  // becomes the entry's name and `%F` the file; the `%u` after it adds nothing, so the program
  // counts two arguments, not three.
  entry("viewer.desktop", "Viewer", "\"" + viewer.string() + "\" --title=%c %F %u", "model/stl;");
  fs::create_directories(dir / "out folder");
  // A shell would split this name at the spaces and the semicolon and run the `touch`. Arriving
  // whole as one recorded argument shows that none took part.
  const fs::path written = dir / "out folder" / "a b; $(touch pwned) 'c'.stl";
  test::write_text(written, "solid");

  const OpenResult opened = open_written_file(written);
  EXPECT_TRUE(opened.opened) << opened.message;
  EXPECT_TRUE(opened.message.empty());
  EXPECT_EQ(recorded("viewer"), (std::vector<std::string>{"2", "--title=Viewer", written.string()}));
  EXPECT_FALSE(fs::exists(dir / "out folder" / "pwned"));

  // A line that asks for no file gets it appended.
  const fs::path plain = recorder("plain");
  entry("plain.desktop", "Plain", plain.string() + " --new-window", "model/iges;");
  // `p.igs` is never written: the result tells that the program was started, not that it could
  // read the file.
  EXPECT_TRUE(open_written_file(dir / "p.igs").opened);
  EXPECT_EQ(recorded("plain"), (std::vector<std::string>{"2", "--new-window", (dir / "p.igs").string()}));

  // Chosen by id: only an id the desktop lists, compared exactly.
  EXPECT_TRUE(open_written_file_with(dir / "q.IGS", plain.string()).opened);
  // The id is turned down because no entry for .stl names it, whether or not such a program
  // exists.
  const OpenResult unlisted = open_written_file_with(dir / "q.stl", "/usr/bin/true");
  EXPECT_FALSE(unlisted.opened);
  EXPECT_EQ(unlisted.message,
            "The file was written, but no program this computer lists for .stl files is \"/usr/bin/true\" any more. "
            "Ask query.open_with for the programs it lists now, or open " +
                (dir / "q.stl").string() + " yourself.");
}

TEST_F(DesktopFolders, FailuresAreSentencesAndTheSwitchStartsNothing) {
  const fs::path viewer = recorder("viewer");
  entry("viewer.desktop", "Viewer", viewer.string() + " %f", "model/stl;");
  const fs::path written = dir / "part.stl";

  {
    ScopedEnv off{"KELVO_OPEN_EXTERNAL", "off"};
    // Both calls finish before the first pass of the loop, and both ways of opening must give the
    // same sentence.
    for (const OpenResult& result : {open_written_file(written), open_written_file_with(written, viewer.string())}) {
      EXPECT_FALSE(result.opened);
      EXPECT_EQ(result.message,
                "This core has external opening switched off (KELVO_OPEN_EXTERNAL=off), so the file was written and "
                "not opened. Open " +
                    written.string() + " yourself, or unset that variable and restart the core to have Kelvo do it.");
    }
    // The list is still the desktop's: only starting programs is off.
    EXPECT_EQ(open_with_candidates("stl").size(), 1u);
  }
  EXPECT_FALSE(fs::exists(dir / "viewer.args"));
  // Only the exact text `off` counts: capitals, a trailing space, `0` and an empty value all leave
  // opening on.
  for (const char* on : {"OFF", "0", "off ", ""}) {
    ScopedEnv value{"KELVO_OPEN_EXTERNAL", on};
    EXPECT_FALSE(external_opening_off()) << on;
  }

  const OpenResult none = open_written_file(dir / "part.obj");
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(none.message,
            "The file was written, but this computer has no application set up to open .obj files. Install one - a "
            "slicer for a 3D print, a CAD package for an exchange file - or open the file by hand once and pick a "
            "program.");
  // A program that is there but cannot be started.
  const fs::path broken = dir / "broken";
  // The file exists and may be executed, so it looks like a usable program; starting it fails
  // because its interpreter is missing.
  test::write_text(broken, "#!/no/such/interpreter\n");
  ::chmod(broken.c_str(), 0755);
  entry("broken.desktop", "Broken", broken.string(), "model/step;");
  // With no program chosen, one that will not start ends in the same sentence as having none at
  // all.
  const OpenResult refused = open_written_file(dir / "part.step");
  EXPECT_FALSE(refused.opened);
  EXPECT_EQ(refused.message, "The file was written, but this computer has no application set up to open .step files. "
                             "Install one - a slicer for a 3D print, a CAD package for an exchange file - or open the "
                             "file by hand once and pick a program.");
  // A program chosen by id gets its own failure reported instead, with the system's error number:
  // 2 is ENOENT, here for the missing interpreter.
  const OpenResult chosen = open_written_file_with(dir / "part.step", broken.string());
  EXPECT_EQ(chosen.message, "The file was written, but the system would not open it in that program (error "
                            "0x00000002). Open " +
                                (dir / "part.step").string() + " yourself.");
}

}  // namespace
}  // namespace kelvo::desktop
