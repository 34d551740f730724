// The fabrication outputs on the real kelvo-core over its WebSocket: the one-page web viewer read
// back by Python's HTML parser, checked by Node and drawn by headless Chromium; and the programs
// the desktop lists for a kind of file, from desktop folders of the test's own.
#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "sheet_reading.hpp"
#include "picture/picture_decoding.hpp"

namespace kelvo::e2e {
namespace {

// Starts a real core for each test, builds a small model through its commands, asks for a viewer
// page, a quote, a booklet or a program list, and checks both the reply and the file on disk with
// outside tools. The fixture keeps two temporary folders apart: one for the outputs and the
// readers' scratch files, one that stands in for the user's desktop. Tests that need programs fill
// the desktop folder before they call start_core. Bodies are addressed by ids handed out in order
// of creation (bd:1, bd:2), so adding or moving a modelling command shifts the ids that later
// lines expect.
class FabricationOutputs : public CoreSession {
protected:
  // A core whose desktop lists only what the test puts in its own folders.
  void start_core(std::map<std::string, std::string> env = {{"KELVO_OPEN_EXTERNAL", "off"}}) {
    // emplace leaves a key alone when the caller already gave it, so a test can override these
    // folders.
    env.emplace("XDG_DATA_HOME", (desktop.path() / "data").string());
    // Left unset, the XDG rules fall back to the system's own shared folders, and the programs
    // installed on the machine would leak into the lists. The "none" folder is not created by the
    // tests, so nothing is found there.
    env.emplace("XDG_DATA_DIRS", (desktop.path() / "none").string());
    env.emplace("XDG_CONFIG_DIRS", (desktop.path() / "none").string());
    start(core_binary(), std::move(env));
  }
  // Only builds the path and creates nothing, so tests also use it to name files and folders that
  // must not exist.
  std::string out(const std::string& name) { return (files.path() / name).string(); }
  // A title of `characters` two-byte characters: the limit counts characters, not bytes.
  static std::string accented(std::size_t characters) {
    // accented(200) is 400 bytes and accented(201) is 402, so a limit of 200 counted in bytes
    // would wrongly refuse the first.
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += "\u00e9";
    return text;
  }
  // A program of the test's desktop that writes how it was started to `<name>.args`.
  fs::path recorder(const std::string& name) {
    // The program is only written here, not run. Its `.args` file therefore appears only once
    // something starts it, which lets a test prove a start as well as the absence of one.
    const fs::path program = desktop.path() / "bin" / name;
    const fs::path args_file = desktop.path() / (name + ".args");
    fs::create_directories(program.parent_path());
    // The first line written is the number of arguments, then one argument a line, so a path with
    // a blank that was split in two would show as 2. Writing to a `.tmp` name and renaming makes
    // the file appear complete: a test that waits for it to exist can't read half of it.
    test::write_text(program, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                  args_file.string() + ".tmp\" && mv \"" + args_file.string() + ".tmp\" \"" +
                                  args_file.string() + "\"\n");
    ::chmod(program.c_str(), 0755);
    return program;
  }
  // The folder sits under the XDG_DATA_HOME that start_core sets; an entry written elsewhere would
  // not be found. Creating folders that already exist is no error, so this can be called once per
  // program.
  void desktop_entry(const std::string& file, const std::string& text) {
    fs::create_directories(desktop.path() / "data" / "applications");
    test::write_text(desktop.path() / "data" / "applications" / file, text);
  }
  // Each line is weight, type and pattern: `50:model/stl:*.stl` gives every name ending in .stl
  // the type model/stl. The type is what ties a file to the MimeType line of a desktop entry.
  void mime_globs(const std::string& text) {
    fs::create_directories(desktop.path() / "data" / "mime");
    test::write_text(desktop.path() / "data" / "mime" / "globs2", text);
  }

