/*
 * Turns a file path a command cannot use into a refusal with a code, a message and a hint. The
 * text of the path is judged first, and only then is the file system asked, through the platform
 * layer, whose answer path_trouble_refusal puts into words. A command that writes adds
 * refuse_missing_output_folder, and one that reads adds refuse_other_door, which looks the
 * extension up in a fixed table of formats. In the checks that return an optional, an empty one
 * means nothing was found to refuse. Nothing is kept between calls but that table, built once and
 * only read afterwards.
 */
#include "document_frame/path_arguments.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace fs = std::filesystem;

namespace path_arguments_detail {

constexpr MessageTemplate path_empty{"path_argument.empty", "path is empty."};
// Shared, like path_relative_hint, by the single path and the list entries. Both must pass
// {extension} among the arguments, although the messages beside these hints do not use it.
constexpr MessageTemplate path_empty_hint{"path_argument.empty.hint", "Give an absolute path to a .{extension} file."};
constexpr MessageTemplate path_relative{"path_argument.relative", "path must be absolute, and \"{path}\" is not."};
constexpr MessageTemplate path_relative_hint{
    "path_argument.relative.hint",
    "Give a full path such as /home/you/Documents/part.{extension} - a relative one would resolve against wherever "
    "the core was launched from."};
constexpr MessageTemplate entry_empty{"path_argument.entry_empty", "paths[{index}] is empty."};
constexpr MessageTemplate entry_relative{"path_argument.entry_relative",
                                         "paths[{index}] must be absolute, and \"{path}\" is not."};
constexpr Refusal path_nul{ErrorCode::invalid_argument, "path_argument.nul",
                           "path holds a NUL character, which no file name can contain.",
                           "Give the absolute path of a .{extension} file as the file system spells it."};
// The verb picks the wording of the hint: "recipe" gives "or save the recipe somewhere that
// already exists", and a verb not listed falls to "export".
constexpr Refusal no_folder{
    ErrorCode::invalid_argument, "path_argument.no_folder", "The folder {folder} does not exist.",
    "Create the folder first, or {verb, select, save {save} recipe {save the recipe} slice {slice} other {export}} "
    "somewhere that already exists."};
constexpr Refusal name_too_long{
    ErrorCode::invalid_argument, "path_argument.name_too_long",
    "{path} holds a name {length} bytes long, and the file system takes names of at most {limit} bytes.",
    "Shorten that name - each folder and file name counts on its own, and a letter outside plain ASCII takes two "
    "bytes or more."};
constexpr Refusal path_too_long{
    ErrorCode::invalid_argument, "path_argument.path_too_long",
    "{path} is {length} bytes long, and the file system takes paths of at most {limit} bytes.",
    "Use a shorter path - a folder nearer the top, or shorter folder names."};
constexpr Refusal link_loop{
    ErrorCode::invalid_argument, "path_argument.link_loop",
    "{path} cannot be followed: the link {link} leads round in a loop, or through more links than the system "
    "follows.",
    "Point that link at a file or folder that exists, or give a path that does not pass through it."};
constexpr Refusal through_file{ErrorCode::invalid_argument, "path_argument.through_file",
                               "{path} goes through {file}, which is a file, not a folder.",
                               "Every name in a path but the last must be a folder: check the path's spelling."};
constexpr Refusal folder_denied{
    ErrorCode::access_denied, "path_argument.folder_denied",
    "The system does not let Kelvo look inside {folder}, so it cannot reach {path}.",
    "Check that folder's permissions, or use a path through folders this account can open."};
constexpr Refusal unusable{ErrorCode::invalid_argument, "path_argument.unusable",
                           "The file system cannot take {path}: {trouble}.",
                           "Check the path and the drive it lies on, then send the call again."};
// Carries invalid_path, while a folder that does not exist carries invalid_argument, so the two
// differ by code as well as by id.
constexpr Refusal names_folder{
    ErrorCode::invalid_path, "path_argument.names_folder", "{path} is a folder, not a file.",
    "Give the full path of the file to write, its name included - inside that folder if you like."};
constexpr Refusal other_door{ErrorCode::invalid_argument, "path_argument.other_door",
                             "{name} is {what}, and this command reads {format}.", "Import it with {door} instead."};
constexpr MessageTemplate unread_format{"path_argument.unread_format",
                                        "{name} is {what}, and Kelvo does not read that format."};
// Only a source of exactly "unknown" picks the general wording; with any other value the hint
// names {app}, which must then not be empty.
constexpr MessageTemplate unread_format_hint{
    "path_argument.unread_format.hint",
    "Export STEP from {source, select, unknown {the package that wrote it} other {{app}}} and import that with "
    "import.step - STEP is the exchange format every CAD package writes, and it is the way into Kelvo."};

}  // namespace path_arguments_detail

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers to its rows.
const std::vector<FileFormatDoor>& file_format_doors() {
  static const std::vector<FileFormatDoor> doors = [] {
    // Its empty id is what refuse_other_door tests to see that a row has no remedy of its own.
    const MessageTemplate none{};
    const MessageTemplate step{"file_format.step_file", "A STEP file"};
    const MessageTemplate iges{"file_format.iges_file", "An IGES file"};
    const MessageTemplate jpeg{"file_format.jpeg_image", "A JPEG image"};
    const MessageTemplate fusion{"file_format.fusion_360_archive", "A Fusion 360 archive"};
    const MessageTemplate parasolid{"file_format.parasolid_model", "A Parasolid model"};
    const MessageTemplate acis{"file_format.acis_model", "An ACIS model"};
    const char* const mesh_advice =
        "Export STL or OBJ from whatever wrote it and import that - Kelvo reads STL, OBJ and 3MF, and none of those "
        "is ";
    // Static, so that the joined text outlives this initialiser and lasts as long as the table; a
    // row that merely referred to a local string would be left pointing at freed memory. The
    // advice ends in "none of those is ", which the format's name completes.
    static const std::string fbx_remedy = std::string(mesh_advice) + "FBX.";
    static const std::string dae_remedy = std::string(mesh_advice) + "COLLADA.";
    static const std::string ply_remedy = std::string(mesh_advice) + "PLY.";
    // The columns are extension, what, door, app and remedy. A row with a door leaves app and
    // remedy empty, since neither is looked at once there is a door. Extensions must be lower case
    // and without the dot, because the lookup compares them exactly with what lowercase_extension
    // gives.
    return std::vector<FileFormatDoor>{
        {"step", step, "import.step", "", none},
        {"stp", step, "import.step", "", none},
        {"igs", iges, "import.iges", "", none},
        {"iges", iges, "import.iges", "", none},
        {"stl", {"file_format.stl_mesh", "An STL mesh"}, "import.stl", "", none},
        {"obj", {"file_format.obj_mesh", "An OBJ mesh"}, "import.obj", "", none},
        {"3mf", {"file_format.3mf_mesh", "A 3MF mesh"}, "import.3mf", "", none},
        {"dxf", {"file_format.dxf_drawing", "A DXF drawing"}, "import.dxf", "", none},
        {"png", {"file_format.png_image", "A PNG image"}, "import.png", "", none},
        {"jpg", jpeg, "import.jpeg", "", none},
        {"jpeg", jpeg, "import.jpeg", "", none},
        {"kelvo", {"file_format.kelvo_document", "A Kelvo document"}, "doc.open", "", none},
        {"sldprt", {"file_format.solidworks_part", "A SolidWorks part"}, "", "SolidWorks", none},
        {"sldasm", {"file_format.solidworks_assembly", "A SolidWorks assembly"}, "", "SolidWorks", none},
        {"ipt", {"file_format.inventor_part", "An Inventor part"}, "", "Inventor", none},
        {"iam", {"file_format.inventor_assembly", "An Inventor assembly"}, "", "Inventor", none},
        {"f3d", fusion, "", "Fusion 360", none},
        {"f3z", fusion, "", "Fusion 360", none},
        {"catpart", {"file_format.catia_part", "A CATIA part"}, "", "CATIA", none},
        {"catproduct", {"file_format.catia_assembly", "A CATIA assembly"}, "", "CATIA", none},
        {"3dm", {"file_format.rhino_model", "A Rhino model"}, "", "Rhino", none},
        {"skp", {"file_format.sketchup_model", "A SketchUp model"}, "", "SketchUp", none},
        {"fcstd", {"file_format.fcstd_cad_document", "A .FCStd CAD document"}, "", "", none},
        {"blend", {"file_format.blender_file", "A Blender file"}, "", "Blender", none},
        {"x_t", parasolid, "", "", none},
        {"x_b", parasolid, "", "", none},
        {"xmt_txt", parasolid, "", "", none},
        {"xmt_bin", parasolid, "", "", none},
        {"sat", acis, "", "", none},
        {"sab", acis, "", "", none},
        {"jt", {"file_format.jt_model", "A JT model"}, "", "", none},
        {"prt",
         {"file_format.creo_or_nx_part", "A Creo or NX part - the extension is shared and does not say which"},
         "", "", none},
        {"asm",
         {"file_format.creo_or_nx_assembly", "A Creo or NX assembly - the extension is shared and does not say which"},
         "", "", none},
        {"dwg", {"file_format.autocad_drawing", "An AutoCAD drawing"}, "", "",
         {"file_format.dwg.remedy",
          "Kelvo reads DXF, which AutoCAD writes: in AutoCAD use Save As and pick DXF, then import it with "
          "import.dxf. DWG itself is deliberately not supported."}},
        {"fbx", {"file_format.fbx_mesh", "An FBX mesh"}, "", "", {"file_format.fbx.remedy", fbx_remedy}},
        {"dae", {"file_format.collada_mesh", "A COLLADA mesh"}, "", "", {"file_format.dae.remedy", dae_remedy}},
        {"ply", {"file_format.ply_mesh", "A PLY mesh"}, "", "", {"file_format.ply.remedy", ply_remedy}},
    };
  }();
  return doors;
}

