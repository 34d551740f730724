// Every path a command takes, found in the schemas the real core serves, against paths the file
// system cannot take: each is refused as the caller's input, naming the path and what is wrong
// with it, and nothing is written, whatever the command would have done with the file.
#include <unistd.h>

#include <regex>
#include <set>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "picture_files.hpp"

namespace kelvo::e2e {
namespace {

// How a command's path member is used: the file it reads, the file or the folder of files it reads,
// the file it writes, or a name it files something under (a thumbnail, a document's backups) that
// need not be there.
enum class Use { reads, walks, writes, names };

struct PathMember {
  std::string command;
  std::string pointer;  // where the path goes in the arguments
  Use use;
  std::string extension;  // one the command takes, so that no check of the format comes first
  json args;              // everything else the command needs to reach its path
};

// A member is a path when its description says so in its first words.
const std::regex path_description(R"(^(the |absolute )?paths? (of|to) )", std::regex::icase);

// The places in a served schema whose values are paths, as pointers into the arguments (an array's
// items at its first element).
void find_paths(const json& schema, const std::string& at, std::set<std::string>& found) {
  if (!schema.is_object()) return;
  const std::string description = schema.value("description", "");
  if (!at.empty() && std::regex_search(description, path_description)) {
    found.insert(schema.value("type", "") == "array" ? at + "/0" : at);
    return;
  }
  if (schema.contains("properties")) {
    for (const auto& [name, member] : schema["properties"].items()) find_paths(member, at + "/" + name, found);
  }
  if (schema.contains("items")) find_paths(schema["items"], at + "/0", found);
}

// A listing of a folder and those under it, names and kinds, links not followed: what a refused
// call must leave as it was.
void list_into(const fs::path& folder, const std::string& prefix, std::map<std::string, std::string>& names) {
  std::error_code error;
  for (auto entry = fs::directory_iterator(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = prefix + entry->path().filename().string();
    const fs::file_type type = fs::symlink_status(entry->path(), error).type();
    names[name] = type == fs::file_type::symlink ? "link" : type == fs::file_type::directory ? "folder" : "file";
    if (type == fs::file_type::directory) list_into(entry->path(), name + "/", names);
  }
}

std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> names;
  list_into(folder, "", names);
  return names;
}

class PathTroubles : public CoreSession {
protected:
  void SetUp() override {
    // A slicer listed for .3mf files, so that a slice gets as far as its paths.
    fs::create_directories(desktop / "data" / "applications");
    slicer = (desktop / "prusa-slicer").string();
    fs::copy_file(fs::path(core_binary()).parent_path() / "kelvo-fake-slicer", slicer);
    test::write_text(desktop / "data" / "applications" / "prusa-slicer.desktop",
                     "[Desktop Entry]\nType=Application\nName=prusa-slicer\nExec=" + slicer +
                         " %F\nMimeType=model/3mf;\n");
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"},
                          {"XDG_DATA_HOME", (desktop / "data").string()},
                          {"XDG_DATA_DIRS", (desktop / "none").string()},
                          {"XDG_CONFIG_HOME", (desktop / "config").string()}});
  }

  std::set<std::pair<std::string, std::string>> served_paths() {
    std::set<std::pair<std::string, std::string>> members;
    json args = json::object();
    while (true) {
      const json page = result_of("query.commands", args);
      for (const json& row : page["commands"]) {
        std::set<std::string> found;
        find_paths(row["schema"], "", found);
        for (const std::string& pointer : found) members.emplace(row["name"], pointer);
      }
      if (!page.contains("nextCursor") || page["nextCursor"].is_null()) return members;
      args = {{"cursor", page["nextCursor"]}};
    }
  }

