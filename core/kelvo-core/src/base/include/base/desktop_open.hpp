#pragma once
// Handing a written file to a program of this computer, the way a double-click in the file manager
// would: the desktop's own associations (shared-mime-info's globs, the .desktop entries of the
// XDG data folders and the mimeapps.list choices), read here rather than through xdg-utils, which
// a core machine may lack. Opening never fails the command that wrote the file: the result says
// whether the file was opened, and when not, a sentence telling the user what to do by hand.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::desktop {

struct OpenResult {
  bool opened = false;
  std::string message;  // empty when opened
};

// One program the desktop offers for a kind of file.
struct OpenWithCandidate {
  std::string id;    // the program's full path: what open_written_file_with is handed back
  std::string name;  // the name the desktop shows; the id when it shows none
  bool is_default = false;  // the program a double-click uses; at most one candidate
};

// KELVO_OPEN_EXTERNAL set to exactly "off", read on every call: nothing is ever started.
bool external_opening_off();
OpenResult opening_switched_off(const std::filesystem::path& path);

// The extension without one leading point, when the rest is 1 to 10 ASCII letters and digits;
// otherwise empty.
std::string open_with_extension(std::string_view extension);
// "0x" and eight upper-case hexadecimal digits.
std::string error_code_hex(std::uint32_t code);

// The programs the desktop lists for files with this extension (with or without its point), in
// the desktop's order: its default first, then the programs added for the type, then every other
// program that says it opens the type. Ids are unique without regard to ASCII case.
std::vector<OpenWithCandidate> open_with_candidates(std::string_view extension);

// Opens the file with the desktop's default program for its kind (else the first it lists).
OpenResult open_written_file(const std::filesystem::path& path);
// Opens the file with the listed program whose id equals `id` byte for byte; the list is read
// again, so only a program the desktop lists right now is ever started.
OpenResult open_written_file_with(const std::filesystem::path& path, std::string_view id);

}  // namespace kelvo::desktop
