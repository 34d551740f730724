#pragma once
// Facts fixed when the program is built. The two markers are kept whole in the binary so that a
// look at the file alone tells which build it is and which data folder it uses.
#include <string_view>

namespace kelvo::shell::build {

inline constexpr std::string_view program_name = "kelvo-host";
inline constexpr std::string_view data_folder_marker = "kelvo-host-data-dir=Kelvo;";

std::string_view version();      // "1.1.0"
std::string_view build_kind();   // "release" or "debug"
std::string_view build_marker();  // "kelvo-host-build=<version>+<commits>.g<revision>;"
std::string_view copyright();     // may be empty
std::string_view support_contact();

// The folder name inside the data-folder marker ("Kelvo").
std::string_view data_folder_name();

}  // namespace kelvo::shell::build