  // A part on file, and a document holding what each command acts on besides its path: a box, a
  // sketch with a line, a link to that file, a placement, a sheet, a canvas and a sheet-metal plate.
  json make_document() {
    ok("doc.new");
    ok("body.box", {{"width", 20}, {"depth", 10}, {"height", 5}});
    ok("doc.save", {{"path", part}});
    ok("doc.new");
    ok("body.box", {{"width", 20}, {"depth", 10}, {"height", 5}});
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(40, 30)}}}}});
    const std::string plate = result_of("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"},
                                                               {"rule", {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}}}})["bodyId"];
    ok("body.derive", {{"path", part}, {"link", true}});
    const std::string placement = result_of("assembly.create_component", {{"bodies", {"bd:1"}}})["occurrenceId"];
    const std::string drawing = result_of("drawing.create")["drawing"];
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}})["id"];
    const std::string canvas = result_of("import.png", {{"content", base64url_encode(test::GreyDrawing(8, 8).png())},
                                                        {"support", {{"plane", "XY"}}}})["canvasId"];
    return {{"sketch", sketch}, {"plate", plate}, {"placement", placement}, {"sheet", sheet}, {"canvas", canvas}};
  }

  std::vector<PathMember> members(const json& made) {
    // The library is read before the board is.
    const std::string board = base64url_encode(".HEADER\n");
    const json slice = {{"slicer", slicer}, {"profiles", {ini}}};
    const auto sliced = [&](json more) {
      json args = {{"path", (files / "sliced.3mf").string()}, {"slice", slice}};
      args["slice"].update(more);
      return args;
    };
    return {
        {"assembly.insert_component", "/path", Use::reads, "kelvo", json::object()},
        {"assembly.relink", "/to", Use::reads, "kelvo", {{"from", part}}},
        {"assembly.replace_component", "/path", Use::reads, "kelvo", {{"occurrence", made["placement"]}}},
        {"body.derive", "/path", Use::reads, "kelvo", json::object()},
        {"core.discard_recovery", "/path", Use::reads, "jsonl", json::object()},
        {"core.set_thumbnail", "/path", Use::names, "kelvo",
         {{"image", base64url_encode(test::GreyDrawing(8, 8).png())}}},
        {"doc.open", "/path", Use::reads, "kelvo", json::object()},
        {"doc.pack", "/path", Use::writes, "kelvo", json::object()},
        {"doc.recover", "/path", Use::reads, "jsonl", json::object()},
        {"doc.save", "/path", Use::writes, "kelvo", json::object()},
        {"drawing.export", "/path", Use::writes, "pdf", {{"sheet", made["sheet"]}, {"format", "pdf"}}},
        {"export.3mf", "/path", Use::writes, "3mf", json::object()},
        {"export.3mf", "/slice/output", Use::writes, "gcode", sliced(json::object())},
        {"export.3mf", "/slice/profiles/0", Use::reads, "ini", sliced(json::object())},
        {"export.build_instructions", "/path", Use::writes, "pdf", json::object()},
        {"export.dxf", "/path", Use::writes, "dxf", {{"sketchId", made["sketch"]}}},
        {"export.flat_pattern", "/path", Use::writes, "dxf", {{"bodyId", made["plate"]}}},
        {"export.gltf", "/path", Use::writes, "glb", json::object()},
        {"export.iges", "/path", Use::writes, "igs", json::object()},
        {"export.lithophane", "/path", Use::writes, "stl", {{"canvas", made["canvas"]}}},
        {"export.obj", "/path", Use::writes, "obj", json::object()},
        {"export.quote", "/path", Use::writes, "pdf", {{"bodyId", "bd:1"}, {"print", json::object()}}},
        {"export.recipe", "/path", Use::writes, "kelvorecipe", {{"name", "Box"}, {"source", "document"}}},
        {"export.slices", "/path", Use::writes, "dxf", {{"bodyId", "bd:1"}, {"mode", "stack"}, {"thickness", 3}}},
        {"export.step", "/path", Use::writes, "step", json::object()},
        {"export.stl", "/path", Use::writes, "stl", json::object()},
        {"export.svg", "/path", Use::writes, "svg", {{"sketchId", made["sketch"]}}},
        {"export.video", "/path", Use::writes, "gif", {{"frames", 2}}},
        {"export.viewer", "/path", Use::writes, "html", json::object()},
        {"import.3mf", "/path", Use::reads, "3mf", json::object()},
        {"import.dxf", "/path", Use::reads, "dxf", {{"plane", "XY"}}},
        {"import.idf", "/library", Use::reads, "emp", {{"content", board}}},
        {"import.idf", "/path", Use::reads, "emn", json::object()},
        {"import.iges", "/path", Use::reads, "igs", json::object()},
        {"import.jpeg", "/path", Use::reads, "jpg", {{"support", {{"plane", "XY"}}}}},
        {"import.obj", "/path", Use::reads, "obj", json::object()},
        {"import.png", "/path", Use::reads, "png", {{"support", {{"plane", "XY"}}}}},
        {"import.step", "/path", Use::reads, "step", json::object()},
        {"import.stl", "/path", Use::reads, "stl", json::object()},
        {"query.backups", "/path", Use::names, "kelvo", json::object()},
        {"query.diff", "/after", Use::reads, "kelvo", {{"before", part}}},
        {"query.diff", "/before", Use::reads, "kelvo", json::object()},
        {"query.recipe", "/path", Use::reads, "kelvorecipe", json::object()},
        {"query.shape_search", "/paths/0", Use::walks, "kelvo", {{"body", "bd:1"}}},
        {"query.thumbnails", "/paths/0", Use::names, "kelvo", json::object()},
        {"sketch.draw", "/curves/0/font", Use::reads, "ttf",
         {{"sketchId", made["sketch"]}, {"curves", {{{"type", "text"}, {"text", "A"}, {"size", 5}}}}}},
    };
  }

  TempDir desktop;
  TempDir files;
  std::string slicer;
  std::string part = (files / "part.kelvo").string();
  std::string ini = (files / "settings.ini").string();
};