  // Some tests check that this folder is empty after a preview. read_page and pdf_words leave
  // scratch files here, so those checks must come before the first reader runs.
  TempDir files;
  // Kept apart from `files`, so the programs, entries and `.args` files don't disturb the checks
  // that a preview wrote nothing.
  TempDir desktop;
};

// What Python's HTML parser finds in the page (viewer_page_reader.py), Node's check of its script
// included.
json read_page(const fs::path& page, const fs::path& scratch) {
  const fs::path answer = scratch / "page.json";
  // `env` holds bare pointers into these strings. The list must be complete before the pointers
  // are taken and must outlive the spawn call, since adding a string could move the others.
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  // The environment block ends with a null pointer; without it the reader would run past the
  // array.
  env.push_back(nullptr);
  // The reader's standard output becomes the JSON answer, and its error output goes to a file of
  // its own, so that a warning can't spoil the JSON and a failure can be shown below.
  const pid_t pid = spawn("/usr/bin/python3", {KELVO_VIEWER_PAGE_READER, page.string(), scratch.string()}, env.data(),
                          answer, scratch / "reader.err");
  // The fatal ASSERT macros need a function that returns void, so these checks record a failure
  // and go on to the parse.
  EXPECT_GT(pid, 0);
  EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << test::read_text(scratch / "reader.err");
  // With exceptions off, broken or empty output gives a discarded value rather than a throw. It is
  // not an object, which is what a caller's is_object check catches.
  return json::parse(test::read_text(answer), nullptr, false);
}

// The page stores number arrays as base64 of raw 4-byte floats, in the byte order this test reads
// natively. 16 decoded bytes give 4 floats, and a remainder of fewer than 4 bytes is dropped. Text
// that doesn't decode fails the expectation and gives an empty list.
std::vector<float> floats_of(const json& text) {
  const std::optional<std::string> bytes = base64_decode(text.get<std::string>());
  EXPECT_TRUE(bytes.has_value());
  // The element count sets the copy length below, so the copy never reads past the decoded bytes;
  // an empty list skips the copy.
  std::vector<float> numbers(bytes ? bytes->size() / 4 : 0);
  if (!numbers.empty()) std::memcpy(numbers.data(), bytes->data(), numbers.size() * 4);
  return numbers;
}

// The page holds 32-bit floats while JSON numbers are read as doubles, and 0.1 as a double is not
// equal to 0.1 as a float. Narrowing the query's numbers the same way allows an exact comparison
// with no tolerance.
std::vector<float> narrowed(const json& numbers) {
  std::vector<float> out;
  for (const json& number : numbers) out.push_back(static_cast<float>(number.get<double>()));
  return out;
}

// Counts occurrences that don't overlap: "aa" is found twice in "aaaa". `part` must not be empty,
// because the search would then advance by nothing and never end.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Debian's headless Chromium on the page, software-rendered; its log goes to `log`.
void run_chromium(const std::string& page, std::vector<std::string> arguments, const fs::path& scratch,
                  const fs::path& out, const fs::path& log) {
  // The strings must stay in place while `env` points into them, as in read_page.
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  // The window of 800 by 600 at a scale factor of 1 makes one page pixel one screenshot pixel,
  // which the picture check counts on. The virtual time budget lets the page's script run before
  // the page is captured, and logging to stderr puts console lines into `log`. The profile stays
  // in the scratch folder, away from any profile of the user.
  std::vector<std::string> all{"--headless=new", "--no-sandbox", "--disable-gpu", "--use-angle=swiftshader",
                               "--enable-unsafe-swiftshader", "--no-first-run",
                               "--user-data-dir=" + (scratch / "profile").string(), "--window-size=800,600",
                               "--force-device-scale-factor=1", "--virtual-time-budget=5000", "--enable-logging=stderr",
                               "--v=0"};
  // The caller's switches choose what comes out, such as a screenshot or the page's final markup,
  // and the page address goes last.
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.push_back("file://" + page);
  const pid_t pid = spawn("/usr/bin/chromium", all, env.data(), out, log);
  // A fatal failure here only leaves this function. The calling test carries on and then fails on
  // the missing or empty output.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(wait_exit(pid, std::chrono::minutes(3)), 0) << test::read_text(log);
}

// Compares three views of one box: the preview's counts, the written page as parsers read it, and
// query.tessellate's mesh, which is the reference for the geometry.
TEST_F(FabricationOutputs, TheViewerPageCarriesWhatTheQueriesAnswer) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // Taken before the first export and compared after the last one, to show that exporting adds no
  // step to the history.
  const std::size_t steps = history_steps();