// For a message and hint paired at the call, where a Refusal constant fixes both along with its
// code. One set of arguments fills the two texts, so it must hold the placeholders of each.
Outcome invalid_argument_refusal(const MessageTemplate& message, const MessageTemplate& hint, json arguments) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, std::move(arguments)));
}

Outcome path_trouble_refusal(std::string_view path, const platform::PathTrouble& trouble) {
  using namespace path_arguments_detail;
  using Trouble = platform::PathTrouble;
  // What this names depends on the kind of trouble: the overlong name, the link, the file standing
  // where a folder should be, or the closed folder. Lengths taken from it are bytes of UTF-8, so a
  // name of 200 é counts as 400.
  const std::string where = path_to_utf8(trouble.where);
  switch (trouble.kind) {
    case Trouble::name_too_long:
      // The name itself, so that a caller shortens the right one of a path's many.
      return Outcome::failure(with_details(
          make_error(name_too_long, {{"path", path}, {"length", where.size()}, {"limit", trouble.limit}}),
          {{"name", where}}));
    case Trouble::path_too_long:
      // Measures the whole path as the caller sent it, not the part at fault, because here the
      // limit applies to the full text.
      return Outcome::failure(path_too_long, {{"path", path}, {"length", path.size()}, {"limit", trouble.limit}});
    case Trouble::link_loop: return Outcome::failure(link_loop, {{"path", path}, {"link", where}});
    case Trouble::through_file: return Outcome::failure(through_file, {{"path", path}, {"file", where}});
    case Trouble::denied: return Outcome::failure(folder_denied, {{"path", path}, {"folder", where}});
    // refuse_path_trouble returns before calling with none; a direct caller that passes it gets
    // the general refusal below, like any other trouble without a sentence of its own.
    case Trouble::none:
    case Trouble::other: break;
  }
  // The system's words follow a colon in the middle of the sentence, hence the lowered first
  // letter.
  return Outcome::failure(unusable,
                          {{"path", path}, {"trouble", lower_first_letter(platform::error_text(trouble.error))}});
}

