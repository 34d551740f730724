/*
 * Turns slicer profiles into facts, checks those facts before a slicer is started, builds its
 * command line, and explains a run that failed. read_profile picks a reader by family and fills a
 * ProfileInfo; the output and build volume checks and slice_output_path work from a list of them,
 * while check_profile_set and slicer_arguments work from the SliceProfile list. Order matters in
 * the info list: where two profiles state the same setting, the later one decides. The checks
 * answer with an empty Reason when there is nothing to object to. Nothing here opens a file or
 * starts a program: text, log and exit code are handed in, and console_program asks its is_file
 * callback.
 */
#include "print/slicer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "stores/template_files.hpp"

namespace kelvo::print {
namespace slicer_detail {

// Only the path is lowered, so the ending must be passed in lower case: "Plate.GCODE" matches
// ".gcode", but nothing matches ".GCODE".
bool ends_with_lower(std::string_view path, std::string_view ending) {
  return to_lower_ascii(file_name_of(path)).ends_with(ending);
}

Reason reason_of(std::string_view key, std::string_view message, MessageArguments args = {}) {
  Reason reason;
  reason.set_verbatim(key, message, std::move(args));
  return reason;
}

Reason file_reason(std::string_view key, std::string_view message, std::string_view file) {
  return reason_of(key, message, {{"file", std::string(file)}});
}

// Shared by read_config and read_preset, so both families refuse under the same id and wording.
constexpr MessageTemplate runs_post_process{
    "slicer_profile.post_process",
    "{file} sets post_process, which makes the slicer run a program after slicing, and Kelvo never hands a slicer "
    "a profile that runs a program."};

// Walked without recursion: a preset is outside input, and its nesting is only capped by the parser.
bool holds_text(const json& value) {
  // The pointers refer into the caller's value, so nothing is copied. Only strings count as text:
  // ["", " "] holds none and ["", "x"] does, while numbers, booleans and null are passed over. For
  // an object the loop visits the values, not the names.
  std::vector<const json*> pending{&value};
  while (!pending.empty()) {
    const json* item = pending.back();
    pending.pop_back();
    if (item->is_string()) {
      if (!trim_blanks(item->get_ref<const std::string&>()).empty()) return true;
    } else if (item->is_array() || item->is_object()) {
      for (const json& member : *item) pending.push_back(&member);
    }
  }
  return false;
}

// A length a profile states as a number, alone in its text; none for anything else.
std::optional<double> stated_length(std::string_view text) {
  // strtod needs a terminated string, which a view does not promise, hence the copy.
  const std::string value(trim_blanks(text));
  if (value.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // The number must use up the whole text, so "250" gives 250 while "250 mm" and "250,5" give
  // none. Zero, negative and infinite values also count as not stated, which leaves that axis
  // without a limit in check_build_volume.
  if (end != value.c_str() + value.size() || !std::isfinite(number) || number <= 0) return std::nullopt;
  return number;
}

// The extent across x and y of a bed's outline, its corners written "XxY" ("0x0", "250x0", ...).
void read_outline(const std::vector<std::string_view>& corners, ProfileInfo& info) {
  // The extents are written only at the end, so an outline with one bad corner changes nothing in
  // info.
  double low[2] = {0, 0};
  double high[2] = {0, 0};
  std::size_t read = 0;
  for (std::string_view corner : corners) {
    corner = trim_blanks(corner);
    // The split has to come before strtod: given the whole corner, strtod would read "0x0" as one
    // hexadecimal number.
    const std::size_t cross = corner.find('x');
    if (cross == std::string_view::npos) return;
    const std::string x(corner.substr(0, cross));
    const std::string y(corner.substr(cross + 1));
    char* x_end = nullptr;
    char* y_end = nullptr;
    const double at[2] = {std::strtod(x.c_str(), &x_end), std::strtod(y.c_str(), &y_end)};
    if (x.empty() || y.empty() || x_end != x.c_str() + x.size() || y_end != y.c_str() + y.size()) return;
    for (int axis = 0; axis < 2; ++axis) {
      if (!std::isfinite(at[axis])) return;
      // The first corner sets both bounds. Starting from the zeros instead would stretch an
      // outline that does not touch the origin: x from 10 to 260 must give 250, not 260.
      low[axis] = read == 0 ? at[axis] : std::min(low[axis], at[axis]);
      high[axis] = read == 0 ? at[axis] : std::max(high[axis], at[axis]);
    }
    ++read;
  }
  // Fewer than three corners, or corners on one line along an axis, enclose no area.
  // "0x0,250x0,250x210,0x210" passes and gives bedX 250 and bedY 210.
  if (read < 3 || !(high[0] > low[0]) || !(high[1] > low[1])) return;
  info.bedX = high[0] - low[0];
  info.bedY = high[1] - low[1];
}

// Reads "key = value" lines. Role is set only at the very end, so a refused config comes back with
// a reason and an empty role, though settings read before the refusal stay filled in.
ProfileInfo read_config(std::string_view file, std::string_view text) {
  ProfileInfo info;
  info.file = std::string(file);
  bool settings = false;
  std::size_t start = 0;
  // The <= lets a last line without a newline through: end becomes text.size(), and start then
  // moves one past it, which ends the loop. An empty text makes one pass over an empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_blanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      info.reason = file_reason("slicer_profile.bundle",
                                "{file} is a config bundle (it has [sections]), and PrusaSlicer slices with a single "
                                "exported config.",
                                file);
      return info;
    }
    // Split at the first equals sign, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    settings = true;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    // An empty post_process is let through, since it names no program.
    if (key == "post_process" && !value.empty()) {
      info.reason = file_reason(runs_post_process.id, runs_post_process.text, file);
      return info;
    }
    if (key == "binary_gcode") {
      info.binaryGcodeStated = true;
      info.binaryGcode = value == "1";
    }
    // A repeated key replaces the earlier height, even with none when the later value is no
    // length. A repeated bed_shape differs: read_outline keeps the earlier extents if the later
    // outline is bad.
    if (key == "max_print_height") info.height = stated_length(value);
    if (key == "bed_shape") {
      std::vector<std::string_view> corners;
      for (std::size_t from = 0; from <= value.size();) {
        // The min turns "no more commas" into the end of the value, so the last corner needs no
        // separate step. A trailing comma yields an empty corner, which makes read_outline drop
        // the outline.
        const std::size_t comma = std::min(value.find(',', from), value.size());
        corners.push_back(value.substr(from, comma - from));
        from = comma + 1;
      }
      read_outline(corners, info);
    }
  }
  if (!settings) {
    info.reason = file_reason("slicer_profile.no_settings",
                              "{file} holds no settings, so it is not a PrusaSlicer config.", file);
    return info;
  }
  info.role = "config";
  return info;
}