  const json preview = unchanged_result("export.viewer", {{"preview", true}});
  EXPECT_EQ(preview["bodyIds"], json::array({"bd:1"}));
  // A box has six flat faces of two triangles each, so 12, and it also has 12 edges.
  EXPECT_EQ(preview["triangles"], 12);
  EXPECT_EQ(preview["edges"], 12);
  EXPECT_EQ(preview["preview"], true);
  EXPECT_GT(preview["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(preview.contains("path"));
  // A preview reports sizes and counts but must leave no file behind. This has to be checked
  // before the first export to a path.
  EXPECT_TRUE(fs::is_empty(files.path()));

  const std::string path = out("box.html");
  // The title carries markup characters and an opening brace, so it only survives if the page
  // escapes it where it is placed in the HTML.
  const json written = unchanged_result("export.viewer", {{"path", path}, {"title", "<a>{b}"}});
  EXPECT_EQ(written["path"], path);
  EXPECT_EQ(written["title"], "<a>{b}");
  EXPECT_FALSE(written.contains("preview") || written.contains("opened"));
  const std::string page = test::read_text(path);
  EXPECT_EQ(page.size(), written["bytes"].get<std::size_t>());
  // The escaped title stands in two places, which the parser reads back below as the page's title
  // and its heading.
  EXPECT_EQ(count_of(page, "&lt;a&gt;&#123;b}"), 2u);

  const json found = read_page(path, files.path());
  ASSERT_TRUE(found.is_object());
  EXPECT_EQ(found["title"], "<a>{b} - Kelvo");
  EXPECT_EQ(found["heading"], "<a>{b}");
  EXPECT_EQ(found["scriptCount"], 2);
  // Node's check of the script must end with exit status 0; its own output is printed when it
  // doesn't.
  EXPECT_EQ(found["nodeCheck"], 0) << found["nodeOutput"];
  const json& payload = found["payload"];
  EXPECT_EQ(payload["format"], "kelvo-viewer");
  EXPECT_EQ(payload["version"], 1);
  EXPECT_EQ(payload["units"], "mm");
  EXPECT_EQ(payload["upAxis"], "Z");
  EXPECT_EQ(payload["title"], "<a>{b}");
  ASSERT_EQ(payload["bodies"].size(), 1u);
  const json& body = payload["bodies"][0];
  EXPECT_EQ(body["id"], "bd:1");
  EXPECT_EQ(body["visible"], true);
  EXPECT_FALSE(body.contains("color"));
  const json mesh = result_of("query.tessellate", {{"bodyId", "bd:1"}});
  // Compared for exact equality: the page must carry the very mesh that the query answers, not a
  // second tessellation that is merely close.
  EXPECT_EQ(floats_of(body["positions"]), narrowed(mesh["positions"]));
  EXPECT_EQ(floats_of(body["normals"]), narrowed(mesh["normals"]));
  const std::optional<std::string> index_bytes = base64_decode(body["indices"].get<std::string>());
  ASSERT_TRUE(index_bytes.has_value());
  // Indices are 4-byte unsigned integers. They are turned back into JSON so that they can be
  // compared with the query's list directly.
  std::vector<std::uint32_t> indices(index_bytes->size() / 4);
  std::memcpy(indices.data(), index_bytes->data(), index_bytes->size());
  EXPECT_EQ(json(indices), mesh["indices"]);
  // Each straight edge is one segment with two end points of three coordinates, so 6 numbers an
  // edge and 72 in all.
  EXPECT_EQ(floats_of(body["edges"]).size(), 12u * 6u);
  EXPECT_EQ(history_steps(), steps);

  // A name made to end the payload's element and reopen a script leaves the element whole.
  ok("doc.rename", {{"entity", "bd:1"}, {"name", "</script><!--<script>"}});
  const json crafted = ok("export.viewer", {{"path", out("crafted.html")}})["result"];
  const std::string crafted_page = test::read_text(out("crafted.html"));
  const std::size_t model = crafted_page.find("id=\"kelvo-model\">");
  ASSERT_NE(model, std::string::npos);
  const std::size_t end = crafted_page.find("</script", model);
  // The searched text is 17 characters long, so the search starts at the payload's first
  // character. The first `<` after it must be the one that closes the element; an unescaped `<`
  // from the body's name would be found earlier.
  EXPECT_EQ(crafted_page.find('<', model + 17), end) << "no markup inside the payload";
  // From the payload's end onward exactly two closing tags remain: the payload's own and that of
  // the script after it. More would mean that the name had broken out.
  EXPECT_EQ(count_of(crafted_page.substr(end), "</script>"), 2u);
  const json crafted_found = read_page(out("crafted.html"), files.path());
  EXPECT_EQ(crafted_found["scriptCount"], 2);
  // The escaping must also be undone by parsing: the name comes back character for character.
  EXPECT_EQ(crafted_found["payload"]["bodies"][0]["name"], "</script><!--<script>");
  EXPECT_EQ(crafted["title"], "Untitled");
}

TEST_F(FabricationOutputs, TheViewerTakesTheBodiesItIsGivenAndRefusesWhatItCannotShow) {
  start_core();
  ok("doc.new");
  // This must run before the first box is made, since it needs a document that has no bodies.
  expect_refusals("export.viewer",
                  {{"a document without bodies", {{"preview", true}}, "INVALID_ARGUMENT", "viewer.document_bodies_show"}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}});
  // One body is hidden and has no colour, the other is shown and has one, so the two properties
  // can't be mixed up in the payload without a check failing.
  ok("doc.set_visible", {{"entities", {"bd:1"}}, {"visible", false}});
  ok("doc.set_appearance", {{"entities", {"bd:2"}}, {"appearance", {{"color", {{"r", 1}, {"g", 0.5}, {"b", 0}}}}}});

  // The reply keeps the order of the request rather than sorting by id.
  EXPECT_EQ(unchanged_result("export.viewer", {{"preview", true}, {"bodies", {"bd:2", "bd:1"}}})["bodyIds"],
            json::array({"bd:2", "bd:1"}));
  // With no list of bodies the page takes both, the hidden one included, and marks it as not
  // visible so that the viewer can still offer it.
  ok("export.viewer", {{"path", out("two.html")}});
  const json payload = read_page(out("two.html"), files.path())["payload"];
  ASSERT_EQ(payload["bodies"].size(), 2u);
  EXPECT_EQ(payload["bodies"][0]["visible"], false);
  EXPECT_FALSE(payload["bodies"][0].contains("color"));
  EXPECT_EQ(payload["bodies"][1]["color"], json::array({1, 0.5, 0}));
  // In a browser: two bodies, one hidden, so the Bodies button shows, and the list ticks the shown one.
  const fs::path dom = files.path() / "two.dom";
  // --dump-dom prints the page as it stands after its script has run, so the checks below see what
  // the script built and not the file's markup.
  run_chromium(out("two.html"), {"--dump-dom"}, files.path(), dom, files.path() / "dom.log");
  const std::string tree = test::read_text(dom);
  // The whole opening tag is matched, so an added attribute, such as one that hides the button,
  // would fail the check.
  EXPECT_NE(tree.find("<button id=\"list\" type=\"button\" aria-pressed=\"false\">Bodies</button>"), std::string::npos)
      << tree;
  EXPECT_EQ(count_of(tree, "<input type=\"checkbox\">"), 2u) << "the checked state is a property, not markup";
  EXPECT_NE(tree.find("<span>" + name_of("bd:2") + "</span>"), std::string::npos);

  const std::string missing_folder = out("none") + "/a.html";
  // A row gives a label, the arguments and the expected error code, and where needed the message
  // id and the values that fill the message.
  expect_refusals(
      "export.viewer",
      {{"a body named twice", {{"preview", true}, {"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
        "named_twice.bodies", {{"id", "bd:1"}}, json::array({"bd:1"})},
       {"an unknown body", {{"preview", true}, {"bodies", {"bd:9"}}}, "UNKNOWN_ENTITY", "entity.unknown_body",
        {{"id", "bd:9"}}},
       {"a path beside preview", {{"preview", true}, {"path", out("a.html")}}, "INVALID_ARGUMENT",
        "path_argument.path_beside_preview"},
       {"neither path nor preview", json::object(), "INVALID_ARGUMENT", "path_argument.path_required"},
       {"open beside preview", {{"preview", true}, {"open", true}}, "INVALID_ARGUMENT",
        "path_argument.open_beside_preview"},
       {"open on a file no browser opens", {{"path", out("a.txt")}, {"open", true}}, "INVALID_ARGUMENT",
        "path_argument.open_unopenable"},
       {"a relative path", {{"path", "a.html"}}, "INVALID_ARGUMENT", "path_argument.relative"},
       {"a folder that is not there", {{"path", missing_folder}}, "INVALID_ARGUMENT", "path_argument.no_folder",
        {{"folder", out("none")}, {"verb", "export"}}},
       {"a title over the limit", {{"path", out("a.html")}, {"title", accented(201)}}, "SCHEMA_VALIDATION_FAILED"}});
  // The schema's limit counts characters, not bytes, and its refusal names the member.
  EXPECT_EQ(error_of("export.viewer", {{"path", out("a.html")}, {"title", accented(201)}})["details"]["violations"],
            json::array({{{"path", "title"}, {"message", "allows at most 200 character(s)"}}}));
  // 200 characters are still allowed though they take 400 bytes: the upper edge of the limit, next
  // to the refused 201.
  EXPECT_EQ(unchanged_result("export.viewer", {{"preview", true}, {"title", accented(200)}})["title"], accented(200));
  // The refused calls above named these two paths. Neither file may exist, so a refusal has to
  // come before anything is written.
  EXPECT_FALSE(fs::exists(out("a.html")) || fs::exists(out("a.txt")));

  // A target the page cannot replace gets it beside, stamped, and the reply says where.
  if (const test::HeldFile held(out("locked.html"), "x"); held.held()) {
    // Runs only where the file could really be held, and is skipped otherwise. The export must
    // still succeed, at another path, with a message in the reply.
    const json beside = ok("export.viewer", {{"path", out("locked.html")}})["result"];
    EXPECT_NE(beside["path"], out("locked.html"));
    EXPECT_TRUE(beside.contains("message")) << beside;
    EXPECT_EQ(fs::file_size(beside["path"].get<std::string>()), beside["bytes"].get<std::uintmax_t>());
  }

  // Opening is switched off by the fixture's default environment. The page is still written and
  // the command succeeds; only `opened` and `openError` tell that no program was started. The .htm
  // ending passes as a page, unlike .txt above.
  const json switched_off = ok("export.viewer", {{"path", out("b.htm")}, {"open", true}})["result"];
  EXPECT_EQ(switched_off["opened"], false);
  EXPECT_TRUE(switched_off["openError"].get<std::string>().starts_with("This core has external opening switched off"));
}

TEST_F(FabricationOutputs, TheWrittenPageGoesToTheDesktopsBrowser) {
  const fs::path browser = recorder("browser");
  mime_globs("50:text/html:*.html\n50:text/html:*.htm\n");
  desktop_entry("browser.desktop",
                "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + browser.string() +
                    " %u\nMimeType=text/html;\n");
  // An empty map replaces the default argument, so KELVO_OPEN_EXTERNAL is not set by the test.
  // With the default the core would refuse to open anything.
  start_core({});
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // The blank in the name is deliberate: it shows whether the path reaches the program in one
  // piece.
  const std::string path = out("a page.html");
  const json opened = ok("export.viewer", {{"path", path}, {"open", true}})["result"];
  EXPECT_EQ(opened["opened"], true) << opened;
  EXPECT_FALSE(opened.contains("openError"));
  const fs::path args_file = desktop.path() / "browser.args";
  // The browser is a separate process that may still be starting when the reply arrives, so the
  // test waits for its file instead of reading at once.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(args_file); }));
  // One argument, the plain path with its blank intact.
  EXPECT_EQ(test::read_text(args_file), "1\n" + path + "\n");
}

TEST_F(FabricationOutputs, AHeadlessBrowserDrawsTheBody) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("doc.set_appearance", {{"entities", {"bd:1"}}, {"appearance", {{"color", {{"r", 0.9}, {"g", 0.1}, {"b", 0.1}}}}}});
  const std::string path = out("red box.html");
  ok("export.viewer", {{"path", path}});

  const fs::path shot = files.path() / "shot.png";
  const fs::path log = files.path() / "chromium.log";
  run_chromium(path, {"--screenshot=" + shot.string()}, files.path(), files.path() / "chromium.out", log);

  // The page itself logs nothing: any console line it is the source of is a fault.
  std::istringstream lines(test::read_text(log));
  // Software rendering makes the graphics driver log messages of its own through the console;
  // those lines are let through. Any other console line fails, as does "Uncaught" on any line.
  for (std::string line; std::getline(lines, line);) {
    const bool page_line = line.find("CONSOLE") != std::string::npos && line.find("GL Driver Message") == std::string::npos;
    EXPECT_FALSE(page_line || line.find("Uncaught") != std::string::npos) << line;
  }

  std::string refusal;
  const std::optional<picture::DecodedPicture> picture = picture::decode_picture_rgb(test::read_text(shot), 800, 600, refusal);
  ASSERT_TRUE(picture.has_value()) << refusal;
  // Pixels are stored row by row, three bytes each. (400, 180) starts at 3 * (180 * 800 + 400) =
  // 433200. The 800 must match the window width given to the browser.
  auto pixel = [&](int x, int y) {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x));
    return std::array<int, 3>{picture->pixels[at], picture->pixels[at + 1], picture->pixels[at + 2]};
  };
  // The fitted box fills the middle of the window, each of the three faces seen in its own red,
  // whatever their shading (the window's middle is the corner where their edges meet).
  for (const auto& [x, y] : {std::pair{400, 180}, std::pair{290, 330}, std::pair{510, 330}}) {
    const std::array<int, 3> at = pixel(x, y);
    // The test is a ratio, so it holds for light and dark faces alike: with green at 26, red must
    // be above 72. The added 20 rules out black, and grey or white fails because red is not twice
    // green.
    EXPECT_GT(at[0], 2 * at[1] + 20) << x << "," << y << ": " << at[0] << " " << at[1] << " " << at[2];
    // Green and blue were set to the same 0.1, so shading must leave them nearly equal.
    EXPECT_NEAR(at[1], at[2], 12) << x << "," << y;
  }
  // Beside it the page's own grey-blue gradient shows through the transparent canvas.
  for (const auto& [x, y] : {std::pair{60, 300}, std::pair{740, 300}, std::pair{100, 450}, std::pair{700, 450},
                             std::pair{400, 30}}) {
    const std::array<int, 3> at = pixel(x, y);
    // Together these ask for a light colour that leans slightly to blue. An opaque black canvas
    // would fail the first line, and the red body reaching this far would fail the second.
    EXPECT_GE(at[0], 200) << x << "," << y;
    EXPECT_LE(at[0], at[2]) << x << "," << y;
    EXPECT_LE(at[2] - at[0], 30) << x << "," << y;
  }
}

// Two programs take the same type and one is named as default, so the list must give both and mark
// just one.
TEST_F(FabricationOutputs, TheDesktopsProgramsForAKindOfFile) {
  const fs::path viewer = recorder("viewer");
  const fs::path other = recorder("other");
  mime_globs("50:model/stl:*.stl\n");
  desktop_entry("fake-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Fake Viewer\nExec=" +
                                           viewer.string() + " %f\nMimeType=model/stl;\n");
  desktop_entry("other.desktop", "[Desktop Entry]\nType=Application\nName=Other Mesh Tool\nExec=" + other.string() +
                                     " %f\nMimeType=model/stl;\n");
  fs::create_directories(desktop.path() / "config");
  // The default is named by the entry's file name, not by the program's name or path. The file
  // lies in the folder that XDG_CONFIG_HOME is set to below.
  test::write_text(desktop.path() / "config" / "mimeapps.list",
                   "[Default Applications]\nmodel/stl=fake-viewer.desktop\n");
  start_core({{"KELVO_OPEN_EXTERNAL", "off"}, {"XDG_CONFIG_HOME", (desktop.path() / "config").string()}});

  // No open document is needed.
  const json listed = result_of("query.open_with", {{"extension", ".STL"}});
  EXPECT_EQ(listed, (json{{"extension", "stl"},
                          {"handlers",
                           {{{"id", viewer.string()}, {"name", "Fake Viewer"}, {"default", true}},
                            {{"id", other.string()}, {"name", "Other Mesh Tool"}, {"default", false}}}},
                          {"canChoose", true}}));
  EXPECT_EQ(result_of("query.open_with", {{"extension", "stl"}}), listed);
  EXPECT_EQ(result_of("query.open_with", {{"extension", "STL"}}), listed);
  // An ending that no pattern knows is no error; it gives an empty list.
  EXPECT_EQ(result_of("query.open_with", {{"extension", "xyz"}}),
            (json{{"extension", "xyz"}, {"handlers", json::array()}, {"canChoose", true}}));
  // Nothing is started by a listing.
  EXPECT_FALSE(fs::exists(desktop.path() / "viewer.args"));
  // Each breaks the pattern in one way: two dots, a sign that is neither letter nor digit, eleven
  // characters where ten are allowed, and no characters at all.
  for (const char* malformed : {"..stl", "st-l", "abcdefghijk", ""}) {
    SCOPED_TRACE(malformed);
    const json error = error_of("query.open_with", {{"extension", malformed}});
    EXPECT_EQ(error["code"], "SCHEMA_VALIDATION_FAILED");
    EXPECT_EQ(error["message"], "query.open_with: extension must match ^\\.?[A-Za-z0-9]{1,10}$.");
  }
  EXPECT_EQ(error_of("query.open_with", json::object())["code"], "SCHEMA_VALIDATION_FAILED");
}

// pdftotext's words of the file, every run of blanks and line ends one space.
std::string pdf_words(const fs::path& pdf, const fs::path& scratch) {
  // The last argument, "-", sends the text to standard output, and -layout keeps the columns apart
  // with runs of blanks.
  const std::string text = program_output("/usr/bin/pdftotext", {"-layout", pdf.string(), "-"}, scratch);
  std::string words;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    // A blank is kept only after a word, so leading blanks vanish and "a  \n b" becomes "a b".
    // Sentences that wrap over lines, or cross a page's form feed, can then be found as one
    // string. A single blank may remain at the end.
    if (blank && (words.empty() || words.back() == ' ')) continue;
    words += blank ? ' ' : c;
  }
  return words;
}