std::optional<Outcome> refuse_path_trouble(std::string_view path) {
  // A NUL would end the name the system reads early: the path asked about would be another one.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const platform::PathTrouble trouble = platform::path_trouble(fs::path(path));
  // A path that names nothing yet also passes, so that a file about to be created is not refused;
  // getting through here does not prove that the file exists.
  if (trouble.kind == platform::PathTrouble::none) return std::nullopt;
  return path_trouble_refusal(path, trouble);
}

std::optional<Outcome> refuse_bad_path(std::string_view path, std::string_view extension) {
  using namespace path_arguments_detail;
  // Tested before absoluteness, so that an empty path is called empty rather than relative.
  if (path.empty()) return invalid_argument_refusal(path_empty, path_empty_hint, {{"extension", extension}});
  if (!is_absolute_path_text(path)) {
    return invalid_argument_refusal(path_relative, path_relative_hint, {{"path", path}, {"extension", extension}});
  }
  // The system would stop reading the name at the NUL, and the file touched would not be the one
  // the path names.
  if (path.find('\0') != std::string_view::npos) {
    return Outcome::failure(path_nul, {{"extension", extension}});
  }
  // The NUL test above has to come first: refuse_path_trouble answers nothing for a path with a
  // NUL, which here would read as a pass.
  return refuse_path_trouble(path);
}

