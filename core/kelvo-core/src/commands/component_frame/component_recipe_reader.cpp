/*
 * Reduces the text of a document file to the bare steps a component build replays. The text is
 * parsed first, then each recorded operation is cut down to its command and arguments, and a
 * document left with no steps is refused.
 */
#include "component_frame/component_file.hpp"

#include "base/journal.hpp"
#include "document_frame/document_file.hpp"

namespace kelvo::bus {
namespace component_recipe_reader_detail {

constexpr MessageTemplate unreadable_hint{
    "component_file.unreadable.hint",
    "Check the file opens in a text editor and starts with a \"kelvo\" version number; otherwise pick a different "
    "file."};
constexpr MessageTemplate nothing_in_it{"assembly_edit.document_nothing_part_use",
                                        "That document has nothing in it, so there is no part in it to use."};
constexpr MessageTemplate nothing_in_it_hint{
    "assembly_edit.document_nothing_part_use.hint",
    "Pick a .kelvo that has geometry in it. An empty document makes a component that could never be placed."};

}  // namespace component_recipe_reader_detail

// An empty optional means success. A file that fails to parse leaves steps untouched, while one
// with nothing to build has already reset it to an empty array.
std::optional<Outcome> read_component_document(std::string_view text, json& steps) {
  using namespace component_recipe_reader_detail;
  DocumentFileContents file = parse_document_file(text);
  if (file.failed()) {
    return Outcome::failure(
        make_error(ErrorCode::document_unreadable, file.error_message(), unreadable_hint, file.error_args));
  }
  steps = json::array();
  for (journal::Record& operation : file.operations) {
    // The build makes the part's document itself, so the command that made the file's is not its.
    if (operation.command == "doc.new") continue;
    // Command and args are moved out, so file.operations is spent after the loop. A file holding
    // doc.new and body.box gives a single step, body.box.
    steps.push_back({{"command", std::move(operation.command)}, {"args", std::move(operation.args)}});
  }
  // Tested after the filter, so a file with only doc.new counts as empty.
  if (steps.empty()) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, nothing_in_it, nothing_in_it_hint, json::object()));
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