// The JSON counterpart of read_config. A preset of unknown role still returns its height and bed
// along with the reason, so look at the reason before relying on the rest.
ProfileInfo read_preset(std::string_view file, std::string_view text) {
  ProfileInfo info;
  info.file = std::string(file);
  const std::optional<json> parsed = parse_json_capped(text);
  if (!parsed || !parsed->is_object()) {
    info.reason = file_reason("slicer_profile.not_json",
                              "{file} is not a JSON preset - it could not be read as a JSON object.", file);
    return info;
  }
  const json& preset = *parsed;
  // Tested before anything else is read, so a preset that names a program is refused whatever its
  // role.
  if (const auto found = preset.find("post_process"); found != preset.end() && holds_text(*found)) {
    info.reason = file_reason(runs_post_process.id, runs_post_process.text, file);
    return info;
  }
  if (const auto type = preset.find("type"); type != preset.end() && type->is_string()) {
    const std::string& named = type->get_ref<const std::string&>();
    if (named == "machine" || named == "process" || named == "filament") info.role = named;
  }
  // With no recognised type, the role comes from which settings id is present, tried in the order
  // machine, process, filament. A preset carrying both printer_settings_id and print_settings_id
  // therefore counts as a machine.
  if (info.role.empty()) {
    if (preset.contains("printer_settings_id")) info.role = "machine";
    else if (preset.contains("print_settings_id")) info.role = "process";
    else if (preset.contains("filament_settings_id")) info.role = "filament";
  }
  if (const auto height = preset.find("printable_height"); height != preset.end()) {
    // Going through text puts a JSON number under the same rules as a string: 250 becomes
    // "250.000000" and passes, while 0 and -5 are dropped.
    if (height->is_number()) info.height = stated_length(std::to_string(height->get<double>()));
    if (height->is_string()) info.height = stated_length(height->get_ref<const std::string&>());
  }
  if (const auto area = preset.find("printable_area"); area != preset.end() && area->is_array()) {
    std::vector<std::string_view> corners;
    for (const json& corner : *area) {
      // A corner that is not a string becomes an empty one, which has no x and so discards the
      // whole outline instead of measuring a bed with a corner left out. The views point into
      // parsed, which outlives them.
      corners.push_back(corner.is_string() ? std::string_view(corner.get_ref<const std::string&>()) : "");
    }
    read_outline(corners, info);
  }
  if (info.role.empty()) {
    info.reason = file_reason("slicer_profile.no_role",
                              "{file} is not a printer, process or filament preset - its type is not machine, "
                              "process or filament.",
                              file);
  }
  return info;
}