// What the file system cannot take, laid out afresh in a folder of its own for each call.
struct Trouble {
  const char* what;
  std::function<std::string(const fs::path& folder, const std::string& extension)> path;
  // The refusal every command gives, as code and message id, and the arguments naming the part at
  // fault; a null code where it depends on how the path is used (checked apart).
  const char* code;
  const char* message_id;
  std::function<json(const fs::path& folder, const std::string& path)> names;
};

TEST_F(PathTroubles, EveryPathTakenIsRefusedAsTheCallersWhenTheFileSystemCannotTakeIt) {
  test::write_text(ini, "layer_height = 0.2\n");
  const json made = make_document();
  const std::vector<PathMember> table = members(made);

  // The table holds every path the schemas serve, and nothing they no longer do.
  const std::set<std::pair<std::string, std::string>> served = served_paths();
  std::set<std::pair<std::string, std::string>> listed;
  for (const PathMember& member : table) listed.emplace(member.command, member.pointer);
  for (const auto& [command, pointer] : served) {
    EXPECT_TRUE(listed.contains({command, pointer})) << command << " takes a path at " << pointer
                                                     << ": give it a row here";
  }
  for (const auto& [command, pointer] : listed) {
    EXPECT_TRUE(served.contains({command, pointer})) << command << " serves no path at " << pointer;
  }

  const std::string long_name(300, 'n');
  std::string long_path;
  for (int i = 0; i < 21; ++i) long_path += "/" + std::string(200, 'p');
  const bool root = ::geteuid() == 0;
  const std::vector<Trouble> troubles = {
      {"a name longer than the file system takes",
       [&](const fs::path& at, const std::string& ext) { return (at / long_name / ("f." + ext)).string(); },
       "INVALID_ARGUMENT", "path_argument.name_too_long",
       [](const fs::path&, const std::string&) { return json{{"length", 300}, {"limit", 255}}; }},
      {"a path longer than the file system takes",
       [&](const fs::path& at, const std::string& ext) { return at.string() + long_path + "/f." + ext; },
       "INVALID_ARGUMENT", "path_argument.path_too_long",
       [](const fs::path&, const std::string& path) { return json{{"length", path.size()}, {"limit", 4095}}; }},
      {"a link on the way that leads round to itself",
       [](const fs::path& at, const std::string& ext) { return (at / "loop" / ("f." + ext)).string(); },
       "INVALID_ARGUMENT", "path_argument.link_loop",
       [](const fs::path& at, const std::string&) { return json{{"link", (at / "loop").string()}}; }},
      {"the file named is a link that leads round to itself",
       [](const fs::path& at, const std::string& ext) { return (at / ("self." + ext)).string(); }, "INVALID_ARGUMENT",
       "path_argument.link_loop", [](const fs::path&, const std::string& path) { return json{{"link", path}}; }},
      {"a file where a folder is meant",
       [](const fs::path& at, const std::string& ext) { return (at / "plain" / ("f." + ext)).string(); },
       "INVALID_ARGUMENT", "path_argument.through_file",
       [](const fs::path& at, const std::string&) { return json{{"file", (at / "plain").string()}}; }},
      {"a folder this account may not open",
       [](const fs::path& at, const std::string& ext) { return (at / "shut" / ("f." + ext)).string(); },
       "ACCESS_DENIED", "path_argument.folder_denied",
       [](const fs::path& at, const std::string&) { return json{{"folder", (at / "shut").string()}}; }},
      {"a folder where a file is meant",
       [](const fs::path& at, const std::string& ext) { return (at / ("folder." + ext)).string(); }, nullptr, nullptr,
       nullptr},
      {"a folder that is not there",
       [](const fs::path& at, const std::string& ext) { return (at / "none" / ("f." + ext)).string(); }, nullptr,
       nullptr, nullptr},
  };

  int place = 0;
  for (const PathMember& member : table) {
    // A client of its own per command, so that no rate limit holds the table back.
    const std::unique_ptr<test::WsClient> caller = core->connect();
    for (const Trouble& trouble : troubles) {
      // The system lets root into any folder, whatever its permissions say.
      if (root && std::string(trouble.what) == "a folder this account may not open") continue;
      const fs::path at = files / ("case" + std::to_string(++place));
      fs::create_directories(at / ("folder." + member.extension));
      fs::create_directories(at / "shut");
      fs::create_symlink(at / "loop", at / "loop");
      fs::create_symlink(at / ("self." + member.extension), at / ("self." + member.extension));
      test::write_text(at / "plain", "not a folder");
      fs::permissions(at / "shut", fs::perms::none);
      const std::map<std::string, std::string> before = listing(at);

      const std::string path = trouble.path(at, member.extension);
      json args = member.args;
      args[json::json_pointer(member.pointer)] = path;
      SCOPED_TRACE(member.command + " " + member.pointer + ": " + trouble.what);
      const json reply = ask(*caller, member.command, args);
      const json error = reply.value("error", json::object());
      const std::string message = error.value("message", "");
      EXPECT_EQ(listing(at), before) << "a refused call left something behind";
      fs::permissions(at / "shut", fs::perms::owner_all);

      const bool folder = std::string(trouble.what) == "a folder where a file is meant";
      if (!trouble.code && (member.use == Use::names || (member.use == Use::walks && folder))) {
        // A name need not be a file there: only the core's own failure would be wrong.
        EXPECT_NE(error.value("code", ""), "KERNEL_OP_FAILED") << reply;
        continue;
      }
      EXPECT_EQ(reply.value("ok", true), false) << reply;
      EXPECT_EQ(message.find(" threw"), std::string::npos) << message;
      const std::string code = error.value("code", "");
      if (trouble.code) {
        EXPECT_EQ(code, trouble.code) << error;
        EXPECT_EQ(error.value("messageId", ""), trouble.message_id) << error;
        EXPECT_EQ(error.value("hintId", ""), std::string(trouble.message_id) + ".hint") << error;
        json names = trouble.names(at, path);
        names["path"] = path;
        const json given = error.value("messageArgs", json::object());
        for (const auto& [name, value] : names.items()) EXPECT_EQ(given.value(name, json()), value) << name;
        // Which of the path's names is too long, and only that.
        if (std::string(trouble.message_id) == "path_argument.name_too_long") {
          EXPECT_EQ(error.value("details", json()), (json{{"name", long_name}})) << error;
        }
      } else if (member.use == Use::writes) {
        EXPECT_EQ(code, folder ? "INVALID_PATH" : "INVALID_ARGUMENT") << error;
        EXPECT_EQ(error.value("messageId", ""), folder ? "path_argument.names_folder" : "path_argument.no_folder")
            << error;
        EXPECT_NE(message.find(folder ? path : (at / "none").string()), std::string::npos) << message;
      } else {
        const std::set<std::string> callers = {"INVALID_ARGUMENT", "INVALID_PATH"};
        EXPECT_TRUE(callers.contains(code)) << error;
        EXPECT_NE(message.find(path), std::string::npos) << message;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::e2e