// A print quote prices the body's own filament, at its density; an aluminium body it prices as a
// PLA print and says so, in the reply and on the page.
TEST_F(FabricationOutputs, AQuoteSaysWhatItPricedWhereThatIsNotTheBodysMaterial) {
  start_core();
  ok("doc.new");
  struct Case {
    const char* name;
    json material;
    double density;
    json priced;
    const char* page;  // the Priced as row, or null for none
  };
  // PETG is priced as itself, a body without a material falls back to PLA, and aluminium is priced
  // as PLA too, at 1.24 and not its own 2.7. Only the last gets a note.
  const Case cases[] = {
      {"PETG", {{"name", "PETG"}, {"density", 1.27}}, 1.27, {{"process", "print"}, {"material", "PETG"}, {"note", nullptr}},
       nullptr},
      {"none", nullptr, 1.24, {{"process", "print"}, {"material", "PLA"}, {"note", nullptr}}, nullptr},
      {"aluminium", {{"name", "Aluminium 6061"}, {"density", 2.7}}, 1.24,
       {{"process", "print"},
        {"material", "PLA"},
        {"note", "Priced as a 3D print in PLA (1.24 g/cm\u00b3), not in Aluminium 6061, the body's material, which a "
                 "filament printer does not lay."}},
       "Priced as 3D print in PLA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new box in the same document, so a material set for one doesn't carry over
    // to the next.
    const std::string body = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
    if (!c.material.is_null()) ok("doc.set_material", {{"entities", {body}}, {"material", c.material}});
    const std::string path = out(std::string(c.name) + ".pdf");
    const json quoted = unchanged_result(
        "export.quote", {{"bodyId", body}, {"print", {{"materialPerKg", 20}}}, {"path", path}});
    EXPECT_EQ(quoted["priced"], c.priced);
    EXPECT_EQ(quoted["estimate"]["profile"]["density"], c.density);
    // The volume is in cubic millimetres and the density in grams per cubic centimetre, hence the
    // division by 1000: 1000 mm³ at 1.24 weigh 1.24 g.
    EXPECT_NEAR(quoted["estimate"]["grams"].get<double>(),
                quoted["estimate"]["filamentVolume"].get<double>() / 1000 * c.density, 1e-9);
    const std::string words = pdf_words(path, files.path());
    // Works in both directions: the row must be on the page when the case expects one and must be
    // absent when it doesn't.
    EXPECT_EQ(words.find("Priced as") != std::string::npos, c.page != nullptr) << words;
    if (c.page) {
      EXPECT_NE(words.find(c.page), std::string::npos) << words;
    }
  }
}

TEST_F(FabricationOutputs, AQuotePrintsWhatTheReadsAnswer) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  // The box stays as bd:1 and its mesh copy becomes bd:2, which the scan checks below rely on.
  ok("body.to_mesh", {{"body", "bd:1"}});

  const json preview = unchanged_result("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"preview", true}});
  EXPECT_EQ(preview["process"], "print");
  EXPECT_EQ(preview["views"], json::array({"Isometric", "Front", "Top", "Right"}));
  // The quote must embed the read's answer whole, so that the two can't drift apart.
  EXPECT_EQ(preview["estimate"], result_of("query.print_estimate", {{"bodyId", "bd:1"}}));
  EXPECT_EQ(preview["mass"]["material"], nullptr);
  EXPECT_NEAR(preview["mass"]["volume"].get<double>(), 1000.0, 1e-6);
  // The volume is known, 1000 mm³, but without a material there is no density, so the mass is null
  // rather than zero.
  EXPECT_EQ(preview["mass"]["mass"], nullptr);
  EXPECT_EQ(preview["title"], name_of("bd:1"));
  // The date changes from day to day, so only its length is checked.
  EXPECT_EQ(preview["date"].get<std::string>().size(), 10u);
  EXPECT_GT(preview["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_FALSE(preview.contains("path"));
  EXPECT_TRUE(fs::is_empty(files.path()));

  const std::string path = out("quote.pdf");
  const json written = unchanged_result("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", path},
                                                         {"title", "Job 7"}});
  EXPECT_EQ(written["path"], path);
  const std::string bytes = test::read_text(path);
  EXPECT_TRUE(bytes.starts_with("%PDF-1.4"));
  EXPECT_EQ(bytes.size(), written["bytes"].get<std::size_t>());
  // qpdf checks the structure of the file, which a search for words would not show to be broken.
  program_output("/usr/bin/qpdf", {"--check", path}, files.path());
  const std::string words = pdf_words(path, files.path());
  for (const char* expected : {"No rates given", "Not counted: travel, retraction, layer changes, supports, brim or skirt.",
                               "An estimate from the model, not a shop's plan. No margin or tax is added.", "Job 7",
                               "3D print (filament)", "Isometric 2:1", "Right 2:1", "Needs a material (doc.set_material)"}) {
    EXPECT_NE(words.find(expected), std::string::npos) << expected << " in " << words;
  }

  // A scan has no edges to draw: no pictures, every figure still printed.
  const json scan = ok("export.quote", {{"bodyId", "bd:2"}, {"print", json::object()}, {"path", out("scan.pdf")}})["result"];
  EXPECT_EQ(scan["views"], json::array());
  EXPECT_NE(pdf_words(out("scan.pdf"), files.path())
                .find("No pictures: bd:2 is a mesh body (a scan), which has no edges to draw."),
            std::string::npos);

  const json flat_refusal = error_of("query.flat_pattern", {{"bodyId", "bd:1"}});
  const json as_sheet = error_of("export.quote", {{"bodyId", "bd:1"}, {"sheetMetal", json::object()}, {"preview", true}});
  // The two errors are compared as whole objects, so code, message and details must all be passed
  // through as the read gave them.
  EXPECT_EQ(as_sheet, flat_refusal) << "the read's refusal, unchanged";
  // A scan is no body the flat pattern is taught, and the quote says so in the read's words.
  const json scan_as_sheet = error_of("export.quote", {{"bodyId", "bd:2"}, {"sheetMetal", json::object()}, {"preview", true}});
  EXPECT_EQ(scan_as_sheet["messageId"], "not_exact.untaught");
  EXPECT_EQ(scan_as_sheet, error_of("query.flat_pattern", {{"bodyId", "bd:2"}}));
  // Giving both processes and giving neither share one message id; the value of `both` tells them
  // apart.
  expect_refusals(
      "export.quote",
      {{"both processes", {{"bodyId", "bd:1"}, {"print", json::object()}, {"sheetMetal", json::object()}, {"preview", true}},
        "INVALID_ARGUMENT", "quote_refusal.print_or_sheet_metal", {{"both", "yes"}}, json::array({"bd:1"})},
       {"neither process", {{"bodyId", "bd:1"}, {"preview", true}}, "INVALID_ARGUMENT",
        "quote_refusal.print_or_sheet_metal", {{"both", "no"}}},
       {"an unknown body", {{"bodyId", "bd:9"}, {"print", json::object()}, {"preview", true}}, "UNKNOWN_ENTITY",
        "entity.unknown_body", {{"id", "bd:9"}}},
       {"a path beside preview", {{"bodyId", "bd:1"}, {"print", json::object()}, {"preview", true}, {"path", path}},
        "INVALID_ARGUMENT", "path_argument.path_beside_preview"},
       {"open beside preview", {{"bodyId", "bd:1"}, {"print", json::object()}, {"preview", true}, {"open", true}},
        "INVALID_ARGUMENT", "path_argument.open_beside_preview"},
       {"open on a file no reader opens", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", out("q.txt")}, {"open", true}},
        "INVALID_ARGUMENT", "path_argument.open_unopenable"},
       {"a title over the limit", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", path}, {"title", accented(201)}},
        "SCHEMA_VALIDATION_FAILED"}});
  const json both = error_of("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"sheetMetal", json::object()},
                                              {"preview", true}});
  EXPECT_EQ(both["message"], "export.quote was given both print and sheetMetal, and a part is quoted one way.");
  EXPECT_EQ(both["hint"], "Send print: {} (with any of query.print_estimate's settings and rates) for a 3D print, or "
                          "sheetMetal: {} (with query.flat_pattern's rates) for a folded part - exactly one.");

  // A target that cannot be replaced gets the packet beside it.
  const test::HeldFile held(out("locked.pdf"), "x");
  // Where the file can't be held the test ends here, so checks that must always run belong above
  // this point.
  if (!held.held()) return;
  const json beside = ok("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", out("locked.pdf")}})["result"];
  EXPECT_NE(beside["path"], out("locked.pdf"));
  EXPECT_TRUE(beside.contains("message"));
  EXPECT_TRUE(test::read_text(beside["path"].get<std::string>()).starts_with("%PDF-1.4"));
}