// Searched from the back, so the last profile that states binary_gcode decides. With 1, unstated,
// 0 the answer is false; if none states it, the output is text.
bool makes_binary_gcode(const std::vector<ProfileInfo>& infos) {
  for (auto info = infos.rbegin(); info != infos.rend(); ++info) {
    if (info->binaryGcodeStated) return info->binaryGcode;
  }
  return false;
}

}  // namespace slicer_detail

using namespace slicer_detail;

std::string_view family_text(SlicerFamily family) { return family == SlicerFamily::prusa ? "prusa" : "bambu"; }

// Splits at either slash on every platform, so "C:\p\a.ini" gives "a.ini" on Linux too. A path
// that ends in a slash gives an empty name.
std::string file_name_of(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

// Returns a view into the caller's text, valid only as long as that text is. Blank text gives an
// empty view.
std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Goes by the program's file name alone, in any case and with or without .exe. The match is exact,
// so a renamed program such as "prusa-slicer-2" is not recognised.
std::optional<SlicerProgram> identify_slicer(const std::filesystem::path& program) {
  std::string name = to_lower_ascii(file_name_of(program.string()));
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name == "prusa-slicer" || name == "prusa-slicer-console") return SlicerProgram{SlicerFamily::prusa, "PrusaSlicer"};
  if (name == "bambu-studio") return SlicerProgram{SlicerFamily::bambu, "Bambu Studio"};
  // OrcaSlicer is put in the bambu family, so it gets the same JSON presets, arguments and
  // .gcode.3mf output; only the name shown differs.
  if (name == "orca-slicer" || name == "orcaslicer") return SlicerProgram{SlicerFamily::bambu, "OrcaSlicer"};
  return std::nullopt;
}

// Swaps the PrusaSlicer program for the console one in the same folder, but only if is_file finds
// it there. Otherwise, and for a path that already names the console program, the path comes back
// unchanged.
std::filesystem::path console_program(SlicerFamily family, const std::filesystem::path& program,
                                      const std::function<bool(const std::filesystem::path&)>& is_file) {
  if (family == SlicerFamily::bambu) return program;
  const std::string name = to_lower_ascii(file_name_of(program.string()));
  std::string console;
  if (name == "prusa-slicer.exe") console = "prusa-slicer-console.exe";
  else if (name == "prusa-slicer") console = "prusa-slicer-console";
  else return program;
  const std::filesystem::path candidate = program.parent_path() / console;
  return is_file(candidate) ? candidate : program;
}

std::string_view profile_extension(SlicerFamily family) { return family == SlicerFamily::prusa ? "ini" : "json"; }

ProfileInfo read_profile(SlicerFamily family, std::string_view file_name, std::string_view text) {
  return family == SlicerFamily::prusa ? read_config(file_name, text) : read_preset(file_name, text);
}

// To be passed before slicer_arguments, which relies on it: that function keeps one machine and
// one process path and joins paths with semicolons. A prusa set only has to be non-empty.
Reason check_profile_set(SlicerFamily family, const std::vector<SliceProfile>& profiles) {
  if (profiles.empty()) return reason_of("slicer_profiles.none", "No profile was given.");
  if (family == SlicerFamily::prusa) return {};
  int machines = 0;
  int processes = 0;
  for (const SliceProfile& profile : profiles) {
    const std::string path = profile.path.string();
    if (path.find(';') != std::string::npos) {
      return file_reason("slicer_profiles.semicolon",
                         "{file}'s path holds a ;, which the slicer's preset list uses to separate files.",
                         file_name_of(path));
    }
    // Each comparison adds 0 or 1. Filaments are not counted, so a set may hold none or several.
    machines += profile.role == "machine";
    processes += profile.role == "process";
  }
  if (machines != 1 || processes != 1) {
    return reason_of("slicer_profiles.machine_process",
                     "The presets hold {machines} printer (machine) and {processes} process preset(s), and slicing "
                     "takes exactly one of each.",
                     {{"machines", machines}, {"processes", processes}});
  }
  return {};
}

// Judges the ending by family alone. For prusa it accepts both endings, and
// check_output_for_profiles then narrows that to the one the profiles produce.
bool output_ending_fits(SlicerFamily family, std::string_view output_path) {
  if (family == SlicerFamily::bambu) return ends_with_lower(output_path, ".gcode.3mf");
  return ends_with_lower(output_path, ".gcode") || ends_with_lower(output_path, ".bgcode");
}

