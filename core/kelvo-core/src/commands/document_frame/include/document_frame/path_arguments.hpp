#pragma once
// The checks a file path argument passes before any file is touched, so that every command that
// reads or writes a file refuses a bad path with the same codes and words: not empty and absolute,
// a folder to write into, and a file of a format the command reads (or the name of the command that
// does read it).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::bus {

struct FileFormatDoor {
  std::string_view extension;  // lower case, without the dot
  MessageTemplate what;        // "A STEP file"
  std::string_view door;       // the command that reads it; empty when none does
  std::string_view app;        // the program that writes it; empty when unknown
  MessageTemplate remedy;      // a hint of its own; empty id when none
};

const std::vector<FileFormatDoor>& file_format_doors();

// The refusal of a path the file system cannot look at (platform::path_trouble): too long a name
// or path, a loop of links, a file taken for a folder (INVALID_ARGUMENT), a folder this process may
// not open (ACCESS_DENIED), or what else the system said; it names the path as the caller sent it
// and the part at fault. Nothing for a path that names something, or nothing yet.
std::optional<Outcome> refuse_path_trouble(std::string_view path);
Outcome path_trouble_refusal(std::string_view path, const platform::PathTrouble& trouble);
// Not empty, absolute, no NUL, and no trouble to the file system.
// `extension` (without the dot) is named only in the hints: the extension is never enforced here.
std::optional<Outcome> refuse_bad_path(std::string_view path, std::string_view extension);
// The same checks for one element of a list of paths, naming its position (from 0) where the text
// itself is at fault.
std::optional<Outcome> refuse_bad_path_entry(std::string_view path, std::size_t index, std::string_view extension);
// Nothing for an extension among `accepted`, none, or one no row of the door table knows; `format`
// names what the command reads ("Kelvo documents").
std::optional<Outcome> refuse_other_door(std::string_view path, const std::vector<std::string>& accepted,
                                         std::string_view format);
// The refusal for a folder that does not exist; `verb` is "save", "recipe", "slice" or "export".
Outcome check_output_folder(std::string_view folder, std::string_view verb);
// The output-folder check of a command that writes `path`: INVALID_PATH "path_argument.names_folder"
// when the path ends in a separator or names a folder (a file written there would be given a name
// made of nothing but its stamp), the refusal when nothing exists where its folder should be, and
// the file system's trouble with either.
std::optional<Outcome> refuse_missing_output_folder(std::string_view path, std::string_view verb);
// The extension of the file name without its dot, ASCII capitals lowered; empty when there is none.
std::string lowercase_extension(std::string_view path);

Outcome invalid_argument_refusal(const MessageTemplate& message, const MessageTemplate& hint, json arguments);

}  // namespace kelvo::bus
