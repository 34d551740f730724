#pragma once
// The three slicers the core drives headless: which program is which, the profiles the user
// exported from it (read only to check them; they are handed to the slicer by path, never copied),
// the sliced file's name, the slicer's command line, and what its exit says.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"

namespace kelvo::print {

// PrusaSlicer takes .ini configs and writes G-code; Bambu Studio and OrcaSlicer take .json presets
// and write a sliced 3MF.
enum class SlicerFamily { prusa, bambu };
// "prusa" or "bambu", as message arguments write it.
std::string_view family_text(SlicerFamily family);

struct SlicerProgram {
  SlicerFamily family = SlicerFamily::prusa;
  std::string name;  // "PrusaSlicer", "Bambu Studio" or "OrcaSlicer"
};

struct ProfileInfo {
  std::string role;  // "config", "machine", "process" or "filament"; empty when reading failed
  Reason reason;
  bool binaryGcode = false;        // the config's binary_gcode is exactly "1"
  bool binaryGcodeStated = false;  // the config has a binary_gcode line at all
  // The build volume the profile states, mm: across its bed's outline in x and in y (bed_shape,
  // printable_area), and up (max_print_height, printable_height). Empty where it states none.
  std::optional<double> bedX;
  std::optional<double> bedY;
  std::optional<double> height;
  std::string file;  // the profile's file name, for the sentences
};

// One object of the model the slicer is handed, as big as it stands, mm.
struct PartSize {
  std::string name;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct SliceProfile {
  std::filesystem::path path;
  std::string role;
};

// A profile larger than this is refused before it is read.
inline constexpr std::uintmax_t max_profile_bytes = 4194304;

std::optional<SlicerProgram> identify_slicer(const std::filesystem::path& program);
// PrusaSlicer's window program has a console sibling that writes its messages where they can be
// captured: started instead when `is_file` finds it beside the given one.
std::filesystem::path console_program(SlicerFamily family, const std::filesystem::path& program,
                                      const std::function<bool(const std::filesystem::path&)>& is_file);
// "ini" or "json": the extension, lower case and without its dot, of every profile.
std::string_view profile_extension(SlicerFamily family);
// `file_name` only names the profile in the sentences.
ProfileInfo read_profile(SlicerFamily family, std::string_view file_name, std::string_view text);
Reason check_profile_set(SlicerFamily family, const std::vector<SliceProfile>& profiles);
bool output_ending_fits(SlicerFamily family, std::string_view output_path);
// The first part the build volume the profiles state cannot hold as it stands (a later profile's
// setting overriding an earlier one's), as the sentence naming its size and the limit; empty when
// every part fits, or the profiles state no volume. A slicer arranges the parts on its bed, and
// some build a part taller than their printer without a word.
Reason check_build_volume(const SlicerProgram& slicer, const std::vector<ProfileInfo>& infos,
                          const std::vector<PartSize>& parts);
Reason check_output_for_profiles(SlicerFamily family, const std::vector<ProfileInfo>& infos,
                                 std::string_view output_path);
// The sliced file beside the model when the caller names none: "hub.3mf" slices to "hub.gcode".
std::filesystem::path slice_output_path(SlicerFamily family, const std::vector<ProfileInfo>& infos,
                                        const std::filesystem::path& model);
std::vector<std::string> slicer_arguments(SlicerFamily family, const std::vector<SliceProfile>& profiles,
                                          const std::filesystem::path& model, const std::filesystem::path& output);
// The most bytes of the slicer's own reason a sentence quotes; longer, it is cut and ends "...".
inline constexpr std::size_t slicer_said_most_bytes = 240;
// The reason a slicer gave in its output for stopping, escaped to be quoted (quotes, backslashes,
// control characters and broken UTF-8 written as escapes) and bounded; empty when it gave none.
// A thrown exception's text counts always, an error line only when the slicer was not `signalled`.
std::string slicer_said(std::string_view log, bool signalled);
// For a run that did not exit with 0. `signal` is the signal that ended it (0 when it exited): a
// signalled slicer crashed, as does one whose exit code lies in the range of Windows exceptions,
// unless its output `log` says why it stopped, which the sentence then quotes.
Reason slicer_exit_reason(std::string_view slicer_name, std::int64_t exit_code, int signal = 0,
                          std::string_view log = {});

std::string file_name_of(std::string_view path);
std::string_view trim_blanks(std::string_view text);

}  // namespace kelvo::print