std::optional<Outcome> refuse_bad_path_entry(std::string_view path, std::size_t index, std::string_view extension) {
  using namespace path_arguments_detail;
  if (path.empty()) {
    // The message counts from 0, so the third element is reported as paths[2]; the hint is the one
    // a single path gets.
    return invalid_argument_refusal(entry_empty, path_empty_hint, {{"index", index}, {"extension", extension}});
  }
  if (!is_absolute_path_text(path)) {
    return invalid_argument_refusal(entry_relative, path_relative_hint,
                                    {{"index", index}, {"path", path}, {"extension", extension}});
  }
  return refuse_path_trouble(path);
}

// Looks at nothing itself: each call gives a failure, so call it only once the folder is known to
// be missing, as refuse_missing_output_folder does.
Outcome check_output_folder(std::string_view folder, std::string_view verb) {
  using namespace path_arguments_detail;
  return Outcome::failure(no_folder, {{"folder", folder}, {"verb", verb}});
}

// Expects a path already known to be absolute. A bare "part.stl" has an empty parent, which counts
// as not found and would be refused with a blank folder name.
std::optional<Outcome> refuse_missing_output_folder(std::string_view path, std::string_view verb) {
  using namespace path_arguments_detail;
  // A path ending in a separator has no file name: the writer would make one up from nothing.
  if (!path.empty() && path.back() == '/') return Outcome::failure(names_folder, {{"path", path}});
  // Goes before the folder tests because they drop their errors: is_directory answers false for a
  // path it cannot look at, just as for an ordinary file.
  if (std::optional<Outcome> refused = refuse_path_trouble(path)) return refused;
  std::error_code error;
  // A folder in the file's place would make the writer put the bytes beside it under another name.
  if (fs::is_directory(fs::path(path), error)) return Outcome::failure(names_folder, {{"path", path}});
  const fs::path folder = fs::path(path).parent_path();
  // Only a folder that is really absent gives not_found. One that could not be examined has
  // another type and goes on to the last check, which finds the system's reason.
  if (fs::status(folder, error).type() == fs::file_type::not_found) {
    return check_output_folder(path_to_utf8(folder), verb);
  }
  return refuse_path_trouble(path_to_utf8(folder));
}

// Takes the last extension only: "Part.STEP" gives "step" and "a.tar.gz" gives "gz". A name such
// as ".kelvo", whose one dot leads it, has no extension, and "part." is left empty once its dot is
// removed.
std::string lowercase_extension(std::string_view path) {
  std::string extension = path_to_utf8(fs::path(path).filename().extension());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  // Done by hand so that the locale plays no part; the bytes of letters outside ASCII never fall
  // between A and Z in UTF-8, so they stay whole.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::optional<Outcome> refuse_other_door(std::string_view path, const std::vector<std::string>& accepted,
                                         std::string_view format) {
  using namespace path_arguments_detail;
  const std::string extension = lowercase_extension(path);
  if (extension.empty()) return std::nullopt;
  // The caller's own formats are tried before the table, which also lists formats that commands do
  // read: without this, a command reading "kelvo" would send its own files to doc.open.
  for (const std::string& one : accepted) {
    if (one == extension) return std::nullopt;
  }
  const std::vector<FileFormatDoor>& doors = file_format_doors();
  const auto row = std::find_if(doors.begin(), doors.end(),
                                [&extension](const FileFormatDoor& door) { return door.extension == extension; });
  // An extension without a row passes, as a missing one does: this check only redirects, and
  // whether the content can be read is left to the command.
  if (row == doors.end()) return std::nullopt;
  // The description lands in the middle of a sentence, so "A STEP file" becomes "a STEP file"; it
  // travels with its own message id rather than as bare text.
  json arguments = {{"name", path_to_utf8(fs::path(path).filename())},
                    {"what", message_payload(lower_first_letter(std::string(row->what.text)), row->what.id, nullptr)}};
  // The most useful answer wins: a command that reads the format, then the row's own remedy, then
  // the general advice to export STEP. So "dwg", with no door, gets its DXF advice.
  if (!row->door.empty()) {
    arguments["format"] = format;
    arguments["door"] = row->door;
    return Outcome::failure(other_door, std::move(arguments));
  }
  if (!row->remedy.id.empty()) return invalid_argument_refusal(unread_format, row->remedy, std::move(arguments));
  // For "ipt" the source is "named" and the hint says to export STEP from Inventor; "x_t" has no
  // app, so it says "the package that wrote it".
  arguments["source"] = row->app.empty() ? "unknown" : "named";
  arguments["app"] = row->app;
  return invalid_argument_refusal(unread_format, unread_format_hint, std::move(arguments));
}

}  // namespace kelvo::bus