TEST_F(FabricationOutputs, AFoldedPartIsQuotedWithItsFlatBlank) {
  start_core();
  ok("doc.new");
  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  ok("sketch.draw", {{"sketchId", sketch},
                     {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(100, 50)}}}}});
  const json rule = {{"thickness", 1.5}, {"bendRadius", 1.5}, {"kFactor", 0.42},
                     {"relief", {{"type", "rectangular"}, {"width", 2}, {"depth", 4}}}};
  // The profile's id is built from the sketch's: its three-character prefix is cut off, "pr:" is
  // put in front, and ".0" picks the first profile.
  const std::string body =
      result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"}, {"rule", rule}})["bodyId"];

  const std::string path = out("folded.pdf");
  const json quoted = unchanged_result("export.quote", {{"bodyId", body}, {"sheetMetal", json::object()}, {"path", path}});
  EXPECT_EQ(quoted["priced"], json({{"process", "sheetMetal"}, {"material", nullptr}, {"note", nullptr}}));
  EXPECT_EQ(quoted["process"], "sheetMetal");
  // A folded part shows its flat pattern where a print quote shows the view from the right.
  EXPECT_EQ(quoted["views"], json::array({"Isometric", "Front", "Top", "Flat pattern"}));
  EXPECT_EQ(quoted["estimate"], result_of("query.flat_pattern", {{"bodyId", body}}));
  const std::string words = pdf_words(path, files.path());
  // The part is a single flat flange, so it has no bends and its blank is exactly the 100 by 50
  // rectangle that was drawn. The scale after "1:" is left open.
  for (const char* expected : {"Sheet metal", "Stock 1.50 mm sheet", "Blank 100.0 \u00d7 50.0 mm", "Bends 0",
                               "Cost No rates given", "Not counted: material, finishing, hardware.", "Flat pattern 1:"}) {
    EXPECT_NE(words.find(expected), std::string::npos) << expected << " in " << words;
  }
}