Reason check_output_for_profiles(SlicerFamily family, const std::vector<ProfileInfo>& infos,
                                 std::string_view output_path) {
  if (family == SlicerFamily::bambu) return {};
  if (makes_binary_gcode(infos)) {
    if (ends_with_lower(output_path, ".bgcode")) return {};
    return reason_of("slicer_output.binary",
                     "The profiles make binary G-code (binary_gcode = 1), so slice.output must end .bgcode.");
  }
  // This does not let a .bgcode name through, because the dot must come right before gcode.
  if (ends_with_lower(output_path, ".gcode")) return {};
  return reason_of("slicer_output.text",
                   "The profiles make text G-code (binary_gcode is not 1), so slice.output must end .gcode.");
}

Reason check_build_volume(const SlicerProgram& slicer, const std::vector<ProfileInfo>& infos,
                          const std::vector<PartSize>& parts) {
  const bool prusa = slicer.family == SlicerFamily::prusa;
  // One row per axis. The member pointers say where the limit sits in a ProfileInfo and the
  // matching size in a PartSize, so one loop serves x, y and z.
  struct Limit {
    const char* axis;
    std::optional<double> ProfileInfo::*member;
    const char* setting;
    double PartSize::*size;
    std::optional<double> value;
    std::string file;
  };
  Limit limits[] = {{"x", &ProfileInfo::bedX, prusa ? "bed_shape" : "printable_area", &PartSize::x, {}, {}},
                    {"y", &ProfileInfo::bedY, prusa ? "bed_shape" : "printable_area", &PartSize::y, {}, {}},
                    {"z", &ProfileInfo::height, prusa ? "max_print_height" : "printable_height", &PartSize::z, {}, {}}};
  for (Limit& limit : limits) {
    for (const ProfileInfo& info : infos) {
      // No break here, so the last profile that states a limit wins, and file names that profile
      // in the message. An axis no profile states keeps an empty value and is not checked.
      if (info.*limit.member) {
        limit.value = info.*limit.member;
        limit.file = info.file;
      }
    }
  }
  // A part that fits to the micron fits: its box is worked out from its surfaces.
  constexpr double slack = 1e-6;
  const auto mm = [](double value) { return format_number(std::round(value * 1000) / 1000); };
  for (const PartSize& part : parts) {
    for (const Limit& limit : limits) {
      // Sizes are compared axis by axis as given; no turned placement is tried. The first part and
      // axis that go over end the check, so a single call reports a single misfit.
      if (!limit.value || part.*limit.size <= *limit.value * (1 + slack)) continue;
      return reason_of("slice_result.outside_build_volume",
                       "{part} is {size} mm {axis, select, z {tall} other {along {axis}}}, and {setting} in {file} "
                       "lets the printer build {limit} mm {axis, select, z {up} other {along {axis}}}, so {slicer} "
                       "was not started.",
                       {{"part", part.name},
                        {"size", mm(part.*limit.size)},
                        {"axis", std::string(limit.axis)},
                        {"setting", std::string(limit.setting)},
                        {"file", limit.file},
                        {"limit", mm(*limit.value)},
                        {"slicer", slicer.name}});
    }
  }
  return {};
}

// Drops only a .3mf ending and keeps others: for text output "part.3mf" becomes "part.gcode" and
// "part.stl" becomes "part.stl.gcode". Using makes_binary_gcode here keeps the name in step with
// what check_output_for_profiles demands.
std::filesystem::path slice_output_path(SlicerFamily family, const std::vector<ProfileInfo>& infos,
                                        const std::filesystem::path& model) {
  std::string path = model.string();
  if (to_lower_ascii(path).ends_with(".3mf")) path.resize(path.size() - 4);
  if (family == SlicerFamily::bambu) return path + ".gcode.3mf";
  return path + (makes_binary_gcode(infos) ? ".bgcode" : ".gcode");
}