TEST_F(FabricationOutputs, ABookletRebuildsEveryStepAndTouchesNothing) {
  start_core();
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::size_t steps_before = history_steps();

  const json one = unchanged_result("export.build_instructions", {{"preview", true}});
  // One cover page and one page for the single step.
  EXPECT_EQ(one["pages"], 2);
  ASSERT_EQ(one["steps"].size(), 1u);
  EXPECT_EQ(one["steps"][0]["step"], 1);
  EXPECT_EQ(one["steps"][0]["madeFaces"], 6);
  EXPECT_EQ(one["steps"][0]["bodies"], json::array({"bd:1"}));
  EXPECT_EQ(one["steps"][0]["command"], "body.box");
  EXPECT_EQ(one["skipped"], json::array());
  EXPECT_EQ(one["direction"], "isometric");
  EXPECT_EQ(one["exploded"], nullptr);
  EXPECT_EQ(one["undrawn"], json::array());
  EXPECT_EQ(one["parts"], json::array({{{"item", 1}, {"bodyId", "bd:1"}, {"name", name_of("bd:1")}, {"material", nullptr}}}));
  EXPECT_FALSE(one.contains("path"));

  const std::string path = out("steps.pdf");
  const json written = unchanged_result("export.build_instructions", {{"path", path}, {"title", "Lid"}});
  EXPECT_EQ(test::read_text(path).size(), written["bytes"].get<std::size_t>());
  program_output("/usr/bin/qpdf", {"--check", path}, files.path());
  const std::string words = pdf_words(path, files.path());
  // The title comes from the preview's reply, so this checks that the written page and the preview
  // agree and not a fixed wording.
  const std::string heading = "Step 1 of 1: " + one["steps"][0]["title"].get<std::string>();
  for (const std::string& expected : {std::string("1 step follow, one a page. What each step makes is drawn in amber."),
                                      heading, std::string("BUILD INSTRUCTIONS"), std::string("Lid"),
                                      std::string("Amber: what this step makes. " + one["scale"].get<std::string>())}) {
    EXPECT_NE(words.find(expected), std::string::npos) << expected << " in " << words;
  }

  // A move makes no face of its own: listed as skipped, and no page of its own.
  ok("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(5, 0, 0)}});
  // Still two pages although the history has grown: the move is reported under `skipped` instead.
  const json moved = unchanged_result("export.build_instructions", {{"preview", true}});
  EXPECT_EQ(moved["pages"], 2);
  ASSERT_EQ(moved["skipped"].size(), 1u);
  EXPECT_EQ(moved["skipped"][0]["command"], "feature.move");
  EXPECT_EQ(moved["skipped"][0]["reason"], "It made no face of its own, so its page would show nothing new.");

  // A second body, pulled apart by a state; a hidden body and a scan.
  ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}});
  // The order of these commands sets the ids: bd:2 is the second box, its mesh becomes bd:3, and
  // the box that is then hidden is bd:4.
  ok("assembly.create_explode_state", {{"name", "Apart"}, {"bodies", {"bd:2"}}, {"offset", xyz(0, 0, 30)}});
  ok("body.to_mesh", {{"body", "bd:2"}});
  ok("body.box", {{"width", 3}, {"depth", 3}, {"height", 3}});
  ok("doc.set_visible", {{"entities", {"bd:4"}}, {"visible", false}});
  const std::size_t steps_now = history_steps();
  const json apart = unchanged_result("export.build_instructions", {{"preview", true}, {"explode", "ex:1"}});
  ASSERT_TRUE(apart["exploded"].is_object()) << apart;
  EXPECT_EQ(apart["exploded"]["explodeState"], "ex:1");
  EXPECT_EQ(apart["exploded"]["name"], "Apart");
  EXPECT_EQ(apart["exploded"]["page"], apart["pages"]);
  // The cover, one page for each step, and the exploded view, which the line above shows to be the
  // last page.
  EXPECT_EQ(apart["pages"], 1 + apart["steps"].size() + 1);
  // The scan can't be drawn, yet it stays in the parts list below. The hidden bd:4 is in neither
  // list.
  EXPECT_EQ(apart["undrawn"], json::array({"bd:3"}));
  json listed = json::array();
  for (const json& part : apart["parts"]) listed.push_back(part["bodyId"]);
  EXPECT_EQ(listed, json::array({"bd:1", "bd:2", "bd:3"}));
  for (const json& step : apart["steps"]) EXPECT_EQ(step["step"].get<std::size_t>() <= 3, true);
  EXPECT_EQ(history_steps(), steps_now);
  EXPECT_GE(steps_now, steps_before);

  // "x" is refused for its form and "ex:9" because no such state exists, so the two carry
  // different codes.
  expect_refusals("export.build_instructions",
                  {{"an explode state id that is none", {{"preview", true}, {"explode", "x"}}, "INVALID_ARGUMENT",
                    "render.explode_state_id", {{"state", "x"}}},
                   {"an explode state that is not there", {{"preview", true}, {"explode", "ex:9"}}, "UNKNOWN_ENTITY"},
                   {"a path beside preview", {{"preview", true}, {"path", path}}, "INVALID_ARGUMENT",
                    "path_argument.path_beside_preview"},
                   {"neither path nor preview", json::object(), "INVALID_ARGUMENT", "path_argument.path_required"},
                   {"a direction that is none", {{"preview", true}, {"direction", "up"}}, "SCHEMA_VALIDATION_FAILED"},
                   {"a title over the limit", {{"path", path}, {"title", accented(201)}}, "SCHEMA_VALIDATION_FAILED"}});
}

// A block with six holes tapped through it, its threads modelled, is quoted and booklet-drawn as its
// cosmetic twin is: the quote's pictures and the booklet's pages draw the plain walls, as many pieces
// as the twin's, and the step that cut the grooves gets a page drawing as much as the hole's. Once
// each picture projected the helices, twenty minutes a quote.
TEST_F(FabricationOutputs, ATappedBlockIsQuotedAndBookletedAsItsCosmeticTwin) {
  start_core();
  // Indexed by `modeled`: 0 holds the cosmetic block, 1 the modelled one.
  std::vector<std::size_t> quoted[2], booklet[2];
  json steps[2];
  for (const bool modeled : {false, true}) {
    SCOPED_TRACE(modeled ? "modelled" : "cosmetic");
    // A new document each time starts the ids again, so bd:1 is the block in both rounds.
    ok("doc.new");
    ok("body.box", {{"width", 80}, {"depth", 40}, {"height", 15}});
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 15}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json points = json::array(), named = json::array();
    for (int k = 0; k < 6; ++k) {
      // Three columns and two rows: k = 4 gives column 1 and row 1, so the point (40, 30).
      points.push_back({{"type", "point"}, {"start", xy(10 + 30 * (k % 3), 10 + 20 * (k / 3))}});
      // Curves are numbered in the order they are drawn, so point k is the sketch's curve k.
      named.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
    // The depth of 20 is more than the block's 15, so the holes go right through.
    ok("feature.hole", {{"points", named}, {"diameter", 5}, {"depth", -20}});
    // The drilled walls are cylinders of radius 2.5, half the diameter of 5. They have to be found
    // before the thread is made, since its command takes their ids.
    const json walls = result_of("query.find_entities", {{"kind", "face"},
                                                         {"bodies", {"bd:1"}},
                                                         {"surface", "cylinder"},
                                                         {"radius", {{"value", 2.5}, {"tolerance", 1e-6}}}});
    json faces = json::array();
    for (const json& match : walls["matches"]) faces.push_back(match["id"]);
    // Stops here if a wall is missing or an extra face matches, because both blocks must be
    // threaded on the same six holes for the comparison to mean anything.
    ASSERT_EQ(faces.size(), 6u);
    ok("feature.thread", {{"faces", faces}, {"pitch", 1}, {"modeled", modeled}});

    const std::string quote = out(modeled ? "modelled-quote.pdf" : "cosmetic-quote.pdf");
    ok("export.quote", {{"bodyId", "bd:1"}, {"print", json::object()}, {"path", quote}});
    quoted[modeled] = pieces_per_page(quote, files.path());
    const std::string steps_pdf = out(modeled ? "modelled-steps.pdf" : "cosmetic-steps.pdf");
    steps[modeled] = result_of("export.build_instructions", {{"path", steps_pdf}})["steps"];
    booklet[modeled] = pieces_per_page(steps_pdf, files.path());
  }
  // The counts are compared page by page, so extra pieces on one page can't be made up for by
  // fewer on another.
  EXPECT_EQ(quoted[1], quoted[0]);
  // The cosmetic thread makes no face, so its step has no page; the modelled one's comes last.
  ASSERT_EQ(booklet[1].size(), booklet[0].size() + 1) << steps[1];
  EXPECT_EQ(steps[1].back()["command"], "feature.thread");
  // Leaves out the modelled block's last page, the thread's, and expects every page before it to
  // match the twin's.
  EXPECT_EQ(std::vector<std::size_t>(booklet[1].begin(), booklet[1].end() - 1), booklet[0]);
  // The page before the last is the hole's. The size check above ensures the list is long enough
  // for this index.
  EXPECT_EQ(booklet[1].back(), booklet[1][booklet[1].size() - 2]) << "the threaded walls drawn as the drilled ones";
}

TEST_F(FabricationOutputs, ABookletRefusesTimelinesItCannotShow) {
  start_core();
  ok("doc.new");
  // A parameter is a step in the timeline but makes no face, so this document has a history and
  // still nothing to show.
  ok("param.create", {{"name", "width"}, {"expression", "10"}});
  expect_refusals("export.build_instructions",
                  {{"nothing made a face", {{"preview", true}}, "INVALID_ARGUMENT",
                    "build_instructions_refusal.model_step_made_face"}});
  // One box more than the limit of 100. The parameter made earlier is not counted, as the refusal
  // speaks of 101 steps and not 102.
  for (int i = 0; i < 101; ++i) ok("body.box", {{"width", 1 + i}, {"depth", 1}, {"height", 1}});
  // Refused from the count alone: no step is rebuilt.
  expect_refusals("export.build_instructions",
                  {{"101 steps", {{"preview", true}}, "INVALID_ARGUMENT", "build_instructions.too_many_steps",
                    {{"steps", 101}, {"most", 100}}}});
}

}  // namespace
}  // namespace kelvo::e2e