std::vector<std::string> slicer_arguments(SlicerFamily family, const std::vector<SliceProfile>& profiles,
                                          const std::filesystem::path& model, const std::filesystem::path& output) {
  std::vector<std::string> arguments;
  if (family == SlicerFamily::prusa) {
    arguments.push_back("--export-gcode");
    // Loaded in list order, the same order in which makes_binary_gcode and check_build_volume let
    // the later profile win.
    for (const SliceProfile& profile : profiles) {
      arguments.push_back("--load");
      arguments.push_back(profile.path.string());
    }
    arguments.push_back("--output");
    arguments.push_back(output.string());
    arguments.push_back(model.string());
    return arguments;
  }
  std::string machine;
  std::string process;
  std::string filaments;
  for (const SliceProfile& profile : profiles) {
    // A second machine or process would silently replace the first, and a missing one would leave
    // half of the joined setting empty; check_profile_set rules out both.
    if (profile.role == "machine") machine = profile.path.string();
    else if (profile.role == "process") process = profile.path.string();
    else if (profile.role == "filament") filaments += (filaments.empty() ? "" : ";") + profile.path.string();
  }
  arguments = {"--slice", "0", "--arrange", "1", "--load-settings", machine + ";" + process};
  // The option is left out when there is no filament preset, so it is never followed by an empty
  // value.
  if (!filaments.empty()) {
    arguments.push_back("--load-filaments");
    arguments.push_back(filaments);
  }
  arguments.push_back("--export-3mf");
  arguments.push_back(output.string());
  arguments.push_back(model.string());
  return arguments;
}

// Picks the one line of the log that tells why the slicer stopped, and escapes it for quoting
// inside a message. Empty when no such line is found.
std::string slicer_said(std::string_view log, bool signalled) {
  // An uncaught exception's text is the slicer's own reason even though it ends in an abort; an
  // error line only counts for a slicer that exited, since one printed before a crash is not why it
  // crashed.
  std::string_view said;
  constexpr std::string_view thrown = "what():";
  constexpr std::string_view error_mark = "[error]";
  const auto line_after = [&](std::size_t from) {
    const std::size_t end = log.find('\n', from);
    return trim_blanks(log.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
  };
  // The last match is taken. Once "what():" is found, error lines are not consulted, even if
  // nothing follows it on its line.
  if (const std::size_t at = log.rfind(thrown); at != std::string_view::npos) {
    said = line_after(at + thrown.size());
  } else if (!signalled) {
    if (const std::size_t at = log.rfind(error_mark); at != std::string_view::npos) {
      said = line_after(at + error_mark.size());
    }
  }
  std::string text;
  std::size_t i = 0;
  // The limit is tested before each character, so an escape or a multi-byte character is never cut
  // in half; the text may run up to three bytes past the limit, plus the closing dots.
  while (i < said.size() && text.size() < slicer_said_most_bytes) {
    const auto byte = static_cast<unsigned char>(said[i]);
    // Sequence length read from the UTF-8 lead byte, with 0 for a byte that cannot start one. The
    // loop below also sets 0 when a continuation byte is absent or wrong. C3 A9 is copied whole,
    // while a lone A9 is written as \xA9.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= said.size() || (static_cast<unsigned char>(said[i + k]) >> 6) != 0x2) length = 0;
    }
    char escaped[8];
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
      // Step over just this byte. A length of 0 would loop forever, and the bytes after a broken
      // lead are judged on their own.
      length = 1;
    } else {
      text.append(said.substr(i, length));
    }
    i += length;
  }
  if (i < said.size()) text += "...";
  return text;
}

Reason slicer_exit_reason(std::string_view slicer_name, std::int64_t exit_code, int signal, std::string_view log) {
  // Keeps the low 32 bits, so a Windows status compares alike whether it arrives signed or
  // unsigned: 3221225477 and -1073741819 are both 0xC0000005, which falls in the crash range
  // below.
  const auto code = static_cast<std::uint32_t>(exit_code);
  const bool crashed = signal != 0 || (code >= 0xC0000000u && code <= 0xCFFFFFFFu);
  // The slicer's own words come first, even after a crash. Passing crashed makes slicer_said skip
  // [error] lines in that case.
  if (const std::string said = slicer_said(log, crashed); !said.empty()) {
    return reason_of("slice_result.slicer_said",
                     "{slicer} stopped without slicing and wrote nothing. It said: \"{said}\"",
                     {{"slicer", std::string(slicer_name)}, {"said", said}});
  }
  if (crashed) {
    return reason_of("slice_result.crashed", "{slicer} crashed while slicing and wrote nothing.",
                     {{"slicer", std::string(slicer_name)}});
  }
  // Shown as signed, so 0xFFFFFFFF reads as -1.
  return reason_of("slice_result.exit_code",
                   "{slicer} stopped with exit code {code} and wrote nothing - it did not accept the part or the "
                   "profiles.",
                   {{"slicer", std::string(slicer_name)}, {"code", std::to_string(static_cast<std::int32_t>(code))}});
}

}  // namespace kelvo::print
